// Any bytes as a WAV file: loading must refuse or succeed without reading
// past the file, and whatever loads must resample and convert safely.
#include "../FuzzSupport.h"

#include "Wave/Wave.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSilencePrompts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzInputFile("input.wav", data, size);
    CWave wave;
    if (path.isEmpty() || !wave.Load(path))
        return 0;
    std::vector<double> samples;
    wave.get_double_samples(samples, 4096);
    return 0;
}
