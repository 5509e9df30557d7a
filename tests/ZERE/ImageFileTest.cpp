// Raw image files: a file is exactly one image or it is refused, and a write
// replaces the old file only when every byte arrived.
#include "support/PromptRecorder.h"

#include "ZERE/ImageFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr UINT LEN = 40;
// Marks bytes that no read has changed. The first 40 bytes of pattern() never take this value, so
// even a partial read into the buffer shows up.
constexpr BYTE UNTOUCHED = 0xEE;

// Steps of 7 run through all 256 byte values before repeating, so shifted or swapped data does not
// compare equal.
QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 1);
    return b;
}

// Uses QFile directly, so the tests of reading do not depend on WriteImageFile. The file is closed
// when f goes out of scope, and a short write returns false just as a failed open does.
bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class ImageFile : public ::testing::Test
{
  protected:
    void SetUp() override { CPromptRecorder::instance().reset(); }
    CPromptRecorder& prompts() { return CPromptRecorder::instance(); }
    QTemporaryDir dir;
};

TEST_F(ImageFile, OnlyAFileOfExactlyOneImageIsRead)
{
    const struct
    {
        int size;
        ZERE::EImageFileResult result;
        // clang-format off
    } cases[] = {
        {0,             ZERE::IMAGE_FILE_WRONG_SIZE},
        {1,             ZERE::IMAGE_FILE_WRONG_SIZE},
        {int(LEN) - 1,  ZERE::IMAGE_FILE_WRONG_SIZE},
        {int(LEN),      ZERE::IMAGE_FILE_OK},
        {int(LEN) + 1,  ZERE::IMAGE_FILE_WRONG_SIZE},
        {3 * int(LEN),  ZERE::IMAGE_FILE_WRONG_SIZE},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath("image.bin");
        const QByteArray bytes = pattern(c.size);
        // WriteOnly truncates, so the cases can share one file name without bytes of an earlier
        // case left behind.
        ASSERT_TRUE(writeRaw(path, bytes));
        // The buffer holds exactly one image, so reading all of a 41- or 120-byte file would run
        // past its end.
        std::vector<BYTE> buf(LEN, UNTOUCHED);
        EXPECT_EQ(ZERE::ReadImageFile(path, buf.data(), LEN), c.result);
        if (c.result == ZERE::IMAGE_FILE_OK)
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buf.data()), int(LEN)), bytes);
        else
            EXPECT_EQ(buf, std::vector<BYTE>(LEN, UNTOUCHED)) << "a refused file changes nothing";
        // A wrong size is told by the result alone; a box appears only when the file cannot be
        // opened, as in the next test.
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}

TEST_F(ImageFile, AMissingFileShowsTheOpenBox)
{
    std::vector<BYTE> buf(LEN, UNTOUCHED);
    EXPECT_EQ(ZERE::ReadImageFile(dir.filePath("none.ibx"), buf.data(), LEN), ZERE::IMAGE_FILE_OPEN_FAILED);
    EXPECT_EQ(prompts().messages(),
              QStringList{"Open file 'none.ibx' failed, it may be occupied by other process"});
    EXPECT_EQ(buf, std::vector<BYTE>(LEN, UNTOUCHED));
}

TEST_F(ImageFile, WriteReplacesAnOlderLongerFileWithExactlyTheImage)
{
    const QString path = dir.filePath("out.bin");
    // Without truncation, 960 of these bytes would remain after the 40-byte image and the
    // comparison below would fail.
    ASSERT_TRUE(writeRaw(path, QByteArray(1000, 'x')));
    const QByteArray image = pattern(int(LEN));
    EXPECT_EQ(ZERE::WriteImageFile(path, reinterpret_cast<const BYTE*>(image.constData()), LEN),
              ZERE::IMAGE_FILE_OK);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), image);
}

TEST_F(ImageFile, WriteIntoAMissingFolderFailsWithTheOpenBox)
{
    const QByteArray image = pattern(int(LEN));
    // The folders no/such are never created, and the write must fail instead of making them. The
    // box names only out.fcp, without its path.
    EXPECT_EQ(ZERE::WriteImageFile(dir.filePath("no/such/out.fcp"),
                                   reinterpret_cast<const BYTE*>(image.constData()), LEN),
              ZERE::IMAGE_FILE_OPEN_FAILED);
    EXPECT_EQ(prompts().messages(),
              QStringList{"Open file 'out.fcp' failed, it may be occupied by other process"});
}
