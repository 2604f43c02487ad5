#include "ui/pages/shared_picture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPixmapCache>

QPixmap sharedPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();
    const QByteArray bytes = file.readAll();
    // Keyed by content, not name: several pages ship the same picture under
    // their own file names.
    const QString key = QStringLiteral("shared-picture:")
        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    if (picture.loadFromData(bytes))
        QPixmapCache::insert(key, picture);
    return picture;
}
