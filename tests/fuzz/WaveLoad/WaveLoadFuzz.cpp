// Any bytes as a WAV file: loading must refuse or succeed without reading
// past the file, and whatever loads is converted for a looper song exactly
// as the managers' import converts it, room check and all, for a mono and a
// stereo model at each of the devices' rates.
#include "../FuzzInputFile.h"

#include "LooperData/LooperImport.h"
#include "LooperData/LooperNand.h"
#include "USBConnect/ModelInfo.h"
#include "Wave/Wave.h"

#include <vector>

namespace
{
const SNandFlashConfig* const IMPORT_GEOMETRIES[] = {
    &cyclet_auto,                     // 48,000 Hz mono
    &looperDrum,                      // 44,100 Hz mono
    &g_sNand_128K_1980_STEREO_BLOCKS, // 46,875 Hz stereo
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("input.wav", data, size);
    CWave loaded;
    if (path.isEmpty() || !loaded.Load(path))
        return 0;
    std::vector<double> samples;
    loaded.get_double_samples(samples, 4096);
    for (const SNandFlashConfig* cfg : IMPORT_GEOMETRIES)
    {
        CWave wave(loaded);
        // The most an import can take: a device whose data blocks are all free.
        const CNandBlockBits none;
        ELooperActionResult room = LOOPER_ACTION_SUCCESS;
        looper_convert_import(
            wave, *cfg, [&](uint64_t len) { return looper_check_space(*cfg, none, len); }, room);
    }
    return 0;
}
