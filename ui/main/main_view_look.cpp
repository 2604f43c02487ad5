/*
 * Builds the main view's window-scaled looks: coordinates on the design canvas, square pictures at
 * the device pixel ratio, the choice of background, and style sheets with their sizes filled in.
 * squarePicture and isSquarePictureOfSide share the same ratio and pixel-count helpers, so a
 * picture made by the first is recognised by the second.
 */
#include "ui/main/main_view_look.h"

#include <QImage>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>

int scaledX(int width, int v)
{
    // Example: width 1280 with v 300 gives 1280 * 300 / 1920 = 200; any fraction is truncated
    // toward zero.
    return int(double(width) * v / 1920.0);
}

int scaledY(int height, int v)
{
    return int(double(height) * v / 1080.0);
}

namespace {

double pictureRatio(const QWidget *widget)
{
    const double ratio = widget->devicePixelRatioF();
    // A ratio of zero or below falls back to 1, so the pixel count and the pixmap's ratio stay
    // positive.
    return ratio > 0.0 ? ratio : 1.0;
}

int squarePixels(int side, double ratio)
{
    // Rounds to the nearest pixel and never goes below 1, so scaling never asks for an empty
    // image. Example: side 45 at ratio 1.5 gives 67.5 + 0.5, truncated to 68.
    return std::max(1, int(side * ratio + 0.5));
}

} // namespace

bool isSquarePictureOfSide(const QPixmap &shown, int side, const QWidget *widget)
{
    const double ratio = pictureRatio(widget);
    const int pixels = squarePixels(side, ratio);
    // Only the longer side is compared, because KeepAspectRatio leaves the other side shorter for
    // a non-square image. The ratio must match exactly, so a move to a screen with another ratio
    // rebuilds the picture.
    return !shown.isNull() && shown.devicePixelRatio() == ratio && std::max(shown.width(), shown.height()) == pixels;
}

QPixmap squarePicture(const QString &path, int side, const QWidget *widget)
{
    // Decoded afresh each time the side changes: the PNG is small, its decoded
    // pixels are not.
    const QImage image(path);
    // A missing or unreadable file gives a null pixmap, which isSquarePictureOfSide never accepts.
    if (image.isNull())
        return {};
    const double ratio = pictureRatio(widget);
    const int pixels = squarePixels(side, ratio);
    QPixmap pixmap = QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // With the ratio set, the pixmap draws at `side` logical pixels while holding `pixels` device
    // pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString connectionBackgroundPath(bool connected)
{
    const QString disconnected = QStringLiteral(":/asset/disconnected_bg.svg");
    // Only whether the file is there: parsing the pictures here as well as
    // when they are drawn would cost their memory twice.
    return !connected && QFileInfo::exists(disconnected) ? disconnected : kConnectedBackground;
}

QString saveButtonStyle(int fontPx, int radiusPx)
{
    // %1 takes the font size and %2 the radius, so the arg() calls follow the parameter order even
    // though the sheet names the radius first.
    return QStringLiteral("QPushButton {  background-color: #BEF449;  color: #272A2B;  border: none;  "
                          "border-radius: %2px;  font-size: %1px;  font-weight: 500;}QPushButton:hover {  "
                          "background-color: #CCF66D;  color: #272A2B;}QPushButton:pressed {  "
                          "background-color: #A4D33F;  color: #272A2B;}QPushButton:disabled {  "
                          "background-color: #BEF449;  color: #272A2B;}")
        .arg(fontPx)
        .arg(radiusPx);
}

QString bluetoothButtonStyle(int radiusPx, int fontPx)
{
    // Here %1 is the radius and %2 the font size, which matches this function's own parameter
    // order.
    return QStringLiteral("QPushButton { background: transparent; color: #BEF449; border: 1px solid #666A6D; "
                          "border-radius: %1px; font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; "
                          "font-size: %2px; font-weight: 500; text-align: center; }QPushButton:hover { "
                          "border-color: #8A8E91; }QPushButton:pressed { color: #A4D33F; }QPushButton:disabled { "
                          "color: #BEF449; border-color: #666A6D; }")
        .arg(radiusPx)
        .arg(fontPx);
}

QString tabBarStyle(int radiusPx)
{
    return QStringLiteral("QLabel { background-color: #1C1C1C; border-radius: %1px; }").arg(radiusPx);
}

QString tabHighlightStyle(int radiusPx)
{
    return QStringLiteral("QLabel { background-color: #161616; border-radius: %1px; }").arg(radiusPx);
}

QString calloutTextBoxStyle(int radiusPx, int fontPx, int paddingPx)
{
    return QStringLiteral("QLabel {  background-color: #1C1C1C;  border: 1px solid #323232;  border-radius: %1px;  "
                          "color: #FFFFFF;  font-family: 'Microsoft YaHei';  font-size: %2px;  padding: %3px;}")
        .arg(radiusPx)
        .arg(fontPx)
        .arg(paddingPx);
}

QString toastTitleStyle(int fontPx)
{
    return QStringLiteral("QLabel { background: transparent; color: #FFFFFF; font-size: %1px; "
                          "font-family: 'Microsoft YaHei'; }")
        .arg(fontPx);
}

QString toastMessageStyle(int fontPx)
{
    return QStringLiteral("QLabel { background: transparent; color: #C8C5C5; font-size: %1px; "
                          "font-family: 'Microsoft YaHei'; }")
        .arg(fontPx);
}

QString knobKeyNormalStyle(double scale)
{
    // Example: scale 0.5 gives radius max(2, 2) = 2 and font max(8, 6) = 8. The floors keep labels
    // on a small knob legible.
    return QStringLiteral("QLabel {   background-color: rgba(20, 20, 20, 15);   border-radius: %1px;   "
                          "color: #272A2B;   font-family: 'Microsoft YaHei';   font-size: %2px; } "
                          "QLabel:hover {   background-color: rgba(20, 20, 20, 31);   color: #272A2B; } "
                          "QLabel:disabled {   background-color: rgba(20, 20, 20, 15);   color: #272A2B; }")
        .arg(std::max(2, int(4 * scale)))
        .arg(std::max(8, int(12 * scale)));
}

QString knobKeySelectedStyle(double scale)
{
    // The arguments are frame width, radius and font size, in that order. At scale 0.25 the frame
    // is max(1, 0) = 1 pixel, so it never disappears.
    return QStringLiteral("QLabel {   background-color: #141414;   border: %1px solid #BEF449;   "
                          "border-radius: %2px;   color: #BEF449;   font-family: 'Microsoft YaHei';   "
                          "font-size: %3px; }")
        .arg(std::max(1, int(2 * scale)))
        .arg(std::max(2, int(4 * scale)))
        .arg(std::max(8, int(12 * scale)));
}
