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
// The looper's import target.
constexpr UINT TARGET_RATE = 48000;
// A file may claim any rate, and one of 1 Hz would turn a few frames into
// minutes of output; conversions beyond this many frames are left out, since
// what is fuzzed is the loader and the layouts it hands on.
constexpr uint64_t MAX_RESAMPLED_FRAMES = uint64_t(1) << 20;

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
    const SWaveFormatex fmt = wave.GetFormat();
    if (CWave::ResampledFrameCount(wave.GetNumSamples(), fmt.nSamplesPerSec, TARGET_RATE) <=
        MAX_RESAMPLED_FRAMES)
        wave.ResampleLiner(2, TARGET_RATE, 24);
    return 0;
}
