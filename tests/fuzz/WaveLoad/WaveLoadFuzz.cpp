// Any bytes as a WAV file: loading must refuse or succeed without reading
// past the file, and whatever loads must resample and convert safely.
#include "Wave/Wave.h"
#include "ZERE/GeneralFunctions.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
QString& scratch_path()
{
    static std::unique_ptr<QTemporaryDir> s_dir(new QTemporaryDir());
    static QString s_path = s_dir->filePath("input.wav");
    return s_path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A refused file is reported in a message box; here nobody reads it.
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile out(scratch_path());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CWave wave;
    if (!wave.Load(scratch_path()))
        return 0;
    std::vector<double> samples;
    wave.get_double_samples(samples, 4096);
    return 0;
}
