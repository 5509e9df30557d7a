// Reading WAV files: real files written by sox, compared with what sox itself
// reads from them, and hand-made files for the chunk walk's edge cases.

#include "WaveTestSupport.h"

#include "Wave/Wave.h"

#include <QFile>

#include <cstring>

using namespace wavetest;

namespace
{
// Expected full-scale value of a sample that sox reports at 32 bits.
double expectedDouble(int32_t sox32, int bits)
{
    // sox32 holds the sample in its top bits, so the shift brings it back to its own width with
    // its sign. 16 bits divide by 32767, which puts -32768 slightly below -1; the wider formats
    // divide by a power of two, so their minimum is exactly -1. For example 0x40000000 becomes
    // 16384 / 32767 at 16 bits but 4194304 / 8388608 = 0.5 at 24.
    switch (bits)
    {
    case 16:
        return (sox32 >> 16) / 32767.0;
    case 24:
        return (sox32 >> 8) / 8388608.0;
    default:
        return sox32 / 2147483648.0;
    }
}

// The second channel gets another frequency, so swapped or mixed-up channels show as different
// samples instead of passing unnoticed.
QStringList synthArgs(int channels, double seconds)
{
    QStringList a{"synth", QString::number(seconds), "sine", "440"};
    if (channels > 1)
        a << "sine"
          << "1250";
    a << "gain"
      << "-1";
    return a;
}

// A snapshot of a CWave, to see that a refused load changed nothing.
struct SWaveState
{
    SWaveFormatex fmt;
    DWORD frames;
    // A deep copy, because a pointer into the CWave could dangle or show new contents once another
    // load replaces the buffer.
    QByteArray bytes;

    explicit SWaveState(const CWave& w)
        : fmt(w.GetFormat()), frames(w.GetNumSamples()),
          bytes(reinterpret_cast<const char*>(w.GetBuffer()), int(w.GetBufferLength()))
    {
    }
    bool operator==(const SWaveState& o) const
    {
        // memcmp takes in the whole format, so a change in cbSize alone already makes two states
        // differ.
        return std::memcmp(&fmt, &o.fmt, sizeof(fmt)) == 0 && frames == o.frames && bytes == o.bytes;
    }
};

// Expects that CWave holds exactly the samples that sox reads from path.
void expectSameSamplesAsSox(const CWave& w, const QString& path)
{
    // sox's values are interleaved, one per channel and frame, hence the count of frames ×
    // channels. That check comes before the loop, which otherwise could read past the end of the
    // buffer. A failed ASSERT leaves only this helper: the test is marked as failed, but its
    // caller goes on.
    const SWaveFormatex f = w.GetFormat();
    const int bytes = f.wBitsPerSample / 8;
    const std::vector<int32_t> sox = SoxSamples32(path);
    ASSERT_EQ(sox.size(), size_t(w.GetNumSamples()) * f.nChannels);
    const BYTE* p = w.GetBuffer();
    // sox's value is shifted down to the file's width: by 16 for 16-bit samples, by 8 for 24-bit
    // ones and by 0 for 32-bit ones.
    for (size_t i = 0; i < sox.size(); ++i)
        ASSERT_EQ(ReadLe(p + i * size_t(bytes), bytes), sox[i] >> (32 - f.wBitsPerSample)) << "sample " << i;
}
} // namespace

class CWaveLoadTest : public CWaveTest
{
};

