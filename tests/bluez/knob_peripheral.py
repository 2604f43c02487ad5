"""dbusmock template: BlueZ with one adapter and the knob as a BLE peripheral.

It extends dbusmock's bluez5 template with the knob's GATT objects in one of
two layouts: "standard", service 0xAE00 with write characteristic AE01 and
notify characteristic AE02 and service 0xAE30 with write characteristic AE41
and notify characteristic AE42; or "vendor-five", service 0xAE30 with AE01 to
AE05 (AE02 and AE04 notify, AE05 indicates) and service 0xAE40 with AE41 and
AE42. Every notifiable characteristic has its CCCD. A config read request written to a
write characteristic is answered with config packets, as PropertiesChanged
"Value" notifications of its notify partner while that one is notifying.
Every other written value goes to the simulated knob device (its state file).

Parameters (JSON, -p):
  record_path  every connect, disconnect, subscription and written value is
               appended here as one JSON object per line
  ready_path   created once the mock is set up
  state_tool, state_path
               knob_state_tool and the device state file it serves
  address      the knob's Bluetooth address
  connected    BlueZ already holds the link (a device connected in the
               system settings)
  layout       "standard" (default) or "vendor-five"

Control interface org.vordelmis.KnobMock on /:
  Configure(a{sv})   silent (b): config read requests go unanswered;
                     refuse_writes_after (i): writes after the first n fail;
                     refuse_first_writes (i): the first n writes fail;
                     drop_after_writes (i): the link drops after n writes;
                     write_reply_ms (i): each write is answered n ms late,
                     as a busy BlueZ answers (0 answers at once);
                     a negative number switches the fault off; writes are
                     counted from the call on
  DropConnection()   the peripheral drops the link now
"""

import json
import time

import dbus
from gi.repository import GLib

from dbusmock import OBJECT_MANAGER_IFACE, mockobject

from knob_config_source import KnobConfigSource, is_config_read_request

BUS_NAME = 'org.bluez'
MAIN_OBJ = '/'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

CONTROL_IFACE = 'org.vordelmis.KnobMock'
DEVICE_IFACE = 'org.bluez.Device1'
SERVICE_IFACE = 'org.bluez.GattService1'
CHARACTERISTIC_IFACE = 'org.bluez.GattCharacteristic1'
DESCRIPTOR_IFACE = 'org.bluez.GattDescriptor1'

BASE_UUID_TAIL = '-0000-1000-8000-00805f9b34fb'
KNOB_NAME = 'VORDELMIS'
KNOB_RSSI = -58
REPLY_GAP_MS = 15

# (service object, service UUID, characteristics); each characteristic is
# (object, short UUID, flags, notify partner of a write characteristic).
GATT_LAYOUTS = {
    # One notify characteristic per service.
    'standard': [
        ('service0010', 'ae00', [
            ('char0011', 'ae01', ['write-without-response', 'write'], 'ae02'),
            ('char0013', 'ae02', ['notify'], None),
        ]),
        ('service0020', 'ae30', [
            ('char0021', 'ae41', ['write-without-response', 'write'], 'ae42'),
            ('char0023', 'ae42', ['notify'], None),
        ]),
    ],
    # The vendor service holding all five of AE01 to AE05, several of them
    # notifiable, beside AE40.
    'vendor-five': [
        ('service0010', 'ae30', [
            ('char0011', 'ae01', ['write-without-response'], 'ae02'),
            ('char0013', 'ae02', ['notify'], None),
            ('char0015', 'ae03', ['write-without-response'], 'ae04'),
            ('char0017', 'ae04', ['notify'], None),
            ('char0019', 'ae05', ['indicate'], None),
        ]),
        ('service0030', 'ae40', [
            ('char0031', 'ae41', ['write-without-response', 'write'], 'ae42'),
            ('char0033', 'ae42', ['notify'], None),
        ]),
    ],
}


def full_uuid(short):
    return '0000' + short + BASE_UUID_TAIL


# What BlueZ lists for the device: its HID service too, which BlueZ keeps to
# its input plugin instead of exporting it as GATT objects.
def device_service_uuids(layout):
    return [full_uuid(short) for short in
            ['1812'] + [uuid for _, uuid, _ in layout]]


def byte_array(data):
    return dbus.Array([dbus.Byte(b) for b in data], signature='y')


def dbus_error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


