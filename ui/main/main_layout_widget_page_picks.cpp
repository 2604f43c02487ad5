/*
 * Turns picks from the key pages into changes to the selected knob key's bindings and runs the
 * restore confirmation. A combination or keyboard pick is added to the bindings; a multimedia,
 * mouse or Procreate pick replaces them. A keyboard click also feeds the debug unlock counter and
 * is re-emitted as a signal. The restore button builds an overlay with a centred panel out of
 * plain child widgets. Its cancel button only closes the overlay, while its confirm button runs
 * the reset and then closes every open overlay with that name.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/knob_limits.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

namespace {

// One piece of the restore confirmation: a child with its object name,
// geometry and style sheet.
template <typename Widget>
Widget *addConfirmationPart(QWidget *parent, const QString &objectName, const QRect &geometry,
                            const QString &style)
{
    // The new widget has a parent, so the parent owns it and deletes it along with itself.
    auto *widget = new Widget(parent);
    widget->setObjectName(objectName);
    widget->setGeometry(geometry);
    widget->setStyleSheet(style);
    return widget;
}

QLabel *addConfirmationText(QWidget *panel, const QString &objectName, const QRect &geometry,
                            const QString &text, const QString &style)
{
    auto *label = addConfirmationPart<QLabel>(panel, objectName, geometry, style);
    label->setText(text);
    label->show();
    label->raise();
    return label;
}

QLabel *addConfirmationDivider(QWidget *panel, const QString &objectName, const QRect &geometry)
{
    // The selector matches the object name, so the rule styles this one divider by name.
    auto *divider = addConfirmationPart<QLabel>(
        panel, objectName, geometry,
        QStringLiteral("QLabel#%1 { background-color: #424242; border: none; }").arg(objectName));
    // The dividers sit above the buttons, so they let mouse events through; a press on the 1 px
    // line still reaches the button beneath.
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    divider->show();
    return divider;
}

QPushButton *addConfirmationButton(QWidget *panel, const QString &objectName, const QRect &geometry,
                                   const QString &text, const QString &style)
{
    auto *button = addConfirmationPart<QPushButton>(panel, objectName, geometry, style);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    // NoFocus keeps the keyboard focus where it was when a button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->show();
    return button;
}

} // namespace

void MainLayoutWidget::onCombinationClicked(const QString &combination)
{
    qDebug() << "组合键被点击:" << combination;
    addSelectedCombination(combination);
}

void MainLayoutWidget::onMultimediaClicked(const QString &mediaKey)
{
    qDebug() << "多媒体按键被点击:" << mediaKey;
    replaceSelectedBindingsWith(mediaKey);
}

void MainLayoutWidget::onMouseClicked(const QString &mouseKey)
{
    qDebug() << "鼠标按键被点击:" << mouseKey;
    replaceSelectedBindingsWith(mouseKey);
}

void MainLayoutWidget::onProcreateKeyClicked(const QString &keyName)
{
    qDebug() << "Procreate按键被点击:" << keyName;
    replaceSelectedBindingsWith(keyName);
}

// A multimedia, mouse or Procreate function is the knob key's whole action,
// so it takes the place of everything bound before; the delays stay.
void MainLayoutWidget::replaceSelectedBindingsWith(const QString &name)
{
    // With no knob key selected, for example 0 after a restore, the pick is dropped.
    if (!isValidKnobKey(m_currentKnobKey))
        return;
    m_knobKeyBindings[m_currentKnobKey - 1].replaceWithName(name);
    updateKnobKeysDisplay();
    syncDelayWidgetForCurrentKnob();
}

void MainLayoutWidget::onKeyboardWidgetKeyClicked(uint16_t keyCode)
{
    qDebug() << "键盘按键被点击:" << Qt::hex << keyCode;
    // The unlock gesture counts every click, bound or not.
    onKeyboardKeyClicked(keyCode);
    // An empty result means the code is not a modifier: modifiers join the bindings as a
    // combination name, and every other key joins as a key code.
    const QString modifier = modifierKeyCodeToCombination(keyCode);
    if (!modifier.isEmpty())
        addSelectedCombination(modifier);
    else
        addSelectedKey(keyCode);
    // Emitted for every click, whether or not a knob key took it.
    emit keyClicked(keyCode);
}

// Asks before the defaults replace every knob key's bindings. The overlay
// covers the whole view, so nothing beneath it, the restore button
// included, takes a click while it is open.
void MainLayoutWidget::onRestoreButtonClicked()
{
    auto *overlay = addConfirmationPart<QWidget>(
        this, QStringLiteral("restoreOverlay"), rect(),
        QStringLiteral("QWidget#restoreOverlay { background-color: rgba(1, 1, 1, 204); }"));
    // A plain QWidget paints its style-sheet background only with this attribute set.
    overlay->setAttribute(Qt::WA_StyledBackground);
    // With delete-on-close, close() deletes the overlay together with its panel, so cancelling or
    // confirming leaves no widgets behind.
    overlay->setAttribute(Qt::WA_DeleteOnClose);
    overlay->show();
    overlay->raise();

    constexpr int kPanelWidth = 270;
    constexpr int kPanelHeight = 141;
    // The panel is centred in the overlay. For a 1920 by 1080 overlay it lands at (825, 469),
    // since (1920 - 270) / 2 = 825 and (1080 - 141) / 2 truncates to 469.
    auto *panel = addConfirmationPart<QWidget>(
        overlay, QStringLiteral("restoreConfirmPanel"),
        QRect((overlay->width() - kPanelWidth) / 2, (overlay->height() - kPanelHeight) / 2, kPanelWidth,
              kPanelHeight),
        QStringLiteral("QWidget#restoreConfirmPanel {  background-color: #272A2B;  border: 1px solid #424242;  "
                       "border-radius: 8px;}"));
    panel->setFixedSize(kPanelWidth, kPanelHeight);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->show();
    panel->raise();

    addConfirmationText(panel, QStringLiteral("restoreTitleLabel"), QRect(20, 20, 230, 24),
                        QStringLiteral("还原设置"),
                        QStringLiteral("QLabel#restoreTitleLabel { color: #FFFFFF; font-size: %1px; "
                                       "font-weight: 500; border: none; }")
                            .arg(17));
    addConfirmationText(panel, QStringLiteral("restoreDescLabel"), QRect(20, 54, 230, 24),
                        QStringLiteral("要将旋钮还原到最初设置吗？"),
                        QStringLiteral("QLabel#restoreDescLabel { color: #D4D4D5; font-size: %1px; border: none; }")
                            .arg(15));

    // The horizontal line at y 97 sits just above the button row that starts at 98. The vertical
    // line at x 135 splits the row into two buttons, each 135 wide.
    QLabel *horizontalDivider
        = addConfirmationDivider(panel, QStringLiteral("restoreHorizontalDivider"), QRect(0, 97, 270, 1));
    QLabel *verticalDivider
        = addConfirmationDivider(panel, QStringLiteral("restoreVerticalDivider"), QRect(135, 98, 1, 43));

    QPushButton *cancel = addConfirmationButton(
        panel, QStringLiteral("restoreCancelButton"), QRect(0, 98, 135, 43), QStringLiteral("再想想"),
        QStringLiteral("QPushButton#restoreCancelButton {  background-color: transparent;  color: #FFFFFF;  "
                       "border: none;  font-size: %1px;}QPushButton#restoreCancelButton:hover {  "
                       "background-color: rgba(255, 255, 255, 10);}QPushButton#restoreCancelButton:pressed {  "
                       "background-color: rgba(255, 255, 255, 20);}")
            .arg(16));
    QPushButton *confirm = addConfirmationButton(
        panel, QStringLiteral("restoreConfirmButton"), QRect(135, 98, 135, 43), QStringLiteral("确定还原"),
        QStringLiteral("QPushButton#restoreConfirmButton {  background-color: transparent;  color: #BEF449;  "
                       "border: none;  font-size: %1px;  font-weight: 500;}QPushButton#restoreConfirmButton:hover {  "
                       "background-color: rgba(190, 244, 73, 18);}QPushButton#restoreConfirmButton:pressed {  "
                       "background-color: rgba(190, 244, 73, 28);}")
            .arg(16));
    // The dividers lie above the buttons they separate.
    cancel->raise();
    confirm->raise();
    horizontalDivider->raise();
    verticalDivider->raise();

    // Cancel closes this overlay and changes nothing else.
    connect(cancel, &QPushButton::clicked, overlay, &QWidget::close);
    // Confirm does not close the overlay here; onRestoreConfirmed closes it after the reset.
    connect(confirm, &QPushButton::clicked, this, &MainLayoutWidget::onRestoreConfirmed);
}

void MainLayoutWidget::onRestoreConfirmed()
{
    // Knob key 0 is set before the two updates, so the display update hides the callout layer and
    // the selection update resets the dial and hides every clean icon.
    clearSelectedKeys();
    m_currentKnobKey = 0;
    updateKnobKeysDisplay();
    updateKnobKeySelection();
    clearAllTabSelections();
    // Direct children found by object name, so every restore overlay this view holds is closed,
    // not only the one whose button was pressed.
    const QList<QWidget *> overlays
        = findChildren<QWidget *>(QStringLiteral("restoreOverlay"), Qt::FindDirectChildrenOnly);
    for (QWidget *overlay : overlays)
        overlay->close();
}
