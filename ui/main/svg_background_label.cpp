#include "ui/main/svg_background_label.h"

#include <QPainter>
#include <QStyle>

SvgBackgroundLabel::SvgBackgroundLabel(QWidget *parent)
    : QLabel(parent)
{
}

bool SvgBackgroundLabel::showSvg(const QString &path)
{
    if (path == m_path && m_renderer.isValid())
        return true;
    m_path.clear();
    if (!m_renderer.load(path)) {
        update();
        return false;
    }
    m_path = path;
    update();
    return true;
}

void SvgBackgroundLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (m_path.isEmpty())
        return;
    const QRect area = contentsRect();
    const QSize defaultSize = m_renderer.defaultSize();
    const QSize fitted = defaultSize.isValid() ? defaultSize.scaled(area.size(), Qt::KeepAspectRatio) : area.size();
    if (fitted.isEmpty())
        return;
    const QRect target = QStyle::alignedRect(layoutDirection(), alignment(), fitted, area);
    QPainter painter(this);
    m_renderer.render(&painter, QRectF(target));
}