// Each file is checked twice over: the header fields and the raw samples against sox's own
// reading, then the conversion to doubles on top of the same samples.
TEST_F(CWaveLoadTest, SoxFilesLoadAsSoxReadsThem)
{
    struct SCase
    {
        int channels;
        int rate;
        int bits;
    };
    // clang-format off
    const SCase cases[] = {
        {1, 44100, 16}, {2, 44100, 16}, {2, 48000, 24}, {1, 96000, 24}, {1, 48000, 32}, {2, 96000, 32},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        const QString file = path(QString("c%1_r%2_b%3.wav").arg(c.channels).arg(c.rate).arg(c.bits));
        SCOPED_TRACE(file.toStdString());
        // Format options apply to the file name after them, so rate, channels and encoding
        // describe the output; -n stands for the absent input. The type wavpcm matters: with plain
        // wav, sox writes 24-bit files with the extensible tag 0xFFFE, which Load refuses.
        ASSERT_TRUE(
            RunSox(QStringList{"-R", "-n", "-r", QString::number(c.rate), "-c", QString::number(c.channels),
                               "-b", QString::number(c.bits), "-e", "signed-integer", "-t", "wavpcm", file} +
                   synthArgs(c.channels, 0.03)));

        CWave w;
        ASSERT_TRUE(w.Load(file));
        EXPECT_EQ(prompts().messageCount(), 0);
        const SWaveFormatex f = w.GetFormat();
        EXPECT_EQ(f.wFormatTag, 1);
        // Soxi's answers are text, so the numbers are turned into strings for the comparison.
        EXPECT_EQ(QString::number(f.nChannels), Soxi("-c", file));
        EXPECT_EQ(QString::number(f.nSamplesPerSec), Soxi("-r", file));
        EXPECT_EQ(QString::number(f.wBitsPerSample), Soxi("-b", file));
        EXPECT_EQ(QString::number(w.GetNumSamples()), Soxi("-s", file));
        // For example 24-bit stereo gives 2 × 24 / 8 = 6 bytes a frame, and at 48000 Hz 288000
        // bytes a second.
        EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, DWORD(c.rate) * f.nBlockAlign);
        EXPECT_EQ(w.GetBufferLength(), w.GetNumSamples() * f.nBlockAlign);
        expectSameSamplesAsSox(w, file);

        // The first channel as doubles: a 32-bit mono file is not taken for
        // 16-bit stereo, nor a 32-bit stereo one dropped.
        const std::vector<int32_t> sox = SoxSamples32(file);
        std::vector<double> first;
        w.get_double_samples(first, w.GetNumSamples());
        ASSERT_EQ(first.size(), size_t(w.GetNumSamples()));
        // Stepping by the channel count picks the first channel from the interleaved values: frame
        // 5 of a stereo file is sox[10].
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_DOUBLE_EQ(first[i], expectedDouble(sox[i * size_t(c.channels)], c.bits)) << "frame " << i;
    }
}

TEST_F(CWaveLoadTest, OtherEncodingsAreRefusedAndLeaveTheObjectAsItWas)
{
    struct SCase
    {
        const char* name;
        QStringList soxArgs;
        WORD expectedTag;    // what sox writes, checked so the fixture is what it claims
        const char* message; // null for a silent refusal
    };
    // clang-format off
    const SCase cases[] = {
        {"u8", {"-c", "1", "-b", "8", "-e", "unsigned-integer", "-t", "wavpcm"}, 1, UNSUPPORTED},
        {"three_channels", {"-c", "3", "-b", "16", "-e", "signed-integer", "-t", "wavpcm"}, 1, UNSUPPORTED},
        {"float", {"-c", "1", "-b", "32", "-e", "floating-point", "-t", "wavpcm"}, 3, nullptr},
        {"extensible", {"-c", "2", "-b", "24", "-e", "signed-integer", "-t", "wav"}, 0xFFFE, nullptr},
    };
    // clang-format on

    const QString good = path("good.wav");
    // The good file is 8000 Hz and the refused ones 44100 Hz, so a refusal that had already stored
    // the new format would show up in the snapshot.
    ASSERT_TRUE(RunSox(QStringList{"-R", "-n", "-r", "8000", "-c", "1", "-b", "16", "-t", "wavpcm", good} +
                       synthArgs(1, 0.01)));
    for (const SCase& c : cases)
    {
        const QString file = path(QString("%1.wav").arg(c.name));
        SCOPED_TRACE(c.name);
        // soxArgs ends with the type and has to stand directly before the file name, otherwise sox
        // would not apply it to the output.
        ASSERT_TRUE(RunSox(QStringList{"-R", "-n", "-r", "44100"} + c.soxArgs + QStringList{file} +
                           QStringList{"synth", "0.01", "sine", "440"}));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The tag sits at offset 20, after 12 bytes of RIFF header and 8 of chunk header, so 22
        // bytes just include it.
        const QByteArray head = f.read(22);
        ASSERT_EQ(head.size(), 22);
        // ReadLe extends the sign, so 0xFFFE would come back as -2; the mask makes it comparable
        // with the unsigned tag.
        ASSERT_EQ(ReadLe(reinterpret_cast<const BYTE*>(head.constData()) + 20, 2) & 0xFFFF, c.expectedTag);

        CWave w;
        ASSERT_TRUE(w.Load(good));
        const SWaveState before(w);
        // Clears what the good load may have reported, so that the messages compared below belong
        // to the refused file alone.
        prompts().reset();
        EXPECT_FALSE(w.Load(file));
        EXPECT_EQ(prompts().messages(), LoadMessages(c.message, file));
        EXPECT_TRUE(SWaveState(w) == before);
    }
}

