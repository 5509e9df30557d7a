// Any bytes as an impulse-response file: the IR loader reads WAV files with a
// reader of its own; it must refuse or succeed without reading past the file,
// and whatever loads must convert to the devices' formats safely.
#include "../FuzzInputFile.h"

#include "Wave/Resample/irUtils.h"

#include <cstdint>
#include <vector>

namespace
{
// The longest IR the editors keep (the cab record).
constexpr int IR_TAPS = 2047;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.wav", data, size);
    IRUtils ir;
    if (path.isEmpty() || !ir.Load(path))
        return 0;
    SWaveFormatex target;
    ZERE::get_wave_format_ex(1, 44100, 32, target);
    ir.buildIrFormat(target, IR_TAPS);
    std::vector<float> taps(IR_TAPS);
    ir.get_double_samples(taps.data(), 1.0);
    std::vector<BYTE> packed(IR_TAPS * 3);
    ir.getUInt8SamplesData(packed.data(), 1.0f);
    return 0;
}
