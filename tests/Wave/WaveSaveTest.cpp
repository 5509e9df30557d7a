// Writing WAV files, read back by sox, and the object's own copy and buffer
// semantics.

#include "WaveTestSupport.h"

#include "USBConnect/DeviceCatalog.h"
#include "Wave/Wave.h"

#include <QFile>

#include <cstring>
#include <functional>

using namespace wavetest;

class CWaveSaveTest : public CWaveTest
{
};

namespace
{
// A deterministic spread of values over the full range of the sample width.
std::vector<int32_t> spread(size_t count, int bits, uint32_t seed)
{
    std::vector<int32_t> v(count);
    uint32_t x = seed;
    for (int32_t& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = int32_t(x) >> (32 - bits);
    }
    return v;
}

bool sameFormat(const SWaveFormatex& a, const SWaveFormatex& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

BYTE* copyToNewArray(const QByteArray& b)
{
    BYTE* p = new BYTE[size_t(b.size())];
    std::memcpy(p, b.constData(), size_t(b.size()));
    return p;
}
} // namespace

TEST_F(CWaveSaveTest, SavedFilesHaveTheLayoutAndSamplesSoxReads)
{
    struct SCase
    {
        WORD channels;
        DWORD rate;
        WORD bits;
        DWORD frames;
    };
    // clang-format off
    const SCase cases[] = {
        {2, 48000, 24, 1000}, // 6046 bytes: RIFF size 6038, data size 6000
        {1, 44100, 16, 777},  {2, 46875, 16, 500}, {1, 96000, 24, 333}, {2, 44100, 32, 250},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(QString("%1ch %2 Hz %3 bit").arg(c.channels).arg(c.rate).arg(c.bits).toStdString());
        const std::vector<int32_t> samples = spread(size_t(c.frames) * c.channels, c.bits, c.frames);
        const QByteArray pcm = PcmBytes(samples, c.bits / 8);
        CWave w;
        w.BuildFormat(c.channels, c.rate, c.bits);
        w.SetBuffer(copyToNewArray(pcm), c.frames, false);
        const QString p = path(QString("saved_%1_%2_%3.wav").arg(c.channels).arg(c.rate).arg(c.bits));
        ASSERT_TRUE(w.Save(p));
        EXPECT_EQ(prompts().messageCount(), 0);

        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        const int dataLen = pcm.size();
        ASSERT_EQ(file.size(), 46 + dataLen);
        const BYTE* b = reinterpret_cast<const BYTE*>(file.constData());
        EXPECT_EQ(file.left(16), QByteArray("RIFF") + Le32(38 + dataLen) + QByteArray("WAVEfmt "));
        EXPECT_EQ(ReadLe(b + 16, 4), 18);
        EXPECT_EQ(file.mid(20, 18), FmtBody(1, c.channels, c.rate, c.bits, 18, 18));
        EXPECT_EQ(file.mid(38, 8), QByteArray("data") + Le32(dataLen));
        EXPECT_EQ(file.mid(46), pcm);

        EXPECT_EQ(Soxi("-c", p), QString::number(c.channels));
        EXPECT_EQ(Soxi("-r", p), QString::number(c.rate));
        EXPECT_EQ(Soxi("-b", p), QString::number(c.bits));
        EXPECT_EQ(Soxi("-s", p), QString::number(c.frames));
        const std::vector<int32_t> sox = SoxSamples32(p);
        ASSERT_EQ(sox.size(), samples.size());
        for (size_t i = 0; i < sox.size(); ++i)
            ASSERT_EQ(sox[i] >> (32 - c.bits), samples[i]) << "sample " << i;

        CWave back;
        ASSERT_TRUE(back.Load(p));
        EXPECT_TRUE(sameFormat(back.GetFormat(), w.GetFormat()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back.GetBuffer()), int(back.GetBufferLength())),
                  pcm);
    }
}

TEST_F(CWaveSaveTest, FailedSavesReportFailure)
{
    CWave w;
    w.BuildFormat(1, 8000, 16);
    w.SetBuffer(copyToNewArray(PcmBytes({1, 2, 3}, 2)), 3, false);

    EXPECT_FALSE(w.Save(path("no/such/folder/out.wav")));
    EXPECT_EQ(prompts().messages(),
              QStringList{"Open file 'out.wav' failed, it may be occupied by other process"});

    // A device that takes no bytes: the failed write is not a success.
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    EXPECT_FALSE(w.Save(&full));
}

