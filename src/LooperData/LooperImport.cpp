#include "LooperData/LooperImport.h"

#include "Wave/Wave.h"
#include "ZERE/GeneralFunctions.h"

#include <cstring>

namespace
{
SWaveFormatex import_format(const SNandFlashConfig& cfg)
{
    SWaveFormatex dst;
    ZERE::get_wave_format_ex(cfg.channels, cfg.sampleRate, LOOPER_IMPORT_BITS, dst);
    return dst;
}
} // namespace

uint64_t looper_import_length(const CWave& wave, const SNandFlashConfig& cfg)
{
    const SWaveFormatex dst = import_format(cfg);
    const SWaveFormatex src = wave.GetFormat();
    // A file already in the device's format is taken as it is.
    if (std::memcmp(&dst, &src, sizeof(dst)) == 0)
        return wave.GetBufferLength();
    return CWave::ResampledFrameCount(wave.GetNumSamples(), src.nSamplesPerSec, cfg.sampleRate) *
           dst.nBlockAlign;
}

ELooperImportResult looper_convert_import(CWave& wave, const SNandFlashConfig& cfg,
                                          const CLooperRoomCheck& room, ELooperActionResult& roomResult)
{
    roomResult = LOOPER_ACTION_SUCCESS;
    if (!IsConvertibleSampleRate(wave.GetFormat().nSamplesPerSec))
        return LOOPER_IMPORT_BAD_RATE;
    // The conversion runs on the GUI thread and allocates its whole output:
    // a song that could not be stored is not converted either.
    if (room)
    {
        roomResult = room(looper_import_length(wave, cfg));
        if (roomResult != LOOPER_ACTION_SUCCESS)
            return LOOPER_IMPORT_NO_ROOM;
    }
    wave.ResampleLiner(cfg.channels, cfg.sampleRate, LOOPER_IMPORT_BITS);
    const SWaveFormatex fmt = wave.GetFormat();
    const bool converted = fmt.nChannels == cfg.channels && fmt.nSamplesPerSec == cfg.sampleRate &&
                           fmt.wBitsPerSample == LOOPER_IMPORT_BITS;
    // The store keeps whole units of audio: less than one is no song.
    if (!converted || wave.GetBufferLength() < cfg.unit)
        return LOOPER_IMPORT_TOO_LITTLE;
    return LOOPER_IMPORT_READY;
}
