// Impulse responses: loading, resampling with speexdsp and the slot formats.

#include "WaveTestSupport.h"

#include "Wave/Resample/irUtils.h"
#include "ZERE/GeneralFunctions.h"

#include <speex/speex_resampler.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace wavetest;

namespace
{
SWaveFormatex target(DWORD rate, WORD bits)
{
    SWaveFormatex f;
    ZERE::get_wave_format_ex(1, rate, bits, f);
    return f;
}

std::vector<float> outputOf(IRUtils& ir)
{
    const int n = ir.GetIrSamples();
    std::vector<float> v(size_t(std::max(n, 0)), -99.0f);
    ir.getFloateSamplesData(v.data());
    return v;
}

// A slow sine on the 16-bit scale; slow enough that the converter passes it
// unchanged but for its delay.
std::vector<int32_t> slowSine(int frames, double cyclesPerFrame, double amplitude)
{
    std::vector<int32_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = int32_t(std::lround(amplitude * std::sin(2 * M_PI * cyclesPerFrame * i)));
    return s;
}

QByteArray monoWav(DWORD rate, WORD bits, const std::vector<int32_t>& samples)
{
    return CRiffBuilder()
        .chunk("fmt ", FmtBody(1, 1, rate, bits, 16))
        .chunk("data", PcmBytes(samples, bits / 8))
        .bytes();
}
} // namespace

class CIrUtilsTest : public CWaveTest
{
};

TEST_F(CIrUtilsTest, ZerosLenIsHalfTheFilterAtTheOutputRate)
{
    // Quality 10 filters 256 taps, widened by the rate ratio (to a multiple
    // of 8) when the input is faster than the output.
    const struct
    {
        spx_uint32_t in, out;
        int zeros;
        // clang-format off
    } cases[] = {
        {44100, 44100, 128}, // 256 × 0.5
        {48000, 44100, 128}, // 280 taps: 128.625
        {96000, 44100, 128}, // 560 taps: 128.625
        {22050, 44100, 256}, // 256 × 44,100 × 0.5 / 22,050
        {44100, 48000, 139}, // 139.3
        {8000, 44100, 705},  // 705.6
    };
    // clang-format on
    for (const auto& c : cases)
    {
        int err = 0;
        SpeexResamplerState* st = speex_resampler_init(1, c.in, c.out, 10, &err);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(speex_resampler_get_zeros_len(st), c.zeros) << c.in << " -> " << c.out;
        speex_resampler_destroy(st);
    }
    EXPECT_EQ(speex_resampler_get_zeros_len(nullptr), 0);
}

TEST_F(CIrUtilsTest, EqualRatesKeepNSamplesWithTheDelayRemoved)
{
    // 3000 frames: more than 2048 + 128. An impulse at frame 1000 and a slow
    // sine come out where they went in.
    std::vector<int32_t> impulse(3000, 0);
    impulse[1000] = 16000;
    IRUtils ir;
    ASSERT_TRUE(ir.Load(writeFile("impulse.wav", monoWav(44100, 16, impulse))));
    EXPECT_EQ(ir.GetDataLen(), 6000u);
    ir.buildIrFormat(target(44100, 32), 2048);
    ASSERT_EQ(ir.GetOutCount(), 2048u);
    const SWaveFormatex dst = ir.GetDstFormat();
    EXPECT_EQ(dst.wFormatTag, 1);
    EXPECT_EQ(dst.nAvgBytesPerSec, 44100u * 4);
    std::vector<float> out = outputOf(ir);
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (std::fabs(out[i]) > std::fabs(out[peak]))
            peak = i;
    }
    EXPECT_EQ(peak, 1000u);
    EXPECT_NEAR(out[peak], 16000.0 / 32767.0, 0.05);

    const std::vector<int32_t> sine = slowSine(3000, 1.0 / 400, 20000);
    ASSERT_TRUE(ir.Load(writeFile("sine.wav", monoWav(44100, 16, sine))));
    ir.buildIrFormat(target(44100, 24), 2048);
    ASSERT_EQ(ir.GetOutCount(), 2048u);
    out = outputOf(ir);
    for (size_t j = 300; j < 2048; ++j)
        ASSERT_NEAR(out[j], sine[j] / 32767.0, 0.01) << j;
}