class KnobPeripheral:
    """The peripheral's link, GATT objects, faults and record."""

    def __init__(self, device, parameters):
        self.device = device
        self.record_path = parameters['record_path']
        self.config = KnobConfigSource(parameters['state_tool'],
                                       parameters['state_path'])
        self.silent = False
        self.refuse_writes_after = -1
        self.refuse_first_writes = 0
        self.drop_after_writes = -1
        self.write_reply_ms = 0
        self.link_dropping = False
        self.writes = 0
        self.layout = GATT_LAYOUTS[parameters.get('layout', 'standard')]
        self.characteristics = {}  # short UUID -> mock object
        self.partners = {}         # write short UUID -> notify short UUID

    def configure(self, behaviour):
        self.writes = 0
        if 'silent' in behaviour:
            self.silent = bool(behaviour['silent'])
        if 'refuse_writes_after' in behaviour:
            self.refuse_writes_after = int(behaviour['refuse_writes_after'])
        if 'refuse_first_writes' in behaviour:
            self.refuse_first_writes = int(behaviour['refuse_first_writes'])
        if 'drop_after_writes' in behaviour:
            self.drop_after_writes = int(behaviour['drop_after_writes'])
        if 'write_reply_ms' in behaviour:
            self.write_reply_ms = int(behaviour['write_reply_ms'])

    def record(self, event, **fields):
        entry = {'event': event, 'time': time.monotonic(), **fields}
        with open(self.record_path, 'a', encoding='utf-8') as record:
            record.write(json.dumps(entry) + '\n')

    @property
    def connected(self):
        return bool(self.device.props[DEVICE_IFACE]['Connected'])

    def set_link(self, up):
        self.device.UpdateProperties(DEVICE_IFACE, {
            'Connected': dbus.Boolean(up),
            'ServicesResolved': dbus.Boolean(up),
        })
        if not up:
            for characteristic in self.characteristics.values():
                if characteristic.props[CHARACTERISTIC_IFACE]['Notifying']:
                    characteristic.UpdateProperties(
                        CHARACTERISTIC_IFACE,
                        {'Notifying': dbus.Boolean(False)})

    def connect(self):
        if self.connected:
            raise dbus_error('AlreadyConnected', 'Already Connected')
        self.record('connect')
        self.set_link(True)

    def disconnect(self):
        if not self.connected:
            raise dbus_error('NotConnected', 'Not Connected')
        self.record('disconnect')
        self.set_link(False)

    def tell_drop(self):
        self.link_dropping = False
        self.drop_connection()
        return GLib.SOURCE_REMOVE

    def drop_connection(self):
        if self.connected:
            self.record('drop')
            self.set_link(False)

    def write_value(self, characteristic, short, value, _options):
        if self.write_reply_ms > 0:
            time.sleep(self.write_reply_ms / 1000)
        if not self.connected or self.link_dropping:
            raise dbus_error('Failed', 'Not connected')
        data = bytes(value)
        self.writes += 1
        accepted = not (0 <= self.refuse_writes_after < self.writes
                        or self.writes <= self.refuse_first_writes)
        if accepted and is_config_read_request(data):
            self.answer_query(short)
        elif accepted:
            accepted = self.config.store(data)
        self.record('write', uuid=full_uuid(short), short_uuid=short.upper(),
                    data=data.hex(' ').upper(), length=len(data),
                    accepted=accepted)
        if accepted:
            characteristic.props[CHARACTERISTIC_IFACE]['Value'] = \
                byte_array(data)
        if self.writes == self.drop_after_writes:
            # The link is gone for every later write at once, even one already
            # waiting in the bus queue; the drop is told once the write's reply
            # has gone out, as a radio link would.
            self.link_dropping = True
            GLib.idle_add(self.tell_drop)
        if not accepted:
            raise dbus_error('NotPermitted', 'Write refused by the knob')

    def answer_query(self, write_short):
        notify = self.characteristics.get(self.partners.get(write_short))
        if self.silent or notify is None:
            return
        # Over Bluetooth a device packet travels as its first 64 bytes.
        replies = [reply[:64] for reply in self.config.config_replies()]
        GLib.timeout_add(REPLY_GAP_MS, self.notify_next, notify, replies)

    def notify_next(self, characteristic, replies):
        if not replies or not self.connected:
            return False
        if characteristic.props[CHARACTERISTIC_IFACE]['Notifying']:
            characteristic.UpdateProperties(
                CHARACTERISTIC_IFACE, {'Value': byte_array(replies.pop(0))})
        return bool(replies)

    def set_notifying(self, characteristic, short, on):
        if not self.connected:
            raise dbus_error('Failed', 'Not connected')
        self.record('start_notify' if on else 'stop_notify',
                    short_uuid=short.upper())
        characteristic.UpdateProperties(CHARACTERISTIC_IFACE,
                                        {'Notifying': dbus.Boolean(on)})

    def add_gatt_objects(self, mock):
        for service_node, service_uuid, characteristics in self.layout:
            service_path = self.device.path + '/' + service_node
            add_object(mock, service_path, SERVICE_IFACE, {
                'UUID': dbus.String(full_uuid(service_uuid)),
                'Primary': dbus.Boolean(True),
                'Device': dbus.ObjectPath(self.device.path),
                'Includes': dbus.Array([], signature='o'),
            }, [])
            for node, short, flags, partner in characteristics:
                self.add_characteristic(mock, service_path, node, short,
                                        flags)
                if partner:
                    self.partners[short] = partner

    def add_characteristic(self, mock, service_path, node, short, flags):
        path = service_path + '/' + node

        def write_value(obj, value, options):
            self.write_value(obj, short, value, options)

        def start_notify(obj):
            self.set_notifying(obj, short, True)

        def stop_notify(obj):
            self.set_notifying(obj, short, False)

        def read_value(obj, _options):
            return obj.props[CHARACTERISTIC_IFACE]['Value']

        add_object(mock, path, CHARACTERISTIC_IFACE, {
            'UUID': dbus.String(full_uuid(short)),
            'Service': dbus.ObjectPath(service_path),
            'Value': byte_array(b''),
            'Notifying': dbus.Boolean(False),
            'Flags': dbus.Array(flags, signature='s'),
        }, [
            ('ReadValue', 'a{sv}', 'ay', read_value),
            ('WriteValue', 'aya{sv}', '', write_value),
            ('StartNotify', '', '', start_notify),
            ('StopNotify', '', '', stop_notify),
        ])
        characteristic = mockobject.objects[path]
        self.characteristics[short] = characteristic
        if 'notify' in flags or 'indicate' in flags:
            self.add_cccd(mock, characteristic)

    @staticmethod
    def add_cccd(mock, characteristic):
        def read_value(_obj, _options):
            notifying = characteristic.props[CHARACTERISTIC_IFACE]['Notifying']
            return byte_array(b'\x01\x00' if notifying else b'\x00\x00')

        add_object(mock, characteristic.path + '/desc0001', DESCRIPTOR_IFACE, {
            'UUID': dbus.String(full_uuid('2902')),
            'Characteristic': dbus.ObjectPath(characteristic.path),
            'Value': byte_array(b''),
            'Flags': dbus.Array(['read', 'write'], signature='s'),
        }, [
            ('ReadValue', 'a{sv}', 'ay', read_value),
            ('WriteValue', 'aya{sv}', '', ''),
        ])


