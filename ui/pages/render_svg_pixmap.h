#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// Renders an SVG resource into a transparent pixmap at the device pixel ratio of
// `widget`, keeping the picture's proportions inside `size`. Returns a null
// pixmap when the file is not a valid SVG or the target would be empty.
QPixmap renderSvgPixmap(const QString &path, const QSize &size, const QWidget *widget);
