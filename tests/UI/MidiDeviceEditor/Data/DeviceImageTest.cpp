// The images of the keyboard, the control surface and the mini keyboard:
// device addresses of their fields, the current preset, the bytes of signed
// and multi-byte fields, and their files.
#include "UI/Dialog/DrxMixer/Data/SurfaceImage.h"
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "UI/Dialog/MidiKeyboard/Data/KeyboardImage.h"
#include "UI/Dialog/Vrk25Mini/Data/MiniKeyboardImage.h"

#include "support/PromptRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// Pins down the byte layout of the device images and the files that hold them. Images are plain
// structures whose memory is compared with literal addresses and byte values, so a change of a
// field's size, order or padding shows up here. The preset functions are checked for bytes beyond
// the last preset, and the file functions for a full round trip and for refusing files of a wrong
// size. Small helpers view an image as bytes and produce a recognisable pattern to write and read
// back.
typedef std::vector<BYTE> Bytes;

// Copies raw bytes out of an image, so that a check does not go through the fields it is testing.
// Nothing checks the range: from + count must stay within the size of the image.
template <class T> Bytes bytes_of(const T& image, size_t from, size_t count)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&image) + from;
    return Bytes(p, p + count);
}

// Byte i is i * 31 + 7 modulo 256, so the pattern starts 7, 38, 69. As 31 is odd, 256 bytes pass
// before a value repeats, and data shifted by a few bytes does not compare equal. A count of 0
// gives an empty vector.
Bytes counting(size_t n)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = BYTE(i * 31 + 7);
    return out;
}

// Mirrors are large; one of each, zeroed, serves every case.
TKeyboardPresets g_keyboard;
TSurfacePresets g_surface;
SMiniKeyboardUser g_miniUser;
} // namespace

// A preset's address is its index times its size: 474 bytes for the keyboard and 3098 for the
// surface. Thus keyboard preset 2 starts at 948, and its REC SysEx length at 1123 lies 175 bytes
// into it. The rows for the last byte of the last preset, 3791 and 34077, also fix the total sizes
// of 3792 and 34078 bytes.
TEST(DeviceImageTest, FieldsLieAtTheirDeviceAddresses)
{
    const TKeyboardPresets& kb = g_keyboard;
    const TSurfacePresets& sf = g_surface;
    const SMiniKeyboardUser& mini = g_miniUser;
    struct SCase
    {
        const char* name;
        DWORD address;
        // Written as a number, not derived from sizeof, so that a structure that changes size
        // cannot change the expectation along with it.
        DWORD expected;
    };
    // clang-format off
    const SCase cases[] = {
        {"keyboard preset 7 pedal down, last byte", image_offset(kb, &kb[7].pedalDown),                               3791},
        {"keyboard preset 7 pad 16 blue",           image_offset(kb, &kb[7].pad[15].blue),                            3781},
        {"keyboard preset 2 REC SysEx length",      image_offset(kb, &kb[2].transport[KEYBOARD_TRANSPORT_REC].sysex.len),      1123},
        {"keyboard preset 2 REC first SysEx byte",  image_offset(kb, &kb[2].transport[KEYBOARD_TRANSPORT_REC].sysex.data[0]),  1124},
        {"keyboard preset 2 REC last SysEx byte",   image_offset(kb, &kb[2].transport[KEYBOARD_TRANSPORT_REC].sysex.data[63]), 1187},
        {"keyboard preset 2 STOP channel",          image_offset(kb, &kb[2].transport[KEYBOARD_TRANSPORT_STOP].channel),       1049},
        {"keyboard preset 0 PLAY SysEx field",      image_offset(kb, &kb[0].transport[KEYBOARD_TRANSPORT_PLAY].sysex),         35},
        {"keyboard preset 1 pad 5 colour",          image_offset(kb, &kb[1].pad[4].red),                              847},
        {"keyboard preset 0 key 1",                 image_offset(kb, &kb[0].keys[0]),                                 5},
        {"keyboard preset 3 knob 16 max",           image_offset(kb, &kb[3].knob[15].max),                            3 * 474 + 240 + 15 * 6 + 5},
        {"surface preset 10 track button (7, 3)",   image_offset(sf, &sf[10].track[7][3]),                            33150},
        {"surface preset 0 global button 10",       image_offset(sf, &sf[0].globe[10]),                               2940},
        {"surface preset 1 knob 7",                 image_offset(sf, &sf[1].knob[7]),                                 6150},
        {"surface preset 10 slider 7",              image_offset(sf, &sf[10].slider[7]),                              34073},
        {"surface preset 10 slider 7 max, last",    image_offset(sf, &sf[10].slider[7].max),                          34077},
        {"surface preset 0 track (0, 0) SysEx",     image_offset(sf, &sf[0].track[0][0].sysex),                       5},
        {"surface preset 3, a one-preset import",   image_offset(sf, &sf[3]),                                         9294},
        {"mini SUS SysEx field",                    image_offset(mini, &mini.btn_para.sysex),                         10},
        {"mini modulation controller",              image_offset(mini, &mini.mod_para.cc),                            85},
        {"mini pedal, Sustain Pedal Mode",          image_offset(mini, &mini.pedal_para),                             88},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.address, c.expected);
    }
}

