/*
 * Tests the log message handler declared in app/log_handler.h: the level words, the line layout,
 * the log file path, writing to the file and to standard error, what happens when the file cannot
 * be written or cannot be rotated, whole lines under concurrent writers, and rotation at the size
 * limit. All tests share one temporary data home, which initTestCase sets before any path is
 * built. Each test installs the handler, and resets Qt's default handler before it inspects the
 * file. StderrCapture points descriptor 2 at a temporary file so that the copy each message also
 * gets on standard error can be checked.
 */
#include "app/log_handler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Reads the file as UTF-8 and splits it on newlines, dropping empty pieces. A file that cannot be
// opened gives an empty list, so a missing file counts as zero lines. A message that holds a
// newline comes back as two entries.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Captures what the process writes to standard error while it lives.
class StderrCapture
{
public:
    // Flushes first so that output already buffered goes to the real stderr. The original
    // descriptor is kept in m_saved, then dup2 makes descriptor 2 write into the temporary file.
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(m_file);
    }
    // Restores stderr before reading, so the flush in restore pushes every captured byte into the
    // file. Anything written after this call goes to the real stderr again.
    QByteArray text()
    {
        restore();
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            bytes.append(buffer, qsizetype(n));
        return bytes;
    }

private:
    // A negative m_saved marks stderr as already restored, so this runs once even though both
    // text() and the destructor call it.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE *m_file = nullptr;
};

// Matches the head of each line at its start, for example "2026-03-04 05:06:07.089 [WARN] ".
const QRegularExpression kLineHead(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(INFO|WARN|ERROR|FATAL)\] )"));

} // namespace

class LogHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataHome.isValid());
        // This must be set before logFilePath() is first used, because the expected path is this
        // folder followed by the organization and application names.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        QCoreApplication::setApplicationName(QStringLiteral("VORDELMIS"));
        QCoreApplication::setOrganizationName(QStringLiteral("VORDELMIS"));
    }

    void levelWords_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("word");
        // Debug messages have no word of their own and are written as INFO.
        QTest::newRow("debug") << int(QtDebugMsg) << "INFO";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARN";
        QTest::newRow("critical") << int(QtCriticalMsg) << "ERROR";
        QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL";
    }

    void levelWords()
    {
        QFETCH(int, type);
        QFETCH(QString, word);
        QCOMPARE(logLevelWord(QtMsgType(type)), word);
    }

    void lineFormat_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "hidapi 初始化成功" << "2026-03-04 05:06:07.089 [WARN] hidapi 初始化成功";
        QTest::newRow("empty") << "" << "2026-03-04 05:06:07.089 [WARN] ";
        // Newlines and quotes in the message are written as they are, with no escaping.
        QTest::newRow("line breaks kept") << "a\nb \"c\"" << "2026-03-04 05:06:07.089 [WARN] a\nb \"c\"";
    }

    void lineFormat()
    {
        QFETCH(QString, message);
        QFETCH(QString, line);
        // 89 ms is printed with three digits as ".089".
        const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QCOMPARE(formatLogLine(time, QtWarningMsg, message), line);
    }

    void logFileLivesUnderAppData()
    {
        QCOMPARE(logFilePath(), m_dataHome.path() + "/VORDELMIS/VORDELMIS/logs/runtime.log");
    }

    void handlerCreatesFolderAndAppends()
    {
        // QTest runs the slots in the order they are declared, and no earlier test writes the log,
        // so the file must not exist yet.
        QVERIFY(!QFile::exists(logFilePath()));
        installFileMessageHandler();
        StderrCapture capture;
        qDebug("first");
        qWarning("second");
        qCritical("third\nline");
        // Brings back Qt's default handler so that later messages stay out of the file under test.
        qInstallMessageHandler(nullptr);

        const QStringList lines = fileLines(logFilePath());
        // "third\nline" keeps its newline, so three messages make four lines, and the last line
        // has no head.
        QCOMPARE(lines.size(), 4);
        QVERIFY(kLineHead.match(lines[0]).hasMatch());
        QVERIFY(lines[0].endsWith("[INFO] first"));
        QVERIFY(lines[1].endsWith("[WARN] second"));
        QVERIFY(lines[2].endsWith("[ERROR] third"));
        QCOMPARE(lines[3], QStringLiteral("line"));

        const QList<QByteArray> err = capture.text().split('\n');
        QVERIFY(err.size() >= 4);
        QVERIFY(err[0].endsWith("[INFO] first"));
        QVERIFY(err[1].endsWith("[WARN] second"));
    }

    void unwritableLogFileIsSaidOnce_data()
    {
        QTest::addColumn<bool>("fileInTheFolderPlace");
        // Obstacles that hold for root as well, which file modes do not.
        QTest::newRow("folder where the file should be") << false;
        QTest::newRow("file where the log folder should be") << true;
    }

    void unwritableLogFileIsSaidOnce()
    {
        QFETCH(bool, fileInTheFolderPlace);
        // The logs folder that holds runtime.log.
        const QString folder = QFileInfo(logFilePath()).path();
        QVERIFY(QDir(folder).removeRecursively());
        const auto removeObstacle = [&] {
            // Returns whether the removal worked, so it serves both as the check below and as part
            // of the cleanup.
            return fileInTheFolderPlace ? QFile::remove(folder) : QDir().rmdir(logFilePath());
        };
        auto cleanUp = qScopeGuard([&] {
            qInstallMessageHandler(nullptr);
            removeObstacle();
            QFile::remove(logFilePath());
        });
        if (fileInTheFolderPlace) {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            // mkpath on the file path itself puts a directory where the log file should be.
            QVERIFY(QDir().mkpath(logFilePath()));
        }
        installFileMessageHandler();
        StderrCapture capture;
        qWarning("first");
        qInfo("second");
        qDebug("third");
        const QList<QByteArray> err = capture.text().split('\n');
        QVERIFY(removeObstacle());

        // Each line once, and the file's trouble said once, after the first line.
        QCOMPARE(err.size(), 5);
        QVERIFY(err[0].endsWith("[WARN] first"));
        QVERIFY(err[1].contains("[WARN] 日志文件无法写入，日志只输出到标准错误: "));
        QVERIFY(err[1].endsWith(logFilePath().toLocal8Bit()));
        QVERIFY(err[2].endsWith("[INFO] second"));
        QVERIFY(err[3].endsWith("[INFO] third"));
        // The stderr output ends with a newline, so splitting leaves an empty last piece.
        QCOMPARE(err[4], QByteArray());

        // Once the file can be written again, the lines go to it.
        qInfo("back in the file");
        qInstallMessageHandler(nullptr);
        const QStringList lines = fileLines(logFilePath());
        // Lines that went only to stderr while the file was blocked are not written into it later.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("[INFO] back in the file"));
    }

    void fullLogFileThatCannotBeRotatedStopsGrowing()
    {
        QVERIFY(QDir(QFileInfo(logFilePath()).path()).removeRecursively());
        QVERIFY(QDir().mkpath(QFileInfo(logFilePath()).path()));
        // One byte past the limit, so the handler tries to rotate on its first message.
        const qint64 full = kLogFileRotateBytes + 1;
        {
            QFile existing(logFilePath());
            QVERIFY(existing.open(QIODevice::WriteOnly));
            QVERIFY(existing.resize(full));
        }
        // A folder that is not empty where the rotated file goes can be
        // neither removed nor replaced by a rename, for root as well.
        auto cleanUp = qScopeGuard([] {
            qInstallMessageHandler(nullptr);
            QDir(rotatedLogFilePath()).removeRecursively();
            QFile::remove(logFilePath());
            QFile::remove(rotatedLogFilePath());
        });
        // A non-empty directory at the rotated path blocks the rename.
        QVERIFY(QDir().mkpath(rotatedLogFilePath() + "/kept"));

        installFileMessageHandler();
        StderrCapture capture;
        constexpr int kLines = 50;
        for (int i = 0; i < kLines; ++i)
            qDebug("line %d", i);
        const QList<QByteArray> err = capture.text().split('\n');

        // The size is unchanged, so not a single line was appended to the full file.
        QCOMPARE(QFileInfo(logFilePath()).size(), full);
        // 50 message lines, one warning and the empty piece after the final newline make 52.
        QCOMPARE(err.size(), kLines + 2);
        QVERIFY(err[0].endsWith("[INFO] line 0"));
        QVERIFY(err[1].contains("[WARN] 日志文件已满且无法轮转，停止写入日志文件: "));
        for (int i = 1; i < kLines; ++i)
            QVERIFY(err[i + 1].endsWith("[INFO] line " + QByteArray::number(i)));

        // With the obstacle gone the full file is rotated as usual.
        QVERIFY(QDir(rotatedLogFilePath()).removeRecursively());
        qInfo("rotated at last");
        qInstallMessageHandler(nullptr);
        // The rotated file holds exactly the old bytes, which shows the full file was renamed and
        // the new line went into a fresh file.
        QCOMPARE(QFileInfo(rotatedLogFilePath()).size(), full);
        const QStringList lines = fileLines(logFilePath());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("[INFO] rotated at last"));
    }

    void concurrentMessagesStayWhole()
    {
        QFile::remove(logFilePath());
        installFileMessageHandler();
        {
            StderrCapture capture;
            auto writer = [](char tag) {
                for (int i = 0; i < 200; ++i)
                    qDebug("%c-%03d-%s", tag, i, "payload payload payload payload");
            };
            std::thread a(writer, 'a');
            std::thread b(writer, 'b');
            a.join();
            b.join();
        }
        qInstallMessageHandler(nullptr);
        const QStringList lines = fileLines(logFilePath());
        // Two threads with 200 messages each.
        QCOMPARE(lines.size(), 400);
        // The ^ in kLineHead and the $ here tie the match to the whole line, so any interleaving
        // within a line fails.
        const QRegularExpression whole(kLineHead.pattern() + R"([ab]-\d{3}-payload payload payload payload$)");
        for (const QString &line : lines)
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }

    void fullLogFileIsRotated_data()
    {
        QTest::addColumn<qint64>("existingBytes");
        QTest::addColumn<bool>("olderRotatedFile");
        QTest::addColumn<bool>("rotated");
        // A file exactly at the limit is kept, because rotation needs the size to be above the
        // limit.
        QTest::newRow("at the limit") << kLogFileRotateBytes << false << false;
        QTest::newRow("past the limit") << kLogFileRotateBytes + 1 << false << true;
        // The older rotated file is replaced, since the size check below expects the old log's
        // size and not the two files joined.
        QTest::newRow("past the limit, older rotated file") << kLogFileRotateBytes + 1 << true << true;
    }

    void fullLogFileIsRotated()
    {
        QFETCH(qint64, existingBytes);
        QFETCH(bool, olderRotatedFile);
        QFETCH(bool, rotated);
        QFile::remove(logFilePath());
        QFile::remove(rotatedLogFilePath());
        QVERIFY(QDir().mkpath(QFileInfo(logFilePath()).path()));
        {
            QFile existing(logFilePath());
            QVERIFY(existing.open(QIODevice::WriteOnly));
            QVERIFY(existing.resize(existingBytes));
        }
        if (olderRotatedFile) {
            QFile older(rotatedLogFilePath());
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older\n");
        }

        installFileMessageHandler();
        {
            StderrCapture capture;
            qInfo("after the check");
        }
        qInstallMessageHandler(nullptr);

        if (rotated) {
            QCOMPARE(QFileInfo(rotatedLogFilePath()).size(), existingBytes);
            const QStringList lines = fileLines(logFilePath());
            QCOMPARE(lines.size(), 1);
            QVERIFY(kLineHead.match(lines[0]).hasMatch());
            QVERIFY(lines[0].endsWith("[INFO] after the check"));
        } else {
            QVERIFY(!QFile::exists(rotatedLogFilePath()));
            // Without rotation the new line is appended to the existing file.
            QVERIFY(QFileInfo(logFilePath()).size() > existingBytes);
        }
        QFile::remove(logFilePath());
        QFile::remove(rotatedLogFilePath());
    }

private:
    // Temporary directory used as the data home for every test. It is deleted when the test object
    // is destroyed.
    QTemporaryDir m_dataHome;
};

// Runs the tests under a QCoreApplication, which gives the application and organization names that
// initTestCase sets.
QTEST_GUILESS_MAIN(LogHandlerTest)
#include "tst_log_handler.moc"
