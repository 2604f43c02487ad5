#include "helper/event_wait.h"
#include "helper/session_command.h"

#include <QtTest>

#include <atomic>
#include <istream>
#include <streambuf>
#include <string>

namespace {

// Standard input that never runs dry: `count` lines of `length` bytes (the
// line feed included), one line handed out each time the reader asks for
// more, so what it hands out is exactly what the reader has read.
class GeneratedLines : public std::streambuf
{
public:
    GeneratedLines(int count, size_t length) : m_count(count), m_line(length - 1, ' ')
    {
        m_line.push_back('\n');
    }

    int lines_handed_out() const { return m_lines_handed_out; }

protected:
    int_type underflow() override
    {
        if (m_lines_handed_out == m_count)
            return traits_type::eof();
        setg(m_line.data(), m_line.data(), m_line.data() + m_line.size());
        ++m_lines_handed_out;
        return traits_type::to_int_type(m_line.front());
    }

private:
    const int m_count;
    std::string m_line;
    std::atomic<int> m_lines_handed_out{0};
};

} // namespace

// The session's input reader against a consumer slower than its input.
class SessionInputReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOnlyAsFarAsItsQueueAllows_data();
    void readsOnlyAsFarAsItsQueueAllows();
};

void SessionInputReaderTest::readsOnlyAsFarAsItsQueueAllows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("pause");

    QTest::newRow("many short commands: the line limit") << 600 << 100 << 0.002;
    QTest::newRow("lines at the length limit: the byte limit") << 16 << int(MAX_SESSION_LINE_BYTES) + 1 << 0.2;
}

// Before each line is taken the reader is given the time to fill its queue
// and read one line more; it never reads further ahead than that (counted in
// line texts, as the queue counts them), and every line arrives whole.
void SessionInputReaderTest::readsOnlyAsFarAsItsQueueAllows()
{
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(double, pause);
    GeneratedLines lines(count, size_t(length));
    std::istream input(&lines);
    StdinLineReader reader(input);

    const size_t text_length = size_t(length - 1);
    int taken = 0;
    const auto ahead_lines = [&]() { return lines.lines_handed_out() - taken; };
    const auto ahead_bytes = [&]() { return size_t(ahead_lines()) * text_length; };
    const auto queue_full_and_one_more_read = [&]() {
        return lines.lines_handed_out() == count || ahead_lines() > int(MAX_QUEUED_SESSION_LINES)
            || ahead_bytes() > MAX_QUEUED_SESSION_BYTES;
    };
    while (taken < count) {
        QTRY_VERIFY_WITH_TIMEOUT(queue_full_and_one_more_read(), 60000);
        QVERIFY2(ahead_lines() <= int(MAX_QUEUED_SESSION_LINES) + 1, qPrintable(QString::number(ahead_lines())));
        QVERIFY2(ahead_bytes() <= MAX_QUEUED_SESSION_BYTES + text_length, qPrintable(QString::number(ahead_bytes())));
        const std::optional<SessionLine> line = reader.next_line();
        QVERIFY(line);
        QCOMPARE(line->text.size(), text_length);
        QVERIFY(!line->too_long);
        ++taken;
        wait_seconds(pause);
    }
    QVERIFY(!reader.next_line());
    QVERIFY(!reader.next_line());
}

QTEST_GUILESS_MAIN(SessionInputReaderTest)
#include "tst_session_input_reader.moc"
