# Drives python-dbusmock standing in for ModemManager on the tests' private
# bus: /usr/bin/python3 mock_modem.py <bus address> <python statements>.
# The statements use the helpers below; values keep the D-Bus types given,
# so that a test can hand the backend a property of the wrong type.
import sys
import time

import dbus

NAME = 'org.freedesktop.ModemManager1'
MANAGER = '/org/freedesktop/ModemManager1'
MODEM = NAME + '.Modem'
MODEM_3GPP = MODEM + '.Modem3gpp'
MODEM_CDMA = MODEM + '.ModemCdma'
SIM = NAME + '.Sim'
MOCK = 'org.freedesktop.DBus.Mock'
OBJECT_MANAGER = 'org.freedesktop.DBus.ObjectManager'
PROPERTIES = 'org.freedesktop.DBus.Properties'

bus = dbus.bus.BusConnection(sys.argv[1])


def mock(path=MANAGER):
    return dbus.Interface(bus.get_object(NAME, path), MOCK)


def wait_scanned(timeout=30):
    """Returns once the backend has asked for the object list."""
    deadline = time.monotonic() + timeout
    while not mock().GetMethodCalls('GetManagedObjects'):
        if time.monotonic() > deadline:
            sys.exit('nobody asked the mock for its objects')
        time.sleep(0.01)


def modem_path(n=0):
    return f'{MANAGER}/Modem/{n}'


def sim_path(n=0):
    return f'{MANAGER}/SIM/{n}'


def u(value):
    return dbus.UInt32(value)


def modem_properties(n=0):
    """An enabled modem whose SIM PIN protection is on and satisfied."""
    return {
        MODEM: {
            'State': dbus.Int32(6),
            'StateFailedReason': u(0),
            'UnlockRequired': u(1),
            'UnlockRetries': dbus.Dictionary({u(2): u(3), u(4): u(10)}, signature='uu'),
            'Sim': dbus.ObjectPath(sim_path(n)),
            'Manufacturer': dbus.String('Mockery'),
            'Model': dbus.String('Mock 3G'),
            'Device': dbus.String(f'/sys/devices/mock/{n}'),
            'CurrentCapabilities': u(4),
        },
        MODEM_3GPP: {
            'EnabledFacilityLocks': u(1),
            'PacketServiceState': u(2),
        },
        MODEM_CDMA: {
            'ActivationState': u(4),
            'Esn': dbus.String('8A1B2C3D'),
            'Meid': dbus.String('A0000012345678'),
        },
    }


def sim_properties():
    return {
        'Imsi': dbus.String('001011234567890'),
        'Gid1': dbus.Array([dbus.Byte(0xAB), dbus.Byte(0x01)], signature='y'),
        'Gid2': dbus.Array([dbus.Byte(0xCD)], signature='y'),
    }


def merged(base, changes):
    for iface, values in (changes or {}).items():
        base.setdefault(iface, {}).update(values)
    return base


def add_modem(n=0, modem=None, sim=None, announce=True):
    """Exports a SIM and a modem, the given properties changed
    ({interface: {name: value}} for the modem, {name: value} for the SIM);
    announces the modem with InterfacesAdded unless told not to."""
    properties = merged(modem_properties(n), modem)
    sim_values = sim_properties()
    sim_values.update(sim or {})
    mock().AddObject(sim_path(n), SIM, dbus.Dictionary(sim_values, signature='sv'),
                     [('SendPin', 's', '', ''), ('EnablePin', 'sb', '', '')])
    mock().AddObject(modem_path(n), MODEM, dbus.Dictionary(properties[MODEM], signature='sv'),
                     [('Enable', 'b', '', '')])
    for iface in (MODEM_3GPP, MODEM_CDMA):
        mock(modem_path(n)).AddProperties(iface, dbus.Dictionary(properties[iface], signature='sv'))
    if announce:
        interfaces_added(modem_path(n), properties)


def interfaces_added(path, interfaces, signature='oa{sa{sv}}'):
    if signature == 'oa{sa{sv}}':
        interfaces = dbus.Dictionary(
            {iface: dbus.Dictionary(values, signature='sv') for iface, values in interfaces.items()},
            signature='sa{sv}')
    mock().EmitSignal(OBJECT_MANAGER, 'InterfacesAdded', signature, [dbus.ObjectPath(path), interfaces])


def properties_changed(path, iface, changes, signature='sa{sv}as', invalidated=None):
    """Emits PropertiesChanged for the object without changing what its
    GetAll answers."""
    if signature == 'sa{sv}as':
        args = [iface, dbus.Dictionary(changes, signature='sv'), dbus.Array(invalidated or [], signature='s')]
    else:
        args = [iface, changes] + ([invalidated] if invalidated is not None else [])
    mock(path).EmitSignal(PROPERTIES, 'PropertiesChanged', signature, args)


def set_on_enable(n, iface, name, value_code):
    """Modem.Enable changes a property silently: only a fresh read sees it."""
    mock(modem_path(n)).AddMethod(MODEM, 'Enable', 'b', '',
                                  f"u = dbus.UInt32; self.props['{iface}']['{name}'] = {value_code}")


exec(sys.argv[2])  # pylint: disable=exec-used
