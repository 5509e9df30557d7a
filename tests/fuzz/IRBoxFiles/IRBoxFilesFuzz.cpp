// Any bytes as an ".ibx", ".ieq" or ".aibx" file and as the IR and EQ box's
// preset and names: the readers take exactly one structure or nothing, and
// what the editor shows of a preset stays within its ranges.
#include "UI/Dialog/IRBox/Data/IRBoxFiles.h"
#include "../FuzzInputFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Reads the input as one kind of file into a buffer of that kind's size.
template <class Read> void readAs(Read read, UINT len, const uint8_t* data, size_t size)
{
    std::vector<BYTE> buf(len, 0x5A);
    const EImageFileResult r = read(buf.data());
    if ((r == IMAGE_FILE_OK) != (size == len))
        std::abort();
    if (r == IMAGE_FILE_OK ? std::memcmp(buf.data(), data, len) != 0 : buf != std::vector<BYTE>(len, 0x5A))
        std::abort();
}

void checkEq(const SIRBoxEqBlock& eq)
{
    for (BYTE e : eq.enable)
        if (e > 1)
            std::abort();
    for (int s = 0; s < IRBOX_EQ_SECTIONS; ++s)
    {
        const int f = IRBoxEqFreq(eq, s);
        const int g = IRBoxEqGain(eq, s);
        const int q = IRBoxEqQ(eq, s);
        if (f < IRBOX_FREQ_MIN || f > IRBOX_FREQ_MAX || g < IRBOX_GAIN_MIN || g > IRBOX_GAIN_MAX ||
            (q != 0 && (q < IRBOX_Q_MIN || q > IRBOX_Q_MAX)))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.ibx", data, size);
    if (path.isEmpty())
        return 0;
    readAs([&](BYTE* b) { return read_image_file(path, *reinterpret_cast<SIRBoxPreset*>(b)); },
           IRBOX_PRESET_SIZE, data, size);
    readAs([&](BYTE* b) { return read_image_file(path, *reinterpret_cast<SIRBoxEqBlock*>(b)); },
           IRBOX_EQ_BLOCK_SIZE, data, size);
    readAs([&](BYTE* b) { return read_image_file(path, *reinterpret_cast<SIRBoxStore*>(b)); },
           IRBOX_STORE_SIZE, data, size);

    // The input as a live preset (its EQ block from the input's start when
    // it is short) and as the names area.
    std::unique_ptr<SIRBoxPreset> preset(new SIRBoxPreset);
    std::memset(preset.get(), 0, sizeof(*preset));
    if (size != 0)
        std::memcpy(preset.get(), data, std::min<size_t>(size, sizeof(*preset)));
    if (size != 0 && size < sizeof(*preset))
        std::memcpy(&preset->eq, data, std::min<size_t>(size, sizeof(preset->eq)));
    ClampEqBlock(preset->eq);
    checkEq(preset->eq);
    SIRBoxEqArrays arrays;
    const t_eq_para para = FillEqPara(preset->eq, arrays);
    if (para.enable != arrays.enable || para.freq != arrays.freq)
        std::abort();
    for (size_t i = 0; i + 3 <= size && i < 64; i += 3)
    {
        SImageRange writes[2];
        const int n =
            ApplyIRBoxEqPeakChange(*preset, int(data[i] % 12) - 1, uint16_t(data[i + 1] << 8 | data[i + 2]),
                                   int8_t(data[i + 2]), writes);
        for (int w = 0; w < n; ++w)
            if (writes[w].offset < offsetof(SIRBoxPreset, eq) ||
                quint64(writes[w].offset) + writes[w].length > sizeof(SIRBoxPreset))
                std::abort();
        checkEq(preset->eq);
    }

    char names[IRBOX_NAMES_SIZE] = {};
    if (size != 0)
        std::memcpy(names, data, std::min<size_t>(size, sizeof(names)));
    for (UINT n = 0; n < IRBOX_PRESET_COUNT; ++n)
    {
        const QString entry = IRBoxPresetEntryText(int(n), IRBoxPresetName(names + n * IRBOX_NAME_LEN));
        PrepareIRBoxPresetStore(*preset, IRBoxProposedName(entry, int(n)).toLatin1().constData());
        if (preset->name[16] != '\0')
            std::abort();
    }
    return 0;
}
