#include "ui/main/main_layout_widget.h"

#include <QProcess>
#include <QTimer>

void MainLayoutWidget::setupUI()
{
    m_bluetoothHelperProcess = new QProcess(this);
    m_bluetoothWriteSession = new QProcess(this);

    m_lightSendTimer = new QTimer(this);
    m_lightSendTimer->setSingleShot(true);
    m_lightSendTimer->setInterval(20);

    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
}