// A byte past the last preset selects the last one: 9 gives keyboard preset 7, and 11 gives
// surface preset 10. The byte is unsigned, so 255 is a large index here and not -1.
TEST(DeviceImageTest, CurrentPresetByteIsHeldToThePresets)
{
    struct SCase
    {
        const char* device;
        std::function<int(BYTE)> current;
        std::function<DWORD(int)> address;
        BYTE byte;
        int preset;
        DWORD expected;
    };
    // clang-format off
    const SCase cases[] = {
        {"keyboard", keyboard_current_preset, keyboard_preset_address, 0,   0,  0},
        {"keyboard", keyboard_current_preset, keyboard_preset_address, 1,   1,  474},
        {"keyboard", keyboard_current_preset, keyboard_preset_address, 7,   7,  3318},
        {"keyboard", keyboard_current_preset, keyboard_preset_address, 9,   7,  3318},
        {"keyboard", keyboard_current_preset, keyboard_preset_address, 255, 7,  3318},
        {"surface",  surface_current_preset,  surface_preset_address,  0,   0,  0},
        {"surface",  surface_current_preset,  surface_preset_address,  3,   3,  9294},
        {"surface",  surface_current_preset,  surface_preset_address,  10,  10, 30980},
        {"surface",  surface_current_preset,  surface_preset_address,  11,  10, 30980},
        {"surface",  surface_current_preset,  surface_preset_address,  12,  10, 30980},
        {"surface",  surface_current_preset,  surface_preset_address,  255, 10, 30980},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.device << " byte " << int(c.byte));
        EXPECT_EQ(c.current(c.byte), c.preset);
        // The address function gets the raw byte, not the preset found above, so it has to limit
        // the index by itself: byte 9 must give 7 * 474 = 3318, not 9 * 474 = 4266, which lies
        // beyond the image.
        EXPECT_EQ(c.address(c.byte), c.expected);
    }
    // The address functions take an int, so a negative index is possible; it is held to preset 0.
    EXPECT_EQ(keyboard_preset_address(-1), 0u);
    EXPECT_EQ(surface_preset_address(-1), 0u);
}

TEST(DeviceImageTest, TempoIsLittleEndianAndOffsetsAreTwosComplement)
{
    SKeyboardGlobal keyboard{};
    SMiniKeyboardGlobal mini{};
    keyboard.arp.tempo = 300;
    mini.arp.tempo = 120;
    // 300 is 0x012C, stored low byte first as 2C 01. Reading at a fixed offset checks the place of
    // the field along with its byte order.
    EXPECT_EQ(bytes_of(keyboard, 16, 2), (Bytes{0x2C, 0x01}));
    EXPECT_EQ(bytes_of(mini, 12, 2), (Bytes{0x78, 0x00}));

    SKeyboardPreset preset{};
    preset.keybed.octave = -3;
    preset.keybed.transpose = -12;
    // In two's complement -3 is 256 - 3 = 0xFD and -12 is 256 - 12 = 0xF4.
    EXPECT_EQ(bytes_of(preset, 1, 2), (Bytes{0xFD, 0xF4}));
    SMiniKeyboardUser user{};
    user.keybed_para.octave = -1;
    EXPECT_EQ(bytes_of(user, 1, 1), (Bytes{0xFF}));

    // The other direction: bytes as a device would hold them are laid over the structure. 0xFD has
    // to come back as -3, which fails if the field is unsigned, and 0x0C as plain 12.
    const Bytes stored = {0, 0xFD, 0x0C, 0, 0};
    std::memcpy(&preset.keybed, stored.data(), stored.size());
    EXPECT_EQ(preset.keybed.octave, -3);
    EXPECT_EQ(preset.keybed.transpose, 12);
}