TEST_F(CWaveLoadTest, ChunksBetweenFormatAndDataAreSkipped)
{
    const QString source = path("source.wav");
    ASSERT_TRUE(RunSox(QStringList{"-R", "-n", "-r", "48000", "-c", "2", "-b", "16", "-t", "wavpcm", source} +
                       synthArgs(2, 0.01)));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // sox's plain PCM header: RIFF, WAVE, a 16-byte format chunk, then data.
    ASSERT_EQ(bytes.mid(36, 4), QByteArray("data"));
    // The cut falls right after the format chunk (12 + 8 + 16 bytes). data keeps its own chunk
    // header, so whole chunks can be put between the two parts.
    const QByteArray head = bytes.left(36);
    const QByteArray data = bytes.mid(36);

    CWave original;
    ASSERT_TRUE(original.Load(source));
    // The body of a LIST chunk: the type INFO, then one ISFT entry of 6 bytes. The explicit length
    // keeps the closing zero byte of the text. In all 4 + 8 + 6 = 18 bytes, an even size that
    // needs no pad byte.
    const QByteArray list = QByteArray("INFOISFT") + Le32(6) + QByteArray("tests\0", 6);

    struct SCase
    {
        const char* name;
        // Inserted at offset 36. A junk chunk of 5 bytes puts the data chunk at 36 + 8 + 5 = 49
        // without a pad byte and at 50 with one, and Load has to find it at either place.
        QByteArray extra;
        bool bSoxReads; // sox insists on the RIFF pad byte
    };
    // clang-format off
    const SCase cases[] = {
        {"padded_odd", QByteArray("junk") + Le32(5) + QByteArray("abcde") + QByteArray(1, '\0'), true},
        {"list_and_odd",
         QByteArray("LIST") + Le32(list.size()) + list + QByteArray("odd ") + Le32(3) + QByteArray("xyz") +
             QByteArray(1, '\0'),
         true},
        {"unpadded_odd", QByteArray("junk") + Le32(5) + QByteArray("abcde"), false},
        {"empty_chunk", QByteArray("junk") + Le32(0), true},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The RIFF size leaves out its own 8 bytes of id and size, hence the - 8 below.
        QByteArray file = head + c.extra + data;
        // Keep the RIFF size right, as a careful writer would.
        file.replace(4, 4, Le32(file.size() - 8));
        const QString p = writeFile(QString("%1.wav").arg(c.name), file);
        if (c.bSoxReads)
        {
            // Shows that the fixture is a file sox accepts, before Load is judged by it.
            EXPECT_EQ(Soxi("-s", p), QString::number(original.GetNumSamples()));
        }
        CWave w;
        ASSERT_TRUE(w.Load(p));
        EXPECT_EQ(prompts().messageCount(), 0);
        // Equal states mean the same format, frame count and bytes as the file without the extra
        // chunk, so nothing of that chunk leaked into the samples.
        EXPECT_TRUE(SWaveState(w) == SWaveState(original));
        if (c.bSoxReads)
            expectSameSamplesAsSox(w, p);
    }
}

TEST_F(CWaveLoadTest, DataSizesBeyondTheFileLoadOnlyTheFramesPresent)
{
    // sox writing into a pipe cannot go back to fix the header and leaves a
    // placeholder size far beyond the samples.
    const QString piped = path("piped.wav");
    QByteArray out;
    // The file name "-" sends the WAV to standard output, which is collected in out.
    ASSERT_TRUE(
        RunSox(QStringList{"-V1", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "-t", "wavpcm", "-"} +
                   synthArgs(2, 0.02),
               &out));
    // Offset 40 is the size field of the data chunk. Without this check the test could pass on a
    // file whose header is correct.
    ASSERT_GT(ReadLe(reinterpret_cast<const BYTE*>(out.constData()) + 40, 4), out.size());
    writeFile("piped.wav", out);
    CWave w;
    ASSERT_TRUE(w.Load(piped));
    // The header takes 44 bytes and a 16-bit stereo frame 4. 0.02 s at 44100 Hz are 882 frames, so
    // out holds 44 + 3528 bytes.
    EXPECT_EQ(w.GetNumSamples(), DWORD(out.size() - 44) / 4);
    expectSameSamplesAsSox(w, piped);

    // Hand-made: stated sizes of 0xFFFFFFFF and of 1000 frames over 7.5
    // frames of 16-bit stereo.
    std::vector<int32_t> samples;
    for (int i = 0; i < 15; ++i)
        samples.push_back(i * 1000 - 7000);
    // Fifteen 2-byte values make 30 bytes: seven whole frames of 4 bytes and the left sample of an
    // eighth.
    const QByteArray pcm = PcmBytes(samples, 2).left(30);
    // 64 bits wide, since 0xFFFFFFFF does not fit a signed 32-bit integer. 4000 is 1000 frames × 4
    // bytes.
    for (int64_t stated : {int64_t(0xFFFFFFFF), int64_t(4000)})
    {
        SCOPED_TRACE(stated);
        const QString p = writeFile(
            QString("stated_%1.wav").arg(stated),
            CRiffBuilder().chunk("fmt ", FmtBody(1, 2, 8000, 16)).chunk("data", pcm, false, stated).bytes());
        CWave t;
        ASSERT_TRUE(t.Load(p));
        // The frame count comes from the bytes present, rounded down: 30 / 4 = 7. The half frame
        // is dropped from the buffer too, which leaves 28 bytes.
        ASSERT_EQ(t.GetNumSamples(), 7u);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(t.GetBuffer()), int(t.GetBufferLength())),
                  pcm.left(28));
    }
}

