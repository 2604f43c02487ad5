#pragma once

#include "helper/command_line.h"
#include "helper/output_lines.h"
#include "helper/platform_layers.h"

#include <memory>
#include <vector>

// Finding the device: system-connected peripherals, the radio scan, the
// resolution of an address into a connectable target, and `status`.

struct SystemPeripheralEntry
{
    QString identifier;            // upper-case
    MacPeripheral peripheral;
    bool via_vendor_service = false;
};

struct MacConnectedLookup
{
    std::vector<SystemPeripheralEntry> peripherals;  // in lookup order
    std::unique_ptr<MacCentralManager> manager;      // keep alive while the peripherals are used
};

// Whether a system-held peripheral may be taken for the product: its own name
// says so, it has no name, or it was found through the vendor service. Others
// (keyboards, mice) are never reported or written to.
bool counts_as_product_peripheral(const QString &name, bool via_vendor_service);

MacConnectedLookup get_mac_connected_peripherals(const HelperContext &context, bool include_known = false);
std::vector<Json> scan_system_connected_devices(const HelperContext &context);

// Linux: the Bluetooth LE devices BlueZ already has connected that count as
// the product: by its name, or by the vendor service among their services.
std::vector<SystemConnectedDevice> find_connected_product_devices(const HelperContext &context);

class WinBluetoothLEDevice;

struct ResolvedTarget
{
    ClientTarget target;
    std::unique_ptr<MacCentralManager> manager;
    std::shared_ptr<WinBluetoothLEDevice> windows_device;  // the system device the client uses on Windows
};

ResolvedTarget resolve_ble_address(const HelperContext &context, const QString &address);

int scan_command(const HelperContext &context, const HelperOptions &options);
int status_command(const HelperContext &context, const HelperOptions &options);

// The error line saying that the Bluetooth LE support library cannot be loaded.
void emit_library_missing(const QString &reason);
