/*
 * Feeds small layout texts to CFlashConfig and checks the sectors, free size and error text that
 * come out. Sections are taken from FLASH 1 upwards and end at the first missing number, so a text
 * without FLASH 1 is accepted and gives no sectors. The two table tests load text directly, one
 * for accepted layouts and one for refused ones; the later tests cover the sector count for a data
 * length and loading from a file. Results are copied into a small local struct so that whole lists
 * can be compared and printed.
 */
#include "support/TestPack.h"

#include "UI/Dialog/Update/PackFile/FlashConfig.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Holds the three values of a sector that the tables compare. The member order matters, because
// the tables and sectorsOf() fill it by position.
struct SSector
{
    DWORD type;
    DWORD start;
    DWORD size;
};

// Copies the sectors in the order the config holds them, so a comparison with a table row also
// checks their order.
std::vector<SSector> sectorsOf(const CFlashConfig& c)
{
    std::vector<SSector> out;
    for (const SFlashSector& s : c.get_flash_sectors())
        out.push_back({s.dwFlashType, s.dwStartAddr, s.dwSize});
    return out;
}

// The vector comparison inside EXPECT_EQ finds this through the namespace of SSector, so it has to
// stay beside the struct.
bool operator==(const SSector& a, const SSector& b)
{
    return a.type == b.type && a.start == b.start && a.size == b.size;
}

// GoogleTest calls this when a comparison fails; without it the sector would be shown as raw
// bytes. The stream belongs to the caller, so it is set back to decimal at the end.
void PrintTo(const SSector& s, std::ostream* os)
{
    *os << "{" << s.type << ", 0x" << std::hex << s.start << ", 0x" << s.size << std::dec << "}";
}

// A section is cut into sectors from its start until its end is covered, rounding up. From 0x0 to
// 0x2800 with 0x1000 sectors gives three, the last reaching to 0x3000. At the top of the address
// space the last sector may end exactly at 2^32, one past the highest address.
TEST(FlashConfig, ValidLayoutsGiveTheirSectors)
{
    struct SCase
    {
        const char* name;
        QByteArray text;
        std::vector<SSector> sectors;
        // Sum of end minus start over the sections, not of the sector sizes. With two sections,
        // 0x2000 + 0xE000 gives 0x10000, although the four sectors together cover 0x12000.
        UINT freeSize;
    };
    // clang-format off
    const SCase cases[] = {
        {"no section",              "",                                                   {}, 0},
        {"no FLASH 1",              LayoutText({}) + "[FLASH 2]\nTYPE=0\n",               {}, 0},
        {"three whole sectors",     Layout(0, 0x0, 0x3000, 0x1000),                       {{0, 0x0, 0x1000}, {0, 0x1000, 0x1000}, {0, 0x2000, 0x1000}}, 0x3000},
        {"last sector reaches past",Layout(0, 0x0, 0x2800, 0x1000),                       {{0, 0x0, 0x1000}, {0, 0x1000, 0x1000}, {0, 0x2000, 0x1000}}, 0x2800},
        {"comment and upper 0X",    LayoutText({{"5", "0X8000;first block", "0x9000 ; end", "4096"}}), {{5, 0x8000, 0x1000}}, 0x1000},
        {"decimal with blanks",     LayoutText({{" 1 ", "  32768  ", "\"36864\"", "0x1000"}}),         {{1, 32768, 0x1000}}, 0x1000},
        {"two sections follow",     LayoutText({{"0", "0x0", "0x2000", "0x1000"}, {"0", "0x2000", "0x10000", "0x8000"}}),
                                    {{0, 0x0, 0x1000}, {0, 0x1000, 0x1000}, {0, 0x2000, 0x8000}, {0, 0xA000, 0x8000}}, 0x10000},
        {"FLASH 3 without FLASH 2", Layout(0, 0x0, 0x1000, 0x1000) + "[FLASH 3]\nTYPE=0\nStart Address=0x1000\nEnd Address=0x2000\nSector Size=0x1000\n",
                                    {{0, 0x0, 0x1000}}, 0x1000},
        {"top of the address space",Layout(0, 0xFFFFE000, 0xFFFFFFFF, 0x1000),            {{0, 0xFFFFE000, 0x1000}, {0, 0xFFFFF000, 0x1000}}, 0x1FFF},
        {"CRLF, comments, BOM",     "\xEF\xBB\xBF; made by hand\r\n[FLASH 1]\r\n# area\r\nTYPE = 6\r\nStart Address = 0x100\r\nEnd Address = 0x300\r\nSector Size = 0x100\r\n",
                                    {{6, 0x100, 0x100}, {6, 0x200, 0x100}}, 0x200},
        {"later key wins",          "[FLASH 1]\nTYPE=0\nStart Address=0x5000\nStart Address=0x0\nEnd Address=0x1000\nSector Size=0x1000\n",
                                    {{0, 0x0, 0x1000}}, 0x1000},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each row, so no sectors or error text carry over from the row before.
        CFlashConfig config;
        EXPECT_TRUE(config.load_flash_config_text(c.text)) << config.get_last_error().toStdString();
        EXPECT_EQ(sectorsOf(config), c.sectors);
        EXPECT_EQ(config.get_flash_free_size(), c.freeSize);
    }
}

