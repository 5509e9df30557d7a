/*
 * Checks how CPackFile opens a firmware pack, refuses a damaged one and unpacks its entries. The
 * tests build a pack in memory with STestPack, spoil bytes where wanted, write it to a temporary
 * folder and read it back through open, get_file_config and get_file_data. Faults found by open
 * leave the object without entries, while a fault inside a compressed block shows only when that
 * entry is asked for. Reasons are read from get_last_error, not from message boxes.
 */
#include "support/PromptRecorder.h"
#include "support/TestPack.h"

#include "UI/Dialog/Update/PackFile/PackFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{
class PackFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The recorder is one shared instance, so messages left by an earlier test would upset the
        // zero counts checked below.
        CPromptRecorder::instance().reset();
    }

    // Calls with the same name reuse one path, so a loop that writes pack.dat replaces the pack of
    // the round before. EXPECT is used because a fatal ASSERT returns without a value, which a
    // function returning QString cannot do.
    QString write(const QByteArray& bytes, const QString& name = "pack.dat")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    // Two entries (a 9000-byte one and a 700-byte one) and a third of 10 bytes.
    static STestPack threeEntries()
    {
        STestPack p;
        // Sizes and pattern seeds all differ, so a mixed-up entry or length shows in the
        // comparison.
        p.entries = {{Layout(0, 0x0, 0x4000, 0x1000), PatternBytes(9000, 1)},
                     {Layout(0, 0x8000, 0x9000, 0x1000), PatternBytes(700, 2)},
                     {Layout(5, 0x10000, 0x11000, 0x1000), PatternBytes(10, 3)}};
        return p;
    }

    QTemporaryDir dir;
};

TEST_F(PackFile, ValidPacksOpenAndHandOutTheirEntries)
{
    const STestPack expected = threeEntries();
    CPackFile pack;
    ASSERT_TRUE(pack.open(write(expected.build())));
    EXPECT_EQ(pack.get_file_count(), 3u);
    EXPECT_EQ(pack.get_file_product_ID(), 10026u);
    for (UINT i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const STestPackEntry& want = expected.entries[i];
        UINT len = 0;
        // len is set by each call: first to the length of the layout text, then to that of the
        // unpacked data.
        const BYTE* text = pack.get_file_config(i, len);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(text), int(len)), want.layout);
        const BYTE* data = pack.get_file_data(i, len);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(len)), want.data);
        EXPECT_EQ(pack.get_file_code_len(i), UINT(want.data.size()));
    }
    EXPECT_TRUE(pack.get_last_error().isEmpty());
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);

    // A pack without entries opens too.
    STestPack empty;
    // The object still holds the three-entry pack, so a count of 0 shows that a second open
    // replaces the earlier entries.
    ASSERT_TRUE(pack.open(write(empty.build(), "empty.dat")));
    EXPECT_EQ(pack.get_file_count(), 0u);
}

// Text that is not wholly a number within 32 bits gives 0, not a part of it: "10O26" contains a
// letter O, and 4294967296 is one more than the largest UINT. Leading zeros are dropped, so
// "00850" gives 850. The pack opens in all these cases.
TEST_F(PackFile, ProductIdIsTheDecimalTextWithinItsField)
{
    struct SCase
    {
        QByteArray text;
        UINT expected;
    };
    // clang-format off
    const SCase cases[] = {
        {"10026",                                  10026},
        {"00850",                                  850},
        {"",                                       0},
        {"10O26",                                  0},
        {"4294967295",                             4294967295u},
        {"4294967296",                             0},
        // All 80 bytes are digits and no NUL follows: the id ends with its
        // field; reading on into the tag would give no number at all.
        {QByteArray(75, '0') + "10026",            10026},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text.constData());
        STestPack p;
        p.productId = c.text;
        CPackFile pack;
        ASSERT_TRUE(pack.open(write(p.build())));
        EXPECT_EQ(pack.get_file_product_ID(), c.expected);
    }
}

