#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The Bluetooth LE central as pendrel's core sees it. Every operation reports
// its end through a callback on the helper's event loop; the core puts the
// time limits around them.

struct BleCharacteristic
{
    QString uuid;            // as the library writes it, e.g. 0000ae41-0000-1000-8000-00805f9b34fb
    QStringList properties;  // lower-case names: "write", "write-without-response", "notify", ...
};

struct BleService
{
    QString uuid;
    std::vector<BleCharacteristic> characteristics;
};

struct BleOutcome
{
    bool ok = true;
    QString error;
    QByteArray value;               // the value of a read
    bool argument_rejected = false; // the library refused an argument it was given

    static BleOutcome failure(const QString &reason, bool rejected = false)
    {
        BleOutcome outcome;
        outcome.ok = false;
        outcome.error = reason;
        outcome.argument_rejected = rejected;
        return outcome;
    }
};

using BleDone = std::function<void(const BleOutcome &)>;
using NotifyHandler = std::function<void(const QByteArray &)>;

// What a client connects to: an address text, or a peripheral that a system
// lookup resolved beforehand (macOS peripheral, Windows system device).
struct ClientTarget
{
    QString address;
    QString name;
    bool native_device = false;
};

struct ClientOptions
{
    double timeout = 10.0;                 // connection time limit, seconds
    std::function<void()> on_disconnected; // the link dropped, asked for or not
    std::optional<int> mtu;                // only with --use-mtu-arg
};

class BleClient
{
public:
    virtual ~BleClient() = default;

    // Connects and discovers services (without reading values).
    virtual void connect_device(BleDone done) = 0;
    virtual void disconnect_device(BleDone done) = 0;
    virtual bool is_connected() const = 0;
    virtual std::vector<BleService> services() const = 0;

    virtual void write_characteristic(const QString &uuid, const QByteArray &data, bool with_response,
                                      BleDone done) = 0;
    virtual void read_characteristic(const QString &uuid, BleDone done) = 0;
    virtual void start_notify(const QString &uuid, NotifyHandler handler, BleDone done) = 0;
    virtual void stop_notify(const QString &uuid, BleDone done) = 0;

    // A write without response reports nothing when it fails later; the
    // failure is kept here until asked for. Empty when none arose.
    virtual QString take_late_write_error() { return QString(); }

    // Fetches the services again, bypassing the system's GATT cache. A client
    // that cannot do so answers false and never calls done.
    virtual bool refetch_services_uncached(BleDone done)
    {
        (void)done;
        return false;
    }
};

// One advertisement or device sighting of a radio scan.
struct ScanSighting
{
    QString address;
    QString device_name;          // the name the library keeps for the device
    QString local_name;           // the advertised local name
    std::optional<int> device_rssi;
    bool has_advertisement = false;
    std::optional<int> advertisement_rssi;
};

// A Bluetooth LE device the system already holds connected (BlueZ on Linux).
struct SystemConnectedDevice
{
    QString address;
    QString name;
    QStringList service_uuids;   // upper-case 128-bit UUID texts
    bool paired = false;
};

class BleBackend
{
public:
    virtual ~BleBackend() = default;

    // Whether the support library can be used; the reason when it cannot.
    virtual bool load_library(QString *reason) = 0;

    // A client for the target, or nullptr with the library's reason.
    virtual std::unique_ptr<BleClient> create_client(const ClientTarget &target, const ClientOptions &options,
                                                     BleOutcome *failure) = 0;

    // Radio scan: every sighting goes to on_sighting until stop_scan.
    virtual void start_scan(std::function<void(const ScanSighting &)> on_sighting, BleDone started) = 0;
    virtual void stop_scan(BleDone done) = 0;
    // The reason when the scanner failed after it had started; empty otherwise.
    virtual QString scan_failure() const = 0;

    // Devices the system's Bluetooth stack already has connected; none where
    // the library cannot tell.
    virtual void find_system_connected_devices(std::function<void(const std::vector<SystemConnectedDevice> &)> done)
    {
        done({});
    }
};
