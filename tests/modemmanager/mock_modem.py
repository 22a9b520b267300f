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



# The event storm's daemon: helpers run inside the mock's own process, so
# that one call over the bus adds, changes or removes a modem. Each SIM
# checks its codes as a SIM does (PIN, PUK, the counts and the lock in the
# modem's UnlockRequired/UnlockRetries), or fails every call while told to.
STORM = NAME + '.StormControl'
STORM_HELPERS = r"""
STORM_MM = 'org.freedesktop.ModemManager1'


def storm_error(name):
    raise dbus.exceptions.DBusException('refused', name=STORM_MM + '.Error.' + name)


# The daemon gives a modem it creates again a new object path: slot n's
# modem is Modem/<n + 10 * its generation>, so its number ends in n.
storm_generations = {}


def storm_paths(n):
    k = n + 10 * storm_generations.get(n, 0)
    return (f'/org/freedesktop/ModemManager1/Modem/{k}', f'/org/freedesktop/ModemManager1/SIM/{k}')


def storm_update(modem, iface, changes):
    # As UpdateProperties, which cannot wrap a dictionary in its signal.
    modem.props[iface].update(changes)
    modem.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                     [iface, dbus.Dictionary(changes, signature='sv'), dbus.Array([], signature='s')])


def storm_set(modem, lock, pin, puk):
    storm_update(modem, STORM_MM + '.Modem', {
        'UnlockRequired': dbus.UInt32(lock),
        'UnlockRetries': dbus.Dictionary({dbus.UInt32(2): dbus.UInt32(pin), dbus.UInt32(4): dbus.UInt32(puk)},
                                         signature='uu'),
        'State': dbus.Int32(6 if lock == 1 else 2)})


def storm_read(sim):
    modem = objects[sim.storm_modem]
    values = modem.props[STORM_MM + '.Modem']
    retries = {int(k): int(v) for k, v in values['UnlockRetries'].items()}
    return modem, int(values['UnlockRequired']), retries.get(2, 0), retries.get(4, 0)


def storm_check_pin(sim, pin, wanted_lock):
    # The PIN checked while the lock is as the call wants it: a wrong one
    # costs an attempt, the last one locks the SIM behind its PUK.
    modem, lock, pins, puks = storm_read(sim)
    if sim.storm_failing:
        storm_error('Core.Failed')
    if lock != wanted_lock:
        storm_error('Core.WrongState')
    if pin != sim.storm_pin:
        if pins <= 1:
            storm_set(modem, 4, 0, puks)
            storm_error('MobileEquipment.SimPuk')
        storm_set(modem, lock, pins - 1, puks)
        storm_error('MobileEquipment.IncorrectPassword')
    return modem, puks


def storm_send_pin(sim, pin):
    modem, puks = storm_check_pin(sim, pin, 2)
    storm_set(modem, 1, 3, puks)


def storm_send_puk(sim, puk, pin):
    modem, lock, pins, puks = storm_read(sim)
    if sim.storm_failing:
        storm_error('Core.Failed')
    if lock != 4 or puks == 0:
        storm_error('Core.WrongState')
    if puk != sim.storm_puk:
        storm_set(modem, 4, 0, puks - 1)
        storm_error('MobileEquipment.IncorrectPassword')
    sim.storm_pin = pin
    storm_set(modem, 1, 3, 10)


def storm_enable_pin(sim, pin, enabled):
    modem, puks = storm_check_pin(sim, pin, 1)
    storm_update(modem, STORM_MM + '.Modem.Modem3gpp', {'EnabledFacilityLocks': dbus.UInt32(1 if enabled else 0)})
    storm_set(modem, 1, 3, puks)


def storm_change_pin(sim, old, new):
    modem, puks = storm_check_pin(sim, old, 1)
    sim.storm_pin = new
    storm_set(modem, 1, 3, puks)


def storm_add(manager, n, lock, pins, puks, pin, puk):
    if storm_paths(n)[0] in objects:
        return
    storm_generations[n] = storm_generations.get(n, -1) + 1
    modem_path, sim_path = storm_paths(n)
    manager.AddObject(sim_path, STORM_MM + '.Sim', dbus.Dictionary({
        'Imsi': dbus.String('00101000000000' + str(n)),
        'Gid1': dbus.Array([dbus.Byte(0xAB)], signature='y'),
        'Gid2': dbus.Array([dbus.Byte(0xCD)], signature='y')}, signature='sv'), [])
    sim = objects[sim_path]
    sim.storm_modem = modem_path
    sim.storm_pin = str(pin)
    sim.storm_puk = str(puk)
    sim.storm_failing = False
    sim.AddMethod(STORM_MM + '.Sim', 'SendPin', 's', '', 'storm_send_pin(self, *args)')
    sim.AddMethod(STORM_MM + '.Sim', 'SendPuk', 'ss', '', 'storm_send_puk(self, *args)')
    sim.AddMethod(STORM_MM + '.Sim', 'EnablePin', 'sb', '', 'storm_enable_pin(self, *args)')
    sim.AddMethod(STORM_MM + '.Sim', 'ChangePin', 'ss', '', 'storm_change_pin(self, *args)')
    manager.AddObject(modem_path, STORM_MM + '.Modem', dbus.Dictionary({
        'State': dbus.Int32(6 if lock == 1 else 2),
        'StateFailedReason': dbus.UInt32(0),
        'UnlockRequired': dbus.UInt32(lock),
        'UnlockRetries': dbus.Dictionary({dbus.UInt32(2): dbus.UInt32(pins), dbus.UInt32(4): dbus.UInt32(puks)},
                                         signature='uu'),
        'Sim': dbus.ObjectPath(sim_path),
        'Manufacturer': dbus.String('Mockery'),
        'Model': dbus.String(f'Storm modem {n}'),
        'Device': dbus.String(f'/sys/devices/storm/{n}'),
        'CurrentCapabilities': dbus.UInt32(4)}, signature='sv'), [('Enable', 'b', '', '')])
    modem = objects[modem_path]
    modem.AddProperties(STORM_MM + '.Modem.Modem3gpp', dbus.Dictionary({
        'EnabledFacilityLocks': dbus.UInt32(1), 'PacketServiceState': dbus.UInt32(2)}, signature='sv'))
    interfaces = dbus.Dictionary({iface: dbus.Dictionary(values, signature='sv')
                                  for iface, values in modem.props.items()}, signature='sa{sv}')
    manager.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesAdded', 'oa{sa{sv}}',
                       [dbus.ObjectPath(modem_path), interfaces])


def storm_remove(manager, n):
    modem_path, sim_path = storm_paths(n)
    if modem_path not in objects:
        return
    interfaces = dbus.Array(list(objects[modem_path].props.keys()), signature='s')
    manager.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesRemoved', 'oas',
                       [dbus.ObjectPath(modem_path), interfaces])
    manager.RemoveObject(modem_path)
    manager.RemoveObject(sim_path)


def storm_reprobe(manager, n):
    # The daemon drops the modem and probes it again: the same device with
    # the same SIM, as after its SIM locked itself.
    modem_path, sim_path = storm_paths(n)
    if modem_path not in objects:
        return
    sim = objects[sim_path]
    _, lock, pins, puks = storm_read(sim)
    pin, puk, failing = sim.storm_pin, sim.storm_puk, sim.storm_failing
    storm_remove(manager, n)
    storm_add(manager, n, lock, pins, puks, pin, puk)
    objects[storm_paths(n)[1]].storm_failing = failing


def storm_lock(manager, n, lock, pins, puks):
    modem_path, _ = storm_paths(n)
    if modem_path in objects:
        storm_set(objects[modem_path], lock, pins, puks)


def storm_fail(manager, n, failing):
    _, sim_path = storm_paths(n)
    if sim_path in objects:
        objects[sim_path].storm_failing = bool(failing)


def storm_state(manager, n):
    modem_path, sim_path = storm_paths(n)
    if modem_path not in objects:
        return (False, dbus.UInt32(0), dbus.UInt32(0), dbus.UInt32(0))
    _, lock, pins, puks = storm_read(objects[sim_path])
    return (True, dbus.UInt32(lock), dbus.UInt32(pins), dbus.UInt32(puks))


def storm_codes(manager, n):
    _, sim_path = storm_paths(n)
    if sim_path not in objects:
        return ('', '')
    return (objects[sim_path].storm_pin, objects[sim_path].storm_puk)
"""


