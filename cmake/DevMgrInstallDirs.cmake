# Where `cmake --install` puts each part, relative to CMAKE_INSTALL_PREFIX.
#
#   <libdir>/devicemgr/                     the host's plugin library path
#   <libdir>/devicemgr/plugins/             libDeviceMgrUIPlugin.so
#   <libdir>/devicemgr/plugins/DeviceMgrUIPlugin/
#                                           GIDConfig.xml, active.xml, DeviceSelect
#   <libdir>/devicemgr/                     libhostfw.so, liborvasdk.so,
#                                           liborvasdk-modemmanager.so
#   <libdir>/devicemgr/modemmanager/        liborvasdk.so, a link to the
#                                           ModemManager backend, for a
#                                           plugin installed without the
#                                           simulated-card SDK
#   <datadir>/devicemgr/translations/       the compiled .qm files
#   <datadir>/devicemgr/presets/            the simulated cards' presets
#   <bindir>/devicemgr_demo                 the demo host
#
# The plugin finds its data files below the host's plugin library path, as
# in the build tree; the libraries find each other through RUNPATHs relative
# to $ORIGIN, so the tree works under any prefix and under DESTDIR.
include(GNUInstallDirs)

set(DEVMGR_INSTALL_ROOT ${CMAKE_INSTALL_LIBDIR}/devicemgr)
set(DEVMGR_INSTALL_PLUGINDIR ${DEVMGR_INSTALL_ROOT}/plugins)
set(DEVMGR_INSTALL_MMSDKDIR ${DEVMGR_INSTALL_ROOT}/modemmanager)
set(DEVMGR_INSTALL_PLUGINDATADIR ${DEVMGR_INSTALL_PLUGINDIR}/DeviceMgrUIPlugin)
set(DEVMGR_INSTALL_TRANSLATIONSDIR ${CMAKE_INSTALL_DATADIR}/devicemgr/translations)
set(DEVMGR_INSTALL_PRESETDIR ${CMAKE_INSTALL_DATADIR}/devicemgr/presets)

# The same places as seen from the demo host's folder, for a demo that runs
# installed.
file(RELATIVE_PATH DEVMGR_DEMO_TO_ROOT /p/${CMAKE_INSTALL_BINDIR} /p/${DEVMGR_INSTALL_ROOT})
file(RELATIVE_PATH DEVMGR_DEMO_TO_TRANSLATIONS /p/${CMAKE_INSTALL_BINDIR} /p/${DEVMGR_INSTALL_TRANSLATIONSDIR})
file(RELATIVE_PATH DEVMGR_DEMO_TO_PRESETS /p/${CMAKE_INSTALL_BINDIR} /p/${DEVMGR_INSTALL_PRESETDIR})
