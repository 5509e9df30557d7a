/*
 * Runs sox and soxi as child processes and turns their output into values a test can compare. Each
 * call goes through runTool, which reports a failure to gtest itself, so its callers only pass on
 * false or an empty result.
 */
#include "support/SoxTool.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace
{
// sox finishes the short fixtures in milliseconds; this only stops a hang.
constexpr int TOOL_TIMEOUT_MS = 30000;

bool runTool(const QString& program, const QStringList& args, QByteArray* pOut)
{
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForStarted(TOOL_TIMEOUT_MS))
    {
        ADD_FAILURE() << program.toStdString() << " could not be started (is sox installed?)";
        return false;
    }
    // End of input for the tool: one that reads standard input would otherwise wait until the
    // time-out.
    proc.closeWriteChannel();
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
} // namespace

namespace wavetest
{
bool RunSox(const QStringList& args, QByteArray* pOut)
{
    return runTool("sox", args, pOut);
}

QString Soxi(const QString& option, const QString& path)
{
    QByteArray out;
    if (!runTool("soxi", {option, path}, &out))
        return QString();
    return QString::fromUtf8(out).trimmed();
}

std::vector<int32_t> SoxSamples32(const QString& path)
{
    QByteArray out;
    std::vector<int32_t> samples;
    // -D turns dithering off, so the samples are not altered by random noise.
    if (!RunSox({"-D", path, "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", "-"}, &out))
        return samples;
    // Four bytes make one sample, lowest byte first as -L asks, whatever the host's byte order: 00
    // 00 00 80 becomes the most negative value.
    samples.resize(size_t(out.size()) / 4);
    const auto* p = reinterpret_cast<const uint8_t*>(out.constData());
    for (size_t i = 0; i < samples.size(); ++i, p += 4)
        samples[i] =
            int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
    return samples;
}
} // namespace wavetest
