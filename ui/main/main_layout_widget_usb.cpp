#include "ui/main/main_layout_widget.h"

void MainLayoutWidget::checkDeviceStatus()
{
}

void MainLayoutWidget::autoConnectDevice()
{
}

void MainLayoutWidget::disconnectDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        if (hid_device *device = m_device.exchange(nullptr)) {
            hid_close(device);
            ++m_deviceGeneration;
        }
    }
    m_deviceConnected = false;
    m_deviceAvailable = false;
}
