// The cab IR record shared by the IR and EQ box, the cab IR unit and the
// amp-and-cab loaders.
#include "support/PromptRecorder.h"
#include "support/TestWav.h"

#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "Wave/Resample/irUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Takes three bytes, low byte first, and extends the sign from bit 23. FF FF FF first reads as
// 16,777,215; with 0x1000000 taken off it becomes -1.
int32_t sample24(const BYTE* p)
{
    int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v & 0x800000) ? v - 0x1000000 : v;
}

// A slow sine that the converter passes unchanged but for rounding.
std::vector<int> slowSine(int frames, int amplitude)
{
    // One period is 400 frames, about 110 Hz at 44,100 Hz, so the signal lies far below the
    // converter's band limit.
    std::vector<int> s;
    for (int i = 0; i < frames; ++i)
        s.push_back(int(std::lround(amplitude * std::sin(2 * M_PI * i / 400.0))));
    return s;
}
} // namespace

// A record is 20 header bytes plus three bytes a sample: 20 + 3 × 2,048 = 6,164. A code that names
// no length gives 0 samples but still 20 bytes, so a nonzero record length does not prove the code
// valid.
TEST(CabRecord, LengthCodesNameTheSampleCount)
{
    const struct
    {
        BYTE code;
        int samples;
        UINT record;
        // clang-format off
    } cases[] = {
        {CAB_LENGTH_CODE_2048, 2048, 6164},
        {CAB_LENGTH_CODE_1024, 1024, 3092},
        {0,                    0,    20},
        {3,                    0,    20},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(CabSampleCount(c.code), c.samples);
        EXPECT_EQ(CabRecordLength(c.code), c.record);
    }
}

TEST(CabRecord, NamesAreCutToTheFourteenByteField)
{
    const struct
    {
        const char* name;
        QByteArray field;
        // clang-format off
    } cases[] = {
        {"",                 QByteArray(14, '\0')},
        {"abc",              QByteArray("abc").leftJustified(14, '\0')},
        {"13 characters",    QByteArray("13 characters", 14)},          // with its terminator
        {"14 characters!",   QByteArray("14 characters!", 14)},         // no terminator
        {"sixteen chars!!!", QByteArray("sixteen chars!", 14)},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCabHeader h;
        // The nonzero fill shows both a name field that is not padded with zeros and a write that
        // runs past it.
        std::memset(&h, 0x77, sizeof(h));
        SetCabName(h, c.name);
        // Compared as 14 raw bytes: a name that fills the field has no terminator, so it cannot be
        // read as a C string.
        EXPECT_EQ(QByteArray(h.name, 14), c.field);
        // The length code is the byte right behind the name, where the terminator of a
        // 14-character name would land.
        EXPECT_EQ(h.lengthCode, 0x77) << "only the name changes";
    }
}

// The offsets checked here are the record's layout: tag at 0, name at 4, length code at 18, level
// at 19, samples from 20.
TEST(CabRecord, AssembledRecordIsHeaderThenSamples)
{
    SCabHeader h;
    std::memset(&h, 0, sizeof(h));
    InitCabHeader(h, CAB_LENGTH_CODE_1024);
    h.level = 42;
    SetCabName(h, "Room");
    std::vector<BYTE> samples(1024 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = BYTE(i);
    const QByteArray r = AssembleCabRecord(h, samples.data(), UINT(samples.size()));
    ASSERT_EQ(r.size(), 3092);
    EXPECT_EQ(r.left(4), QByteArray("CAB\0", 4));
    EXPECT_EQ(r.mid(4, 4), "Room");
    EXPECT_EQ(BYTE(r[18]), 1);
    EXPECT_EQ(BYTE(r[19]), 42);
    EXPECT_EQ(r.mid(20), QByteArray(reinterpret_cast<const char*>(samples.data()), int(samples.size())));

    // 1,024 samples need 3,072 bytes; one byte less and no record is built at all, rather than a
    // short or padded one.
    EXPECT_TRUE(AssembleCabRecord(h, samples.data(), 3071).isEmpty()) << "too few samples";
    // CabRecordLength gives 20 for this code, yet assembling returns nothing instead of a bare
    // header.
    h.lengthCode = 3;
    EXPECT_TRUE(AssembleCabRecord(h, samples.data(), UINT(samples.size())).isEmpty())
        << "unknown length code";
}

TEST(CabRecord, TheFirstChannelGoesInAt44100HzLowByteFirst)
{
    CPromptRecorder::instance().reset();
    QTemporaryDir dir;
    const QString path = dir.filePath("ir.wav");
    // A stereo file whose right channel is loud noise-like steps: only the
    // left channel may reach the record.
    const std::vector<int> left = slowSine(3000, 4000000);
    std::vector<int> frames;
    for (size_t i = 0; i < left.size(); ++i)
    {
        frames.push_back(left[i]);
        frames.push_back((i % 2) ? 8000000 : -8000000);
    }
    ASSERT_TRUE(WriteTestWav(path, 2, 44100, 24, frames));
    IRUtils ir;
    ASSERT_TRUE(ir.Load(path));

    std::unique_ptr<SIRBoxPreset> preset(new SIRBoxPreset);
    std::memset(preset.get(), 0, sizeof(*preset));
    // Written straight into the record, because SetIRBoxCab has to leave the name to its caller.
    std::memcpy(preset->cab.name, "KeptName", 8);
    // The file's 3,000 frames are cut to 2,048 taps. The range returned is the whole record, 6,164
    // bytes from offset 24, which is what has to go to the device.
    const SImageRange range = SetIRBoxCab(*preset, ir, 99);
    EXPECT_EQ(range.offset, 24u);
    EXPECT_EQ(range.length, 6164u);
    EXPECT_EQ(QByteArray(preset->cab.tag, 4), QByteArray("CAB\0", 4));
    EXPECT_EQ(preset->cab.lengthCode, 2);
    EXPECT_EQ(preset->cab.level, 99);
    EXPECT_EQ(QByteArray(preset->cab.name, 8), "KeptName");
    double worst = 0;
    for (int i = 0; i < 2048; ++i)
        worst =
            std::max(worst, std::fabs(sample24(preset->cabSamples + 3 * i) - left[size_t(i)]) / 8388607.0);
    // 1e-3 of full scale is about 8,400 steps, enough for rounding. A sample from the right
    // channel would be off by at least 4,000,000 steps, nearly half of full scale.
    EXPECT_LT(worst, 1e-3);
    EXPECT_EQ(std::memcmp(preset->reserved, std::vector<BYTE>(sizeof(preset->reserved), 0).data(),
                          sizeof(preset->reserved)),
              0)
        << "nothing behind the record changes";
}
