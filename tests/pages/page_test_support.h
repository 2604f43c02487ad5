#pragma once

#include "app/application_font.h"
#include "app/ui_platform_config.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QWidget>

// Sets the application font the way the program does, so that Chinese text
// is measured and drawn with the embedded CJK font.
inline void applyApplicationFont()
{
    const UIPlatformConfig config = currentUIPlatformConfig();
    const QStringList families = registerApplicationFontFamilies(config.fontFamily);
    QFont font(families.first(), config.pointSize);
    font.setFamilies(families);
    QApplication::setFont(font);
}

// A mouse move with the left button held, which QTest::mouseMove cannot send.
inline void sendLeftButtonMove(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}
