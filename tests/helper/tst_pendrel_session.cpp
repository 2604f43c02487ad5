/*
 * Drives pendrel's session mode against a simulated device. Each test has SimulatedDeviceFixture
 * write a scenario with one knob_device, feeds newline-ended JSON commands on standard input, and
 * checks both the JSON lines written back and the writes the device recorded. answers() keeps only
 * what follows session_ready, so tests compare replies to commands alone. The tests cover reply
 * order and form, end of input, a dropped link, validation before any write, one retry, the line
 * length and nesting limits, shutdown while input still arrives, and input held back in the pipe.
 */
#include "tests/helper/helper_run.h"

#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

const QString ADDRESS = QStringLiteral("C0:FF:EE:00:00:01");

QByteArray lines(const QStringList &commands)
{
    // Every command, the last one included, ends with a line feed; {"a","b"} becomes "a\nb\n".
    return (commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The lines a session wrote after it became ready.
QList<QByteArray> answers(const HelperRun &run)
{
    // types() and lines share indexes, so the position found in one cuts the other. When there is
    // no session_ready the result is empty, and the size checks fail instead of indexing past the
    // end.
    const int ready = run.types().indexOf("session_ready");
    return ready < 0 ? QList<QByteArray>() : run.lines.mid(ready + 1);
}

} // namespace

// Session mode driven through standard input.
class PendrelSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void commandsAreAnsweredInOrder();
    void endOfInputEndsWithoutLine();
    void lostLinkEndsSessionOnNextLine();
    void malformedPacketStopsCommandBeforeAnyWrite();
    void failedWriteIsRetriedOnce();
    void hostileLineIsRefusedAndTheSessionGoesOn_data();
    void hostileLineIsRefusedAndTheSessionGoesOn();
    void lineAtTheLengthLimitIsServed();
    void quitWhileInputKeepsArrivingEndsCleanly();
    void inputFasterThanTheWritesStaysInThePipe();
};

void PendrelSessionTest::commandsAreAnsweredInOrder()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    // 13 lines go in: the empty and the blank line get no answer, and the write after quit is
    // never read, which leaves 10 answers.
    const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"},
                                      lines({R"({"type":"write","packets":["03 FD FE FF"]})",
                                             "",
                                             "   ",
                                             "not json",
                                             "[1,2]",
                                             R"({"type":"write","packets":"03 FD"})",
                                             R"({"type":"write","packets":[3]})",
                                             R"({"type":"write","packets":["0"]})",
                                             R"({"type":"bogus"})",
                                             R"({"type":"write","packets":[]})",
                                             R"({"type":"write"})",
                                             R"({"type":"quit"})",
                                             R"({"type":"write","packets":["03 FD FE FF"]})"}));
    QCOMPARE(run.exit_code, 0);
    // The three lines that follow the first output line, in this order, before any command is
    // served.
    QCOMPARE(run.types().mid(1, 3), (QStringList{"session_connected", "services", "session_ready"}));
    const QList<QByteArray> got = answers(run);
    QCOMPARE(got.size(), 10);
    QCOMPARE(got[0], QByteArray(R"({"type":"write_ok","length":4,"packets":1})"));
    QVERIFY(got[1].startsWith(QStringLiteral(R"({"type":"error","message":"会话命令解析失败：)").toUtf8()));
    QCOMPARE(got[2], QStringLiteral(R"({"type":"error","message":"会话命令解析失败：command must be a JSON object"})").toUtf8());
    QCOMPARE(got[3], QStringLiteral(R"({"type":"error","message":"会话写入失败：packets must be a list of hex texts"})").toUtf8());
    // A list holding a number gets the same message as packets given as a single text.
    QCOMPARE(got[4], got[3]);
    QCOMPARE(got[5], QStringLiteral(R"({"type":"error","message":"会话写入失败：hex length must be even"})").toUtf8());
    QCOMPARE(got[6], QStringLiteral(R"({"type":"error","message":"未知会话命令：bogus"})").toUtf8());
    QCOMPARE(got[7], QByteArray(R"({"type":"write_ok","length":0,"packets":0})"));
    // A write without packets is answered like an empty list: write_ok with length 0 and packets
    // 0.
    QCOMPARE(got[8], got[7]);
    QCOMPARE(got[9], QByteArray(R"({"type":"session_closed"})"));
    // Only the first command reaches the device; the empty writes send nothing and the write after
    // quit never runs.
    QCOMPARE(fixture.writes().size(), 1);
}

void PendrelSessionTest::endOfInputEndsWithoutLine()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    const HelperRun run = fixture.run({"session", ADDRESS});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.types().last(), QStringLiteral("session_ready"));
}