// Each row breaks one rule and expects the exact message for it. Type 257 would turn into the
// accepted type 1 if it were cut to a byte, so the range has to be checked on the full number. A
// 0x2000 sector at 0xFFFFF000 would end beyond 2^32, and 0x80000000 bytes in 0x100 sectors would
// make 8,388,608 entries.
TEST(FlashConfig, InconsistentLayoutsAreRefused)
{
    struct SCase
    {
        const char* name;
        QByteArray text;
        QString error;
        size_t sectorsKept; // of the sections before the failing one
    };
    // A second section behind a valid first one of two sectors.
    auto second = [](const STestLayoutSection& s) {
        // The first section ends at 0x2000, so s must start there to get past the address check;
        // the gap row starts at 0x3000 instead.
        return LayoutText({{"0", "0x0", "0x2000", "0x1000"}, s});
    };
    // clang-format off
    const SCase cases[] = {
        {"type differs",           second({"5", "0x2000", "0x3000", "0x1000"}),   "All FLASH should be same type!", 2},
        {"start empty",            LayoutText({{"0", "", "0x1000", "0x1000"}}),   "FLASH start address is empty", 0},
        {"start missing",          "[FLASH 1]\nTYPE=0\nEnd Address=0x1000\nSector Size=0x1000\n", "FLASH start address is empty", 0},
        {"gap to FLASH 2",         second({"0", "0x3000", "0x4000", "0x1000"}),   "FLASH 2 address not follow the last flash", 2},
        {"end empty",              LayoutText({{"0", "0x0", "", "0x1000"}}),      "FLASH end address is empty", 0},
        {"end missing",            "[FLASH 1]\nTYPE=0\nStart Address=0x0\nSector Size=0x1000\n", "FLASH end address is empty", 0},
        {"type not a number",      LayoutText({{"one", "0x0", "0x1000", "0x1000"}}), "FLASH 1 TYPE is not a number", 0},
        {"type empty",             LayoutText({{"", "0x0", "0x1000", "0x1000"}}), "FLASH 1 TYPE is not a number", 0},
        {"type in hexadecimal",    LayoutText({{"0x1", "0x0", "0x1000", "0x1000"}}), "FLASH 1 TYPE is not a number", 0},
        {"type no flash area",     LayoutText({{"2", "0x0", "0x1000", "0x1000"}}), "FLASH 1 TYPE is not a flash area", 0},
        {"type beyond a byte",     LayoutText({{"257", "0x0", "0x1000", "0x1000"}}), "FLASH 1 TYPE is not a flash area", 0},
        {"start not a number",     LayoutText({{"0", "abc", "0x1000", "0x1000"}}), "FLASH 1 start address is not a number", 0},
        {"start 0x alone",         LayoutText({{"0", "0x", "0x1000", "0x1000"}}), "FLASH 1 start address is not a number", 0},
        {"start beyond 32 bits",   LayoutText({{"0", "0x100000000", "0x1000", "0x1000"}}), "FLASH 1 start address is not a number", 0},
        {"start negative",         LayoutText({{"0", "-4096", "0x1000", "0x1000"}}), "FLASH 1 start address is not a number", 0},
        {"end not a number",       LayoutText({{"0", "0x0", "0x1000g", "0x1000"}}), "FLASH 1 end address is not a number", 0},
        {"end equals start",       LayoutText({{"0", "0x1000", "0x1000", "0x1000"}}), "FLASH 1 end address is not above its start address", 0},
        {"end below start",        LayoutText({{"0", "0x2000", "0x1000", "0x1000"}}), "FLASH 1 end address is not above its start address", 0},
        {"end 0 after FLASH 1",    second({"0", "0x2000", "0", "0x1000"}),         "FLASH 2 end address is not above its start address", 2},
        {"sector size 0",          LayoutText({{"0", "0x0", "0x1000", "0"}}),     "FLASH 1 sector size is 0", 0},
        {"sector size empty",      LayoutText({{"0", "0x0", "0x1000", ""}}),      "FLASH 1 sector size is empty", 0},
        {"sector size missing",    "[FLASH 1]\nTYPE=0\nStart Address=0x0\nEnd Address=0x1000\n", "FLASH 1 sector size is empty", 0},
        {"sector size a list",     LayoutText({{"0", "0x0", "0x1000", "0x800, 0x800"}}), "FLASH 1 sector size is not a number", 0},
        {"sectors would wrap",     Layout(0, 0xFFFFF000, 0xFFFFFFFF, 0x2000),     "FLASH 1 sectors pass the end of the address space", 0},
        {"too many sectors",       Layout(0, 0x0, 0x80000000, 0x100),             "FLASH 1 has too many sectors", 0},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFlashConfig config;
        EXPECT_FALSE(config.load_flash_config_text(c.text));
        EXPECT_EQ(config.get_last_error(), c.error);
        // A failed load does not empty the list: sections accepted before the failure stay in it.
        // Callers must therefore go by the return value and not by whether there are sectors.
        EXPECT_EQ(config.get_flash_sectors().size(), c.sectorsKept);
    }
}

