#include "ui/main/main_layout_widget.h"

#include "device/links/usb_identity.h"
#include "ui/main/draggable_label.h"

#include <QDebug>
#include <QLabel>
#include <QParallelAnimationGroup>

void MainLayoutWidget::onKeyboardKeyClicked(uint16_t keyCode)
{
    qDebug() << "onKeyboardKeyClicked called with keyCode:" << Qt::hex << keyCode;
    if (keyCode != kDebugUnlockKeyCode) {
        if (m_debugUnlockCount > 0)
            qDebug() << "调试解锁计数已清零";
        m_debugUnlockCount = 0;
        return;
    }
    // The count runs on after the reveal; it starts again only when the
    // debug page is left.
    ++m_debugUnlockCount;
    qDebug() << "调试解锁计数:" << m_debugUnlockCount;
    if (m_debugUnlockCount >= kDebugUnlockClicks && !m_debugTabVisible) {
        qDebug() << "Showing debug tab...";
        showDebugTab();
    }
}

void MainLayoutWidget::showDebugTab()
{
    m_debugTabVisible = true;
    if (m_tabLabels[kDebugTabIndex])
        m_tabLabels[kDebugTabIndex]->show();
    resizeTabBarToContent();
    layoutTabWidgets();
    updateTabIcons();
    qDebug() << "调试tab已显示";
    showToast(true, QStringLiteral("调试模式"), QStringLiteral("调试tab已启用"));
}

void MainLayoutWidget::hideDebugTab()
{
    m_debugTabVisible = false;
    m_debugUnlockCount = 0;
    if (m_tabLabels[kDebugTabIndex])
        m_tabLabels[kDebugTabIndex]->hide();
    // A slide still running would refuse the switch away from the debug
    // page and leave it shown under a hidden tab.
    finishPageSlide();
    if (m_currentTabIndex == kDebugTabIndex)
        switchToTab(0);
    resizeTabBarToContent();
    layoutTabWidgets();
    updateTabIcons();
    qDebug() << "调试tab已隐藏";
    showToast(true, QStringLiteral("调试模式"), QStringLiteral("已退出调试模式"));
}

void MainLayoutWidget::finishPageSlide()
{
    // Jumping to the end stops the slide the way its natural end does, so
    // its finish handler puts the stack and the pages in their final state.
    if (m_pageSlideAnimation && m_pageSlideAnimation->state() == QAbstractAnimation::Running)
        m_pageSlideAnimation->setCurrentTime(m_pageSlideAnimation->totalDuration());
}

// Counted only while nothing is connected, so that the identity never
// changes under a live link.
void MainLayoutWidget::countLogoPress(const QPoint &pos)
{
    if (m_deviceConnected || !m_logoLabel)
        return;
    const QRect logoRect(m_logoLabel->mapTo(this, QPoint(0, 0)), m_logoLabel->size());
    if (!logoRect.contains(pos))
        return;
    if (++m_logoClickCount < kUsbIdentitySwitchPresses)
        return;
    m_logoClickCount = 0;
    m_usePrimaryVidPid = !m_usePrimaryVidPid;
    const UsbIdentity identity = usbIdentity(m_usePrimaryVidPid);
    const QString vendorId = usbHex(identity.vendorId);
    const QString productId = usbHex(identity.productId);
    qDebug() << QStringLiteral("VID/PID 已切换为: VID=0x%1 PID=0x%2").arg(vendorId, productId);
    showToast(true, QStringLiteral("设备切换"),
              QStringLiteral("已切换至 VID=0x%1 PID=0x%2").arg(vendorId, productId));
    autoConnectDevice();
}