TEST_F(CIrUtilsTest, ShortAndEmptyFilesArePaddedWithSilence)
{
    // 500 frames: the converter is fed zeros behind them.
    const std::vector<int32_t> sine = slowSine(500, 1.0 / 100, 30000);
    IRUtils ir;
    ASSERT_TRUE(
        ir.Load(writeFile("short.wav", monoWav(44100, 24, std::vector<int32_t>(sine.begin(), sine.end())))));
    ir.buildIrFormat(2048);
    ASSERT_EQ(ir.GetOutCount(), 2048u);
    std::vector<float> out = outputOf(ir);
    EXPECT_NEAR(out[250], sine[250] / 8388608.0, 0.01);
    for (size_t j = 700; j < out.size(); ++j)
        ASSERT_NEAR(out[j], 0.0f, 1e-4) << j;

    // An empty data chunk converts to silence.
    ASSERT_TRUE(ir.Load(writeFile("empty.wav", monoWav(44100, 16, {}))));
    EXPECT_EQ(ir.GetDataLen(), 0u);
    ir.buildIrFormat(target(44100, 24), 2048);
    ASSERT_EQ(ir.GetOutCount(), 2048u);
    out = outputOf(ir);
    EXPECT_EQ(out, std::vector<float>(2048, 0.0f));
}

TEST_F(CIrUtilsTest, FasterSourceGivesFewerSamplesAndZerosBehindThem)
{
    // A real 48 kHz stereo file from sox: the input is the first 2048 + 128
    // frames, which make about 1999 samples at 44.1 kHz, 128 of them delay.
    const QString p = path("ir48.wav");
    ASSERT_TRUE(RunSox({"-R", "-n", "-r", "48000", "-c", "2", "-b", "24", "-t", "wavpcm", p, "synth", "0.1",
                        "sine", "300", "sine", "5000", "gain", "-6"}));
    IRUtils ir;
    ASSERT_TRUE(ir.Load(p));
    ir.buildIrFormat(target(44100, 24), 2048);
    const double expected = (2048.0 + 128.0) * 44100.0 / 48000.0 - 128.0;
    EXPECT_NEAR(double(ir.GetOutCount()), expected, 1.0);
    ASSERT_LT(ir.GetOutCount(), 2048u);

    std::vector<BYTE> packed(2048 * 3, 0xAA);
    ir.getUInt8SamplesDataByBit(packed.data(), 24);
    const size_t used = size_t(ir.GetOutCount()) * 3;
    std::vector<BYTE> expectedBytes(used);
    IRUtils::PackSamples24(ir.GetOutSamples(), ir.GetOutCount(), expectedBytes.data(), used);
    EXPECT_EQ(std::vector<BYTE>(packed.begin(), packed.begin() + long(used)), expectedBytes);
    EXPECT_EQ(std::vector<BYTE>(packed.begin() + long(used), packed.end()),
              std::vector<BYTE>(packed.size() - used, 0));
    // The packed samples are the converted ones: a 300 Hz sine of half scale.
    double peak = 0;
    for (size_t j = 0; j < ir.GetOutCount(); ++j)
        peak = std::max(peak, std::fabs(double(ReadLe(packed.data() + 3 * j, 3))));
    EXPECT_NEAR(peak / 8388607.0, 0.5, 0.02);
}

TEST_F(CIrUtilsTest, OnlyTheFirstChannelIsUsedAtAnyDepth)
{
    // The same left channel in a mono 16-bit file and in stereo 16 and
    // 32-bit files with noise on the right converts to the same samples (the
    // 32-bit scale is 2^-31, the 16-bit one 1/32767).
    const std::vector<int32_t> left = slowSine(2600, 1.0 / 200, 12000);
    std::vector<int32_t> stereo16, stereo32;
    for (size_t i = 0; i < left.size(); ++i)
    {
        const int32_t right = int32_t((i * 7919) % 30001) - 15000;
        stereo16.push_back(left[i]);
        stereo16.push_back(right);
        stereo32.push_back(left[i] * 65536);
        stereo32.push_back(right * 65536 + 1234);
    }
    const QByteArray files[] = {
        monoWav(44100, 16, left),
        CRiffBuilder().chunk("fmt ", FmtBody(1, 2, 44100, 16)).chunk("data", PcmBytes(stereo16, 2)).bytes(),
        CRiffBuilder().chunk("fmt ", FmtBody(1, 2, 44100, 32)).chunk("data", PcmBytes(stereo32, 4)).bytes(),
    };
    std::vector<float> reference;
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        IRUtils ir;
        ASSERT_TRUE(ir.Load(writeFile(QString("ch%1.wav").arg(k), files[k])));
        ir.buildIrFormat(target(44100, 24), 1024);
        ASSERT_EQ(ir.GetOutCount(), 1024u);
        const std::vector<float> out = outputOf(ir);
        if (k == 0)
            reference = out;
        else
        {
            const double scale = k == 2 ? 32767.0 / 32768.0 : 1.0;
            for (size_t j = 0; j < out.size(); ++j)
                ASSERT_NEAR(out[j], reference[j] * scale, 1e-6) << j;
        }
    }
}