TEST(DeviceImageTest, SustainPedalModeIsOneFiveByteBlock)
{
    SMiniKeyboardUser user{};
    user.pedal_para = MINI_SUSTAIN_PEDAL_MODE;
    // The block fills bytes 88 to 92 of the image, and the rest of the image is zeroed, so the 64
    // and the 127 can only come from the assigned constant.
    EXPECT_EQ(bytes_of(user, 88, 5), (Bytes{0, 0, 64, 0, 127}));
}

// Export and import files and the factory files: what is written reads back
// the same, and a file of any other size is refused with the mirror as it was.
TEST(DeviceImageTest, DeviceFilesRoundTripAndMustHaveTheirExactSize)
{
    // The recorder is shared by the whole process; prompts left by an earlier test would otherwise
    // be counted at the end of this one.
    CPromptRecorder::instance().reset();
    QTemporaryDir dir;
    struct SCase
    {
        const char* name;
        size_t size;
        // Both functions work on plain bytes, which lets one loop handle five different image
        // types.
        std::function<bool(const QString&, const Bytes&)> write;
        std::function<EImageFileResult(const QString&, Bytes&)> read;
    };
    // Only the type of tag matters: the pointer passed is null and is never dereferenced. The
    // inner lambda uses it just inside decltype, so it needs no capture.
    auto writer = [](auto* tag)
    {
        return [](const QString& path, const Bytes& image)
        {
            typedef std::remove_pointer_t<decltype(tag)> T;
            // The buffer is viewed as a T, so it must hold at least sizeof(T) bytes; the size
            // given in each row has to match its structure.
            return write_image_file(path, *reinterpret_cast<const T*>(image.data()));
        };
    };
    auto reader = [](auto* tag)
    {
        return [](const QString& path, Bytes& mirror)
        {
            typedef std::remove_pointer_t<decltype(tag)> T;
            // Reads straight into the caller's buffer, which is how the loop can see whether a
            // refused file touched the mirror.
            return read_image_file(path, *reinterpret_cast<T*>(mirror.data()));
        };
    };
    SKeyboardPreset* mkc = nullptr;
    TKeyboardPresets* dez = nullptr;
    SSurfacePreset* drx = nullptr;
    TSurfacePresets* bin = nullptr;
    SMiniKeyboardFactory* dadu = nullptr;
    // clang-format off
    const SCase cases[] = {
        {"keyboard preset .mkc",   474,   writer(mkc),  reader(mkc)},
        {"keyboard factory",       3792,  writer(dez),  reader(dez)},
        {"surface preset .drx",    3098,  writer(drx),  reader(drx)},
        {"surface presets .bin",   34078, writer(bin),  reader(bin)},
        {"mini keyboard factory",  109,   writer(dadu), reader(dadu)},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("image");
        ASSERT_TRUE(c.write(path, counting(c.size)));
        // The file is exactly as long as the image, which leaves no room for a header or a
        // trailer.
        EXPECT_EQ(QFile(path).size(), qint64(c.size));
        // The filler differs from the pattern, so a read that reports success without copying
        // anything is caught.
        Bytes mirror(c.size, 0xEE);
        EXPECT_EQ(c.read(path, mirror), IMAGE_FILE_OK);
        EXPECT_EQ(mirror, counting(c.size));

        // One byte short, one byte too long, and empty: for the .mkc preset, files of 473, 475 and
        // 0 bytes.
        for (size_t size : {c.size - 1, c.size + 1, size_t(0)})
        {
            SCOPED_TRACE(testing::Message() << "file of " << size);
            const Bytes bytes = counting(size);
            QFile file(path);
            // Truncation matters because the path is reused: without it the longer file from
            // before would keep its tail and its old size.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
            // Closing flushes QFile's buffer; the reader opens the file by its path and might
            // otherwise see fewer bytes than were written.
            file.close();
            Bytes untouched(c.size, 0xEE);
            EXPECT_EQ(c.read(path, untouched), IMAGE_FILE_WRONG_SIZE);
            // A refused file must leave every byte of filler in place, so not even the part that
            // would have fitted may be copied.
            EXPECT_EQ(untouched, Bytes(c.size, 0xEE));
        }
    }
    // Refusals are reported through the return value alone: after all the wrong sizes above, no
    // prompt has been shown.
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}
