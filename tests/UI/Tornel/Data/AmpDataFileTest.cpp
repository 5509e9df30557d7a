// Amp-model files: part lengths, packing into the importer's image and the
// loaders' packet, and files of any length.
#include "support/PromptRecorder.h"
#include "support/TestFixtures.h"

#include "UI/Dialog/Tornel/Data/AmpDataFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

namespace
{
// Hands out a heap record whose lengths, part data and gate are zero and whose 60 header bytes run
// from 0xC0 to 0xFB. The header bytes all differ and none is zero, so a lost or shifted one shows
// in a comparison.
std::unique_ptr<SAmpDataFile> emptyRecord()
{
    std::unique_ptr<SAmpDataFile> r(new SAmpDataFile);
    std::memset(r.get(), 0, sizeof(*r));
    for (int i = 0; i < 60; ++i)
        r->header[i] = BYTE(0xC0 + i);
    return r;
}

QByteArray recordBytes(const SAmpDataFile& r)
{
    return QByteArray(reinterpret_cast<const char*>(&r), int(sizeof(r)));
}

// Part k's data filled with its own letter.
void fillPart(SAmpDataFile& r, int k, int32_t length)
{
    // The whole room is filled whatever the length says. Bytes past a short length are therefore
    // visible if packed by mistake, and an impossible length such as INT_MAX never drives the
    // memset.
    if (k == 0)
    {
        r.mainLength = length;
        std::memset(r.main, 'M', sizeof(r.main));
        return;
    }
    r.parts[k - 1].length = length;
    std::memset(r.parts[k - 1].data, 'a' + k - 1, sizeof(r.parts[k - 1].data));
}
} // namespace

class AmpDataFile : public ::testing::Test
{
  protected:
    void SetUp() override { CPromptRecorder::instance().reset(); }
    QTemporaryDir dir;

    // Writes the record as a file and reads it back through the reader.
    EAmpFileResult roundTrip(const SAmpDataFile& r, SAmpDataFile& back)
    {
        const QString path = dir.filePath("model.ampNGData");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
        // return a result.
        EXPECT_TRUE(WriteBytes(path, recordBytes(r)));
        return ReadAmpDataFile(path, back);
    }
};

TEST_F(AmpDataFile, PartLengthsDecideWhatIsPacked)
{
    const struct
    {
        const char* name;
        int32_t lengths[6]; // main part, parts 1..5
        // A result other than AMP_FILE_OK ends the case, so the image, packet and packed columns
        // of such rows are not looked at.
        EAmpFileResult read;
        EAmpFileResult image;
        EAmpFileResult packet;
        UINT packed; // 60 + the effective lengths
        // clang-format off
    } cases[] = {
        {"all zero",                   {0, 0, 0, 0, 0, 0},               AMP_FILE_OK,            AMP_FILE_OK,        AMP_FILE_OK,        60},
        {"negative lengths are empty", {-1, 3, INT_MIN, 2, -5000, 1},    AMP_FILE_OK,            AMP_FILE_OK,        AMP_FILE_OK,        66},
        {"parts at their room",        {1000, 5000, 5000, 0, 0, 0},      AMP_FILE_OK,            AMP_FILE_OK,        AMP_FILE_OK,        11060},
        {"main part past its room",    {20001, 0, 0, 0, 0, 0},           AMP_FILE_PART_TOO_LONG, AMP_FILE_OK,        AMP_FILE_OK,        0},
        {"part 3 past its room",       {0, 0, 0, 5001, 0, 0},            AMP_FILE_PART_TOO_LONG, AMP_FILE_OK,        AMP_FILE_OK,        0},
        {"largest length",             {0, 0, 0, 0, 0, INT_MAX},         AMP_FILE_PART_TOO_LONG, AMP_FILE_OK,        AMP_FILE_OK,        0},
        {"fills the image exactly",    {16324, 0, 0, 0, 0, 0},           AMP_FILE_OK,            AMP_FILE_OK,        AMP_FILE_OK,        16384},
        {"one byte past the image",    {16325, 0, 0, 0, 0, 0},           AMP_FILE_OK,            AMP_FILE_TOO_LARGE, AMP_FILE_TOO_LARGE, 16385},
        {"every part full",            {20000, 5000, 5000, 5000, 5000, 5000}, AMP_FILE_OK,       AMP_FILE_TOO_LARGE, AMP_FILE_TOO_LARGE, 45060},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto r = emptyRecord();
        for (int k = 0; k <= AMP_PARTS; ++k)
            fillPart(*r, k, c.lengths[k]);
        auto back = emptyRecord();
        ASSERT_EQ(roundTrip(*r, *back), c.read);
        if (c.read != AMP_FILE_OK)
            continue;
        // Negative lengths count as 0: {-1, 3, INT_MIN, 2, -5000, 1} packs 60 + 3 + 2 + 1 = 66
        // bytes. A main part of 16,324 gives exactly the image's 16,384.
        EXPECT_EQ(AmpPackedLength(*back), c.packed);
        // Both outputs start non-empty: a refused build must leave their size at 9, and a
        // successful one must replace the text, not append to it.
        QByteArray image("untouched"), packet("untouched");
        EXPECT_EQ(BuildAmpImage(*back, image), c.image);
        EXPECT_EQ(BuildAmpPacket(*back, packet), c.packet);
        EXPECT_EQ(image.size(), c.image == AMP_FILE_OK ? 16384 : int(sizeof("untouched")) - 1);
        EXPECT_EQ(packet.size(), c.packet == AMP_FILE_OK ? int(c.packed) : int(sizeof("untouched")) - 1);
    }
}

