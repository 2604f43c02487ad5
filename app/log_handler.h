#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// "INFO", "WARN", "ERROR" or "FATAL" for a message type.
QString logLevelWord(QtMsgType type);

// One log line without its line feed: "yyyy-MM-dd HH:mm:ss.zzz [LEVEL] message".
QString formatLogLine(const QDateTime &localTime, QtMsgType type, const QString &message);

// The file every diagnostic line is appended to: runtime.log in the "/logs"
// folder of the writable application data location.
QString logFilePath();

// Once the log file has grown past this size it is renamed to
// rotatedLogFilePath() (replacing an older one) and a new file is begun, so an
// application left running for days keeps at most twice this on disk.
constexpr qint64 kLogFileRotateBytes = 10 * 1024 * 1024;

// The previous log file: runtime.log.1 next to runtime.log.
QString rotatedLogFilePath();

// Routes every diagnostic message of the process to standard error and the log
// file. The application and organisation names must be set before.
void installFileMessageHandler();
