#pragma once

#include "Wave/Wave.h"
#include "Wave/WaveFormatex.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <memory>
#include <vector>

class QFile;

typedef struct SpeexResamplerState_ SpeexResamplerState;

// The converter's delay in output samples: half its filter length, scaled
// from the input rate to the output rate (single precision, truncated).
int speex_resampler_get_zeros_len(SpeexResamplerState* st);

// Turns an impulse response stored as a WAV file into the samples of a
// device's IR slot: the first channel, resampled with speexdsp at quality 10
// to the target rate, the converter's delay removed, a fixed number of
// samples as floats or packed 24-bit integers.
class IRUtils
{
  public:
    IRUtils();
    ~IRUtils();
    IRUtils(const IRUtils&) = delete;
    IRUtils& operator=(const IRUtils&) = delete;

    bool Load(const QString& strPath);
    bool Load(QFile* pFile);
    // How the last Load ended (a file that could not be opened, or whose
    // rate is not converted, is refused).
    EWaveLoadResult LastLoadResult() const { return m_eLastLoad; }
    // Makes room for dwNumSamples frames (a count of 0 keeps the array).
    void setBuffSizeByNumSamples(DWORD dwNumSamples, int nBytesPerSample);

    // Converts the loaded samples to n samples at the target's rate.
    void buildIrFormat(SWaveFormatex sTarget, int n);
    // The same with one channel, 44,100 Hz, 24 bits.
    void buildIrFormat(int n);
    // Fills the converter input with n + extra floats; returns the source
    // frames converted.
    int getFloateSamples(int extra);

    // Packs the result into n × bits / 8 bytes; only 24 bits packs samples,
    // any other width zeroes the bytes.
    void getUInt8SamplesDataByBit(BYTE* pbyOut, BYTE bits);
    // n floats: the result times gain, then zeros.
    void get_double_samples(float* pfOut, double gain);
    // Appends the result and zeros, n values in all.
    void get_double_samples(std::vector<double>& vecOut);
    // n floats: the result, then zeros.
    void getFloateSamplesData(float* pfOut);
    // The result as the upper three bytes of 32-bit integers times gain, in
    // n bytes (here n counts bytes).
    void getUInt8SamplesData(BYTE* pbyOut, float gain);

    // Packs count samples as 24-bit little-endian integers, (int)(8,388,607 ×
    // sample) limited to the 24-bit range, then zeros up to dwOutBytes.
    static void PackSamples24(const float* pfIn, DWORD count, BYTE* pbyOut, uint64_t dwOutBytes);

    SWaveFormatex GetSrcFormat() const { return m_sSrcFormat; }
    SWaveFormatex GetDstFormat() const { return m_sDstFormat; }
    DWORD GetDataLen() const { return m_dwDataLen; }
    DWORD GetOutCount() const { return m_dwOutCount; }
    int GetIrSamples() const { return m_nIrSamples; }
    const float* GetOutSamples() const { return m_pfOut.get(); }

  private:
    SWaveFormatex m_sSrcFormat;
    SWaveFormatex m_sDstFormat;
    std::unique_ptr<BYTE[]> m_pbyData;
    DWORD m_dwDataLen;
    BYTE m_byChunkHeader[8];
    std::unique_ptr<float[]> m_pfOut;
    DWORD m_dwOutCount;
    int m_nIrSamples;
    std::unique_ptr<float[]> m_pfIn;
    EWaveLoadResult m_eLastLoad = WAVE_LOAD_OK;
};
