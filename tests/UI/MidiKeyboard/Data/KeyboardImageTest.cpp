#include "UI/Dialog/MidiKeyboard/Data/KeyboardImage.h"

#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "support/PromptRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

template <class T> Bytes bytes_of(const T& image, size_t from, size_t count)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&image) + from;
    return Bytes(p, p + count);
}
} // namespace

TEST(KeyboardImageTest, FieldsLieAtTheirDeviceAddresses)
{
    static TKeyboardPresets presets;
    struct SCase
    {
        const char* name;
        const void* field;
        DWORD address;
    };
    // clang-format off
    const SCase cases[] = {
        {"preset 7 pedal down, last byte",   &presets[7].pedalDown,                  3791},
        {"preset 7 pad 16 blue",             &presets[7].pad[15].blue,               3781},
        {"preset 2 REC SysEx length",        &presets[2].transport[KEYBOARD_TRANSPORT_REC].sysex.len,     1123},
        {"preset 2 REC first SysEx byte",    &presets[2].transport[KEYBOARD_TRANSPORT_REC].sysex.data[0], 1124},
        {"preset 2 REC last SysEx byte",     &presets[2].transport[KEYBOARD_TRANSPORT_REC].sysex.data[63], 1187},
        {"preset 2 STOP channel",            &presets[2].transport[KEYBOARD_TRANSPORT_STOP].channel,      1049},
        {"preset 0 PLAY SysEx field",        &presets[0].transport[KEYBOARD_TRANSPORT_PLAY].sysex,        35},
        {"preset 1 pad 5 colour",            &presets[1].pad[4].red,                 847},
        {"preset 0 key 1",                   &presets[0].keys[0],                    5},
        {"preset 3 knob 16 max",             &presets[3].knob[15].max,               3 * 474 + 240 + 15 * 6 + 5},
        {"preset 1 modulation controller",   &presets[1].modCc,                      474 + 466},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_offset(presets, c.field), c.address);
    }
}

TEST(KeyboardImageTest, CurrentPresetAndItsAddress)
{
    struct SCase
    {
        BYTE byte;
        int preset;
        DWORD address;
    };
    // clang-format off
    const SCase cases[] = {
        {0,   0, 0},
        {1,   1, 474},
        {7,   7, 3318},
        {9,   7, 3318},
        {255, 7, 3318},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(keyboard_current_preset(c.byte), c.preset);
        EXPECT_EQ(keyboard_preset_address(c.byte), c.address);
    }
    EXPECT_EQ(keyboard_preset_address(-1), 0u);
}

TEST(KeyboardImageTest, MultiByteAndSignedFieldsHaveTheDeviceBytes)
{
    SKeyboardGlobal global{};
    global.tempo = 300;
    EXPECT_EQ(bytes_of(global, 16, 2), (Bytes{0x2C, 0x01}));
    global.tempo = 120;
    EXPECT_EQ(bytes_of(global, 16, 2), (Bytes{0x78, 0x00}));

    SKeyboardPreset preset{};
    preset.keybed.octave = -3;
    preset.keybed.transpose = -12;
    EXPECT_EQ(bytes_of(preset, 1, 2), (Bytes{0xFD, 0xF4}));
    Bytes raw = {0, 0xFD, 0x0C, 0, 0};
    std::memcpy(&preset.keybed, raw.data(), raw.size());
    EXPECT_EQ(preset.keybed.octave, -3);
    EXPECT_EQ(preset.keybed.transpose, 12);
}

TEST(KeyboardImageTest, KeyByteChangesOnePartAtATime)
{
    EXPECT_FALSE(key_is_on(0x3C));
    EXPECT_EQ(key_note(0x3C), 60);
    EXPECT_TRUE(key_is_on(0xBC));
    EXPECT_EQ(key_note(0xBC), 60);

    BYTE key = 0x3C;
    key = key_with_switch(key, true);
    EXPECT_EQ(key, 0xBC);
    key = key_with_note(key, 64);
    EXPECT_EQ(key, 0xC0);
    key = key_with_switch(key, false);
    EXPECT_EQ(key, 0x40);
    EXPECT_EQ(key_with_note(0x80, 200), 0x80 | (200 & 0x7F));
}

TEST(KeyboardImageTest, PresetFileExportThenImportRestoresThePreset)
{
    CPromptRecorder::instance().reset();
    QTemporaryDir dir;
    const QString path = dir.filePath("preset.mkc");
    SKeyboardPreset out;
    BYTE* p = reinterpret_cast<BYTE*>(&out);
    for (UINT i = 0; i < KEYBOARD_PRESET_SIZE; ++i)
        p[i] = BYTE(i * 31 + 7);
    ASSERT_TRUE(write_image_file(path, out));
    EXPECT_EQ(QFile(path).size(), 474);

    SKeyboardPreset in{};
    EXPECT_EQ(read_image_file(path, in), IMAGE_FILE_OK);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof(out)), 0);
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}
