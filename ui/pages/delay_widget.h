#pragma once

#include "device/codec/delay_store.h"
#include "device/codec/knob_limits.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;

// The delay page: one card per virtual key of the selected knob key, with
// minus and plus steps and a field for the delay in milliseconds. The page is
// the owner of the delay store; the rest of the application reads and writes
// delays, counts and texts through it.
class DelayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DelayWidget(QWidget *parent = nullptr);
    ~DelayWidget() override;

    void setSelectedKnobKey(int knobKey);
    void setVirtualKeyCount(int knobKey, int count);
    void setVirtualKeyTexts(int knobKey, const QList<QString> &texts);
    void setDelayForVirtualKey(int knobKey, int slot, int delayMs);
    void resetKnobDelays(int knobKey);
    int delayForVirtualKey(int knobKey, int slot) const;

    const DelayStore &store() const { return m_store; }

    // Refreshes one card from the store; a slot outside 0..17 is ignored.
    void updateSlotUi(int slot);
    // Stores the value typed into a card's field, clamped to the slot's bounds.
    void applyDelayInput(int slot);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct DelaySlotWidgets
    {
        QLabel *card = nullptr;
        QLabel *controls = nullptr;
        QLineEdit *delayEdit = nullptr;
        QLabel *unitLabel = nullptr;
        QLabel *nameLabel = nullptr;
        QPushButton *minusButton = nullptr;
        QPushButton *plusButton = nullptr;
    };

    void setupUI();
    void setupDelayTags();
    void updateScaledLayout();
    void updateAllSlots();
    void refreshSlotIfSelected(int knobKey, int slot);
    void refreshAllIfSelected(int knobKey);
    void stepDelay(int slot, int step);

    QLabel *m_backgroundLabel = nullptr;
    std::array<DelaySlotWidgets, kMaxVirtualKeys> m_slots;
    DelayStore m_store;
};