// The count is the number of leading sectors needed to hold the length. It is at least one when
// the layout has sectors, even for length 0, and stops at the number available: 20,000 bytes would
// need five sectors of 4,096, but the answer is 3.
TEST(FlashConfig, SectorCountForALength)
{
    CFlashConfig config;
    ASSERT_TRUE(config.load_flash_config_text(Layout(0, 0x0, 0x3000, 0x1000)));
    // clang-format off
    const std::pair<UINT, UINT> cases[] = {
        {5000, 2}, {8192, 2}, {8193, 3}, {20000, 3}, {0, 1}, {4096, 1}, {0xFFFFFFFF, 3},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(config.envaluate_sector_count_to_save_data(c.first), c.second);
    }
    // Sectors of different sizes count by their own sizes.
    CFlashConfig mixed;
    ASSERT_TRUE(mixed.load_flash_config_text(
        LayoutText({{"0", "0x0", "0x1000", "0x1000"}, {"0", "0x1000", "0x11000", "0x8000"}})));
    // The sectors are 0x1000, 0x8000 and 0x8000 bytes. One byte more than the first holds takes
    // the second; the first two hold 0x9000, so 0x9001 takes the third.
    EXPECT_EQ(mixed.envaluate_sector_count_to_save_data(0x1001), 2u);
    EXPECT_EQ(mixed.envaluate_sector_count_to_save_data(0x9001), 3u);
    // Without a loaded layout there is no sector to count, so the minimum of one does not apply.
    CFlashConfig none;
    EXPECT_EQ(none.envaluate_sector_count_to_save_data(0), 0u);
    EXPECT_EQ(none.envaluate_sector_count_to_save_data(100), 0u);
}

TEST(FlashConfig, FilesAreReadAsTheyAreNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("layout.ini");
    CFlashConfig config;
    // Fails on purpose to leave an error text behind. The file does not exist yet, so the next
    // load fails too, and the earlier message is expected to be still there.
    config.load_flash_config_text(LayoutText({{"0", "", "0x1000", "0x1000"}}));
    EXPECT_FALSE(config.load_flash_config(path));
    EXPECT_EQ(config.get_last_error(), "FLASH start address is empty");

    // Two layouts of equal size written to the same file within one second:
    // each load sees the text just written.
    const QByteArray a = Layout(0, 0x1000, 0x2000, 0x1000);
    const QByteArray b = Layout(5, 0x3000, 0x4000, 0x1000);
    // Keeps the size from giving the change away; the test would prove less if the two texts
    // differed in length.
    ASSERT_EQ(a.size(), b.size());
    for (const QByteArray& text : {a, b, a})
    {
        ASSERT_TRUE(WriteBytes(path, text));
        QFile f(path);
        // Opened for reading and writing because setFileTime() needs an open file and write-only
        // mode would empty it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Gives every version the same modification time. A reader that caches by path, size and
        // time would then return the previous layout.
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000), QFileDevice::FileModificationTime);
        f.close();
        CFlashConfig fresh;
        ASSERT_TRUE(fresh.load_flash_config(path));
        // Stops here if the list is empty, since the next line reads element 0.
        ASSERT_EQ(fresh.get_flash_sectors().size(), 1u);
        EXPECT_EQ(fresh.get_flash_sectors()[0].dwStartAddr, text == a ? 0x1000u : 0x3000u);
    }
}
} // namespace
