#pragma once

#include <QtGlobal>

// The save flow logs every packet it builds; written out, that log took most
// of each run's time. A target that runs the save flow includes this header
// once: it drops the log at Qt's message handler, so the code that formats it
// still runs.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}
