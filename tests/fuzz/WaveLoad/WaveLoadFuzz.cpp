// Any bytes as a WAV file: loading must refuse or succeed without reading
// past the file, and whatever loads must resample and convert safely.
#include "../FuzzInputFile.h"

#include "Wave/Wave.h"

#include <cstdint>
#include <vector>

namespace
{
// The looper's import target.
constexpr UINT TARGET_RATE = 48000;
// A file may claim any rate, and one of 1 Hz would turn a few frames into
// minutes of output; conversions beyond this many frames are left out, since
// what is fuzzed is the loader and the layouts it hands on.
constexpr uint64_t MAX_RESAMPLED_FRAMES = uint64_t(1) << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.wav", data, size);
    CWave wave;
    if (path.isEmpty() || !wave.Load(path))
        return 0;
    std::vector<double> samples;
    wave.get_double_samples(samples, 4096);
    const SWaveFormatex fmt = wave.GetFormat();
    if (CWave::ResampledFrameCount(wave.GetNumSamples(), fmt.nSamplesPerSec, TARGET_RATE) <=
        MAX_RESAMPLED_FRAMES)
        wave.ResampleLiner(2, TARGET_RATE, 24);
    return 0;
}
