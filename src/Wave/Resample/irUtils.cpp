/*
 * Turns a wave source into a single-channel impulse response of a requested rate and length, then
 * hands it out as floats, doubles or packed integers. Load keeps the raw bytes with their format;
 * buildIrFormat decodes them, runs them through the speexdsp resampler and leaves the result in
 * m_pfOut with its count. The output operations read only that result and pad it with zeros, so a
 * new source has no effect on them until the next build. A refused conversion shows up as silence,
 * not as an error.
 */
#include "Wave/Resample/irUtils.h"

#include "Wave/Wave.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <speex/speex_resampler.h>

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// speexdsp's best quality; an IR is short, so its cost does not matter.
constexpr int RESAMPLER_QUALITY = 10;
// The default target: one channel of 24 bits at 44,100 Hz.
constexpr DWORD DEFAULT_IR_RATE = 44100;
constexpr WORD DEFAULT_IR_BITS = 24;
// An impulse response is a few thousand samples; a converter input or delay
// beyond this comes from a nonsensical rate, not from an IR.
constexpr int64_t MAX_CONVERTER_SAMPLES = int64_t(1) << 24;
// Rates above this are not audio: a file claiming one is malformed, and the
// converter's filter for it would be enormous.
constexpr DWORD MAX_SAMPLE_RATE = 1000000;
// Full scale of the 24-bit packing.
constexpr float PACK24_SCALE = 8388607.0f;
// Both limits are exact as floats, so PackSamples24 can compare against them without rounding.
constexpr int32_t PACK24_MAX = 8388607;
constexpr int32_t PACK24_MIN = -8388608;
// 2^31: a float of full scale ±1 as the upper bytes of a 32-bit integer.
constexpr float PACK32_SCALE = 2147483648.0f;
} // namespace

// Gives the converter's delay in output samples: a latency of 128 input samples from 44,100 to
// 88,200 Hz gives 256. Null or an input rate of 0 gives 0.
int speex_resampler_get_zeros_len(SpeexResamplerState* st)
{
    if (!st)
        return 0;
    spx_uint32_t inRate = 0;
    spx_uint32_t outRate = 0;
    speex_resampler_get_rate(st, &inRate, &outRate);
    if (inRate == 0)
        return 0;
    // The library keeps its filter length private; its input latency is
    // half of it.
    const int filterLength = 2 * speex_resampler_get_input_latency(st);
    const float zeros = float(filterLength) * float(outRate) * 0.5f / float(inRate);
    // Negated so that NaN lands here too; converting such a value to int would be undefined.
    // buildIrFormat then refuses INT_MAX as too long.
    if (!(zeros < float(INT_MAX)))
        return INT_MAX;
    return int(zeros);
}

// With both counts at 0, the output operations write nothing until a build sets a length.
IRUtils::IRUtils() : m_dwDataLen(0), m_dwOutCount(0), m_nIrSamples(0)
{
    std::memset(&m_sSrcFormat, 0, sizeof(m_sSrcFormat));
    std::memset(&m_sDstFormat, 0, sizeof(m_sDstFormat));
    std::memset(m_byChunkHeader, 0, sizeof(m_byChunkHeader));
}

IRUtils::~IRUtils() = default;

bool IRUtils::Load(const QString& strPath)
{
    QFile file;
    if (!ZERE::OpenFile(&file, strPath, QIODevice::ReadOnly, 1))
    {
        // The other overload is not reached on this path, so without this the result of an earlier
        // load would remain.
        m_eLastLoad = WAVE_LOAD_REFUSED;
        return false;
    }
    const bool bResult = Load(&file);
    qCDebug(lcAudio) << __FILE__ << __LINE__ << "IR file" << strPath << "size" << file.size();
    file.close();
    return bResult;
}

bool IRUtils::Load(QFile* pFile)
{
    m_eLastLoad = WAVE_LOAD_REFUSED;
    if (!pFile)
        return false;
    SWaveFileData data;
    const EWaveLoadResult result = ReadWaveFile(pFile, data);
    // Copied even when reading failed, unlike the samples and format, which change only on
    // success.
    std::memcpy(m_byChunkHeader, data.byLastChunkHeader, sizeof(m_byChunkHeader));
    if (result != WAVE_LOAD_OK)
    {
        m_eLastLoad = result;
        return false;
    }
    // Refused here, before anything is converted, and the previous source
    // stays.
    if (!IsConvertibleSampleRate(data.sFormat.nSamplesPerSec))
    {
        const QByteArray name = pFile->fileName().toUtf8();
        ZERE::AfxMessageBox("Wave file '%s' has a sample rate of %u Hz; an impulse response has %u to %u Hz",
                            name.constData(), unsigned(data.sFormat.nSamplesPerSec),
                            unsigned(WAVE_MIN_SAMPLE_RATE), unsigned(WAVE_MAX_SAMPLE_RATE));
        return false;
    }
    m_sSrcFormat = data.sFormat;
    if (data.dwNumFrames > 0)
        m_pbyData = std::move(data.pbyData);
    // With no frames the old array stays allocated, but a length of 0 keeps its samples from being
    // decoded.
    m_dwDataLen = data.dwNumFrames * m_sSrcFormat.nBlockAlign;
    m_eLastLoad = WAVE_LOAD_OK;
    return true;
}

