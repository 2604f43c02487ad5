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

// Routes every diagnostic message of the process to standard error and the log
// file. The application and organisation names must be set before.
void installFileMessageHandler();
