// ".fcp" preset files: exactly one image, both ways.
#include "support/PromptRecorder.h"

#include "UI/Dialog/FootCtrlPlus/Data/FcpFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Exports and imports a preset file as the raw bytes of one image, 23646 of them. Images are
// filled with a pattern that depends on a seed and compared byte for byte, so a lost or shifted
// part shows up.
std::unique_ptr<SFootCtrlPlusImage> filledImage(BYTE seed)
{
    std::unique_ptr<SFootCtrlPlusImage> image(new SFootCtrlPlusImage);
    auto* p = reinterpret_cast<BYTE*>(image.get());
    for (size_t i = 0; i < sizeof(*image); ++i)
        p[i] = BYTE(i * 31 + seed);
    return image;
}

QByteArray bytesOf(const SFootCtrlPlusImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(&image), int(sizeof(image)));
}
} // namespace

class FcpFile : public ::testing::Test
{
  protected:
    void SetUp() override { CPromptRecorder::instance().reset(); }
    QTemporaryDir dir;
};

TEST_F(FcpFile, ExportThenImportGivesTheSameImage)
{
    const QString path = dir.filePath("preset.fcp");
    const auto out = filledImage(3);
    ASSERT_TRUE(write_image_file(path, *out));
    EXPECT_EQ(QFileInfo(path).size(), 23646);
    // Another seed makes every byte differ from the exported image, so an import that copied
    // nothing, or only a part, would fail.
    auto in = filledImage(99);
    ASSERT_EQ(read_image_file(path, *in), IMAGE_FILE_OK);
    EXPECT_EQ(bytesOf(*in), bytesOf(*out));
}

TEST_F(FcpFile, OtherSizesLeaveTheImageAsItWas)
{
    // 23645 and 23647 are one byte either side of the right size.
    for (int size : {0, 10, 23645, 23647, 30000})
    {
        SCOPED_TRACE(size);
        const QString path = dir.filePath("odd.fcp");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(size, '\x5A')), size);
        f.close();
        auto image = filledImage(7);
        // Taken before the read, to show that a refused file changes nothing in the caller's
        // image.
        const QByteArray before = bytesOf(*image);
        EXPECT_EQ(read_image_file(path, *image), IMAGE_FILE_WRONG_SIZE);
        EXPECT_EQ(bytesOf(*image), before);
    }
}
