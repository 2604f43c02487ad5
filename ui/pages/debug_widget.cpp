/*
 * Builds the debug page as one vertical layout and wires its two actions. Sending, by the button
 * or by Enter in the field, logs the trimmed text and emits sendHexData. Empty input logs an error
 * line instead and emits nothing. Exiting logs a line and emits exitDebugMode. appendLog adds one
 * time-stamped HTML line to the read-only log and scrolls to it.
 */
#include "ui/pages/debug_widget.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// This style is shared by the input hint and the log title.
const char kHintStyle[] = "QLabel { color: #CCCCCC; font-size: 14px; }";

// Colours for error, sent and exit lines in the log.
const char kErrorColor[] = "#FF6B6B";
const char kSendColor[] = "#4ECDC4";
const char kExitColor[] = "#FFA500";

} // namespace

DebugWidget::DebugWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

DebugWidget::~DebugWidget() = default;

void DebugWidget::setupUI()
{
    // The QWidget selector also matches every child widget, so each child below sets its own
    // background where it has to differ.
    setStyleSheet(QStringLiteral("QWidget { background-color: #1C1C1C; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto *title = new QLabel(QStringLiteral("调试工具 - HID数据发送"), this);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 18px; font-weight: bold; }"));
    layout->addWidget(title);

    auto *hint = new QLabel(
        QStringLiteral("十六进制数据 (支持空格分隔或连续输入，例如: 03 FA 19 00 01 / 03FA190001):"), this);
    hint->setStyleSheet(QString::fromLatin1(kHintStyle));
    layout->addWidget(hint);

    m_hexInput = new QLineEdit(this);
    m_hexInput->setObjectName(QStringLiteral("debugHexInput"));
    m_hexInput->setPlaceholderText(QStringLiteral("输入十六进制数据，支持带空格或不带空格..."));
    m_hexInput->setStyleSheet(QStringLiteral(
        "QLineEdit {  background-color: #2C2C2C;  color: white;  border: 1px solid #444444;"
        "  border-radius: 4px;  padding: 8px;  font-size: 14px;"
        "  font-family: 'Consolas', 'Courier New', monospace;}"
        "QLineEdit:focus {  border: 1px solid #0078D4;}"));
    layout->addWidget(m_hexInput);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_sendButton = new QPushButton(QStringLiteral("发送数据"), this);
    m_sendButton->setObjectName(QStringLiteral("debugSendButton"));
    m_sendButton->setStyleSheet(QStringLiteral(
        "QPushButton {  background-color: #0078D4;  color: white;  border: none;  border-radius: 4px;"
        "  padding: 10px 20px;  font-size: 14px;  font-weight: bold;}"
        "QPushButton:hover {  background-color: #1084D8;}"
        "QPushButton:pressed {  background-color: #006CBE;}"));
    m_exitButton = new QPushButton(QStringLiteral("退出调试模式"), this);
    m_exitButton->setObjectName(QStringLiteral("debugExitButton"));
    m_exitButton->setStyleSheet(QStringLiteral(
        "QPushButton {  background-color: #D13438;  color: white;  border: none;  border-radius: 4px;"
        "  padding: 10px 20px;  font-size: 14px;  font-weight: bold;}"
        "QPushButton:hover {  background-color: #E13438;}"
        "QPushButton:pressed {  background-color: #B12428;}"));
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_exitButton);
    layout->addLayout(buttons);

    auto *logTitle = new QLabel(QStringLiteral("发送日志:"), this);
    logTitle->setStyleSheet(QString::fromLatin1(kHintStyle));
    layout->addWidget(logTitle);

    m_logView = new QTextEdit(this);
    m_logView->setObjectName(QStringLiteral("debugLogView"));
    m_logView->setReadOnly(true);
    m_logView->setStyleSheet(QStringLiteral(
        "QTextEdit {  background-color: #0C0C0C;  color: #00FF00;  border: 1px solid #444444;"
        "  border-radius: 4px;  padding: 8px;  font-size: 12px;"
        "  font-family: 'Consolas', 'Courier New', monospace;}"));
    // A stretch factor of 1 gives the log all the spare height.
    layout->addWidget(m_logView, 1);

    connect(m_sendButton, &QPushButton::clicked, this, &DebugWidget::onSendClicked);
    // Enter in the field and the send button go through the same slot.
    connect(m_hexInput, &QLineEdit::returnPressed, this, &DebugWidget::onSendClicked);
    connect(m_exitButton, &QPushButton::clicked, this, &DebugWidget::onExitClicked);
}

void DebugWidget::appendLog(const QString &message, const QString &color)
{
    // Uses local time; "hh" without an AM/PM marker gives a 24-hour clock.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"));
    const QString prefix = QStringLiteral("[%1] ").arg(time);
    // The message is escaped before it is wrapped in the span, so its text cannot add markup of
    // its own.
    const QString escaped = message.toHtmlEscaped();
    const QString body = color.isEmpty()
        ? escaped
        : QStringLiteral("<span style='color: %1;'>%2</span>").arg(color, escaped);

    // Always inserted as HTML: QTextEdit::append guesses the format, and an
    // uncoloured line holding only escaped text would be taken as plain text
    // and show its entities.
    QTextDocument *document = m_logView->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // A new block is added only after existing content, so the first line has no blank line above
    // it. The empty character format keeps the new line from taking the previous line's span
    // colour.
    if (!document->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertHtml(prefix + body);
    // The local cursor does not move the view, so the view's own cursor is sent to the end before
    // scrolling.
    m_logView->moveCursor(QTextCursor::End);
    m_logView->ensureCursorVisible();
}

void DebugWidget::onSendClicked()
{
    // Trimming makes whitespace-only input count as empty; spaces inside the text are kept and
    // passed on.
    const QString text = m_hexInput->text().trimmed();
    if (text.isEmpty()) {
        appendLog(QStringLiteral("错误: 输入为空"), QString::fromLatin1(kErrorColor));
        return;
    }
    // The line is logged before the emit, so any line a directly connected receiver appends while
    // handling the signal appears below it.
    appendLog(QStringLiteral("发送: %1").arg(text), QString::fromLatin1(kSendColor));
    emit sendHexData(text);
}

void DebugWidget::onExitClicked()
{
    // The exit line is logged before the signal for the same reason as on send.
    appendLog(QStringLiteral("退出调试模式"), QString::fromLatin1(kExitColor));
    emit exitDebugMode();
}