def add_object(mock, path, interface, properties, methods):
    mock.AddObject(path, interface, properties, methods)
    mock.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}', [
        dbus.ObjectPath(path), {interface: properties}])


def load(mock, parameters):
    # bluez5 finds the main object here, which dbusmock fills in only after
    # the template has loaded.
    mockobject.objects[MAIN_OBJ] = mock
    mock.AddTemplate('bluez5', {})
    mock.AddAdapter('hci0', 'vordelmis-test-host')
    device = mockobject.objects[mock.AddDevice(
        'hci0', parameters['address'], KNOB_NAME)]
    device.props[DEVICE_IFACE]['RSSI'] = dbus.Int16(KNOB_RSSI)
    peripheral = KnobPeripheral(device, parameters)
    device.props[DEVICE_IFACE]['UUIDs'] = dbus.Array(
        device_service_uuids(peripheral.layout), signature='s')
    peripheral.add_gatt_objects(mock)
    device.AddMethods(DEVICE_IFACE, [
        ('Connect', '', '', lambda _obj: peripheral.connect()),
        ('Disconnect', '', '', lambda _obj: peripheral.disconnect()),
    ])
    if parameters.get('connected', False):
        device.props[DEVICE_IFACE]['Connected'] = dbus.Boolean(True)
        device.props[DEVICE_IFACE]['ServicesResolved'] = dbus.Boolean(True)

    mock.AddMethods(CONTROL_IFACE, [
        ('Configure', 'a{sv}', '',
         lambda _obj, behaviour: peripheral.configure(behaviour)),
        ('DropConnection', '', '',
         lambda _obj: peripheral.drop_connection()),
    ])
    with open(parameters['ready_path'], 'w', encoding='utf-8'):
        pass
