#include "ui/main/main_layout_widget.h"

#include "device/codec/knob_limits.h"
#include "ui/main/draggable_label.h"

#include <QDebug>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVariant>

#include <optional>

namespace {

// The tabs a press on the bare tab bar can reach; the Procreate and debug
// tabs answer only to their own labels.
constexpr int kTabsReachableFromBar = 6;

// The integer value of a dynamic property, or nothing when the object does
// not carry it.
std::optional<int> intProperty(const QObject *object, const char *name)
{
    const QVariant value = object->property(name);
    if (!value.isValid())
        return std::nullopt;
    return value.toInt();
}

} // namespace

// Every clickable item of the main view sends its presses here. The first
// rule that matches an item decides and swallows the press, also when it
// does nothing, so that a press on a locked item never falls through to the
// widgets beneath it.
bool MainLayoutWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);

    const QVariant rowKey = watched->property("bluetoothDeviceAddress");
    if (rowKey.isValid()) {
        connectBluetoothRow(rowKey.toString().trimmed());
        return true;
    }

    const auto *label = qobject_cast<QLabel *>(watched);
    if (!label)
        return QWidget::eventFilter(watched, event);

    if (const auto cleanIndex = intProperty(label, "cleanIconIndex")) {
        clearKnobKeyBindings(*cleanIndex);
        return true;
    }
    if (const auto tabIndex = intProperty(label, "tabIndex")) {
        if (m_deviceConnected)
            switchToTab(*tabIndex);
        return true;
    }
    if (intProperty(label, "systemIndex")) {
        if (m_deviceConnected)
            switchKeyboardSystem(label->property("macLayout").toBool());
        return true;
    }
    if (const auto knobKey = intProperty(label, "knobKeyIndex")) {
        if (m_deviceConnected)
            selectKnobKey(*knobKey);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainLayoutWidget::connectBluetoothRow(const QString &deviceKey)
{
    if (deviceKey.isEmpty() || !m_bluetoothDeviceList || m_bluetoothConnecting)
        return;
    for (int row = 0; row < m_bluetoothDeviceList->count(); ++row) {
        QListWidgetItem *item = m_bluetoothDeviceList->item(row);
        if (item->data(Qt::UserRole).toString().trimmed() == deviceKey) {
            m_bluetoothDeviceList->setCurrentItem(item);
            onBluetoothConfirmClicked();
            return;
        }
    }
}

void MainLayoutWidget::clearKnobKeyBindings(int knobKey)
{
    if (!isValidKnobKey(knobKey))
        return;
    // The delays stay: a knob key bound again right away keeps its timing.
    m_knobKeyBindings[knobKey - 1].clear();
    clearAllTabSelections();
    updateKnobKeysDisplay();
    updateKnobKeySelection();
    syncDelayWidgetForCurrentKnob();
    showToast(true, QStringLiteral("清除选项"), QStringLiteral("已成功清除当前选项"));
    qDebug() << "已清除按键" << knobKey << "的内容";
}

void MainLayoutWidget::selectKnobKey(int knobKey)
{
    if (!isValidKnobKey(knobKey))
        return;
    m_currentKnobKey = knobKey;
    updateKnobKeySelection();
    updateKnobKeysDisplay();
    syncDelayWidgetForCurrentKnob();
    playKnobDialAnimation(knobKey);
    qDebug() << "选中 Knob 按键:" << knobKey;
}

// Presses that no child took: the logo gesture, then the gaps of the tab
// bar, which stand for the tab beneath them.
void MainLayoutWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    countLogoPress(pos);
    if (m_deviceConnected && m_tabBar) {
        const QRect barRect(m_tabBar->mapTo(this, QPoint(0, 0)), m_tabBar->size());
        if (barRect.contains(pos)) {
            const QPoint inBar = pos - barRect.topLeft();
            for (int index = 0; index < kTabsReachableFromBar; ++index) {
                if (tabRectForIndex(index).contains(inBar)) {
                    switchToTab(index);
                    break;
                }
            }
        }
    }
    QWidget::mousePressEvent(event);
}
