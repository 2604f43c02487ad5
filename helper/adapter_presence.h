#pragma once

#include <string>

// Whether the kernel may hold a Bluetooth adapter, judged from its folder of
// device classes (/sys/class on a running system). BlueZ serves only the
// kernel's HCI adapters, each an hci* entry of the bluetooth class. False
// only when that is certain: the class folder is there and its bluetooth
// class is absent or holds no hci* entry.
bool kernel_may_have_bluetooth_adapter(const std::string &class_folder);