void PendrelSessionTest::lostLinkEndsSessionOnNextLine()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    // The device drops the link after its first write, so the second command meets a lost session
    // and the exit code is 1.
    device["disconnect_after_writes"] = 1;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"},
                                      lines({R"({"type":"write","packets":["03 FD FE FF"]})",
                                             R"({"type":"write","packets":["03 FD FE FF"]})"}));
    QCOMPARE(run.exit_code, 1);
    const QList<QByteArray> got = answers(run);
    // The link drops during the spacing after the write: the write itself succeeded.
    QCOMPARE(got.size(), 2);
    // contains rather than an index, since the two lines are not required in a fixed order.
    QVERIFY(got.contains(QByteArray(R"({"type":"write_ok","length":4,"packets":1})")));
    QVERIFY(got.contains(QByteArray(R"({"type":"session_disconnected","address":"C0:FF:EE:00:00:01"})")));
    QCOMPARE(fixture.writes().size(), 1);
}

void PendrelSessionTest::malformedPacketStopsCommandBeforeAnyWrite()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    // The second packet is not hex, so the whole command is refused and the valid first packet is
    // not written either: every packet is parsed before any write.
    const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"},
                                      lines({R"({"type":"write","packets":["03 FD FE FF","03 ZZ"]})"}));
    // End of input still ends the session with exit code 0, as in endOfInputEndsWithoutLine.
    QCOMPARE(run.exit_code, 0);
    QVERIFY(answers(run).first().startsWith(QStringLiteral(R"({"type":"error","message":"会话写入失败：)").toUtf8()));
    QVERIFY(fixture.writes().isEmpty());
}

void PendrelSessionTest::failedWriteIsRetriedOnce()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    // The first write attempt is refused; a single write_ok must follow, with the retry hidden
    // from the reply.
    device["refuse_first_writes"] = 1;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"},
                                      lines({R"({"type":"write","packets":["03 FD FE FF"]})", R"({"type":"quit"})"}));
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(answers(run).first(), QByteArray(R"({"type":"write_ok","length":4,"packets":1})"));
    const QList<QJsonObject> writes = fixture.writes();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0]["accepted"].toBool(), false);
    QCOMPARE(writes[1]["accepted"].toBool(), true);
    // The device's timestamps show that the retry came at least 100 ms after the refused attempt.
    QVERIFY(writes[1]["t_ms"].toDouble() - writes[0]["t_ms"].toDouble() >= 100.0);
}

namespace {

// 1048576 bytes, the figure in the length error: a line of exactly this length is served, one byte
// more is refused.
constexpr int MAX_LINE_BYTES = 1024 * 1024;
const QByteArray END_PACKET_WRITE = R"({"type":"write","packets":["03 FD FE FF"]})";

} // namespace

