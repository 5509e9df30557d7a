/*
 * Pins the byte layout of the surface presets that editor, device and files share: field offsets,
 * the mapping from a stored preset byte to a preset and its address, and the file images. Eleven
 * presets of 3,098 bytes lie back to back, 34,078 in all, so a changed field size or order shows
 * up here.
 */
#include "UI/Dialog/DrxMixer/Data/SurfaceImage.h"

#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "support/PromptRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(SurfaceImageTest, FieldsLieAtTheirDeviceAddresses)
{
    static TSurfacePresets presets;
    struct SCase
    {
        const char* name;
        const void* field;
        // Preset × 3,098 plus the offset inside it. Track button (7, 3) is number 7 × 4 + 3 = 31
        // at 70 bytes each, so preset 10 gives 30,980 + 2,170 = 33,150.
        DWORD address;
    };
    // clang-format off
    const SCase cases[] = {
        {"preset 10 track button (7, 3)",   &presets[10].track[7][3],        33150},
        {"preset 0 global button 10",       &presets[0].globe[10],           2940},
        {"preset 1 knob 7",                 &presets[1].knob[7],             6150},
        {"preset 10 slider 7",              &presets[10].slider[7],          34073},
        {"preset 10 slider 7 max, last",    &presets[10].slider[7].max,      34077},
        {"preset 0 track (0, 0) SysEx",     &presets[0].track[0][0].sysex,   5},
        {"preset 3",                        &presets[3],                     9294},
        {"preset 2 global 4 mode",          &presets[2].globe[4].mode,       2 * 3098 + 2240 + 4 * 70},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_offset(presets, c.field), c.address);
    }
}

TEST(SurfaceImageTest, CurrentPresetAndItsAddress)
{
    // Bytes 0 to 10 name their preset and larger ones fall back to the last: 12 gives preset 10,
    // address 30,980.
    struct SCase
    {
        BYTE byte;
        int preset;
        DWORD address;
    };
    // clang-format off
    const SCase cases[] = {
        {0,   0,  0},
        {3,   3,  9294},
        {10,  10, 30980},
        {11,  10, 30980},
        {12,  10, 30980},
        {255, 10, 30980},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(surface_current_preset(c.byte), c.preset);
        EXPECT_EQ(surface_preset_address(c.byte), c.address);
    }
}

TEST(SurfaceImageTest, PresetAndAllPresetFilesRoundTrip)
{
    CPromptRecorder::instance().reset();
    QTemporaryDir dir;
    std::unique_ptr<TSurfacePresets> out(new TSurfacePresets[1]);
    BYTE* p = reinterpret_cast<BYTE*>(out.get());
    // Mixing in the high byte keeps the pattern from repeating every 256 bytes: index 0 gives 0
    // but index 256 gives 1, so shifted data is noticed.
    for (UINT i = 0; i < SURFACE_PRESETS_SIZE; ++i)
        p[i] = BYTE(i ^ (i >> 8));

    const QString all = dir.filePath("all.bin");
    ASSERT_TRUE(write_image_file(all, *out));
    EXPECT_EQ(QFile(all).size(), 34078);
    // Zeroed by the trailing (), unlike the source array, so a match can only come from the file.
    std::unique_ptr<TSurfacePresets> in(new TSurfacePresets[1]());
    EXPECT_EQ(read_image_file(all, *in), IMAGE_FILE_OK);
    EXPECT_EQ(std::memcmp(in.get(), out.get(), sizeof(TSurfacePresets)), 0);

    const QString one = dir.filePath("one.drx");
    ASSERT_TRUE(write_image_file(one, (*out)[4]));
    EXPECT_EQ(QFile(one).size(), 3098);
    SSurfacePreset preset{};
    EXPECT_EQ(read_image_file(one, preset), IMAGE_FILE_OK);
    EXPECT_EQ(std::memcmp(&preset, p + 4 * 3098, 3098), 0);
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}
