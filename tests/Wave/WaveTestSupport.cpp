/*
 * Builds the little-endian byte strings that the Wave tests write to disk or compare files with,
 * and turns such bytes back into signed samples. FmtBody fills a format record and leaves the byte
 * layout to FmtBodyRaw. CRiffBuilder collects chunks in call order and adds the RIFF header only
 * in bytes(), so the size there covers whatever was appended. The fixture empties the shared
 * prompt recorder around each test.
 */
#include "WaveTestSupport.h"

#include <QFile>

#include <cstring>

namespace wavetest
{
QByteArray Le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

QByteArray Le24(int v)
{
    QByteArray b(3, '\0');
    for (int i = 0; i < 3; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray Le32(int64_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray FmtBodyRaw(const SWaveFormatex& f, int size)
{
    QByteArray b = Le16(f.wFormatTag) + Le16(f.nChannels) + Le32(f.nSamplesPerSec) + Le32(f.nAvgBytesPerSec) +
                   Le16(f.nBlockAlign) + Le16(f.wBitsPerSample) + Le16(f.cbSize);
    // The record takes 2+2+4+4+2+2+2 = 18 bytes, so a size of 16 cuts off cbSize.
    if (size <= b.size())
        return b.left(size);
    return b + QByteArray(size - b.size(), '\0');
}

QByteArray FmtBody(WORD tag, WORD channels, DWORD rate, WORD bits, int size, WORD cbSize)
{
    SWaveFormatex f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    f.cbSize = cbSize;
    return FmtBodyRaw(f, size);
}

CRiffBuilder& CRiffBuilder::chunk(const char* id, const QByteArray& body, bool pad, int64_t statedSize)
{
    m_body += QByteArray(id, 4);
    m_body += Le32(statedSize >= 0 ? statedSize : body.size());
    m_body += body;
    // The size field leaves the pad out: a 5-byte body states 5 but takes up 6 bytes.
    if (pad && (body.size() & 1))
        m_body += '\0';
    return *this;
}

CRiffBuilder& CRiffBuilder::raw(const QByteArray& bytes)
{
    m_body += bytes;
    return *this;
}

QByteArray CRiffBuilder::bytes() const
{
    return QByteArray("RIFF") + Le32(m_body.size() + 4) + QByteArray("WAVE") + m_body;
}

QByteArray PcmBytes(const std::vector<int32_t>& samples, int bytesPerSample)
{
    QByteArray b;
    for (int32_t s : samples)
    {
        for (int i = 0; i < bytesPerSample; ++i)
            b += char((uint32_t(s) >> (8 * i)) & 0xFF);
    }
    return b;
}

int32_t ReadLe(const BYTE* p, int bytesPerSample)
{
    uint32_t v = 0;
    for (int i = 0; i < bytesPerSample; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    // Moves the sample's sign bit up to bit 31 so that the shift back extends it: FE FF FF gives
    // 0x00FFFFFE, then 0xFFFFFE00, then -2. A width of 0 would shift by 32, which is undefined.
    const int shift = 32 - 8 * bytesPerSample;
    return int32_t(v << shift) >> shift;
}

QStringList LoadMessages(const char* text, const QString& path)
{
    return text ? QStringList{QString(text).arg(path)} : QStringList();
}

} // namespace wavetest

void CWaveTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    CPromptRecorder::instance().reset();
}

void CWaveTest::TearDown()
{
    CPromptRecorder::instance().reset();
}

QString CWaveTest::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString p = path(name);
    QFile f(p);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
    EXPECT_EQ(f.write(bytes), bytes.size());
    return p;
}
