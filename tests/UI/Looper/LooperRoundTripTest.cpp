// WAV files made by sox go through the song manager onto a 48 kHz looper
// and back: the device keeps 24-bit mono at its rate, the export is a
// 48 kHz 24-bit file that sox reads, and importing the export again gives
// the same NAND audio.
#include "UI/Looper/LooperUiFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// 2000 blocks of 256 KiB, 48000 Hz mono 24-bit, units of 186 bytes (62 frames).
constexpr DWORD AUTO_CHIP = 10625;
constexpr int DEVICE_RATE = 48000;
constexpr int UNIT_FRAMES = 62;

std::vector<int32_t> Samples24(const std::vector<BYTE>& audio)
{
    std::vector<int32_t> v(audio.size() / 3);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int32_t(uint32_t(audio[3 * i] | (audio[3 * i + 1] << 8) | (audio[3 * i + 2] << 16)) << 8) >> 8;
    return v;
}
} // namespace

class LooperRoundTrip : public CLooperUiTest
{
};

TEST_F(LooperRoundTrip, SoxFilesSurviveImportExportAndImportAgain)
{
    struct
    {
        int rate;
        int channels;
        int bits;
    } rows[] = {
        // clang-format off
        {44100, 1, 16}, {44100, 1, 24}, {44100, 2, 16}, {44100, 2, 24},
        {46875, 1, 16}, {46875, 1, 24}, {46875, 2, 16}, {46875, 2, 24},
        {48000, 1, 16}, {48000, 1, 24}, {48000, 2, 16}, {48000, 2, 24},
        // clang-format on
    };
    openLooper(AUTO_CHIP);
    ASSERT_EQ(int(cfg.sampleRate), DEVICE_RATE);
    CLooperEditDlg dlg(link.get());
    for (const auto& r : rows)
    {
        const QString name = QString("%1-%2ch-%3bit.wav").arg(r.rate).arg(r.channels).arg(r.bits);
        SCOPED_TRACE(name.toStdString());
        prompts().reset();
        const QString src = soxWav(name, r.rate, r.channels, r.bits, 0.05);
        const long srcFrames = wavetest::Soxi("-s", src).toLong();
        ASSERT_GT(srcFrames, 0);

        importInto(dlg, 0, src);
        ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
        const std::vector<BYTE> stored = slotAudio(dlg.song_data(), 0);
        ASSERT_EQ(stored.size() % (UNIT_FRAMES * 3), 0u);
        const long storedFrames = long(stored.size() / 3);
        // The same stretch of time at the device's rate, in whole units: a
        // tail short of one unit is not counted.
        const double expected = double(srcFrames) * DEVICE_RATE / r.rate;
        EXPECT_GE(storedFrames, long(expected) - UNIT_FRAMES - 1);
        EXPECT_LE(storedFrames, long(std::ceil(expected)) + 1);
        if (r.rate == DEVICE_RATE)
        {
            // Same rate: the first channel's samples widened to 24 bits, one
            // frame late (the converter starts with the first frame twice
            // and drops the last two).
            const std::vector<int32_t> src32 = wavetest::SoxSamples32(src);
            const std::vector<int32_t> got = Samples24(stored);
            ASSERT_EQ(src32.size(), size_t(srcFrames * r.channels));
            ASSERT_LE(got.size(), size_t(srcFrames - 1));
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got[0], src32[0] >> 8);
            for (size_t i = 1; i < got.size(); ++i)
                ASSERT_EQ(got[i], src32[(i - 1) * size_t(r.channels)] >> 8) << "frame " << i;
        }

        prompts().reset();
        const QString out = tmp.filePath("export-" + name);
        exportTo(dlg, 0, out);
        ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(wavetest::Soxi("-r", out), "48000");
        EXPECT_EQ(wavetest::Soxi("-b", out), "24");
        EXPECT_EQ(wavetest::Soxi("-c", out), "1");
        EXPECT_EQ(wavetest::Soxi("-s", out).toLong(), storedFrames);

        prompts().reset();
        importInto(dlg, 1, out);
        ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
        EXPECT_EQ(slotAudio(dlg.song_data(), 1), stored);
    }
}