// Replaces the source with zeroed bytes and leaves the format alone. The product is taken in 64
// bits so it cannot wrap: 2,000,000,000 samples of 3 bytes exceed a DWORD, and the old buffer and
// length stay.
void IRUtils::setBuffSizeByNumSamples(DWORD dwNumSamples, int nBytesPerSample)
{
    Q_ASSERT_X(nBytesPerSample > 0, "IRUtils::setBuffSizeByNumSamples", "nBytesPerSample > 0");
    if (nBytesPerSample <= 0)
        return;
    const uint64_t bytes = uint64_t(dwNumSamples) * uint64_t(nBytesPerSample);
    if (bytes > 0xFFFFFFFFull)
        return;
    if (dwNumSamples != 0)
        m_pbyData.reset(new BYTE[bytes]());
    // The length always describes the array, so nothing reads past it.
    m_dwDataLen = DWORD(bytes);
}

// The old result is cleared first, so each early return leaves a count of 0 and the outputs give n
// zeros.
void IRUtils::buildIrFormat(SWaveFormatex sTarget, int n)
{
    m_pfIn.reset();
    m_pfOut.reset();
    m_dwOutCount = 0;
    m_nIrSamples = n;
    m_sDstFormat = sTarget;
    m_sDstFormat.wFormatTag = 1;
    m_sDstFormat.nAvgBytesPerSec = m_sDstFormat.nSamplesPerSec * m_sDstFormat.nBlockAlign;
    if (n <= 0)
        return;

    const DWORD inRate = m_sSrcFormat.nSamplesPerSec;
    const DWORD outRate = m_sDstFormat.nSamplesPerSec;
    SpeexResamplerState* st = nullptr;
    int err = 0;
    if (IsConvertibleSampleRate(inRate) && outRate > 0 && outRate <= MAX_SAMPLE_RATE)
        st = speex_resampler_init(1, inRate, outRate, RESAMPLER_QUALITY, &err);
    if (!st)
    {
        // No converter, no output: the output operations then give silence.
        qCDebug(lcAudio) << __FILE__ << __LINE__ << "no resampler from" << inRate << "to" << outRate
                         << "Hz, error" << err;
        return;
    }

    const int zeros = speex_resampler_get_zeros_len(st);
    const int64_t total = int64_t(n) + int64_t(zeros);
    // Checked before anything of this size is allocated. From here on, each exit has to destroy
    // the converter state.
    if (zeros < 0 || total > MAX_CONVERTER_SAMPLES)
    {
        qCDebug(lcAudio) << __FILE__ << __LINE__ << "converter input of" << total << "samples refused";
        speex_resampler_destroy(st);
        return;
    }
    std::unique_ptr<float[]> work(new float[size_t(total)]);
    // Fills m_pfIn with exactly total samples, the count passed to the converter below.
    getFloateSamples(zeros);

    // Both are capacities going in and the counts actually consumed and produced coming out.
    spx_uint32_t inLen = spx_uint32_t(total);
    spx_uint32_t outLen = spx_uint32_t(total);
    speex_resampler_process_float(st, 0, m_pfIn.get(), &inLen, work.get(), &outLen);
    speex_resampler_destroy(st);

    // The first samples out of the converter are its delay.
    const DWORD produced = std::min<DWORD>(outLen, DWORD(total));
    // Clamped so the unsigned subtraction below cannot wrap. With n 2048, a delay of 128 and equal
    // rates, up to 2176 samples come out, 128 are dropped and 2048 kept.
    const DWORD dropped = std::min<DWORD>(produced, DWORD(zeros));
    m_dwOutCount = std::min<DWORD>(produced - dropped, DWORD(n));
    m_pfOut.reset(new float[m_dwOutCount ? m_dwOutCount : 1]);
    std::copy(work.get() + dropped, work.get() + dropped + m_dwOutCount, m_pfOut.get());
}

void IRUtils::buildIrFormat(int n)
{
    SWaveFormatex target;
    ZERE::get_wave_format_ex(1, DEFAULT_IR_RATE, DEFAULT_IR_BITS, target);
    buildIrFormat(target, n);
}