TEST_F(CWaveLoadTest, HandMadeFilesFollowTheChunkRules)
{
    const QByteArray pcm4 = PcmBytes({100, -100, 200, -200}, 2); // four 16-bit mono frames
    // The sample rate stays 0 from the braces. Each format below copies the one before, repairs
    // its zero field and clears another, so every refusal has a single cause; reordering these
    // lines would break that.
    SWaveFormatex zeroRate{};
    zeroRate.wFormatTag = 1;
    zeroRate.nChannels = 1;
    zeroRate.nBlockAlign = 2;
    zeroRate.wBitsPerSample = 16;
    zeroRate.nAvgBytesPerSec = 16000;
    SWaveFormatex zeroChannels = zeroRate;
    zeroChannels.nSamplesPerSec = 8000;
    zeroChannels.nChannels = 0;
    SWaveFormatex zeroAlign = zeroChannels;
    zeroAlign.nChannels = 1;
    zeroAlign.nBlockAlign = 0;
    SWaveFormatex zeroByteRate = zeroAlign;
    zeroByteRate.nBlockAlign = 2;
    zeroByteRate.nAvgBytesPerSec = 0;
    // No field is zero here and 8000 × 4 = 32000 agrees, so the file is refused as unsupported,
    // not as invalid: three packed bytes would make a 24-bit mono frame, but nBlockAlign says 4.
    SWaveFormatex padded24 = zeroByteRate; // 24-bit samples in 4-byte frames
    padded24.wBitsPerSample = 24;
    padded24.nBlockAlign = 4;
    padded24.nAvgBytesPerSec = 32000;

    const char* const NONE = nullptr;
    struct SCase
    {
        const char* name;
        QByteArray bytes;
        bool bOk;
        // Also compared by address with INVALID_FORMAT below, so a case has to use the constant
        // itself, not a copy of its text.
        const char* msg; // the refusal's message, NONE for none
        // The 8 bytes of pcm4 are four mono or two stereo frames; with "xyz" added, 11 / 4 still
        // gives 2. Refused cases leave the loop before this and the next two fields are compared.
        DWORD frames;
        WORD channels;
        // A 16-byte format chunk ends before cbSize. In two_fmt_last_counts the second chunk
        // therefore sets the channels to 2 but leaves the 7 that the first one stored.
        WORD cbSize;
    };
    // clang-format off
    const SCase cases[] = {
        {"fmt16", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16, 16)).chunk("data", pcm4).bytes(), true,
         NONE, 4, 1, 0},
        {"fmt18", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16, 18, 18)).chunk("data", pcm4).bytes(),
         true, NONE, 4, 1, 18},
        {"fmt40", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16, 40, 22)).chunk("data", pcm4).bytes(),
         true, NONE, 4, 1, 22},
        {"two_fmt_last_counts",
         CRiffBuilder()
             .chunk("fmt ", FmtBody(1, 1, 8000, 16, 18, 7))
             .chunk("fmt ", FmtBody(1, 2, 8000, 16, 16))
             .chunk("data", pcm4)
             .bytes(),
         true, NONE, 2, 2, 7},
        {"empty_data",
         CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16)).chunk("data", QByteArray()).bytes(), true,
         NONE, 0, 1, 0},
        {"partial_frame",
         CRiffBuilder().chunk("fmt ", FmtBody(1, 2, 8000, 16)).chunk("data", pcm4 + "xyz").bytes(), true,
         NONE, 2, 2, 0},
        {"data_before_fmt", CRiffBuilder().chunk("data", pcm4).chunk("fmt ", FmtBody(1, 1, 8000, 16)).bytes(),
         false, NO_FORMAT, 0, 0, 0},
        {"no_chunks", CRiffBuilder().bytes(), false, NO_FORMAT, 0, 0, 0},
        {"no_data", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16)).chunk("LIST", "abcd").bytes(),
         false, NO_DATA, 0, 0, 0},
        {"empty_file", QByteArray(), false, NO_RIFF, 0, 0, 0},
        {"rifx", "RIFX" + CRiffBuilder().bytes().mid(4), false, NO_RIFF, 0, 0, 0},
        {"no_wave", CRiffBuilder().bytes().left(8) + "AVI ", false, NO_WAVE, 0, 0, 0},
        {"riff_only", QByteArray("RIFF"), false, NO_WAVE, 0, 0, 0},
        {"float_tag", CRiffBuilder().chunk("fmt ", FmtBody(3, 1, 8000, 32)).chunk("data", pcm4).bytes(),
         false, NONE, 0, 0, 0},
        {"zero_rate", CRiffBuilder().chunk("fmt ", FmtBodyRaw(zeroRate, 16)).chunk("data", pcm4).bytes(),
         false, INVALID_FORMAT, 0, 0, 0},
        {"zero_channels",
         CRiffBuilder().chunk("fmt ", FmtBodyRaw(zeroChannels, 16)).chunk("data", pcm4).bytes(), false,
         INVALID_FORMAT, 0, 0, 0},
        {"zero_align", CRiffBuilder().chunk("fmt ", FmtBodyRaw(zeroAlign, 16)).chunk("data", pcm4).bytes(),
         false, INVALID_FORMAT, 0, 0, 0},
        {"zero_byte_rate",
         CRiffBuilder().chunk("fmt ", FmtBodyRaw(zeroByteRate, 16)).chunk("data", pcm4).bytes(), false,
         INVALID_FORMAT, 0, 0, 0},
        {"short_fmt", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16, 8)).chunk("data", pcm4).bytes(),
         false, INVALID_FORMAT, 0, 0, 0},
        {"24_in_32", CRiffBuilder().chunk("fmt ", FmtBodyRaw(padded24, 16)).chunk("data", pcm4).bytes(),
         false, UNSUPPORTED, 0, 0, 0},
    };
    // clang-format on

    const QString good = writeFile("good.wav", CRiffBuilder()
                                                   .chunk("fmt ", FmtBody(1, 2, 22050, 24))
                                                   .chunk("data", PcmBytes({1, 2, 3, 4, 5, 6}, 3))
                                                   .bytes());
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString p = writeFile(QString("%1.wav").arg(c.name), c.bytes);
        CWave w;
        // Every case starts from a loaded object of three 24-bit stereo frames, so a refusal has
        // contents to preserve and a success has to replace them completely.
        ASSERT_TRUE(w.Load(good));
        const SWaveState before(w);
        prompts().reset();

        EXPECT_EQ(w.Load(p), c.bOk);
        EXPECT_EQ(prompts().messages(), LoadMessages(c.msg, p));
        // Only the format chunk that describes no audio is its own refusal:
        // a caller adds no box to it.
        EXPECT_EQ(w.LastLoadResult(), c.bOk                     ? WAVE_LOAD_OK
                                      : c.msg == INVALID_FORMAT ? WAVE_LOAD_INVALID_FORMAT
                                                                : WAVE_LOAD_REFUSED);
        if (!c.bOk)
        {
            EXPECT_TRUE(SWaveState(w) == before);
            continue;
        }
        const SWaveFormatex f = w.GetFormat();
        EXPECT_EQ(w.GetNumSamples(), c.frames);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.cbSize, c.cbSize);
        EXPECT_EQ(w.GetBufferLength(), c.frames * f.nBlockAlign);
        // The expected bytes are a prefix of pcm4: all 8 in most accepted cases, none for
        // empty_data, and never the stray "xyz" of partial_frame.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(w.GetBuffer()), int(w.GetBufferLength())),
                  pcm4.left(int(w.GetBufferLength())));
        // The old value must go even when there are no frames: empty_data expects size 0. Asking
        // for 512 returns just the frames there are, without padding.
        std::vector<double> first{42.0};
        w.get_double_samples(first, 512);
        EXPECT_EQ(first.size(), size_t(c.frames));
    }
}

TEST_F(CWaveLoadTest, FileThatCannotBeOpenedIsReported)
{
    CWave w;
    EXPECT_FALSE(w.Load(path("missing.wav")));
    EXPECT_EQ(prompts().messages(),
              QStringList{"Open file 'missing.wav' failed, it may be occupied by other process"});
    // No good file is loaded first here, so this checks that a failed open leaves a new object
    // empty.
    EXPECT_EQ(w.GetNumSamples(), 0u);
}