TEST_F(CIrUtilsTest, PackingLimitsTo24Bits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[] = {1.0f, -1.0f, 2.0f, -2.0f, 0.5f, 0.0f, -0.25f, nan};
    const BYTE expected[] = {
        0xFF, 0xFF, 0x7F,                   // 8,388,607
        0x01, 0x00, 0x80,                   // -8,388,607
        0xFF, 0xFF, 0x7F,                   // limited
        0x00, 0x00, 0x80,                   // limited to -8,388,608
        0xFF, 0xFF, 0x3F,                   // (int)4,194,303.5
        0x00, 0x00, 0x00,                   //
        0x01, 0x00, 0xE0,                   // (int)-2,097,151.75 truncates toward zero
        0x00, 0x00, 0x00,                   // not a number
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // zeros up to the end
    };
    std::vector<BYTE> out(sizeof(expected), 0xAA);
    IRUtils::PackSamples24(in, 8, out.data(), out.size());
    EXPECT_EQ(out, std::vector<BYTE>(expected, expected + sizeof(expected)));

    // A buffer shorter than the samples takes only the whole samples that fit.
    std::vector<BYTE> small(7, 0xAA);
    IRUtils::PackSamples24(in, 8, small.data(), small.size());
    EXPECT_EQ(small, std::vector<BYTE>({0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80, 0x00}));

    // Widths other than 24 bits pack nothing and zero n × bits / 8 bytes.
    IRUtils ir;
    ASSERT_TRUE(ir.Load(writeFile("p.wav", monoWav(44100, 16, slowSine(300, 0.01, 30000)))));
    ir.buildIrFormat(100);
    std::vector<BYTE> wide(400, 0xAA);
    ir.getUInt8SamplesDataByBit(wide.data(), 16);
    EXPECT_EQ(std::vector<BYTE>(wide.begin(), wide.begin() + 200), std::vector<BYTE>(200, 0));
    EXPECT_EQ(wide[200], 0xAA);
}

TEST_F(CIrUtilsTest, OutputOperationsScaleAndPad)
{
    IRUtils ir;
    ASSERT_TRUE(ir.Load(writeFile("g.wav", monoWav(44100, 16, slowSine(2600, 1.0 / 300, 15000)))));
    ir.buildIrFormat(target(44100, 32), 2047);
    ASSERT_EQ(ir.GetOutCount(), 2047u);
    const std::vector<float> out = outputOf(ir);
    std::vector<float> doubled(2047, -1.0f);
    ir.get_double_samples(doubled.data(), 2.0);
    for (size_t j = 0; j < out.size(); ++j)
        ASSERT_EQ(doubled[j], float(double(out[j]) * 2.0)) << j;

    // Upper three bytes of the 32-bit value, stopping at n bytes.
    std::vector<BYTE> bytes(2047, 0xAA);
    ir.getUInt8SamplesData(bytes.data(), 1.0f);
    for (size_t j = 0; j < 2046 / 3; ++j)
    {
        const int32_t v = int32_t(out[j] * 1.0f * 2147483648.0f);
        ASSERT_EQ(ReadLe(bytes.data() + 3 * j, 3), v >> 8) << j;
    }

    // Fewer results than n: zeros behind them in every output.
    ASSERT_TRUE(ir.Load(writeFile("g48.wav", monoWav(48000, 16, slowSine(2600, 1.0 / 300, 15000)))));
    ir.buildIrFormat(target(44100, 32), 2047);
    const DWORD count = ir.GetOutCount();
    ASSERT_LT(count, 2047u);
    ASSERT_GT(count, 1800u);
    std::vector<float> f(2047, -1.0f);
    ir.get_double_samples(f.data(), 0.5);
    EXPECT_NE(f[count - 1], 0.0f);
    EXPECT_EQ(std::vector<float>(f.begin() + count, f.end()), std::vector<float>(2047 - count, 0.0f));
    std::vector<double> v{42.0};
    ir.get_double_samples(v);
    ASSERT_EQ(v.size(), 2048u); // appended to what was there
    EXPECT_EQ(v[0], 42.0);
    EXPECT_EQ(v[1], double(ir.GetOutSamples()[0]));
    EXPECT_EQ(std::vector<double>(v.begin() + 1 + count, v.end()), std::vector<double>(2047 - count, 0.0));
}

TEST_F(CIrUtilsTest, NoConverterMeansSilenceNotACrash)
{
    IRUtils ir;
    ASSERT_TRUE(ir.Load(writeFile("s.wav", monoWav(44100, 16, slowSine(3000, 0.01, 30000)))));
    // A target rate of 0 cannot make a converter.
    ir.buildIrFormat(target(0, 24), 2048);
    EXPECT_EQ(ir.GetOutCount(), 0u);
    std::vector<BYTE> packed(2048 * 3, 0xAA);
    ir.getUInt8SamplesDataByBit(packed.data(), 24);
    EXPECT_EQ(packed, std::vector<BYTE>(2048 * 3, 0));
    std::vector<float> f(2048, -1.0f);
    ir.get_double_samples(f.data(), 1.0);
    EXPECT_EQ(f, std::vector<float>(2048, 0.0f));
}

