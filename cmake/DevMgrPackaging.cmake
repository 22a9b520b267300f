# Debian packages, one per install component (`make package`, or `cpack -G
# DEB` in a build folder). Each package also carries its copyright file and
# changelog, and takes its library dependencies from dpkg-shlibdeps; the
# dependencies between our own packages are written here.
#
#   component     package                     libraries
#   plugin        devicemgr-plugin            plugins/libDeviceMgrUIPlugin.so
#   simulator     devicemgr-sdk-simulator     liborvasdk.so (the SDK name the plugin links)
#   modemmanager  devicemgr-sdk-modemmanager  liborvasdk-modemmanager.so, and
#                                             modemmanager/liborvasdk.so linking it
#   host          devicemgr-host-standin      libhostfw.so (the host framework name)
#   demo          devicemgr-demo              bin/devicemgr_demo
#
# Who ships the packages fills in the maintainer, the changelog's date and
# the copyright file (which names the licence) with the cache settings below;
# the defaults are the development team's placeholders, fine for a build of
# one's own and not for publishing.
set(DEVMGR_PACKAGE_MAINTAINER "DeviceMgr Developers <devicemgr@example.org>" CACHE STRING
    "The packages' maintainer, as Name <address>")
set(DEVMGR_PACKAGE_DATE "Fri, 25 Dec 2026 00:00:00 +0000" CACHE STRING
    "The changelog entry's date, as date -R prints it")
set(DEVMGR_PACKAGE_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/debian/copyright CACHE FILEPATH
    "The copyright file each package carries in /usr/share/doc/<package>/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME devicemgr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DEVMGR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin simulator modemmanager host demo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the build; they belong to no installed
# package, so their packages are named below rather than computed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)

set(_v "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME devicemgr-plugin)
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION
    "Device manager plugin for the mobile broadband connection manager
The plugin finds the USB data cards attached, lets the user choose one,
asks for the SIM PIN or PUK, unlocks network and subsidy locks, activates
CDMA cards and switches the radio, inside the host application. It ships
its SIM group rules, activation settings and chooser icon beside the
library, and its English texts as compiled translations.")
# The host framework and the device SDK the plugin links: the stand-ins
# here, or a host or SDK package that provides the virtual name (the
# ModemManager backend does: a product on ModemManager takes the plugin, the
# host and that backend).
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS
    "devicemgr-host-standin ${_v} | devicemgr-host-framework, devicemgr-sdk-simulator ${_v} | devicemgr-sdk")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME devicemgr-sdk-simulator)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
    "Device SDK of the device manager plugin, with simulated data cards
The SDK library the plugin links. It answers from simulated cards, set up
from the JSON presets it installs; with ORVA_SDK_BACKEND=modemmanager it
hands every call to the ModemManager backend instead (which takes the
devicemgr-sdk-modemmanager package too).")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_PROVIDES devicemgr-sdk)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SUGGESTS devicemgr-sdk-modemmanager)

set(CPACK_DEBIAN_MODEMMANAGER_PACKAGE_NAME devicemgr-sdk-modemmanager)
set(CPACK_COMPONENT_MODEMMANAGER_DESCRIPTION
    "ModemManager backend of the device manager's SDK
The device SDK's functions on ModemManager's D-Bus API, for real modems: a
complete SDK for the plugin on its own. Installed beside the simulated-card
SDK, that one hands its calls here when ORVA_SDK_BACKEND=modemmanager.")
set(CPACK_DEBIAN_MODEMMANAGER_PACKAGE_PROVIDES devicemgr-sdk)
set(CPACK_DEBIAN_MODEMMANAGER_PACKAGE_RECOMMENDS modemmanager)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME devicemgr-host-standin)
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "Host framework stand-in for the device manager plugin
The host framework library the plugin links, for running the plugin
outside the connection manager: settings, notifications, the plugin
container and the host's dialog frames.")
set(CPACK_DEBIAN_HOST_PACKAGE_PROVIDES devicemgr-host-framework)

set(CPACK_DEBIAN_DEMO_PACKAGE_NAME devicemgr-demo)
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_DEMO_DESCRIPTION
    "Demo host of the device manager plugin
A main window that loads the installed plugin the way the host application
does, with a panel that plugs and drives simulated data cards, and a
scripted tour that saves screenshots of every dialog.")
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS
    "devicemgr-plugin ${_v}, devicemgr-sdk-simulator ${_v}, devicemgr-host-standin ${_v}")
set(CPACK_DEBIAN_DEMO_PACKAGE_SUGGESTS devicemgr-sdk-modemmanager)

# /usr/share/doc/<package>/: copyright and a compressed changelog.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} _c)
    set(DEVMGR_DEB_PACKAGE ${CPACK_DEBIAN_${_c}_PACKAGE_NAME})
    set(_dir ${CMAKE_BINARY_DIR}/debian/${DEVMGR_DEB_PACKAGE})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${_dir}/changelog @ONLY)
    add_custom_command(OUTPUT ${_dir}/changelog.gz
        COMMAND gzip -9nfk ${_dir}/changelog
        DEPENDS ${_dir}/changelog)
    list(APPEND _devmgr_changelogs ${_dir}/changelog.gz)
    install(FILES ${DEVMGR_PACKAGE_COPYRIGHT} RENAME copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DEVMGR_DEB_PACKAGE} COMPONENT ${component})
    install(FILES ${_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DEVMGR_DEB_PACKAGE} COMPONENT ${component})
endforeach()
add_custom_target(devmgr_changelogs ALL DEPENDS ${_devmgr_changelogs})

include(CPack)
