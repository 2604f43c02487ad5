#pragma once

#include <QLabel>

// The round icon of the toast: a green disc with a check mark for success, a
// red one with a cross for failure, drawn at any size from a 32-unit design.
class ToastIconLabel : public QLabel
{
public:
    explicit ToastIconLabel(QWidget *parent = nullptr);
    ~ToastIconLabel() override;

    bool isSuccess() const { return m_success; }
    // Repaints only when the look changes.
    void setSuccess(bool success);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_success = true;
};
