#include "ui/main/main_layout_widget.h"

#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/main/main_view_look.h"
#include "ui/main/toast_icon_label.h"
#include "ui/pages/combination_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kToastSlideMs = 240;
constexpr int kToastVisibleMs = 2000;
constexpr double kDisconnectedOpacity = 0.4;

const QString kKnobKeyConnectedStyle = QStringLiteral(
    "QLabel {   background-color: rgba(20, 20, 20, 15);   border-radius: 4px;   color: #272A2B;   "
    "font-family: 'Microsoft YaHei';   font-size: 9pt; } QLabel:hover {   background-color: rgba(20, 20, 20, 31);   "
    "color: #272A2B; }");
const QString kKnobKeyDisconnectedStyle = QStringLiteral(
    "QLabel {   background-color: transparent;   border-radius: 4px;   color: transparent;   "
    "font-family: 'Microsoft YaHei';   font-size: 9pt; }");

// What a toast says where its caller gave no text: the save's outcome.
QString fallbackTitle(bool ok)
{
    return ok ? QStringLiteral("保存成功") : QStringLiteral("保存失败");
}

QString fallbackText(bool ok)
{
    return ok ? QStringLiteral("所有设置已成功保存") : QStringLiteral("请检查设置，并重新保存");
}

} // namespace

void MainLayoutWidget::showToast(bool ok, const QString &title, const QString &text)
{
    if (!m_toastContainer || !m_toastTimer)
        return;
    if (m_toastIcon)
        m_toastIcon->setSuccess(ok);

    const QString shownTitle = title.isEmpty() ? fallbackTitle(ok) : title;
    const QString shownText = text.isEmpty() ? fallbackText(ok) : text;
    if (m_toastTitle)
        m_toastTitle->setText(shownTitle);
    if (m_toastMessage)
        m_toastMessage->setText(shownText);
    qDebug() << "[toast]" << ok << shownTitle << shownText;

    // The new slide owns the box from the top edge; an earlier one still
    // running must not move it any more. Qt stops a running animation of the
    // same property when another starts, but does not promise it, so stop
    // it here. The slides are the box's children.
    for (QPropertyAnimation *slide :
         m_toastContainer->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly))
        slide->stop();

    const int x = int(width() * 789.0 / 1920.0);
    const int startY = -m_toastContainer->height();
    const int endY = int(height() * 40.0 / 1080.0);
    m_toastContainer->move(x, startY);
    m_toastContainer->raise();
    m_toastContainer->show();

    auto *slide = new QPropertyAnimation(m_toastContainer, "pos", m_toastContainer);
    slide->setDuration(kToastSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(QPoint(x, startY));
    slide->setEndValue(QPoint(x, endY));
    slide->start(QAbstractAnimation::DeleteWhenStopped);

    m_toastTimer->start(kToastVisibleMs);
}

void MainLayoutWidget::onToastTimerTimeout()
{
    if (m_toastContainer)
        m_toastContainer->hide();
}

void MainLayoutWidget::updateStatusIcon(bool connected)
{
    layoutStatusBox(connected);
    applyConnectionVisualState(connected);
    qDebug() << "状态已更新:" << (connected ? "已连接" : "未连接");
}

void MainLayoutWidget::applyConnectionVisualState(bool connected)
{
    if (m_backgroundLabel)
        showConnectionBackground(connected, m_backgroundLabel->size().isValid() ? m_backgroundLabel->size() : size());

    // A widget under a graphics effect is drawn through an offscreen picture
    // of all of it on every update of any child (the dial's frames included),
    // so the effect lives only while the surface is dimmed: fully opaque it
    // would look exactly as no effect does.
    for (QWidget *w : std::initializer_list<QWidget *>{m_knobLabel, m_restoreButton, m_saveButton, m_tabBar,
                                                      m_systemSwitch, m_contentStack}) {
        if (!w)
            continue;
        if (connected) {
            w->setGraphicsEffect(nullptr);
            continue;
        }
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(kDisconnectedOpacity);
    }

    updateSystemSwitchIcons();

    for (QLabel *label : m_knobKeyLabels) {
        if (!label)
            continue;
        label->setStyleSheet(connected ? kKnobKeyConnectedStyle : kKnobKeyDisconnectedStyle);
        label->setCursor(connected ? Qt::PointingHandCursor : Qt::ArrowCursor);
        label->setVisible(connected);
    }

    if (connected) {
        updateKnobKeySelection();
    } else {
        resetKnobDial();
        if (m_knobKeyCalloutLayer)
            m_knobKeyCalloutLayer->hide();
        for (QLabel *icon : m_cleanIcons)
            if (icon)
                icon->hide();
    }

    // Clicks must not edit bindings while nothing can receive them; the debug
    // page stays usable.
    for (QWidget *page : std::initializer_list<QWidget *>{m_keyboardWidget, m_combinationWidget, m_multimediaWidget,
                                                         m_mouseWidget, m_delayWidget, m_lightWidget,
                                                         m_procreateWidget})
        if (page)
            page->setAttribute(Qt::WA_TransparentForMouseEvents, !connected);

    if (m_restoreButton)
        m_restoreButton->setEnabled(connected);
    if (m_saveButton)
        m_saveButton->setEnabled(connected);

    updateTabIcons();
}