// Each case spoils a valid pack in one way. Cases aimed at a check behind a checksum reseal the
// head or entry after the change; otherwise the checksum error would come first and hide the one
// wanted.
TEST_F(PackFile, BrokenPacksAreRefusedWithTheirReason)
{
    struct SCase
    {
        const char* name;
        std::function<void(QByteArray&)> damage;
        QString error;
    };
    // The "one byte past" cases set one field to size - other + 1, so offset + length is size + 1.
    // The wrapping cases aim at a 32-bit sum: 0xFFFFFFF0 + 0x20 would come to 0x10 and seem to lie
    // inside the file.
    const int e1 = EntryHeadAt(0);
    // Deflate expands data by at most about 1032 to 1, so an announced length of stored length *
    // 1032 + 1 is refused by open, before anything is unpacked.
    const int e3 = EntryHeadAt(2);
    // clang-format off
    const SCase cases[] = {
        {"empty file",              [](QByteArray& b) { b.clear(); },                                   "File header incomplete"},
        {"head cut at 127 bytes",   [](QByteArray& b) { b.truncate(127); },                             "File header incomplete"},
        {"tag changed",             [](QByteArray& b) { b[PACK_TOKEN_AT + 10] = 'x'; ResealHead(b); },  "File Token Error"},
        {"unread head byte changed",[](QByteArray& b) { b[5] = char(b[5] + 1); },                       "File header checksum Error"},
        {"head checksum changed",   [](QByteArray& b) { b[PACK_HEAD_SUM_AT] = char(b[PACK_HEAD_SUM_AT] + 1); }, "File header checksum Error"},
        {"count 100",               [](QByteArray& b) { b[PACK_COUNT_AT] = char(100); ResealHead(b); }, "File count Error"},
        {"count 255",               [](QByteArray& b) { b[PACK_COUNT_AT] = char(255); ResealHead(b); }, "File count Error"},
        {"third head cut short",    [e3](QByteArray& b) { b.truncate(e3 + 127); },                     "Data3 header incomplete"},
        {"third head changed",      [e3](QByteArray& b) { b[e3 + 3] = char(b[e3 + 3] + 1); },          "Data3l header checksum Error"},
        {"layout one byte past",    [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CONFIG_OFFSET_AT, uint32_t(b.size()) - GetLE32(b, e1 + ENTRY_CONFIG_LEN_AT) + 1); ResealEntry(b, 0); }, "Data1 config out of file"},
        {"layout offset wraps",     [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CONFIG_OFFSET_AT, 0xFFFFFFFF); ResealEntry(b, 0); }, "Data1 config out of file"},
        {"layout length maximal",   [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CONFIG_LEN_AT, 0xFFFFFFFF); ResealEntry(b, 0); },    "Data1 config out of file"},
        {"data one byte past",      [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_DATA_LEN_AT, uint32_t(b.size()) - GetLE32(b, e1 + ENTRY_DATA_OFFSET_AT) + 1); ResealEntry(b, 0); }, "Data1 data out of file"},
        {"data offset wraps",       [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_DATA_OFFSET_AT, 0xFFFFFFF0); SetLE32(b, e1 + ENTRY_DATA_LEN_AT, 0x20); ResealEntry(b, 0); }, "Data1 data out of file"},
        {"last data block cut",     [](QByteArray& b) { b.chop(1); },                                   "Data3 data out of file"},
        {"unpacked length maximal", [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CODE_LEN_AT, 0xFFFFFFFF); ResealEntry(b, 0); }, "Data1 length Error"},
        {"unpacked beyond deflate", [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CODE_LEN_AT, GetLE32(b, e1 + ENTRY_DATA_LEN_AT) * 1032 + 1); ResealEntry(b, 0); }, "Data1 length Error"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so that damage does not add up.
        QByteArray bytes = threeEntries().build();
        c.damage(bytes);
        CPackFile pack;
        EXPECT_FALSE(pack.open(write(bytes)));
        EXPECT_EQ(pack.get_last_error(), c.error);
        // Nothing of a refused pack can be read.
        EXPECT_EQ(pack.get_file_count(), 0u);
        UINT len = 0;
        EXPECT_EQ(pack.get_file_data(0, len), nullptr);
    }

    CPackFile pack;
    EXPECT_FALSE(pack.open(dir.filePath("missing.dat")));
    EXPECT_EQ(pack.get_last_error(), "Open file failed");
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}

