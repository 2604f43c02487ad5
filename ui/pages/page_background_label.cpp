#include "ui/pages/page_background_label.h"

#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

PageBackgroundLabel::PageBackgroundLabel(const QString &path, QWidget *parent)
    : QLabel(parent)
    , m_path(path)
{
    // The picture is already made at the label's size: QLabel's own stretching
    // would keep a second, stretched copy next to it.
    setScaledContents(false);
}

bool PageBackgroundLabel::hasPicture() const
{
    return QImageReader(m_path).canRead();
}

void PageBackgroundLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    showPictureAtCurrentSize();
}

void PageBackgroundLabel::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    setPixmap(QPixmap());
}

void PageBackgroundLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showPictureAtCurrentSize();
}

void PageBackgroundLabel::showPictureAtCurrentSize()
{
    if (!isVisible() || width() < 1 || height() < 1)
        return;
    const qreal ratio = devicePixelRatio();
    const QSize pixels = size() * ratio;
    const QPixmap shown = pixmap();
    if (shown.size() == pixels && shown.devicePixelRatio() == ratio)
        return;
    // The old picture goes before the new one is made, so two never live together.
    setPixmap(QPixmap());
    // Through a pixmap first, as a stretched QLabel would: the picture is
    // stretched in the pixmap's format, so it comes out the same to the pixel.
    QImage stretched = QPixmap(m_path).toImage().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (stretched.isNull())
        return;
    QPixmap picture = QPixmap::fromImage(std::move(stretched));
    picture.setDevicePixelRatio(ratio);
    setPixmap(picture);
}

QLabel *createPageBackground(QWidget *page, const QString &path, const char *failureMessage)
{
    auto *label = new PageBackgroundLabel(path, page);
    if (!label->hasPicture()) {
        qDebug() << failureMessage;
        return label;
    }
    label->setGeometry(page->rect());
    label->lower();
    return label;
}
