/*
 * Runs one tool to its end in a child process, reports a failure to gtest with the tool's error
 * output, and hands back its standard output on request.
 */
#include "support/TestTool.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace
{
// sox finishes the short fixtures in milliseconds; this only stops a hang.
constexpr int TOOL_TIMEOUT_MS = 30000;
} // namespace

bool RunTestTool(const QString& program, const QStringList& args, QByteArray* pOut)
{
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForStarted(TOOL_TIMEOUT_MS))
    {
        ADD_FAILURE() << program.toStdString() << " could not be started (is sox installed?)";
        return false;
    }
    // Gives the tool end of input, so it cannot wait for more.
    proc.closeWriteChannel();
    // The exit code has a meaning only after a normal exit, so it is tested last.
    if (!proc.waitForFinished(TOOL_TIMEOUT_MS) || proc.exitStatus() != QProcess::NormalExit ||
        proc.exitCode() != 0)
    {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " failed: " << proc.readAllStandardError().toStdString();
        return false;
    }
    if (pOut)
        *pOut = proc.readAllStandardOutput();
    return true;
}
