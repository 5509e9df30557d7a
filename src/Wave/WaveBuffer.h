#pragma once

#include "ZERE/BaseType.h"

// The sample bytes of one CWave: interleaved frames exactly as a WAV file
// holds them. The buffer owns its array (allocated with new[]) and frees it
// when it is replaced or destroyed.
class CWaveBuffer
{
  public:
    CWaveBuffer();
    CWaveBuffer(const CWaveBuffer& other);
    CWaveBuffer& operator=(const CWaveBuffer& other);
    virtual ~CWaveBuffer();

    // Replaces the array by dwNumSamples frames of uninitialised bytes (no
    // array for zero frames).
    void SetNumSamples(DWORD dwNumSamples, int nBytesPerSample);
    // Frees the old array and takes over pBuffer, which must come from new[]
    // (it may be null only together with a frame count of 0).
    void SetBuffer(BYTE* pBuffer, DWORD dwNumSamples, int nBytesPerSample);
    // Copies into the array that is held (allocating dwNumSamples frames first
    // when there is none): the held array is zeroed and as many frames as both
    // sides have are copied. The held frame count does not change.
    void CopyBuffer(const void* pBuffer, DWORD dwNumSamples, int nBytesPerSample);

    BYTE* GetBuffer() const { return m_pbyBuffer; }
    DWORD GetNumSamples() const { return m_dwNumSamples; }
    int GetBytesPerSample() const { return m_nBytesPerSample; }

    // Bytes held: frames × bytes per frame, in 64 bits (a WAV may hold up to
    // 4 GiB of samples).
    uint64_t GetByteCount() const;

    // A new[] array for dwBytes bytes of samples (null when memory is short).
    // Song-sized arrays ask the kernel for huge pages before they are first
    // touched: faulting in hundreds of megabytes page by page costs more than
    // reading and converting them.
    static BYTE* AllocateArray(uint64_t dwBytes);

  protected:
    void Free();

    int m_nBytesPerSample;
    BYTE* m_pbyBuffer;
    DWORD m_dwNumSamples;
};
