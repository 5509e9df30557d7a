#include "Wave/WaveBuffer.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{
// Below this size an array is not worth a system call; above it, the array
// spans several huge pages.
constexpr uint64_t HUGE_PAGE_ADVICE_BYTES = uint64_t(8) << 20;
// The huge page size on x86-64 and most 64-bit ARM kernels.
constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t(2) << 20;
} // namespace

BYTE* CWaveBuffer::AllocateArray(uint64_t dwBytes)
{
    BYTE* p = new (std::nothrow) BYTE[size_t(dwBytes)];
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p && dwBytes >= HUGE_PAGE_ADVICE_BYTES)
    {
        // Only whole huge pages inside the array are advised; the advice is a
        // hint, and a kernel without it simply ignores it.
        const uintptr_t begin =
            (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + uintptr_t(dwBytes)) & ~(HUGE_PAGE_BYTES - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return p;
}

CWaveBuffer::CWaveBuffer() : m_nBytesPerSample(0), m_pbyBuffer(nullptr), m_dwNumSamples(0) {}

CWaveBuffer::CWaveBuffer(const CWaveBuffer& other) : CWaveBuffer()
{
    *this = other;
}

CWaveBuffer& CWaveBuffer::operator=(const CWaveBuffer& other)
{
    if (this == &other)
        return *this;
    Free();
    m_nBytesPerSample = other.m_nBytesPerSample;
    const uint64_t bytes = other.GetByteCount();
    if (other.m_pbyBuffer && bytes > 0)
    {
        m_pbyBuffer = new BYTE[bytes];
        std::memcpy(m_pbyBuffer, other.m_pbyBuffer, bytes);
        m_dwNumSamples = other.m_dwNumSamples;
    }
    return *this;
}

CWaveBuffer::~CWaveBuffer()
{
    Free();
}

void CWaveBuffer::Free()
{
    delete[] m_pbyBuffer;
    m_pbyBuffer = nullptr;
    m_dwNumSamples = 0;
}

uint64_t CWaveBuffer::GetByteCount() const
{
    return uint64_t(m_dwNumSamples) * uint64_t(std::max(m_nBytesPerSample, 0));
}

void CWaveBuffer::SetNumSamples(DWORD dwNumSamples, int nBytesPerSample)
{
    Q_ASSERT_X(nBytesPerSample > 0, "CWaveBuffer::SetNumSamples", "nBytesPerSample > 0");
    Free();
    if (nBytesPerSample <= 0)
        return;
    m_nBytesPerSample = nBytesPerSample;
    if (dwNumSamples == 0)
        return;
    m_pbyBuffer = new BYTE[uint64_t(dwNumSamples) * uint64_t(nBytesPerSample)];
    m_dwNumSamples = dwNumSamples;
}

void CWaveBuffer::SetBuffer(BYTE* pBuffer, DWORD dwNumSamples, int nBytesPerSample)
{
    Q_ASSERT_X(nBytesPerSample != 0, "CWaveBuffer::SetBuffer", "nBytesPerSample != 0");
    if (pBuffer == m_pbyBuffer && pBuffer)
    {
        // Adopting the array already held only changes the counts.
        m_dwNumSamples = dwNumSamples;
        m_nBytesPerSample = nBytesPerSample;
        return;
    }
    Free();
    m_nBytesPerSample = nBytesPerSample;
    if (!pBuffer || dwNumSamples == 0)
    {
        // Zero frames means no array: an adopted array of no frames is freed
        // here rather than leaked.
        delete[] pBuffer;
        return;
    }
    m_pbyBuffer = pBuffer;
    m_dwNumSamples = dwNumSamples;
}

void CWaveBuffer::CopyBuffer(const void* pBuffer, DWORD dwNumSamples, int nBytesPerSample)
{
    Q_ASSERT_X(nBytesPerSample != 0, "CWaveBuffer::CopyBuffer", "nBytesPerSample != 0");
    if (nBytesPerSample <= 0 || !pBuffer)
        return;
    if (!m_pbyBuffer)
        SetNumSamples(dwNumSamples, nBytesPerSample);
    const DWORD frames = std::min(m_dwNumSamples, dwNumSamples);
    if (frames == 0)
        return;
    const uint64_t held = GetByteCount();
    std::memset(m_pbyBuffer, 0, held);
    // Bounded by both arrays, so a caller whose frame size differs from the
    // held one can neither overrun the held array nor over-read its own.
    const uint64_t bytes = std::min<uint64_t>(uint64_t(frames) * uint64_t(nBytesPerSample), held);
    std::memcpy(m_pbyBuffer, pBuffer, bytes);
}
