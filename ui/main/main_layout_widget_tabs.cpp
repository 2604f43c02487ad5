#include "ui/main/main_layout_widget.h"

#include "ui/pages/combination_widget.h"
#include "ui/pages/debug_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"

#include <QTimer>

#include <initializer_list>

void MainLayoutWidget::setupTabBar()
{
}

void MainLayoutWidget::setupSystemSwitch()
{
}

void MainLayoutWidget::setupPageStack()
{
    m_keyboardWidget = new KeyboardWidget(this);
    m_keyboardWidget->setMacLayout(m_isMacLayout);
    m_combinationWidget = new CombinationWidget(this);
    connect(m_combinationWidget, &CombinationWidget::combinationClicked, this,
            &MainLayoutWidget::onCombinationClicked);
    m_multimediaWidget = new MultimediaWidget(this);
    connect(m_multimediaWidget, &MultimediaWidget::multimediaClicked, this,
            &MainLayoutWidget::onMultimediaClicked);
    m_lightWidget = new LightWidget(this);
    m_lightSendTimer = new QTimer(this);
    m_lightSendTimer->setSingleShot(true);
    m_lightSendTimer->setInterval(20);
    connect(m_lightSendTimer, &QTimer::timeout, this, &MainLayoutWidget::flushPendingLightSettings);
    connect(m_lightWidget, &LightWidget::lightSettingsChanged, this,
            &MainLayoutWidget::onLightSettingsChanged);
    m_mouseWidget = new MouseWidget(this);
    connect(m_mouseWidget, &MouseWidget::mouseClicked, this, &MainLayoutWidget::onMouseClicked);
    m_delayWidget = new DelayWidget(this);
    m_procreateWidget = new ProcreateWidget(this);
    connect(m_procreateWidget, &ProcreateWidget::procreateKeyClicked, this,
            &MainLayoutWidget::onProcreateKeyClicked);
    m_debugWidget = new DebugWidget(this);
    connect(m_debugWidget, &DebugWidget::sendHexData, this, &MainLayoutWidget::onDebugSendHexData);
    connect(m_debugWidget, &DebugWidget::exitDebugMode, this, &MainLayoutWidget::hideDebugTab);
    for (QWidget *page : std::initializer_list<QWidget *>{
             m_keyboardWidget, m_combinationWidget, m_multimediaWidget, m_lightWidget, m_mouseWidget,
             m_delayWidget, m_procreateWidget, m_debugWidget})
        page->hide();
}

int MainLayoutWidget::computeTabWidths(int *) const
{
    return 0;
}

QRect MainLayoutWidget::tabRectForIndex(int) const
{
    return {};
}

void MainLayoutWidget::layoutTabWidgets()
{
}

void MainLayoutWidget::updateTabIcons()
{
}

void MainLayoutWidget::switchToTab(int)
{
}

QRect MainLayoutWidget::systemRectForIndex(int) const
{
    return {};
}

void MainLayoutWidget::layoutSystemSwitchWidgets()
{
}

void MainLayoutWidget::updateSystemSwitchIcons()
{
}

void MainLayoutWidget::switchKeyboardSystem(bool)
{
}

void MainLayoutWidget::clearAllTabSelections()
{
}