// A file that its caller opened and used already still gets the whole RIFF
// from its first byte, and nothing of its older, longer content after it.
TEST_F(CWaveSaveTest, SavingToAnOpenFileWritesTheWholeRiffFromItsStart)
{
    struct SCase
    {
        const char* name;
        QIODevice::OpenMode mode;
        std::function<void(QFile&)> use; // what the caller did with the file first
    };
    // clang-format off
    const SCase cases[] = {
        {"read to its end", QIODevice::ReadWrite, [](QFile& f) { f.readAll(); }},
        {"positioned in the middle", QIODevice::ReadWrite, [](QFile& f) { f.seek(20); }},
        {"written to first", QIODevice::WriteOnly | QIODevice::Truncate,
         [](QFile& f) { f.write(QByteArray(100, 'x')); }},
        {"opened for appending", QIODevice::WriteOnly | QIODevice::Append, [](QFile&) {}},
    };
    // clang-format on
    const QByteArray pcm = PcmBytes({1, -2, 3}, 2);
    const QByteArray expected = QByteArray("RIFF") + Le32(38 + 6) + QByteArray("WAVEfmt ") + Le32(18) +
                                FmtBody(1, 1, 8000, 16, 18, 18) + QByteArray("data") + Le32(6) + pcm;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWave w;
        w.BuildFormat(1, 8000, 16);
        w.SetBuffer(copyToNewArray(pcm), 3, false);
        const QString p = writeFile("open.wav", QByteArray(300, char(0xAB)));
        {
            QFile f(p);
            ASSERT_TRUE(f.open(c.mode));
            c.use(f);
            ASSERT_TRUE(w.Save(&f));
        }
        QFile back(p);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), expected);
    }
}

TEST_F(CWaveSaveTest, LooperExportPathWritesTheModelFormatAt48000)
{
    // The export of a song: the model's format, the device's bytes adopted,
    // converted to 48 kHz and saved.
    SNandFlashConfig nand{};
    nand.sampleRate = 46875;
    nand.channels = 1;
    nand.bitsPerSample = 24;
    CWave w;
    w.BuildFormat(&nand);
    const SWaveFormatex f = w.GetFormat();
    EXPECT_EQ(f.nSamplesPerSec, 46875u);
    EXPECT_EQ(f.nBlockAlign, 3);
    EXPECT_EQ(f.cbSize, 18);
    std::vector<int32_t> ramp;
    for (int i = 0; i < 4000; ++i)
        ramp.push_back(i * 100 - 200000);
    w.SetBuffer(copyToNewArray(PcmBytes(ramp, 3)), DWORD(ramp.size()), false);
    w.ResampleLinerAs48000Wav(1);
    ASSERT_EQ(w.GetFormat().nSamplesPerSec, 48000u);
    const QString p = path("export.wav");
    QFile file(p);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(w.Save(&file));
    file.close();
    EXPECT_EQ(Soxi("-r", p), "48000");
    EXPECT_EQ(Soxi("-s", p), QString::number(w.GetNumSamples()));
    // 46,875 to 48,000 Hz: up 128, down 125; ceil(3999 × 128 / 125) = 4095
    // frames, and the last step ends 3/128 of a frame past the last source
    // frame (under one half), so that frame follows once more.
    EXPECT_EQ(w.GetNumSamples(), 4096u);
}

TEST_F(CWaveSaveTest, CopiesAreDeepAndBuffersKeepTheirFrameCount)
{
    CWave a;
    a.BuildFormat(2, 44100, 16);
    a.SetBuffer(copyToNewArray(PcmBytes({1, 2, 3, 4, 5, 6}, 2)), 3, false);

    CWave b(a);
    CWave c;
    c = a;
    c = c;
    ASSERT_NE(b.GetBuffer(), a.GetBuffer());
    ASSERT_NE(c.GetBuffer(), a.GetBuffer());
    a.GetBuffer()[0] = 99;
    for (const CWave* w : {&b, &c})
    {
        EXPECT_EQ(w->GetNumSamples(), 3u);
        EXPECT_TRUE(sameFormat(w->GetFormat(), a.GetFormat()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(w->GetBuffer()), 12),
                  PcmBytes({1, 2, 3, 4, 5, 6}, 2));
    }

    // Copying into a held buffer keeps its frame count: more frames are cut,
    // fewer leave zeros behind them.
    const QByteArray eight = PcmBytes({11, 12, 13, 14, 15, 16, 17, 18}, 2);
    b.SetBuffer(const_cast<char*>(eight.constData()), 4, true);
    EXPECT_EQ(b.GetNumSamples(), 3u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.GetBuffer()), 12), eight.left(12));
    c.SetBuffer(const_cast<char*>(eight.constData()), 1, true);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.GetBuffer()), 12),
              eight.left(4) + QByteArray(8, '\0'));

    // An empty object takes the given frame count.
    CWave d;
    d.BuildFormat(2, 44100, 16);
    d.SetBuffer(const_cast<char*>(eight.constData()), 2, true);
    EXPECT_EQ(d.GetNumSamples(), 2u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.GetBuffer()), 8), eight.left(8));

    // A buffer of a wider frame than the one held never writes past it.
    CWaveBuffer narrow;
    narrow.SetNumSamples(2, 2);
    narrow.CopyBuffer(eight.constData(), 2, 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(narrow.GetBuffer()), 4), eight.left(4));
}
