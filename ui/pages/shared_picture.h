#pragma once

#include <QPixmap>
#include <QString>

// Loads a picture file so that files with the same bytes, under whatever name,
// share one decoded copy while any of them is in use. Returns a null pixmap
// when the file cannot be read or decoded.
QPixmap sharedPicture(const QString &path);
