/*
 * Pins the keyboard's memory images to fixed byte positions, and the factory file to those images.
 * The tests set or load fields through the structs and then compare raw bytes cut out by bytes_of,
 * so a changed field order, width or padding makes them fail.
 */
#include "UI/Dialog/Vrk25Mini/Data/MiniKeyboardImage.h"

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

// Nothing checks the range: from + count must stay within sizeof(image).
template <class T> Bytes bytes_of(const T& image, size_t from, size_t count)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&image) + from;
    return Bytes(p, p + count);
}
} // namespace

TEST(MiniKeyboardImageTest, FieldsHaveTheDeviceBytes)
{
    SMiniKeyboardGlobal global{};
    global.tempo = 120;
    EXPECT_EQ(bytes_of(global, 12, 2), (Bytes{0x78, 0x00}));
    // 300 is 0x012C, stored low byte first; 120 alone would not show where the high byte goes.
    global.tempo = 300;
    EXPECT_EQ(bytes_of(global, 12, 2), (Bytes{0x2C, 0x01}));

    SMiniKeyboardUser user{};
    user.keybed_para.octave = -1;
    user.keybed_para.transpose = -12;
    EXPECT_EQ(bytes_of(user, 1, 2), (Bytes{0xFF, 0xF4}));

    user.pedal_para = MINI_SUSTAIN_PEDAL_MODE;
    EXPECT_EQ(bytes_of(user, 88, 5), (Bytes{0, 0, 64, 0, 127}));
    EXPECT_EQ(image_offset(user, &user.pedal_para), 88u);
    EXPECT_EQ(image_offset(user, &user.btn_para.sysex), 10u);
}

TEST(MiniKeyboardImageTest, FactoryFileSplitsIntoTheTwoBlocks)
{
    CPromptRecorder::instance().reset();
    QTemporaryDir dir;
    const QString path = dir.filePath("DADU.bin");
    Bytes file(109);
    // The bytes fall from 200 to 92, all different, so a block cut at the wrong place cannot
    // match.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = BYTE(200 - i);
    {
        // The inner scope closes the file, which flushes it before the read below.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    }
    SMiniKeyboardFactory factory{};
    ASSERT_EQ(read_image_file(path, factory), IMAGE_FILE_OK);
    EXPECT_EQ(bytes_of(factory.glob, 0, 16), Bytes(file.begin(), file.begin() + 16));
    EXPECT_EQ(bytes_of(factory.usr, 0, 93), Bytes(file.begin() + 16, file.end()));
    EXPECT_EQ(factory.glob.keyCurve, 200);
    EXPECT_EQ(factory.usr.keybed_para.channel, 200 - 16);
}
