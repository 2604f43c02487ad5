#include "app/log_handler.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

QMutex g_logMutex;

// Set while this thread is inside the handler. Anything the handler calls
// (paths, file system) may log a warning of its own; such a message goes
// straight to standard error instead of taking the non-recursive lock again.
thread_local bool t_inHandler = false;

QString logFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/logs");
}

void writeToStandardError(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

enum class LogFileState { Open, Unopenable, FullAndStuck };

// What the last line met; guarded by g_logMutex.
LogFileState g_logFileState = LogFileState::Open;

// Called under the log mutex. The size comes from the file just opened for
// the line, so the common case costs no look-up beyond the open; only a full
// file is closed, renamed away and begun anew. A full file that could not be
// renamed away is left as it is, so the logs never outgrow twice the limit
// whatever the file system refuses.
LogFileState openLogFileForAppend(QFile &file)
{
    constexpr QIODevice::OpenMode kAppend = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text;
    if (!file.open(kAppend))
        return LogFileState::Unopenable;
    if (file.size() <= kLogFileRotateBytes)
        return LogFileState::Open;
    file.close();
    const QString rotated = rotatedLogFilePath();
    QFile::remove(rotated);
    QFile::rename(file.fileName(), rotated);
    if (!file.open(kAppend))
        return LogFileState::Unopenable;
    if (file.size() <= kLogFileRotateBytes)
        return LogFileState::Open;
    file.close();
    return LogFileState::FullAndStuck;
}

// Every line already goes to standard error. A file that cannot take the
// lines is said there once when it starts, not with every line; each line
// still tries the file, and once the file system lets it the log resumes and
// a later failure is said again. Called under the log mutex.
void noteLogFileState(LogFileState state)
{
    const bool changed = state != g_logFileState;
    g_logFileState = state;
    if (!changed || state == LogFileState::Open)
        return;
    const QString text = state == LogFileState::Unopenable
        ? QStringLiteral("日志文件无法写入，日志只输出到标准错误: %1").arg(logFilePath())
        : QStringLiteral("日志文件已满且无法轮转，停止写入日志文件: %1").arg(logFilePath());
    writeToStandardError(formatLogLine(QDateTime::currentDateTime(), QtWarningMsg, text).toLocal8Bit());
}

void fileMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (t_inHandler) {
        writeToStandardError(message.toUtf8());
        return;
    }
    t_inHandler = true;
    {
        QMutexLocker lock(&g_logMutex);
        const QString line = formatLogLine(QDateTime::currentDateTime(), type, message);
        writeToStandardError(line.toLocal8Bit());

        QDir().mkpath(logFolderPath());
        QFile file(logFilePath());
        const LogFileState state = openLogFileForAppend(file);
        if (state == LogFileState::Open) {
            QTextStream stream(&file);
            stream.setEncoding(QStringConverter::Utf8);
            stream << line << '\n';
            stream.flush();
        }
        noteLogFileState(state);
    }
    t_inHandler = false;
}

} // namespace

QString logLevelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("WARN");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    }
    return QStringLiteral("INFO");
}

QString formatLogLine(const QDateTime &localTime, QtMsgType type, const QString &message)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" [")
           + logLevelWord(type) + QStringLiteral("] ") + message;
}

QString logFilePath()
{
    return logFolderPath() + QStringLiteral("/runtime.log");
}

QString rotatedLogFilePath()
{
    return logFilePath() + QStringLiteral(".1");
}

void installFileMessageHandler()
{
    qInstallMessageHandler(fileMessageHandler);
}
