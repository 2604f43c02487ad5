#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTextEdit;

// The hidden debug page: a line for a raw report in hexadecimal, a send and an
// exit button, and a time-stamped, coloured log. The page does not parse the
// text; whoever receives sendHexData does, and writes results back with
// appendLog.
class DebugWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DebugWidget(QWidget *parent = nullptr);
    ~DebugWidget() override;

    // Appends one line; the message is shown literally (HTML-escaped), in
    // `color` when that is not empty. GUI thread only.
    void appendLog(const QString &message, const QString &color);

signals:
    void sendHexData(const QString &hexString);
    void exitDebugMode();

public slots:
    void onSendClicked();
    void onExitClicked();

private:
    void setupUI();

    QLineEdit *m_hexInput = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    QTextEdit *m_logView = nullptr;
};
