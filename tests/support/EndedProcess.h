#pragma once

#include <QProcess>

namespace testsupport {

// Ends a process a test started, however the test ends: asked first, then killed.
inline void EndProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace testsupport
