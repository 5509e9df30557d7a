// The linear-interpolation converter and the first channel as doubles.

#include "WaveTestSupport.h"

#include "Wave/Wave.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace wavetest;

class CWaveResampleTest : public CWaveTest
{
};

namespace
{
// A CWave of the given format holding the interleaved samples (each of the
// width of the format's bits).
void fill(CWave& w, WORD channels, DWORD rate, WORD bits, const std::vector<int32_t>& interleaved)
{
    w.BuildFormat(channels, rate, bits);
    const QByteArray pcm = PcmBytes(interleaved, bits / 8);
    BYTE* p = new BYTE[size_t(pcm.size())];
    std::memcpy(p, pcm.constData(), size_t(pcm.size()));
    w.SetBuffer(p, DWORD(interleaved.size() / channels), false);
}

// The 24-bit output sample of a channel of frame k.
int32_t out24(const CWave& w, DWORD k, int channel)
{
    return ReadLe(w.GetBuffer() + size_t(k) * w.GetFormat().nBlockAlign + size_t(channel) * 3, 3);
}

QByteArray bytesOf(const CWave& w)
{
    return QByteArray(reinterpret_cast<const char*>(w.GetBuffer()), int(w.GetBufferLength()));
}

int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

TEST_F(CWaveResampleTest, GcdFollowsEuclid)
{
    const struct
    {
        int a, b, g;
    } cases[] = {{44100, 48000, 300}, {48000, 44100, 300}, {44100, 46875, 75}, {96000, 44100, 300},
                 {7, 7, 7},           {9, 0, 9},           {1, 48000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(gcd(c.a, c.b), c.g) << c.a << " " << c.b;
}

TEST_F(CWaveResampleTest, EqualRatesConvertOnlyWhenTheFormatDiffers)
{
    // Six frames of 24-bit stereo.
    const std::vector<int32_t> s{10, -10, 20, -20, 30, -30, 40, -40, 50, -50, 60, -60};
    CWave built;
    fill(built, 2, 48000, 24, s);
    const BYTE* before = built.GetBuffer();
    const QByteArray bytes = bytesOf(built);
    built.ResampleLiner(2, 48000, 24);
    EXPECT_EQ(built.GetBuffer(), before);
    EXPECT_EQ(bytesOf(built), bytes);

    // The same samples loaded from a 16-byte format chunk (cbSize 0) do not
    // equal the built target: the first frame comes twice, the last two go.
    const QString p = writeFile(
        "fmt16.wav",
        CRiffBuilder().chunk("fmt ", FmtBody(1, 2, 48000, 24, 16)).chunk("data", PcmBytes(s, 3)).bytes());
    CWave loaded;
    ASSERT_TRUE(loaded.Load(p));
    ASSERT_EQ(loaded.GetFormat().cbSize, 0);
    loaded.ResampleLiner(2, 48000, 24);
    EXPECT_EQ(loaded.GetFormat().cbSize, 18);
    ASSERT_EQ(loaded.GetNumSamples(), 5u);
    const int32_t left[] = {10, 10, 20, 30, 40};
    for (DWORD k = 0; k < 5; ++k)
    {
        EXPECT_EQ(out24(loaded, k, 0), left[k]) << k;
        EXPECT_EQ(out24(loaded, k, 1), -left[k]) << k;
    }
}

TEST_F(CWaveResampleTest, RampsLandOnTheirInterpolatedPositions)
{
    // A ramp is reproduced exactly by linear interpolation, so output frame k
    // must hold the ramp at source position k × down / up − 1 (below 0: the
    // first frame), truncated toward zero; a last frame, when the final step
    // lands under half an output period past the end, repeats the last
    // source frame.
    struct SCase
    {
        DWORD src, dst;
        DWORD n;
        int up, down;
        DWORD frames; // ceil((n − 1) × up / down), plus the tail frame
    };
    // clang-format off
    const SCase cases[] = {
        {44100, 48000, 1000, 160, 147, 1088}, // last step 96/160 past the end: no tail
        {48000, 44100, 1000, 147, 160, 919},  // 918 steps, 27/147 past: tail
        {44100, 46875, 1000, 625, 588, 1063}, // 1062 steps, 81/625 past: tail
        {96000, 44100, 1000, 147, 320, 460},  // 459 steps, 27/147 past: tail
        {22050, 44100, 1000, 2, 1, 1999},     // lands on the end: tail
        {32000, 48000, 1000, 3, 2, 1499},     // 1499 steps, exactly 1/2 past (1 of 3): no tail
        {8000, 48000, 3, 6, 1, 13},           // a source of a few frames
        {48000, 48000, 1000, 1, 1, 999},      // stereo 16-bit to mono 24-bit
    };
    // clang-format on
    struct SLayout
    {
        WORD channels;
        WORD bits;
    };
    const SLayout layouts[] = {{2, 16}, {1, 24}, {2, 32}};
    // The left ramp rises, the right one falls (to check truncation toward
    // zero); values are on the 24-bit scale.
    const int64_t a = 5000, b = 1792;

    for (const SCase& c : cases)
    {
        for (const SLayout& l : layouts)
        {
            for (UINT targetChannels : {1u, 2u})
            {
                // A built format equal to the target is not converted (tested above).
                if (c.src == c.dst && l.channels == targetChannels && l.bits == 24)
                    continue;
                SCOPED_TRACE(QString("%1 -> %2 Hz, %3ch %4 bit -> %5ch")
                                 .arg(c.src)
                                 .arg(c.dst)
                                 .arg(l.channels)
                                 .arg(l.bits)
                                 .arg(targetChannels)
                                 .toStdString());
                std::vector<int32_t> s;
                for (DWORD i = 0; i < c.n; ++i)
                {
                    for (int ch = 0; ch < l.channels; ++ch)
                    {
                        const int64_t v24 = (ch == 0 ? 1 : -1) * (a + b * int64_t(i));
                        if (l.bits == 16)
                            s.push_back(int32_t(v24 / 256));
                        else if (l.bits == 24)
                            s.push_back(int32_t(v24));
                        else
                            s.push_back(int32_t(v24 * 256 + 0x5A)); // the low byte is not part of the value
                    }
                }
                CWave w;
                fill(w, l.channels, c.src, l.bits, s);
                w.ResampleLiner(targetChannels, c.dst, 24);

                const SWaveFormatex f = w.GetFormat();
                EXPECT_EQ(f.nChannels, targetChannels);
                EXPECT_EQ(f.nSamplesPerSec, c.dst);
                EXPECT_EQ(f.wBitsPerSample, 24);
                EXPECT_EQ(f.nBlockAlign, 3 * targetChannels);
                ASSERT_EQ(w.GetNumSamples(), c.frames);
                EXPECT_EQ(w.GetBufferLength(), c.frames * f.nBlockAlign);

                // The 16-bit source holds the ramp rounded to 256.
                const int64_t step = l.bits == 16 ? b / 256 * 256 : b;
                const int64_t first = l.bits == 16 ? a / 256 * 256 : a;
                const int64_t steps = (int64_t(c.n - 1) * c.up + c.down - 1) / c.down;
                for (DWORD k = 0; k < c.frames; ++k)
                {
                    for (UINT ch = 0; ch < targetChannels; ++ch)
                    {
                        const int sign = (ch == 1 && l.channels == 2) ? -1 : 1;
                        int64_t expect = 0;
                        if (int64_t(k) >= steps)
                            expect = first + step * int64_t(c.n - 1);
                        else
                        {
                            const int64_t x = int64_t(k) * c.down - c.up;
                            expect = first + (x < 0 ? 0 : floorDiv(step * x, c.up));
                        }
                        ASSERT_EQ(out24(w, k, int(ch)), sign * expect) << "frame " << k << " channel " << ch;
                    }
                }
            }
        }
    }
}

TEST_F(CWaveResampleTest, MonoSourceFeedsBothTargetChannels)
{
    for (WORD bits : {WORD(16), WORD(24), WORD(32)})
    {
        SCOPED_TRACE(bits);
        std::vector<int32_t> s;
        for (int i = 0; i < 300; ++i)
            s.push_back(int32_t((i * 7919) % 2001 - 1000) * (1 << (bits - 12)));
        CWave w;
        fill(w, 1, 44100, bits, s);
        w.ResampleLiner(2, 48000, 24);
        ASSERT_EQ(w.GetFormat().nChannels, 2);
        ASSERT_GT(w.GetNumSamples(), 300u);
        for (DWORD k = 0; k < w.GetNumSamples(); ++k)
            ASSERT_EQ(out24(w, k, 0), out24(w, k, 1)) << k;
        const int32_t first24 = bits == 16 ? s[0] * 256 : (bits == 24 ? s[0] : s[0] / 256);
        EXPECT_EQ(out24(w, 0, 0), first24);
    }
}

TEST_F(CWaveResampleTest, ShortEmptyAndUnsupportedSources)
{
    // One frame: kept as the one output frame.
    CWave one;
    fill(one, 2, 44100, 16, {300, -300});
    one.ResampleLiner(2, 48000, 24);
    ASSERT_EQ(one.GetNumSamples(), 1u);
    EXPECT_EQ(out24(one, 0, 0), 300 * 256);
    EXPECT_EQ(out24(one, 0, 1), -300 * 256);

    // Nothing to convert: the object stays empty and keeps its format.
    CWave empty;
    empty.BuildFormat(2, 44100, 16);
    empty.ResampleLiner(1, 48000, 24);
    EXPECT_EQ(empty.GetNumSamples(), 0u);
    EXPECT_EQ(empty.GetFormat().nSamplesPerSec, 44100u);

    // Layouts the converter does not decode, and targets other than 24-bit
    // mono or stereo, leave the object as it was.
    struct SCase
    {
        const char* name;
        WORD channels, bits;
        UINT toChannels, toBits;
    };
    // clang-format off
    const SCase cases[] = {
        {"8-bit source", 1, 8, 1, 24},
        {"three channels (not 24-bit stereo)", 3, 16, 2, 24},
        {"16-bit target", 1, 16, 1, 16},
        {"three-channel target", 2, 16, 3, 24},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> s(size_t(c.channels) * 40);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int32_t(i) * 3 - 50;
        CWave w;
        fill(w, c.channels, 44100, c.bits, s);
        const QByteArray bytes = bytesOf(w);
        w.ResampleLiner(c.toChannels, 48000, c.toBits);
        EXPECT_EQ(w.GetFormat().nSamplesPerSec, 44100u);
        EXPECT_EQ(w.GetNumSamples(), 40u);
        EXPECT_EQ(bytesOf(w), bytes);
    }
}

TEST_F(CWaveResampleTest, LooperImportOfASoxFileTakesTheLeftChannel)
{
    const QString p = path("song.wav");
    ASSERT_TRUE(RunSox({"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "-t", "wavpcm", p, "synth", "0.05",
                        "sine", "440", "sine", "3000"}));
    CWave w;
    ASSERT_TRUE(w.Load(p));
    ASSERT_EQ(w.GetNumSamples(), 2205u);
    std::vector<int32_t> left;
    const std::vector<int32_t> sox = SoxSamples32(p);
    for (size_t i = 0; i < sox.size(); i += 2)
        left.push_back((sox[i] >> 16) * 256);

    w.ResampleLiner(1, 46875, 24);
    const SWaveFormatex f = w.GetFormat();
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 46875u);
    EXPECT_EQ(f.nAvgBytesPerSec, 46875u * 3);
    // up 625, down 588: ceil(2204 × 625 / 588) = 2343 steps, the last 184/625
    // past the end, so the last frame follows once more.
    ASSERT_EQ(w.GetNumSamples(), 2344u);
    EXPECT_EQ(out24(w, 0, 0), left[0]);
    EXPECT_EQ(out24(w, 2343, 0), left[2204]);
    // Every interpolated frame lies between the two left samples around its
    // position.
    for (DWORD k = 1; k < 2343; ++k)
    {
        const int64_t pos = int64_t(k) * 588; // in 1/625 source frames, plus one frame of delay
        const size_t i = size_t(pos / 625);
        const int32_t lo = std::min(left[i == 0 ? 0 : i - 1], left[i]);
        const int32_t hi = std::max(left[i == 0 ? 0 : i - 1], left[i]);
        ASSERT_GE(out24(w, k, 0), lo) << k;
        ASSERT_LE(out24(w, k, 0), hi) << k;
    }
}

TEST_F(CWaveResampleTest, FirstChannelAsDoubles)
{
    struct SCase
    {
        const char* name;
        WORD channels, bits;
        std::vector<int32_t> samples;
        std::vector<double> expected;
    };
    // clang-format off
    const SCase cases[] = {
        {"16-bit mono", 1, 16, {32767, -32768, 0, 1}, {1.0, -32768.0 / 32767.0, 0.0, 1.0 / 32767.0}},
        {"16-bit stereo", 2, 16, {16384, 5, -16384, 6}, {16384.0 / 32767.0, -16384.0 / 32767.0}},
        {"24-bit mono", 1, 24, {8388607, -8388608, 4194304}, {8388607.0 / 8388608.0, -1.0, 0.5}},
        {"24-bit stereo", 2, 24, {-4194304, 1, 2, 3}, {-0.5, 2.0 / 8388608.0}},
        {"32-bit mono", 1, 32, {INT32_MIN, 1073741824}, {-1.0, 0.5}},
        {"32-bit stereo", 2, 32, {-1073741824, 7, INT32_MAX, 8}, {-0.5, INT32_MAX / 2147483648.0}},
        {"8-bit", 1, 8, {1, 2, 3}, {}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWave w;
        fill(w, c.channels, 48000, c.bits, c.samples);
        std::vector<double> v{7.0};
        w.get_double_samples(v, 512);
        EXPECT_EQ(v, c.expected);
        if (c.expected.size() > 1)
        {
            w.get_double_samples(v, 1);
            EXPECT_EQ(v, std::vector<double>{c.expected[0]});
        }
    }

    // 512 asked of 100 frames: 100 values, no padding.
    std::vector<int32_t> hundred(100, 1000);
    CWave w;
    fill(w, 1, 44100, 16, hundred);
    std::vector<double> v;
    w.get_double_samples(v, 512);
    EXPECT_EQ(v.size(), 100u);
}
