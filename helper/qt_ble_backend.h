/*
 * Declares the BLE central over Qt Bluetooth: it creates clients for device addresses, runs one
 * discovery agent for scans, and lists devices the system already has connected.
 */
#pragma once

#include "helper/ble_interface.h"

#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QObject;

// The BLE central over Qt Bluetooth (BlueZ over D-Bus on Linux).
class QtBleBackend : public BleBackend
{
public:
    QtBleBackend();
    ~QtBleBackend() override;

    bool load_library(QString *reason) override;
    std::unique_ptr<BleClient> create_client(const ClientTarget &target, const ClientOptions &options,
                                             BleOutcome *failure) override;
    void start_scan(std::function<void(const ScanSighting &)> on_sighting, BleDone started) override;
    void stop_scan(BleDone done) override;
    QString scan_failure() const override;
    void find_system_connected_devices(
        std::function<void(const std::vector<SystemConnectedDevice> &)> done) override;

private:
    // Parent of the scan agents and context of their handlers and posted completions.
    std::unique_ptr<QObject> m_guard;
    // The current scan's agent; replaced on each start_scan and kept after stop_scan.
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    // The latest error the agent raised after a start.
    QString m_scan_failure;
};