// Decodes the first sample of each frame, so further channels are ignored. The array is zeroed, so
// a short source is followed by silence; the return value counts decoded frames only.
int IRUtils::getFloateSamples(int extra)
{
    const int64_t total = std::max<int64_t>(0, int64_t(m_nIrSamples) + int64_t(extra));
    m_pfIn.reset(new float[size_t(std::max<int64_t>(total, 1))]());
    const SPcmLayout layout = GetPcmLayout(m_sSrcFormat);
    if (!layout.IsValid() || !m_pbyData || total == 0)
        return 0;
    // Whole frames only: 1000 bytes in frames of 6 give 166, and the last 4 bytes are left out.
    const int64_t frames = std::min<int64_t>(m_dwDataLen / DWORD(layout.nFrameBytes), total);
    const BYTE* p = m_pbyData.get();
    for (int64_t i = 0; i < frames; ++i)
        m_pfIn[size_t(i)] = float(DecodeSampleDouble(p + i * layout.nFrameBytes, layout.nSampleBytes));
    return int(frames);
}

// Packs little-endian and zeroes whatever is left of the output. 0.5 scales to 4194303.5, is cut
// to 0x3FFFFF and stored as FF FF 3F.
void IRUtils::PackSamples24(const float* pfIn, DWORD count, BYTE* pbyOut, uint64_t dwOutBytes)
{
    uint64_t pos = 0;
    for (DWORD j = 0; j < count && dwOutBytes - pos >= 3; ++j)
    {
        const float f = PACK24_SCALE * pfIn[j];
        int32_t v = 0;
        // Limits come before the cast, since converting an out-of-range float to an integer is
        // undefined.
        if (f >= float(PACK24_MAX))
            v = PACK24_MAX;
        else if (f <= float(PACK24_MIN))
            v = PACK24_MIN;
        else if (f == f) // NaN packs as 0
            v = int32_t(f);
        pbyOut[pos] = BYTE(v);
        pbyOut[pos + 1] = BYTE(v >> 8);
        pbyOut[pos + 2] = BYTE(v >> 16);
        pos += 3;
    }
    if (pos < dwOutBytes)
        std::memset(pbyOut + pos, 0, size_t(dwOutBytes - pos));
}

// The caller's buffer must hold m_nIrSamples * bits / 8 bytes. Widths other than 24 get zeros.
void IRUtils::getUInt8SamplesDataByBit(BYTE* pbyOut, BYTE bits)
{
    if (!pbyOut || m_nIrSamples <= 0)
        return;
    if (bits == 24)
    {
        PackSamples24(m_pfOut.get(), m_dwOutCount, pbyOut, uint64_t(m_nIrSamples) * 3);
        return;
    }
    std::memset(pbyOut, 0, size_t(uint64_t(m_nIrSamples) * bits / 8));
}

// Writes m_nIrSamples floats, with zeros past the converted ones.
void IRUtils::get_double_samples(float* pfOut, double gain)
{
    if (!pfOut)
        return;
    for (int i = 0; i < m_nIrSamples; ++i)
        pfOut[i] = DWORD(i) < m_dwOutCount ? float(double(m_pfOut[size_t(i)]) * gain) : 0.0f;
}

// Appends m_nIrSamples values without clearing what the vector already holds.
void IRUtils::get_double_samples(std::vector<double>& vecOut)
{
    for (DWORD i = 0; i < m_dwOutCount; ++i)
        vecOut.push_back(m_pfOut[i]);
    for (int i = int(m_dwOutCount); i < m_nIrSamples; ++i)
        vecOut.push_back(0.0);
}

void IRUtils::getFloateSamplesData(float* pfOut)
{
    // A gain of 1 in double precision gives every float back unchanged.
    get_double_samples(pfOut, 1.0);
}

// Here m_nIrSamples is the output size in bytes, not samples: 2048 holds 682 whole samples and two
// bytes of the next.
void IRUtils::getUInt8SamplesData(BYTE* pbyOut, float gain)
{
    if (!pbyOut || m_nIrSamples <= 0)
        return;
    const uint64_t n = uint64_t(m_nIrSamples);
    uint64_t pos = 0;
    for (DWORD j = 0; j < m_dwOutCount && pos < n; ++j)
    {
        const float f = m_pfOut[j] * gain * PACK32_SCALE;
        int32_t v = 0;
        // Full scale would be 2^31, one above INT32_MAX, so it is clamped before the cast.
        if (f >= PACK32_SCALE)
            v = INT32_MAX;
        else if (f <= -PACK32_SCALE)
            v = INT32_MIN;
        else if (f == f)
            v = int32_t(f);
        // Skips the lowest byte and stores the upper three, low first: 0.5 becomes 0x40000000 and
        // is stored as 00 00 40.
        for (int b = 1; b <= 3 && pos < n; ++b)
            pbyOut[pos++] = BYTE(uint32_t(v) >> (8 * b));
    }
    if (pos < n)
        std::memset(pbyOut + pos, 0, size_t(n - pos));
}
