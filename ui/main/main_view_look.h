#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// Looks of the main view whose sizes follow the window: setupUI applies them
// at the design sizes, the layout at the scaled ones.

// The main view is laid out on a 1920 x 1080 canvas; each value is scaled on
// its own and truncated so rounding never accumulates.
int scaledX(int width, int v);
int scaledY(int height, int v);
// The knob picture's side in the design units its labels are written in;
// what is drawn on it scales from there.
constexpr int kKnobDesignSide = 300;

// A PNG scaled smoothly into a square of `side` logical pixels at the device
// pixel ratio of `widget`; null when the file does not load.
QPixmap squarePicture(const QString &path, int side, const QWidget *widget);
// Whether `shown` is already what squarePicture() would make for `side`, so
// that a resize which keeps the side does not decode and scale it again.
bool isSquarePictureOfSide(const QPixmap &shown, int side, const QWidget *widget);

// The picture of the window's background for the connection state: the
// connected one stands in while the disconnected one is missing.
inline const QString kConnectedBackground = QStringLiteral(":/asset/Background.svg");
QString connectionBackgroundPath(bool connected);

// "保存设置": font pixel size and corner radius.
QString saveButtonStyle(int fontPx, int radiusPx);
// "蓝牙连接": corner radius and font pixel size.
QString bluetoothButtonStyle(int radiusPx, int fontPx);
// The dark bar behind the tabs (and the layout switch) and the highlight
// under the current one: corner radius.
QString tabBarStyle(int radiusPx);
QString tabHighlightStyle(int radiusPx);
// The callout box beside the knob: corner radius, font size, padding.
QString calloutTextBoxStyle(int radiusPx, int fontPx, int paddingPx);
// The toast's title and message: font pixel size.
QString toastTitleStyle(int fontPx);
QString toastMessageStyle(int fontPx);
// An unselected knob-key label on a knob picture drawn at `scale` times its
// 300-unit design side: corner radius and font size follow the scale.
QString knobKeyNormalStyle(double scale);
// The selected knob-key label: a green frame whose width, radius and font
// follow the same scale.
QString knobKeySelectedStyle(double scale);