void PendrelSessionTest::hostileLineIsRefusedAndTheSessionGoesOn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("answer");

    const QString parse = QStringLiteral("会话命令解析失败：");
    // A number too large for a double is a parse error, even as a whole line or as an unused
    // field.
    QTest::newRow("number beyond a double") << QByteArray("1e999") << parse;
    QTest::newRow("number beyond a double in a field")
        << QByteArray(R"({"type":"write","packets":["03 FD FE FF"],"n":-1e999})") << parse;
    // A NUL byte refuses the whole line, even after a complete quit, so the session does not quit
    // here and the following write still runs.
    QTest::newRow("NUL after a quit") << (QByteArray(R"({"type":"quit"})") + '\0' + "zzz")
                                      << parse + "command line holds a NUL byte";
    QTest::newRow("NUL after a write") << (QByteArray(R"({"type":"write","packets":["03 FD"]}  )") + '\0')
                                       << parse + "command line holds a NUL byte";
    QTest::newRow("line just over the limit") << QByteArray(MAX_LINE_BYTES + 1, ' ')
                                              << parse + "command line longer than 1048576 bytes";
    // Eight times the limit of bare brackets gets the length error, not the depth error, so length
    // is checked before nesting.
    QTest::newRow("8 MB of nested brackets") << QByteArray(8 * MAX_LINE_BYTES, '[')
                                             << parse + "command line longer than 1048576 bytes";
    const QString too_deep = parse + "command line nested deeper than 32 levels";
    // 100000 + 100000 + 9 bytes stays under the length limit, so the depth check is what refuses
    // it.
    QTest::newRow("200 KB of nesting in the type")
        << ("{\"type\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + '}') << too_deep;
    // 32 brackets plus the enclosing object make 33 levels, one over the limit; 31 brackets make
    // exactly 32 and parse as a command with an unknown type.
    QTest::newRow("33 levels") << ("{\"type\":" + QByteArray(32, '[') + QByteArray(32, ']') + '}') << too_deep;
    QTest::newRow("32 levels are a command") << ("{\"type\":" + QByteArray(31, '[') + QByteArray(31, ']') + '}')
                                             << QStringLiteral("未知会话命令：") + QByteArray(31, '[');
    // Brackets inside a JSON text, followed by an escaped quote, do not count as nesting, so the
    // line parses.
    QTest::newRow("brackets in a text do not nest")
        << ("{\"type\":\"" + QByteArray(100, '[') + "\\\"\"}") << QStringLiteral("未知会话命令：") + QByteArray(100, '[');
}

// A line that is not a command gets its error line; the commands after it
// are still served.
void PendrelSessionTest::hostileLineIsRefusedAndTheSessionGoesOn()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, answer);
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    // Each row's line is followed by a valid write and a quit, so exactly three answers are
    // expected.
    const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"},
                                      line + '\n' + END_PACKET_WRITE + "\n{\"type\":\"quit\"}\n");
    QCOMPARE(run.exit_code, 0);
    const QList<QByteArray> got = answers(run);
    QCOMPARE(got.size(), 3);
    // The parsed message is found through the index of got[0] in lines, since messages and lines
    // share indexes.
    const QJsonObject error = run.messages[run.lines.indexOf(got[0])];
    QCOMPARE(error["type"].toString(), QStringLiteral("error"));
    QVERIFY2(error["message"].toString().startsWith(answer), got[0].constData());
    QCOMPARE(got[1], QByteArray(R"({"type":"write_ok","length":4,"packets":1})"));
    QCOMPARE(got[2], QByteArray(R"({"type":"session_closed"})"));
    QCOMPARE(fixture.writes().size(), 1);
}

void PendrelSessionTest::lineAtTheLengthLimitIsServed()
{
    QByteArray line = END_PACKET_WRITE;
    // END_PACKET_WRITE is 42 bytes, so 1048534 spaces bring the line to exactly 1048576 bytes; the
    // line feed is not counted.
    line.append(QByteArray(MAX_LINE_BYTES - line.size(), ' '));
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"}, line + "\n{\"type\":\"quit\"}\n");
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(answers(run), (QList<QByteArray>{R"({"type":"write_ok","length":4,"packets":1})",
                                              R"({"type":"session_closed"})"}));
}