// A file claiming a rate no impulse response has is refused by the loader,
// with its message, before anything is converted: at 1 Hz a 48-byte file
// would otherwise keep the converter busy for seconds. The previous source
// stays.
TEST_F(CIrUtilsTest, RatesNoImpulseResponseHasAreRefusedBeforeConverting)
{
    IRUtils ir;
    ASSERT_TRUE(ir.Load(writeFile("keep.wav", monoWav(44100, 16, slowSine(3000, 0.01, 30000)))));
    ir.buildIrFormat(2048);
    const std::vector<float> before = outputOf(ir);

    const struct
    {
        DWORD rate;
        bool accepted;
        // clang-format off
    } cases[] = {
        {1,           false},
        {7999,        false},
        {8000,        true},
        {44100,       true},
        {384000,      true},
        {384001,      false},
        {2000000,     false},
        {0xFFFFFFFFu, false},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        prompts().reset();
        // Two samples: the 48-byte file of the slow conversion at 1 Hz.
        const QByteArray bytes = monoWav(c.rate, 16, {12000, -12000});
        ASSERT_EQ(bytes.size(), 48);
        const QString p = writeFile(QString("rate%1.wav").arg(c.rate), bytes);
        EXPECT_EQ(ir.Load(p), c.accepted);
        if (c.accepted)
        {
            EXPECT_TRUE(prompts().messages().isEmpty());
            EXPECT_EQ(ir.GetSrcFormat().nSamplesPerSec, c.rate);
            ir.buildIrFormat(2048);
            EXPECT_GT(ir.GetOutCount(), 0u);
            EXPECT_NE(outputOf(ir), before);
            ASSERT_TRUE(ir.Load(path("keep.wav")));
        }
        else
        {
            EXPECT_EQ(
                prompts().messages(),
                QStringList{QString("Wave file '%1' has a sample rate of %2 Hz; an impulse response has "
                                    "8000 to 384000 Hz")
                                .arg(p)
                                .arg(c.rate)});
            EXPECT_EQ(ir.GetSrcFormat().nSamplesPerSec, 44100u);
            ir.buildIrFormat(2048);
            EXPECT_EQ(outputOf(ir), before);
        }
    }
}

TEST_F(CIrUtilsTest, RefusedFilesAreReportedAndKeepThePreviousSource)
{
    IRUtils ir;
    ASSERT_TRUE(ir.Load(writeFile("keep.wav", monoWav(44100, 16, slowSine(3000, 0.01, 30000)))));
    ir.buildIrFormat(512);
    const std::vector<float> before = outputOf(ir);

    struct SCase
    {
        const char* name;
        QByteArray bytes;
        const char* message; // null for a silent refusal
    };
    // clang-format off
    const SCase cases[] = {
        {"noriff.wav", QByteArray("JUNKJUNKJUNK"), NO_RIFF},
        {"nowave.wav", QByteArray("RIFF\4\0\0\0WAVX"), NO_WAVE},
        {"nofmt.wav", CRiffBuilder().chunk("data", "abcd").bytes(), NO_FORMAT},
        {"nodata.wav", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 16)).bytes(), NO_DATA},
        {"float.wav", CRiffBuilder().chunk("fmt ", FmtBody(3, 1, 8000, 32)).chunk("data", "abcd").bytes(),
         nullptr},
        {"u8.wav", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 8000, 8)).chunk("data", "abcd").bytes(),
         UNSUPPORTED},
        {"zerorate.wav", CRiffBuilder().chunk("fmt ", FmtBody(1, 1, 0, 16)).chunk("data", "abcd").bytes(),
         INVALID_FORMAT},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        const QString p = writeFile(c.name, c.bytes);
        EXPECT_FALSE(ir.Load(p));
        EXPECT_EQ(prompts().messages(), LoadMessages(c.message, p));
        EXPECT_EQ(ir.LastLoadResult(),
                  c.message == INVALID_FORMAT ? WAVE_LOAD_INVALID_FORMAT : WAVE_LOAD_REFUSED);
        ir.buildIrFormat(512);
        EXPECT_EQ(outputOf(ir), before);
    }

    prompts().reset();
    EXPECT_FALSE(ir.Load(path("absent.wav")));
    EXPECT_EQ(prompts().messages(),
              QStringList{"Open file 'absent.wav' failed, it may be occupied by other process"});
}
