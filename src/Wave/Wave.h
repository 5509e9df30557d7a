#pragma once

#include "Wave/WaveBuffer.h"
#include "Wave/WaveFormatex.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;
class QIODevice;
struct SNandFlashConfig;

// ---- Sample layouts ------------------------------------------------------
// The PCM layouts that the sample code decodes: 16, 24 or 32-bit signed
// integers, one or two channels, frames packed without padding. Samples are
// always decoded by bits per sample and channel count together; the block
// alignment alone cannot tell 32-bit mono from 16-bit stereo.
struct SPcmLayout
{
    int nSampleBytes = 0; // 2, 3 or 4; 0 when the layout is not decoded
    int nChannels = 0;
    int nFrameBytes = 0;

    bool IsValid() const { return nSampleBytes != 0; }
    // Offset of a channel's sample in the frame: the second channel of a mono
    // source is the first one again.
    int ChannelOffset(bool bFirstChannel) const
    {
        return (bFirstChannel || nChannels < 2) ? 0 : nSampleBytes;
    }
};

SPcmLayout GetPcmLayout(const SWaveFormatex& fmt);

// The sample at p as a signed 24-bit value: 16-bit samples move to the upper
// two of three bytes, 32-bit samples keep their upper three bytes.
inline int32_t DecodeSample24(const BYTE* p, int nSampleBytes)
{
    switch (nSampleBytes)
    {
    case 2:
        return int32_t(int16_t(uint16_t(p[0] | (p[1] << 8)))) * 256;
    case 3:
        return int32_t(uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
    case 4:
        return int32_t(uint32_t(p[1] | (p[2] << 8) | (p[3] << 16)) << 8) >> 8;
    default:
        return 0;
    }
}

// The sample at p at full scale ±1: 16-bit / 32767 (so -32768 lies slightly
// below -1), 24-bit × 2^-23, 32-bit × 2^-31.
inline double DecodeSampleDouble(const BYTE* p, int nSampleBytes)
{
    switch (nSampleBytes)
    {
    case 2:
        return int16_t(uint16_t(p[0] | (p[1] << 8))) / 32767.0;
    case 3:
        return DecodeSample24(p, 3) * (1.0 / 8388608.0);
    case 4:
        return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                       (uint32_t(p[3]) << 24)) *
               (1.0 / 2147483648.0);
    default:
        return 0.0;
    }
}

// ---- Sample rates --------------------------------------------------------
// The rates a WAV file is converted from: 8,000 Hz, the lowest standard rate
// (telephone and voice recorders), to 384,000 Hz, the highest standard rate
// that audio interfaces record at. A file claiming a rate outside is
// malformed, and converting it costs without bound: at 1 Hz a few frames
// become millions at the device's rate.
constexpr DWORD WAVE_MIN_SAMPLE_RATE = 8000;
constexpr DWORD WAVE_MAX_SAMPLE_RATE = 384000;

inline bool IsConvertibleSampleRate(DWORD dwRate)
{
    return dwRate >= WAVE_MIN_SAMPLE_RATE && dwRate <= WAVE_MAX_SAMPLE_RATE;
}

// ---- RIFF/WAVE reading ---------------------------------------------------
// What the chunk walk found: the format that applies to the data chunk and
// the whole frames of that chunk which are really in the file.
struct SWaveFileData
{
    SWaveFormatex sFormat{};
    std::unique_ptr<BYTE[]> pbyData;
    DWORD dwNumFrames = 0;
    BYTE byLastChunkHeader[8] = {};
};

// How a load of a WAV file ended. Every refusal but that of a non-PCM format
// tag is reported to the user with the file's name. A format chunk that
// states a rate, channel count, block alignment or byte rate of 0 describes
// no audio at all; its box says what is wrong, and a caller that follows
// other refusals with a box of its own adds none to it.
enum EWaveLoadResult
{
    WAVE_LOAD_OK,
    WAVE_LOAD_REFUSED,
    WAVE_LOAD_INVALID_FORMAT,
};

// Walks the chunks of an open RIFF/WAVE file up to its data chunk. Out is
// left unspecified when the file is refused.
EWaveLoadResult ReadWaveFile(QFile* pFile, SWaveFileData& out);

// ---- CWave ---------------------------------------------------------------
// One PCM WAV file in memory: its format and its interleaved frames.
class CWave
{
  public:
    CWave();
    CWave(const CWave& other);
    CWave& operator=(const CWave& other);
    virtual ~CWave();

    SWaveFormatex GetFormat() const { return m_sWaveFormat; }
    DWORD GetNumSamples() const { return m_buffer.GetNumSamples(); }
    BYTE* GetBuffer() const { return m_buffer.GetBuffer(); }
    // Frames × block alignment.
    DWORD GetBufferLength() const;

    // A PCM format of the given shape and no samples.
    void BuildFormat(WORD wChannels, DWORD dwSampleRate, WORD wBitsPerSample);
    void BuildFormat(const SNandFlashConfig* pConfig);

    bool Load(const QString& strPath);
    bool Load(QFile* pFile);
    // How the last Load ended (a file that could not be opened is refused).
    EWaveLoadResult LastLoadResult() const { return m_eLastLoad; }
    bool Save(const QString& strPath);
    bool Save(QFile* pFile);

    // Takes over (bCopy false; pBuffer must come from new BYTE[] or new
    // char[]) or copies dwNumSample frames in the current format.
    void SetBuffer(void* pBuffer, DWORD dwNumSample, bool bCopy);

    // Converts to the given channel count (1 or 2) and rate at 24 bits by
    // linear interpolation.
    void ResampleLiner(UINT nChannels, UINT nSampleRate, UINT nBitsPerSample);
    // Converts one channel into every target frame of pOut, from its first
    // byte on; returns the position after the last frame written, never
    // writing at or beyond pOut + dwOutLen of the array it was given.
    BYTE* ResampleCh(bool bFirstChannel, SWaveFormatex& dstFormat, BYTE* pOut, DWORD dwOutLen);
    void ResampleLinerAs48000Wav(int nChannels);
    void ResampleLinerAs46875Wav(int nChannels);

    // The first channel of the first dwCount frames at full scale ±1.
    void get_double_samples(std::vector<double>& vecSamples, DWORD dwCount);

    // 4-bit IMA ADPCM, one stream over all samples (see WavADPCM.h).
    bool LoadFromADPCM(const BYTE* pbyData, DWORD dwBufLen, DWORD dwChannels, DWORD dwSampleRate,
                       DWORD dwBitsPerSample);
    bool SaveAsADPCM(BYTE*& pbyOut, DWORD& dwOutLen);

    // Frames that ResampleCh writes for a source of dwFrames frames from
    // dwSrcRate to dwDstRate (0 when a rate is 0).
    static uint64_t ResampledFrameCount(DWORD dwFrames, DWORD dwSrcRate, DWORD dwDstRate);

  protected:
    bool Write(QIODevice* pDevice);

    CWaveBuffer m_buffer;
    SWaveFormatex m_sWaveFormat;
    EWaveLoadResult m_eLastLoad = WAVE_LOAD_OK;
};

// Greatest common divisor by Euclid's remainder loop; gcd(a, 0) is a.
int gcd(int a, int b);
