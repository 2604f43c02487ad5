#pragma once

// What the tests read of the main window's hidden legacy test panel and the
// members of it that no widget reaches.

#include "app/macro_gui.h"

#include <QTextEdit>

struct MacroGUIProbe
{
    static QWidget *hiddenControlsWidget(const MacroGUI &window) { return window.m_hiddenControlsWidget; }
    static QString logText(const MacroGUI &window) { return window.m_logTextEdit->toPlainText(); }
    static bool isConnected(const MacroGUI &window) { return window.m_isConnected; }
    static hid_device *device(const MacroGUI &window) { return window.m_hidDevice; }
    static size_t customKeyCount(const MacroGUI &window) { return window.m_customKeys.size(); }
    static void sendSingleKey(MacroGUI &window, uint16_t keyCode) { window.sendSingleKey(keyCode); }
    static int sendPacketWithResult(MacroGUI &window, const DevicePacket &packet)
    {
        return window.sendPacketWithResult(packet);
    }
    static bool sendPacket(MacroGUI &window, const DevicePacket &packet) { return window.sendPacket(packet); }
    static void updateStatus(MacroGUI &window, const QString &text) { window.updateStatus(text); }
};
