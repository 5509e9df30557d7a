#include "Wave/Wave.h"

#include "USBConnect/ModelInfo.h"
#include "Wave/WavADPCM.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Bytes of the RIFF header, format chunk and data chunk header that Save writes
// in front of the samples.
constexpr uint64_t SAVED_HEADER_BYTES = 46;
// The format record that Save writes is the full 18-byte WAVEFORMATEX.
constexpr DWORD SAVED_FORMAT_BYTES = 18;
// Resampled output is written as three-byte samples.
constexpr int OUTPUT_SAMPLE_BYTES = 3;
// Samples handed to the ADPCM codec per call; even, so that only the last
// call of a stream can end on half a byte.
constexpr int ADPCM_BLOCK_SAMPLES = 4096;

WORD le16(const BYTE* p)
{
    return WORD(p[0] | (p[1] << 8));
}

DWORD le32(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

void put16(BYTE* p, WORD v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

void put32(BYTE* p, DWORD v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

// The record as a format chunk holds it, field by field, little-endian.
SWaveFormatex formatFromBytes(const BYTE* raw)
{
    SWaveFormatex f;
    f.wFormatTag = le16(raw + 0);
    f.nChannels = le16(raw + 2);
    f.nSamplesPerSec = le32(raw + 4);
    f.nAvgBytesPerSec = le32(raw + 8);
    f.nBlockAlign = le16(raw + 12);
    f.wBitsPerSample = le16(raw + 14);
    f.cbSize = le16(raw + 16);
    return f;
}

void formatToBytes(const SWaveFormatex& f, BYTE* raw)
{
    put16(raw + 0, f.wFormatTag);
    put16(raw + 2, f.nChannels);
    put32(raw + 4, f.nSamplesPerSec);
    put32(raw + 8, f.nAvgBytesPerSec);
    put16(raw + 12, f.nBlockAlign);
    put16(raw + 14, f.wBitsPerSample);
    put16(raw + 16, f.cbSize);
}

bool isChunkId(const BYTE* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

// Chunk identifiers are four printable ASCII characters.
bool looksLikeChunkId(const BYTE* id)
{
    for (int i = 0; i < 4; ++i)
    {
        if (id[i] < 0x20 || id[i] > 0x7E)
            return false;
    }
    return true;
}

// Moves to the chunk header after a chunk body that starts at bodyPos. RIFF
// pads an odd-sized chunk with one byte, but some writers leave the pad out;
// the header that follows tells which: when the byte right after the body
// does not start a chunk identifier, it is the pad.
bool seekPastChunk(QFile* pFile, qint64 bodyPos, DWORD size)
{
    qint64 next = bodyPos + qint64(size);
    if (size & 1)
    {
        BYTE id[4];
        if (!pFile->seek(next) || pFile->read(reinterpret_cast<char*>(id), 4) != 4 || !looksLikeChunkId(id))
            ++next;
    }
    return pFile->seek(next);
}

uint64_t gcd64(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Below this period count a 24-bit sample times the period stays under 2^44,
// so a double division, truncated, gives exactly the integer quotient: the
// true quotient lies at least 1/up away from the next integer, far more than
// the division's rounding. A 64-bit integer division costs several times as
// much, and a song has tens of millions of samples.
constexpr uint64_t MAX_UP_FOR_DOUBLE_DIVISION = uint64_t(1) << 21;

struct SIntegerDivision
{
    int64_t divisor;
    int64_t operator()(int64_t v) const { return v / divisor; }
};

struct SDoubleDivision
{
    double divisor;
    int64_t operator()(int64_t v) const { return int64_t(double(v) / divisor); }
};

// One channel pass of the linear interpolation. Source frames are decoded on
// the fly (a ten-minute song would need hundreds of megabytes as an array of
// decoded values). Writes go to byte offsets below outLen only; returns the
// offset after the last frame written.
template <int SampleBytes, typename Division>
uint64_t resamplePass(const BYTE* pIn, uint64_t n, int inStride, uint64_t up, uint64_t down, BYTE* pOut,
                      uint64_t outLen, int outStride, Division divide)
{
    auto sample = [pIn, inStride](uint64_t i) -> int64_t
    { return DecodeSample24(pIn + i * uint64_t(inStride), SampleBytes); };
    uint64_t pos = 0;
    auto put = [&](int64_t v) -> bool
    {
        if (pos > outLen || outLen - pos < uint64_t(OUTPUT_SAMPLE_BYTES))
            return false;
        pOut[pos] = BYTE(v);
        pOut[pos + 1] = BYTE(v >> 8);
        pOut[pos + 2] = BYTE(v >> 16);
        pos += uint64_t(outStride);
        return true;
    };

    const int64_t s0 = sample(0);
    if (!put(s0) || n < 2)
        return pos;

    uint64_t i = 0;
    uint64_t acc = 0;
    int64_t prev = s0;
    int64_t cur = s0;
    const int64_t iUp = int64_t(up);
    for (;;)
    {
        acc += down;
        bool bLast = false;
        bool bMoved = false;
        while (acc >= up)
        {
            acc -= up;
            ++i;
            bMoved = true;
            if (i >= n - 1)
            {
                bLast = true;
                break;
            }
        }
        if (bLast)
            break;
        if (bMoved)
        {
            prev = sample(i - 1);
            cur = sample(i);
        }
        const int64_t a = int64_t(acc);
        if (!put(divide(prev * (iUp - a) + cur * a)))
            return pos;
    }
    if (acc < up / 2)
        put(sample(n - 1));
    return pos;
}
} // namespace

// ---- Sample layouts ------------------------------------------------------

SPcmLayout GetPcmLayout(const SWaveFormatex& fmt)
{
    SPcmLayout layout;
    const int bits = fmt.wBitsPerSample;
    const int channels = fmt.nChannels;
    if (bits != 16 && bits != 24 && bits != 32)
        return layout;
    if (channels != 1 && channels != 2)
        return layout;
    if (fmt.nBlockAlign != channels * bits / 8)
        return layout;
    layout.nSampleBytes = bits / 8;
    layout.nChannels = channels;
    layout.nFrameBytes = fmt.nBlockAlign;
    return layout;
}

// ---- RIFF/WAVE reading ---------------------------------------------------

EWaveLoadResult ReadWaveFile(QFile* pFile, SWaveFileData& out)
{
    // The name goes into printf-style texts, which the message helper reads
    // as UTF-8.
    const QByteArray name = pFile->fileName().toUtf8();
    const char* pszName = name.constData();

    BYTE tag[4];
    if (pFile->read(reinterpret_cast<char*>(tag), 4) != 4 || !isChunkId(tag, "RIFF"))
    {
        ZERE::AfxMessageBox("Wave file '%s' has no RIFF flag", pszName);
        return WAVE_LOAD_REFUSED;
    }
    pFile->read(reinterpret_cast<char*>(tag), 4); // RIFF size: not needed to find the chunks
    if (pFile->read(reinterpret_cast<char*>(tag), 4) != 4 || !isChunkId(tag, "WAVE"))
    {
        ZERE::AfxMessageBox("Wave file '%s' has no WAVE flat", pszName);
        return WAVE_LOAD_REFUSED;
    }

    // Format chunks are read over one working record, so a short chunk keeps
    // what an earlier one left in the fields it does not reach.
    BYTE rawFormat[sizeof(SWaveFormatex)] = {};
    bool bFormatSeen = false;
    bool bDataFound = false;
    for (;;)
    {
        BYTE header[8];
        // A partial header, like none at all, is the end of the file.
        if (pFile->read(reinterpret_cast<char*>(header), 8) != 8)
            break;
        std::memcpy(out.byLastChunkHeader, header, sizeof(header));
        const DWORD size = le32(header + 4);
        const qint64 bodyPos = pFile->pos();

        if (isChunkId(header, "fmt "))
        {
            bFormatSeen = true;
            const qint64 want = std::min<qint64>(size, qint64(sizeof(rawFormat)));
            if (want > 0)
                pFile->read(reinterpret_cast<char*>(rawFormat), want);
            if (formatFromBytes(rawFormat).wFormatTag != 1)
                return WAVE_LOAD_REFUSED; // compressed, floating-point or extensible: not ours, no message
            if (!seekPastChunk(pFile, bodyPos, size))
                break;
        }
        else if (isChunkId(header, "data"))
        {
            if (!bFormatSeen)
                break;
            const SWaveFormatex fmt = formatFromBytes(rawFormat);
            if (fmt.nChannels == 0 || fmt.nSamplesPerSec == 0 || fmt.nBlockAlign == 0 ||
                fmt.nAvgBytesPerSec == 0)
            {
                ZERE::AfxMessageBox("Wave file '%s' has an invalid format chunk", pszName);
                return WAVE_LOAD_INVALID_FORMAT;
            }
            if (!GetPcmLayout(fmt).IsValid())
            {
                ZERE::AfxMessageBox("Wave file '%s' is not 16, 24 or 32-bit PCM with one or two channels",
                                    pszName);
                return WAVE_LOAD_REFUSED;
            }
            // The stated size is only a claim: a truncated file, or one written
            // to a pipe with a placeholder size, holds fewer bytes. Only the
            // whole frames really present are allocated and read.
            const qint64 present = std::max<qint64>(0, pFile->size() - bodyPos);
            const qint64 bytes = std::min<qint64>(qint64(size), present);
            DWORD frames = DWORD(bytes / fmt.nBlockAlign);
            std::unique_ptr<BYTE[]> data;
            if (frames > 0)
            {
                const qint64 want = qint64(frames) * fmt.nBlockAlign;
                data.reset(CWaveBuffer::AllocateArray(uint64_t(want)));
                if (!data)
                {
                    ZERE::AfxMessageBox("Wave file '%s' is too large to load", pszName);
                    return WAVE_LOAD_REFUSED;
                }
                const qint64 got = pFile->read(reinterpret_cast<char*>(data.get()), want);
                frames = got > 0 ? DWORD(got / fmt.nBlockAlign) : 0;
                if (got != want)
                    qCDebug(lcAudio) << __FILE__ << __LINE__ << "short read of" << pFile->fileName() << got
                                     << "of" << want;
            }
            out.sFormat = fmt;
            out.pbyData = std::move(data);
            out.dwNumFrames = frames;
            bDataFound = true;
            break;
        }
        else if (!seekPastChunk(pFile, bodyPos, size))
        {
            break;
        }
    }

    if (!bFormatSeen)
    {
        ZERE::AfxMessageBox("Wave file '%s' has no format chunk", pszName);
        return WAVE_LOAD_REFUSED;
    }
    if (bDataFound)
        return WAVE_LOAD_OK;
    ZERE::AfxMessageBox("Wave file '%s' has no data chunk", pszName);
    return WAVE_LOAD_REFUSED;
}

// ---- CWave ---------------------------------------------------------------

int gcd(int a, int b)
{
    if (b == 0)
        return a;
    while ((a %= b) != 0)
        std::swap(a, b);
    return b;
}

CWave::CWave()
{
    std::memset(&m_sWaveFormat, 0, sizeof(m_sWaveFormat));
    m_sWaveFormat.wFormatTag = 1;
}

CWave::CWave(const CWave& other) : m_buffer(other.m_buffer), m_sWaveFormat(other.m_sWaveFormat) {}

CWave& CWave::operator=(const CWave& other)
{
    if (this != &other)
    {
        m_sWaveFormat = other.m_sWaveFormat;
        m_buffer = other.m_buffer;
    }
    return *this;
}

CWave::~CWave() = default;

DWORD CWave::GetBufferLength() const
{
    return DWORD(uint64_t(m_buffer.GetNumSamples()) * m_sWaveFormat.nBlockAlign);
}

void CWave::BuildFormat(WORD wChannels, DWORD dwSampleRate, WORD wBitsPerSample)
{
    ZERE::get_wave_format_ex(wChannels, dwSampleRate, wBitsPerSample, m_sWaveFormat);
    Q_ASSERT_X(m_sWaveFormat.nBlockAlign > 0, "CWave::BuildFormat", "m_sWaveFormat.nBlockAlign > 0");
    if (m_sWaveFormat.nBlockAlign > 0)
        m_buffer.SetNumSamples(0, m_sWaveFormat.nBlockAlign);
    else
        m_buffer = CWaveBuffer();
}

void CWave::BuildFormat(const SNandFlashConfig* pConfig)
{
    if (!pConfig)
        return;
    BuildFormat(WORD(pConfig->channels), pConfig->sampleRate, WORD(pConfig->bitsPerSample));
}

bool CWave::Load(const QString& strPath)
{
    QFile file;
    if (!ZERE::OpenFile(&file, strPath, QIODevice::ReadOnly, 1))
    {
        m_eLastLoad = WAVE_LOAD_REFUSED;
        return false;
    }
    const bool bResult = Load(&file);
    file.close();
    return bResult;
}

bool CWave::Load(QFile* pFile)
{
    m_eLastLoad = WAVE_LOAD_REFUSED;
    if (!pFile)
        return false;
    SWaveFileData data;
    m_eLastLoad = ReadWaveFile(pFile, data);
    if (m_eLastLoad != WAVE_LOAD_OK)
        return false;
    m_sWaveFormat = data.sFormat;
    m_buffer.SetBuffer(data.pbyData.release(), data.dwNumFrames, m_sWaveFormat.nBlockAlign);
    return true;
}

bool CWave::Save(const QString& strPath)
{
    // Written beside the old file and renamed over it only when complete, so a
    // failed save leaves the previous file as it was.
    QSaveFile file(strPath);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
    {
        ZERE::AfxMessageBox(QObject::tr("Open file '%1' failed, it may be occupied by other process")
                                .arg(QFileInfo(strPath).fileName()));
        return false;
    }
    if (!Write(&file))
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool CWave::Save(QFile* pFile)
{
    if (!pFile)
        return false;
    // The caller may have read, written or opened the file for appending: the
    // RIFF replaces all of it from its first byte. A pipe or device cannot
    // seek; it gets the stream where it stands.
    if (!pFile->isSequential() && !(pFile->resize(0) && pFile->seek(0)))
        return false;
    return Write(pFile) && pFile->flush();
}

bool CWave::Write(QIODevice* pDevice)
{
    Q_ASSERT_X(m_buffer.GetNumSamples() > 0, "CWave::Save", "m_buffer.GetNumSamples() > 0");
    if (m_buffer.GetNumSamples() == 0)
        return false;
    const uint64_t dataLen = uint64_t(m_buffer.GetNumSamples()) * m_sWaveFormat.nBlockAlign;
    // Both size fields are 32 bits wide.
    if (dataLen + SAVED_HEADER_BYTES - 8 > 0xFFFFFFFFull || dataLen > m_buffer.GetByteCount())
        return false;

    BYTE header[SAVED_HEADER_BYTES];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, DWORD(SAVED_HEADER_BYTES - 8 + dataLen));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, SAVED_FORMAT_BYTES);
    formatToBytes(m_sWaveFormat, header + 20);
    std::memcpy(header + 38, "data", 4);
    put32(header + 42, DWORD(dataLen));

    if (pDevice->write(reinterpret_cast<const char*>(header), qint64(sizeof(header))) !=
        qint64(sizeof(header)))
        return false;
    return pDevice->write(reinterpret_cast<const char*>(m_buffer.GetBuffer()), qint64(dataLen)) ==
           qint64(dataLen);
}

void CWave::SetBuffer(void* pBuffer, DWORD dwNumSample, bool bCopy)
{
    Q_ASSERT_X(pBuffer, "CWave::SetBuffer", "pBuffer");
    Q_ASSERT_X(dwNumSample > 0, "CWave::SetBuffer", "dwNumSample > 0");
    Q_ASSERT_X(m_sWaveFormat.nBlockAlign > 0, "CWave::SetBuffer", "m_sWaveFormat.nBlockAlign > 0");
    BYTE* pbyData = static_cast<BYTE*>(pBuffer);
    if (!pbyData || dwNumSample == 0 || m_sWaveFormat.nBlockAlign == 0)
    {
        if (!bCopy)
            delete[] pbyData; // it was handed over: do not leak it
        return;
    }
    if (bCopy)
        m_buffer.CopyBuffer(pbyData, dwNumSample, m_sWaveFormat.nBlockAlign);
    else
        m_buffer.SetBuffer(pbyData, dwNumSample, m_sWaveFormat.nBlockAlign);
}

uint64_t CWave::ResampledFrameCount(DWORD dwFrames, DWORD dwSrcRate, DWORD dwDstRate)
{
    if (dwFrames == 0 || dwSrcRate == 0 || dwDstRate == 0)
        return 0;
    if (dwFrames == 1)
        return 1;
    const uint64_t g = gcd64(dwSrcRate, dwDstRate);
    const unsigned __int128 up = dwDstRate / g;
    const unsigned __int128 down = dwSrcRate / g;
    // The pass steps k × down through (n − 1) × up; frame k ≥ 1 is written
    // while k × down < (n − 1) × up, and the last source frame follows when
    // the final step lands less than half an output period past it.
    const unsigned __int128 span = (unsigned __int128)(dwFrames - 1) * up;
    const unsigned __int128 steps = (span + down - 1) / down;
    const unsigned __int128 over = steps * down - span;
    const unsigned __int128 frames = steps + (over < up / 2 ? 1 : 0);
    return frames > 0xFFFFFFFFull ? 0xFFFFFFFFull + 1 : uint64_t(frames);
}

BYTE* CWave::ResampleCh(bool bFirstChannel, SWaveFormatex& dstFormat, BYTE* pOut, DWORD dwOutLen)
{
    const SPcmLayout src = GetPcmLayout(m_sWaveFormat);
    const uint64_t n = m_buffer.GetNumSamples();
    if (!pOut || !src.IsValid() || n == 0 || !m_buffer.GetBuffer() || dstFormat.nBlockAlign == 0 ||
        m_sWaveFormat.nSamplesPerSec == 0 || dstFormat.nSamplesPerSec == 0)
        return pOut;

    const uint64_t g = gcd64(m_sWaveFormat.nSamplesPerSec, dstFormat.nSamplesPerSec);
    const uint64_t up = dstFormat.nSamplesPerSec / g;
    const uint64_t down = m_sWaveFormat.nSamplesPerSec / g;
    const BYTE* pIn = m_buffer.GetBuffer() + src.ChannelOffset(bFirstChannel);
    const int outStride = dstFormat.nBlockAlign;

    auto pass = [&](auto divide) -> uint64_t
    {
        switch (src.nSampleBytes)
        {
        case 2:
            return resamplePass<2>(pIn, n, src.nFrameBytes, up, down, pOut, dwOutLen, outStride, divide);
        case 3:
            return resamplePass<3>(pIn, n, src.nFrameBytes, up, down, pOut, dwOutLen, outStride, divide);
        default:
            return resamplePass<4>(pIn, n, src.nFrameBytes, up, down, pOut, dwOutLen, outStride, divide);
        }
    };
    const uint64_t written = up < MAX_UP_FOR_DOUBLE_DIVISION ? pass(SDoubleDivision{double(up)})
                                                             : pass(SIntegerDivision{int64_t(up)});
    // The stride after the last frame may step past the end of an interleaved
    // pass; the end of the array is as good a position for counting frames.
    return pOut + std::min<uint64_t>(written, dwOutLen);
}

void CWave::ResampleLiner(UINT nChannels, UINT nSampleRate, UINT nBitsPerSample)
{
    if (m_buffer.GetNumSamples() == 0 || !m_buffer.GetBuffer())
        return;
    SWaveFormatex dst;
    ZERE::get_wave_format_ex(nChannels, nSampleRate, nBitsPerSample, dst);
    if (std::memcmp(&dst, &m_sWaveFormat, sizeof(dst)) == 0)
        return;

    // Only layouts the pass decodes, and 24-bit mono or stereo targets, are
    // converted; anything else leaves the object as it was.
    const SPcmLayout src = GetPcmLayout(m_sWaveFormat);
    if (!src.IsValid() || m_sWaveFormat.nSamplesPerSec == 0 || nSampleRate == 0 ||
        nBitsPerSample != 8 * OUTPUT_SAMPLE_BYTES || (nChannels != 1 && nChannels != 2))
    {
        qCDebug(lcAudio) << __FILE__ << __LINE__ << "no conversion from" << m_sWaveFormat.nChannels << "ch"
                         << m_sWaveFormat.wBitsPerSample << "bit" << m_sWaveFormat.nSamplesPerSec << "Hz to"
                         << nChannels << "ch" << nBitsPerSample << "bit" << nSampleRate << "Hz";
        return;
    }

    // Sized for exactly the frames the passes write, which also holds the
    // output of sources of only a few frames.
    const uint64_t frames =
        ResampledFrameCount(m_buffer.GetNumSamples(), m_sWaveFormat.nSamplesPerSec, nSampleRate);
    const uint64_t outLen = frames * dst.nBlockAlign;
    if (frames == 0 || outLen > 0xFFFFFFFFull)
    {
        qCDebug(lcAudio) << __FILE__ << __LINE__ << "conversion output too large:" << outLen << "bytes";
        return;
    }
    BYTE* pOut = CWaveBuffer::AllocateArray(outLen);
    if (!pOut)
    {
        qCDebug(lcAudio) << __FILE__ << __LINE__ << "no memory for" << outLen << "bytes";
        return;
    }

    BYTE* pEnd = ResampleCh(true, dst, pOut, DWORD(outLen));
    if (nChannels == 2)
    {
        const bool bFirst = m_sWaveFormat.nChannels < 2;
        pEnd = ResampleCh(bFirst, dst, pOut + OUTPUT_SAMPLE_BYTES, DWORD(outLen - OUTPUT_SAMPLE_BYTES));
    }
    m_sWaveFormat = dst;
    m_buffer.SetBuffer(pOut, DWORD((pEnd - pOut) / dst.nBlockAlign), dst.nBlockAlign);
}

void CWave::ResampleLinerAs48000Wav(int nChannels)
{
    ResampleLiner(UINT(nChannels), 48000, 24);
}

void CWave::ResampleLinerAs46875Wav(int nChannels)
{
    ResampleLiner(UINT(nChannels), 46875, 24);
}

void CWave::get_double_samples(std::vector<double>& vecSamples, DWORD dwCount)
{
    vecSamples.clear();
    const SPcmLayout layout = GetPcmLayout(m_sWaveFormat);
    const BYTE* pData = m_buffer.GetBuffer();
    if (!layout.IsValid() || !pData)
        return;
    const DWORD n = std::min(dwCount, m_buffer.GetNumSamples());
    vecSamples.reserve(n);
    for (DWORD i = 0; i < n; ++i)
        vecSamples.push_back(
            DecodeSampleDouble(pData + uint64_t(i) * layout.nFrameBytes, layout.nSampleBytes));
}

// ---- ADPCM ---------------------------------------------------------------

bool CWave::LoadFromADPCM(const BYTE* pbyData, DWORD dwBufLen, DWORD dwChannels, DWORD dwSampleRate,
                          DWORD dwBitsPerSample)
{
    SWaveFormatex fmt;
    ZERE::get_wave_format_ex(dwChannels, dwSampleRate, dwBitsPerSample, fmt);
    const uint64_t samples = uint64_t(dwBufLen) * 2;
    const uint64_t bytes = samples * 2;
    if (fmt.nBlockAlign == 0 || bytes > 0xFFFFFFFFull || (dwBufLen > 0 && !pbyData))
        return false;

    BYTE* pOut = bytes ? new BYTE[bytes] : nullptr;
    adpcm_state state;
    short block[ADPCM_BLOCK_SAMPLES];
    uint64_t dwEncodeLen = 0;
    for (DWORD done = 0; done < dwBufLen;)
    {
        const int len = int(std::min<DWORD>(dwBufLen - done, ADPCM_BLOCK_SAMPLES / 2));
        const int got = adpcm_decoder(pbyData + done, len, block, &state);
        for (int k = 0; k < got; ++k)
            put16(pOut + (dwEncodeLen + uint64_t(k)) * 2, WORD(block[k]));
        dwEncodeLen += uint64_t(got);
        done += DWORD(len);
    }
    Q_ASSERT_X(dwEncodeLen == (uint64_t(dwBufLen) * 2), "CWave::LoadFromADPCM",
               "dwEncodeLen == (dwBufLen * 2)");

    m_sWaveFormat = fmt;
    m_buffer.SetBuffer(pOut, DWORD((dwEncodeLen * 2) / fmt.nBlockAlign), fmt.nBlockAlign);
    return true;
}

bool CWave::SaveAsADPCM(BYTE*& pbyOut, DWORD& dwOutLen)
{
    const BYTE* pPcm = m_buffer.GetBuffer();
    if ((reinterpret_cast<uintptr_t>(pPcm) & 1) != 0 || m_sWaveFormat.wBitsPerSample != 16)
        return false;
    const DWORD dwPCMLen = (GetBufferLength() + 3) / 4;
    const DWORD dwSamples = GetBufferLength() / 2;
    BYTE* pOut = new BYTE[dwPCMLen];

    adpcm_state state;
    short block[ADPCM_BLOCK_SAMPLES];
    DWORD dwBufLen = 0;
    for (DWORD done = 0; done < dwSamples;)
    {
        const int len = int(std::min<DWORD>(dwSamples - done, ADPCM_BLOCK_SAMPLES));
        for (int k = 0; k < len; ++k)
            block[k] = short(le16(pPcm + (uint64_t(done) + uint64_t(k)) * 2));
        dwBufLen += DWORD(adpcm_coder(block, len, pOut + dwBufLen, &state));
        done += DWORD(len);
    }
    Q_ASSERT_X(dwBufLen == dwPCMLen, "CWave::SaveAsADPCM", "dwBufLen == dwPCMLen");
    pbyOut = pOut;
    dwOutLen = dwBufLen;
    return true;
}
