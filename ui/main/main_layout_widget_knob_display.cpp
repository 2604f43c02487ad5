#include "ui/main/main_layout_widget.h"

#include <QDebug>

// Minimal forms of the knob-key display refreshes and of the Bluetooth batch
// write that the bindings, the save and the read-back call, until the main
// view's display and the Bluetooth writes have their own code.

void MainLayoutWidget::updateKnobKeysDisplay()
{
}

void MainLayoutWidget::updateSingleKnobKeyDisplay(int)
{
}

void MainLayoutWidget::updateKnobKeySelection()
{
}

void MainLayoutWidget::updateKnobKeysLayout()
{
}

bool MainLayoutWidget::sendBluetoothPacketsFast(const PacketList &packets)
{
    qWarning() << "蓝牙批量写入不可用:" << packets.size();
    return false;
}