def install_storm():
    """Gives the mock's manager the storm's control interface: AddModem(n,
    lock, PIN retries, PUK retries, PIN, PUK), RemoveModem(n), SetLock(n,
    lock, PIN retries, PUK retries), SetFailing(n, failing), State(n) ->
    (exists, lock, PIN retries, PUK retries), Codes(n) -> (PIN, PUK)."""
    manager = mock()
    manager.AddMethod(STORM, 'Install', 's', '', 'exec(args[0], globals())')
    dbus.Interface(bus.get_object(NAME, MANAGER), STORM).Install(STORM_HELPERS)
    for name, in_sig, out_sig, code in (
            ('AddModem', 'uuuuss', '', 'storm_add(self, *args)'),
            ('RemoveModem', 'u', '', 'storm_remove(self, *args)'),
            ('ReprobeModem', 'u', '', 'storm_reprobe(self, *args)'),
            ('SetLock', 'uuuu', '', 'storm_lock(self, *args)'),
            ('SetFailing', 'ub', '', 'storm_fail(self, *args)'),
            ('State', 'u', 'buuu', 'ret = storm_state(self, *args)'),
            ('Codes', 'u', 'ss', 'ret = storm_codes(self, *args)')):
        manager.AddMethod(STORM, name, in_sig, out_sig, code)


exec(sys.argv[2])  # pylint: disable=exec-used
