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

// Called under the log mutex. The size comes from the file just opened for
// the line, so the common case costs no look-up beyond the open; only a full
// file is closed, renamed away and begun anew.
bool openLogFileForAppend(QFile &file)
{
    constexpr QIODevice::OpenMode kAppend = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text;
    if (!file.open(kAppend))
        return false;
    if (file.size() <= kLogFileRotateBytes)
        return true;
    file.close();
    const QString rotated = rotatedLogFilePath();
    QFile::remove(rotated);
    QFile::rename(file.fileName(), rotated);
    return file.open(kAppend);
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
        if (openLogFileForAppend(file)) {
            QTextStream stream(&file);
            stream.setEncoding(QStringConverter::Utf8);
            stream << line << '\n';
            stream.flush();
        } else {
            writeToStandardError(message.toUtf8());
        }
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