// The input reader runs on its own thread and may be handing over a line as
// the session quits and the helper shuts down; that must end cleanly (the
// sanitizer build checks the hand-over).
void PendrelSessionTest::quitWhileInputKeepsArrivingEndsCleanly()
{
    // quit comes first, followed by 20000 lines of "{}", so the reader thread still has lines to
    // hand over while the session closes.
    QByteArray input = "{\"type\":\"quit\"}\n";
    for (int i = 0; i < 20000; ++i)
        input += "{}\n";
    // Ten rounds widen the chance of hitting the timing window.
    for (int round = 0; round < 10; ++round) {
        SimulatedDeviceFixture fixture;
        fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
        const HelperRun run = fixture.run({"session", ADDRESS, "--service-delay", "0"}, input);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.types().last(), QStringLiteral("session_closed"));
        // Sanitizer reports go to standard error, so any output there fails the round.
        QVERIFY2(run.stderr_bytes.isEmpty(), run.stderr_bytes.constData());
    }
}

namespace {

// The most memory the process has held so far (Linux), in bytes; -1 when unknown.
qint64 peak_resident_bytes(qint64 pid)
{
    // Reads VmHWM from the kernel's status file for the process; -1 when the file cannot be opened
    // or has no such line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

// 120 write commands of 1 MB each, fed as fast as the pipe takes them, are
// served one by one at the writes' pace; what waits stays in the pipe, so the
// helper's memory grows by a few lines' worth, not by the 120 MB fed.
void PendrelSessionTest::inputFasterThanTheWritesStaysInThePipe()
{
    constexpr int COMMANDS = 120;
    // 120 commands of 1 MB each add up to 120 MB; growth under 48 MB shows that the input was not
    // buffered whole.
    constexpr qint64 ALLOWED_GROWTH = 48 * 1024 * 1024;
    constexpr int LIMIT_MS = 120000;
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QProcess is used directly rather than fixture.run so the test can read the process's memory
    // while it runs; the scenario path is passed through PENDREL_SIM_SCENARIO.
    environment.insert("PENDREL_SIM_SCENARIO", fixture.path("scenario.json"));
    // Under AddressSanitizer freed lines wait in its quarantine; keep it small
    // so that the figure is the helper's own.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":quarantine_size_mb=8");
    process.setProcessEnvironment(environment);
    process.start(pendrel_sim_path(), {"session", ADDRESS, "--service-delay", "0"});
    QVERIFY(process.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("session_ready"), LIMIT_MS);
    // Baseline taken once the session is ready; VmHWM only rises, so fed_peak cannot be lower than
    // this.
    const qint64 ready_peak = peak_resident_bytes(process.processId());
    QVERIFY(ready_peak > 0);

    QByteArray command = END_PACKET_WRITE;
    // Each command is padded to exactly MAX_LINE_BYTES, the longest line still served, plus its
    // line feed.
    command.append(QByteArray(MAX_LINE_BYTES - command.size(), ' ')).append('\n');
    for (int i = 0; i < COMMANDS; ++i) {
        process.write(command);
        // Keeps at most about 4 MB waiting in QProcess's own buffer, so the rest waits in the pipe
        // and the helper's reading sets the pace; a timeout means it stopped reading.
        while (process.bytesToWrite() > 4 * MAX_LINE_BYTES)
            QVERIFY2(process.waitForBytesWritten(LIMIT_MS), "the helper stopped reading");
        // Drains the helper's output as it goes, so a full output pipe does not block the helper
        // and stall the feeding.
        output += process.readAllStandardOutput();
    }
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).count("write_ok") == COMMANDS, LIMIT_MS);
    const qint64 fed_peak = peak_resident_bytes(process.processId());
    process.write("{\"type\":\"quit\"}\n");
    // Closing the input also delivers end of input after the quit.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(LIMIT_MS));
    output += process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(output.endsWith("{\"type\":\"session_closed\"}\n"));
    QCOMPARE(fixture.writes().size(), COMMANDS);
    // Shifting right by 20 turns bytes into whole MB for the failure message.
    QVERIFY2(fed_peak - ready_peak < ALLOWED_GROWTH,
             qPrintable(QStringLiteral("peak %1 MB at ready, %2 MB after the input")
                            .arg(ready_peak >> 20).arg(fed_peak >> 20)));
}

QTEST_GUILESS_MAIN(PendrelSessionTest)
#include "tst_pendrel_session.moc"