TEST_F(AmpDataFile, PartsFollowOneAnotherAndTheGateGoesAt0x3C00)
{
    auto r = emptyRecord();
    r->mainLength = 3;
    // The X bytes lie past the length of 3 and must not be packed; the same goes for the Y bytes
    // below.
    std::memcpy(r->main, "abcXXX", 6);
    r->parts[0].length = -5; // contributes nothing
    std::memcpy(r->parts[0].data, "zzz", 3);
    r->parts[1].length = 2;
    std::memcpy(r->parts[1].data, "deYY", 4);
    for (int i = 0; i < 20; ++i)
        r->gate[i] = BYTE(0xA0 + i);

    QByteArray image, packet;
    ASSERT_EQ(BuildAmpImage(*r, image), AMP_FILE_OK);
    ASSERT_EQ(BuildAmpPacket(*r, packet), AMP_FILE_OK);
    // The build puts its own tag over the first four header bytes, 0xC0 to 0xC3 here; the other 56
    // are the record's.
    QByteArray head = recordBytes(*r).left(60);
    head.replace(0, 4, QByteArray("AMP\0", 4));
    EXPECT_EQ(image.left(65), head + "abcde");
    EXPECT_EQ(image.mid(65, 0x3C00 - 65), QByteArray(0x3C00 - 65, '\0')) << "no earlier bytes show through";
    // The gate is the record's last 20 bytes, at 60 + (4 + 20,000) + 5 * (4 + 5,000) = 45,084. Its
    // first five give way to the tag, so 0xA5 to 0xB3 remain.
    QByteArray gate = recordBytes(*r).mid(45084, 20);
    gate.replace(0, 5, QByteArray("GATE\0", 5));
    EXPECT_EQ(image.mid(0x3C00, 20), gate);
    EXPECT_EQ(image.mid(0x3C00 + 20), QByteArray(16384 - 0x3C00 - 20, '\0'));
    EXPECT_EQ(packet, head + "abcde") << "the loaders send no gate and no padding";
}

TEST_F(AmpDataFile, TheGateOverwritesPackedBytesThatReachIt)
{
    auto r = emptyRecord();
    fillPart(*r, 0, 15400); // 60 + 15,400 passes 0x3C00 = 15,360
    QByteArray image;
    ASSERT_EQ(BuildAmpImage(*r, image), AMP_FILE_OK);
    EXPECT_EQ(image.mid(0x3C00, 5), QByteArray("GATE\0", 5));
    EXPECT_EQ(image.mid(0x3C00 + 5, 15), QByteArray(15, '\0')) << "the rest of the record's gate part";
    // Packed data ends at 15,460 and the gate at 15,380, so 80 bytes of the main part survive
    // behind it.
    EXPECT_EQ(image.mid(0x3C00 + 20, 60 + 15400 - 0x3C00 - 20), QByteArray(60 + 15400 - 0x3C00 - 20, 'M'));
    EXPECT_EQ(image.at(60 + 15400), '\0');
}

TEST_F(AmpDataFile, FilesOfAnyLengthFillAZeroedRecord)
{
    const QString path = dir.filePath("short.ampData");
    QByteArray bytes(100, '\x11');
    const int32_t ten = 10;
    // Offset 60 holds the main length. Left as 0x11 bytes it would be 0x11111111, far past the
    // 20,000 bytes of room, and the read would be refused.
    bytes.replace(60, 4, QByteArray(reinterpret_cast<const char*>(&ten), 4));
    ASSERT_TRUE(WriteBytes(path, bytes));
    auto r = emptyRecord();
    std::memset(r.get(), 0xEE, sizeof(*r)); // what an earlier file left
    ASSERT_EQ(ReadAmpDataFile(path, *r), AMP_FILE_OK);
    EXPECT_EQ(recordBytes(*r).left(100), bytes);
    // Lengths left as 0xEE bytes would be negative and count as empty, so the packed length below
    // would still be 70; this comparison is what shows stale bytes.
    EXPECT_EQ(recordBytes(*r).mid(100), QByteArray(45004, '\0'));
    EXPECT_EQ(AmpPackedLength(*r), 70u);

    // A longer file is cut at the record's end.
    QByteArray longer = recordBytes(*emptyRecord());
    longer.append(QByteArray(5000, '\x7F'));
    ASSERT_TRUE(WriteBytes(path, longer));
    ASSERT_EQ(ReadAmpDataFile(path, *r), AMP_FILE_OK);
    EXPECT_EQ(recordBytes(*r), longer.left(45104));

    EXPECT_EQ(ReadAmpDataFile(dir.filePath("gone.ampNGData"), *r), AMP_FILE_OPEN_FAILED);
    // The list holds one message, so the two successful reads above said nothing.
    EXPECT_EQ(CPromptRecorder::instance().messages(),
              QStringList{"Open file 'gone.ampNGData' failed, it may be occupied by other process"});
}
