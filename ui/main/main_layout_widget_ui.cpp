#include "ui/main/main_layout_widget.h"

#include "ui/pages/keyboard_widget.h"

#include <QProcess>
#include <QTimer>

void MainLayoutWidget::setupUI()
{
    setupBluetoothScanPopup();
    m_bluetoothWriteSession = new QProcess(this);
    m_bluetoothWriteSession->setProcessChannelMode(QProcess::MergedChannels);
    m_bluetoothHelperProcess = new QProcess(this);
    m_bluetoothHelperProcess->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_bluetoothHelperProcess, &QProcess::readyReadStandardOutput, this,
            &MainLayoutWidget::onBluetoothHelperReadyRead);
    connect(m_bluetoothHelperProcess, &QProcess::finished, this,
            &MainLayoutWidget::onBluetoothHelperFinished);
    connect(m_bluetoothHelperProcess, &QProcess::errorOccurred, this,
            &MainLayoutWidget::onBluetoothHelperError);
    connect(m_bluetoothHelperProcess, &QProcess::started, this,
            &MainLayoutWidget::onBluetoothHelperStarted);
    layoutBluetoothScanPopup();

    setupTabBar();
    setupSystemSwitch();
    setupPageStack();
    connect(m_keyboardWidget, &KeyboardWidget::keyClicked, this,
            &MainLayoutWidget::onKeyboardWidgetKeyClicked);

    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
}
