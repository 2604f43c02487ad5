#include "ui/main/main_layout_widget.h"

#include "ui/pages/combination_widget.h"
#include "ui/pages/debug_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"

#include <QProcess>
#include <QTimer>

#include <initializer_list>

void MainLayoutWidget::setupUI()
{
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

    // The editor pages, in tab order. Until the page stack and the tab bar
    // exist they stay hidden children of the main view, so that bindings,
    // delays and the light state already flow through them.
    m_keyboardWidget = new KeyboardWidget(this);
    m_keyboardWidget->setMacLayout(m_isMacLayout);
    m_combinationWidget = new CombinationWidget(this);
    m_multimediaWidget = new MultimediaWidget(this);
    m_lightWidget = new LightWidget(this);
    m_lightSendTimer = new QTimer(this);
    m_lightSendTimer->setSingleShot(true);
    m_lightSendTimer->setInterval(20);
    connect(m_lightSendTimer, &QTimer::timeout, this, &MainLayoutWidget::flushPendingLightSettings);
    connect(m_lightWidget, &LightWidget::lightSettingsChanged, this,
            &MainLayoutWidget::onLightSettingsChanged);
    m_mouseWidget = new MouseWidget(this);
    m_delayWidget = new DelayWidget(this);
    m_procreateWidget = new ProcreateWidget(this);
    m_debugWidget = new DebugWidget(this);
    connect(m_debugWidget, &DebugWidget::sendHexData, this, &MainLayoutWidget::onDebugSendHexData);
    for (QWidget *page : std::initializer_list<QWidget *>{
             m_keyboardWidget, m_combinationWidget, m_multimediaWidget, m_lightWidget, m_mouseWidget,
             m_delayWidget, m_procreateWidget, m_debugWidget})
        page->hide();

    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
}
