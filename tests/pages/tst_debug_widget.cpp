/*
 * Tests DebugWidget by finding its hex input, send and exit buttons and log view through their
 * object names, then driving them with simulated clicks and keys and reading the log document
 * back. Each log line is expected to start with an 11-character prefix, '[' then eight characters
 * then '] ', so the checks read the message from offset 11 and take its colour at character 11.
 * Signal spies count the sendHexData and exitDebugMode emissions. A fresh page is built in init
 * and deleted in cleanup for every test function.
 */
#include "ui/pages/debug_widget.h"

#include "tests/pages/page_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

QString lastLine(const QTextEdit *log)
{
    // Each appended entry is its own block, so the last block is the newest line, without its
    // paragraph separator.
    return log->document()->lastBlock().text();
}

// Foreground colour of the character at `position` of the last log line.
QColor colorAt(const QTextEdit *log, int position)
{
    const QTextBlock block = log->document()->lastBlock();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Fragment positions count from the start of the document, so the block's own position is
        // subtracted to get an offset within the line; e.g. with the line starting at document
        // position 20, a fragment at 31 begins at in-line offset 11.
        if (position >= fragment.position() - block.position()
            && position < fragment.position() - block.position() + fragment.length())
            return fragment.charFormat().foreground().color();
    }
    // An offset past the line's last fragment gives an invalid colour, which compares unequal to
    // any valid colour.
    return QColor();
}

} // namespace

class DebugWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationFont(); }

    void init()
    {
        m_page = new DebugWidget;
        m_page->show();
        m_input = m_page->findChild<QLineEdit *>(QStringLiteral("debugHexInput"));
        m_send = m_page->findChild<QPushButton *>(QStringLiteral("debugSendButton"));
        m_exit = m_page->findChild<QPushButton *>(QStringLiteral("debugExitButton"));
        m_log = m_page->findChild<QTextEdit *>(QStringLiteral("debugLogView"));
        // A failed QVERIFY in init fails the current test function, so a renamed child stops the
        // test before any null pointer is used.
        QVERIFY(m_input && m_send && m_exit && m_log);
    }

    // Deleting the page also deletes the children the member pointers refer to; init sets them
    // again before the next test.
    void cleanup() { delete m_page; }

    void markupIsShownLiterally_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("color");
        QTest::newRow("tag, coloured") << QStringLiteral("<b>bold</b> & <i>") << QStringLiteral("#FF6B6B");
        QTest::newRow("tag, uncoloured") << QStringLiteral("<b>bold</b>") << QString();
        QTest::newRow("entity, uncoloured") << QStringLiteral("a &lt; b && c > d") << QString();
        QTest::newRow("quote and span") << QStringLiteral("'\"><span style='color: red;'>x")
                                        << QStringLiteral("#4ECDC4");
    }

    void markupIsShownLiterally()
    {
        QFETCH(QString, message);
        QFETCH(QString, color);
        // A first line is written so the test can check that the message adds exactly one block
        // and neither merges with nor splits the previous line.
        m_page->appendLog(QStringLiteral("first line"), QStringLiteral("#FFA500"));
        m_page->appendLog(message, color);

        const QString line = lastLine(m_log);
        QCOMPARE(m_log->document()->blockCount(), 2);
        // The prefix check fixes only '[' at 0 and '] ' at 9 and 10, so everything from 11 on must
        // equal the message character for character, proving that tags and entities were not
        // interpreted.
        QVERIFY2(line.startsWith(QLatin1Char('[')) && line.mid(9, 2) == QStringLiteral("] "), qPrintable(line));
        QCOMPARE(line.mid(11), message);
    }

    void onlyTheMessageIsColoured()
    {
        m_page->appendLog(QStringLiteral("plain"), QString());
        m_page->appendLog(QStringLiteral("<coloured>"), QStringLiteral("#FF6B6B"));
        // Offset 0 lies in the prefix, which must keep the default colour, while offset 11, the
        // message's first character, takes the requested one.
        QVERIFY(colorAt(m_log, 0) != QColor(0xFF, 0x6B, 0x6B));
        QCOMPARE(colorAt(m_log, 11), QColor(0xFF, 0x6B, 0x6B));

        // A following uncoloured line does not inherit the colour.
        m_page->appendLog(QStringLiteral("after"), QString());
        QVERIFY(colorAt(m_log, 11) != QColor(0xFF, 0x6B, 0x6B));
    }

    void blankInputLogsAnErrorAndSendsNothing()
    {
        QSignalSpy sent(m_page, &DebugWidget::sendHexData);
        // Three spaces count as empty input, so the text is trimmed before the emptiness check.
        QTest::keyClicks(m_input, QStringLiteral("   "));
        QTest::mouseClick(m_send, Qt::LeftButton);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(lastLine(m_log).mid(11), QStringLiteral("错误: 输入为空"));
        QCOMPARE(colorAt(m_log, 11), QColor(0xFF, 0x6B, 0x6B));
    }

    void sendEmitsTheTrimmedText_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("button") << false;
        QTest::newRow("return") << true;
    }

    void sendEmitsTheTrimmedText()
    {
        QFETCH(bool, byReturn);
        QSignalSpy sent(m_page, &DebugWidget::sendHexData);
        // The leading and trailing spaces must be stripped from both the emitted text and the log
        // line.
        QTest::keyClicks(m_input, QStringLiteral("  03 FA 19 00 01 "));
        if (byReturn)
            QTest::keyClick(m_input, Qt::Key_Return);
        else
            QTest::mouseClick(m_send, Qt::LeftButton);

        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toString(), QStringLiteral("03 FA 19 00 01"));
        QCOMPARE(lastLine(m_log).mid(11), QStringLiteral("发送: 03 FA 19 00 01"));
        QCOMPARE(colorAt(m_log, 11), QColor(0x4E, 0xCD, 0xC4));
        // Sending does not clear the field or trim what was typed in it.
        QCOMPARE(m_input->text(), QStringLiteral("  03 FA 19 00 01 "));
    }

    void exitIsLoggedBeforeItIsSignalled()
    {
        QString lineAtSignal;
        // The lambda copies the last log line at the moment the signal fires, so it shows whether
        // the exit line was appended before the emission.
        connect(m_page, &DebugWidget::exitDebugMode, this, [&] { lineAtSignal = lastLine(m_log); });
        QSignalSpy exited(m_page, &DebugWidget::exitDebugMode);
        QTest::mouseClick(m_exit, Qt::LeftButton);
        QCOMPARE(exited.count(), 1);
        QCOMPARE(lineAtSignal.mid(11), QStringLiteral("退出调试模式"));
        QCOMPARE(colorAt(m_log, 11), QColor(0xFF, 0xA5, 0x00));
    }

private:
    DebugWidget *m_page = nullptr;
    QLineEdit *m_input = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_exit = nullptr;
    QTextEdit *m_log = nullptr;
};

QTEST_MAIN(DebugWidgetTest)
#include "tst_debug_widget.moc"