// These packs pass open because their heads, checksums and bounds agree. The fault shows only when
// get_file_data unpacks the entry.
TEST_F(PackFile, EntriesThatDoNotUnpackYieldNoData)
{
    struct SCase
    {
        const char* name;
        std::function<void(STestPack&)> change;
        std::function<void(QByteArray&)> damage;
        QString error;
    };
    // The first entry really holds 9000 bytes. Announcing 8999 or 9001 is reported as a length
    // error, announcing 100 as a failed decode.
    const int e1 = EntryHeadAt(0);
    // The two empty functions fill the column a case does not use: change acts before the pack is
    // built, damage on the finished bytes.
    const auto keep = [](QByteArray&) {};
    const auto same = [](STestPack&) {};
    // clang-format off
    const SCase cases[] = {
        {"another key",            [](STestPack& p) { p.entries[0].key = BYTE(PACK_XOR_KEY ^ 0x01); }, keep, "decode bin file failed"},
        {"unscrambled",            [](STestPack& p) { p.entries[0].key = 0; },                         keep, "decode bin file failed"},
        {"zlib stream changed",    same, [e1](QByteArray& b) { const int at = int(GetLE32(b, e1 + ENTRY_DATA_OFFSET_AT)) + 20; b[at] = char(b[at] ^ 0x10); }, "decode bin file failed"},
        {"announced one short",    same, [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CODE_LEN_AT, 8999); ResealEntry(b, 0); }, "Data1 length Error"},
        {"announced one long",     same, [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CODE_LEN_AT, 9001); ResealEntry(b, 0); }, "Data1 length Error"},
        {"announced far too short",same, [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_CODE_LEN_AT, 100); ResealEntry(b, 0); },  "decode bin file failed"},
        {"no stored bytes",        same, [e1](QByteArray& b) { SetLE32(b, e1 + ENTRY_DATA_LEN_AT, 0); SetLE32(b, e1 + ENTRY_CODE_LEN_AT, 0); ResealEntry(b, 0); }, "decode bin file failed"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        STestPack p = threeEntries();
        c.change(p);
        QByteArray bytes = p.build();
        c.damage(bytes);
        CPackFile pack;
        ASSERT_TRUE(pack.open(write(bytes)));
        // An arbitrary start value that shows a failed call leaves len untouched.
        UINT len = 1234;
        EXPECT_EQ(pack.get_file_data(0, len), nullptr);
        EXPECT_EQ(len, 1234u);
        EXPECT_EQ(pack.get_last_error(), c.error);
        // The other entries are not affected.
        EXPECT_NE(pack.get_file_data(1, len), nullptr);
    }
}

TEST_F(PackFile, OneBufferServesEveryEntry)
{
    CPackFile pack;
    ASSERT_TRUE(pack.open(write(threeEntries().build())));
    UINT len = 0;
    // Kept to compare addresses. The next call overwrites the contents, so a caller must use or
    // copy an entry before asking for another.
    const BYTE* large = pack.get_file_data(0, len);
    ASSERT_NE(large, nullptr);
    // A smaller entry after a larger one unpacks into the same buffer and
    // still gives exactly its own length.
    const BYTE* small = pack.get_file_data(2, len);
    EXPECT_EQ(small, large);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(small), int(len)), PatternBytes(10, 3));
    // Layout text goes through the same buffer, so a layout and its data cannot be held at the
    // same time.
    const BYTE* text = pack.get_file_config(1, len);
    EXPECT_EQ(text, large);

    // An index at the count gives nothing and leaves the last error alone.
    EXPECT_EQ(pack.get_file_data(3, len), nullptr);
    EXPECT_EQ(pack.get_file_config(3, len), nullptr);
    EXPECT_TRUE(pack.get_last_error().isEmpty());
}

// open checks the bounds against the full file, but data is read only when asked for, so that read
// needs its own check. The third block ends the file: cutting 5 bytes harms it alone, and the
// first entry still unpacks.
TEST_F(PackFile, APackCutAfterOpeningIsNotReadPastItsEnd)
{
    const QByteArray bytes = threeEntries().build();
    const QString path = write(bytes);
    CPackFile pack;
    ASSERT_TRUE(pack.open(path));
    ASSERT_TRUE(WriteBytes(path, bytes.left(bytes.size() - 5)));
    UINT len = 0;
    EXPECT_EQ(pack.get_file_data(2, len), nullptr);
    EXPECT_EQ(pack.get_last_error(), "Data3 read failed");
    EXPECT_NE(pack.get_file_data(0, len), nullptr);
}
} // namespace
