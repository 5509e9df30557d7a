/*
 * Checks how fixed-size binary images are read from and written to files in a temporary directory
 * that lasts for one test. Reads go into a buffer pre-filled with 0xEE, so a test can tell a full
 * copy from a refused one that must leave the buffer alone. Failures to open show up twice, as the
 * call's result and as a message in the shared CPromptRecorder, which the fixture resets around
 * each test so that messages do not carry over.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"

#include "support/PromptRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace
{
typedef std::vector<BYTE> Bytes;

constexpr qint64 IMAGE = 93;

Bytes counting(size_t n)
{
    Bytes out(n);
    // Values start at 1 and wrap as a BYTE, so element 255 is 0 and element 256 is 1 again. Within
    // the first 93 bytes all values differ, which exposes a copy from the wrong offset.
    for (size_t i = 0; i < n; ++i)
        out[i] = BYTE(i + 1);
    return out;
}

class ImageFileTest : public ::testing::Test
{
  protected:
    void SetUp() override { CPromptRecorder::instance().reset(); }
    void TearDown() override { CPromptRecorder::instance().reset(); }

    QString file_of(const Bytes& bytes)
    {
        // Every call reuses this path, so the old content has to go: the 93-byte case that follows
        // the 500-byte one would otherwise still find 500 bytes. The QFile closes on return, which
        // flushes the data before the caller reads it.
        const QString path = dir.filePath("image.bin");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    QTemporaryDir dir;
};
} // namespace

TEST_F(ImageFileTest, ReadTakesTheImageOnlyFromAFileOfTheRightSize)
{
    struct SCase
    {
        const char* name;
        size_t fileSize;
        EImageFileSize rule;
        EImageFileResult result;
    };
    // clang-format off
    const SCase cases[] = {
        {"exact size",               93,  IMAGE_SIZE_EXACT,    IMAGE_FILE_OK},
        {"one byte short",           92,  IMAGE_SIZE_EXACT,    IMAGE_FILE_WRONG_SIZE},
        {"one byte long",            94,  IMAGE_SIZE_EXACT,    IMAGE_FILE_WRONG_SIZE},
        {"empty",                    0,   IMAGE_SIZE_EXACT,    IMAGE_FILE_WRONG_SIZE},
        {"longer, image at start",   500, IMAGE_SIZE_AT_LEAST, IMAGE_FILE_OK},
        {"exact, image at start",    93,  IMAGE_SIZE_AT_LEAST, IMAGE_FILE_OK},
        {"shorter, image at start",  92,  IMAGE_SIZE_AT_LEAST, IMAGE_FILE_WRONG_SIZE},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = file_of(counting(c.fileSize));
        Bytes mirror(IMAGE, 0xEE);
        EXPECT_EQ(read_image_file(path, mirror.data(), IMAGE, c.rule), c.result);
        // On success the buffer holds 1 to 93, also for the 500-byte file, whose image is its
        // first 93 bytes. On a wrong size not one byte may have changed.
        EXPECT_EQ(mirror, c.result == IMAGE_FILE_OK ? counting(IMAGE) : Bytes(IMAGE, 0xEE));
    }
    // A wrong size is reported by the result alone; only a failed open brings up a message.
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}

TEST_F(ImageFileTest, MissingFileShowsTheOpenMessageAndChangesNothing)
{
    Bytes mirror(IMAGE, 0xEE);
    EXPECT_EQ(read_image_file(dir.filePath("DADU.bin"), mirror.data(), IMAGE), IMAGE_FILE_OPEN_FAILED);
    EXPECT_EQ(mirror, Bytes(IMAGE, 0xEE));
    EXPECT_EQ(CPromptRecorder::instance().messages(),
              QStringList{"Open file 'DADU.bin' failed, it may be occupied by other process"});
}

TEST_F(ImageFileTest, WriteThenReadGivesTheSameBytes)
{
    struct SImage
    {
        BYTE bytes[300];
    } out, in;
    // The factor 13 is odd, so all 256 byte values occur before the pattern repeats; i = 20 gives
    // 260, stored as 4.
    for (int i = 0; i < 300; ++i)
        out.bytes[i] = BYTE(i * 13);
    const QString path = dir.filePath("preset.drx");
    // The struct overloads take no size argument, so the 300 bytes expected below come from the
    // type itself.
    ASSERT_TRUE(write_image_file(path, out));
    EXPECT_EQ(QFile(path).size(), 300);
    EXPECT_EQ(read_image_file(path, in), IMAGE_FILE_OK);
    EXPECT_EQ(Bytes(in.bytes, in.bytes + 300), Bytes(out.bytes, out.bytes + 300));
}

TEST_F(ImageFileTest, WriteThatCannotCreateTheFileFails)
{
    const Bytes data = counting(10);
    // The parent folders do not exist and the write must not create them. The message names only
    // the last part of the path.
    EXPECT_FALSE(write_image_file(dir.filePath("no/such/folder/all.bin"), data.data(), 10));
    EXPECT_EQ(CPromptRecorder::instance().messages(),
              QStringList{"Open file 'all.bin' failed, it may be occupied by other process"});
}

TEST_F(ImageFileTest, SizeNoticeNamesTheFileAndTheSize)
{
    EXPECT_EQ(image_file_size_text("/some/where/DEZ.bin", 3792),
              "The file 'DEZ.bin' is not a configuration of 3792 bytes; nothing was changed.");
}
