// Song formats 0 and 1: their records, where they are found and written,
// and the older order of a file's first pages.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperFileOld/LooperSongFile.h"
#include "LooperData/LooperFileOld/LooperSongOld.h"

#include <gtest/gtest.h>

namespace
{
// 960 blocks of 128 KiB: 64 pages of 2048 bytes with 2046 of audio (11
// units of 186, 704 per block), chains of 312.
constexpr DWORD CHIP = 10027;
constexpr DWORD PAGE = 2046;
constexpr DWORD UNIT = 186;
constexpr DWORD INFO = 960;

// A format-0 record as the device keeps it, built here by hand.
std::vector<uint8_t> OldRecord(WORD block, BYTE page, BYTE unit, const std::vector<WORD>& chain)
{
    std::vector<uint8_t> r(2624, 0xFF);
    const char tag[7] = {'l', 'o', 'o', 'p', 'e', 'r', 0};
    std::copy(tag, tag + 7, r.begin());
    std::copy(tag, tag + 7, r.begin() + 2616);
    r[8] = 1;
    r[10] = r[11] = 0;
    r[12] = uint8_t(block);
    r[13] = uint8_t(block >> 8);
    r[14] = page;
    r[15] = unit;
    for (size_t i = 0; i < chain.size(); ++i)
    {
        r[16 + 2 * i] = uint8_t(chain[i]);
        r[17 + 2 * i] = uint8_t(chain[i] >> 8);
    }
    return r;
}
} // namespace

class LooperOldFormat : public CLooperTest
{
  protected:
    void SetUp() override
    {
        CLooperTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openLooper(CHIP));
    }

    template <class TSong> std::unique_ptr<TSong> song(CNandBlockBits& bits)
    {
        std::unique_ptr<TSong> s(new TSong());
        s->set_nand_block(INFO, cfg, link.get());
        EXPECT_EQ(s->load_song_info(bits), LOOPER_ACTION_SUCCESS);
        return s;
    }

    // Where the p-th page of audio of chain block i lies in the older order.
    static DWORD OlderPage(DWORD i, DWORD p) { return i == 0 ? (p == 0 ? 63 : p - 1) : p; }

    // The audio of blocks, page by page in the older order, as on the NAND.
    std::vector<BYTE> nandAudio(const std::vector<WORD>& blocks, DWORD len) const
    {
        std::vector<BYTE> out;
        for (DWORD i = 0; out.size() < len; ++i)
            for (DWORD p = 0; p < 64 && out.size() < len; ++p)
            {
                const std::vector<uint8_t> page = nand->bytes(pageAddr(blocks[i], OlderPage(i, p)), PAGE);
                out.insert(out.end(), page.begin(), page.begin() + std::min<size_t>(PAGE, len - out.size()));
            }
        return out;
    }
};

TEST_F(LooperOldFormat, OldSlotsAreProbedDownwardFromTheTop)
{
    struct SCase
    {
        const char* name;
        std::vector<DWORD> tagged; // pages that hold a record
        DWORD slot;
        DWORD length;
    };
    // clang-format off
    const SCase cases[] = {
        {"slot at page 40",        {0, 38, 40}, 40, 3 * UNIT},
        {"only the slot at page 0", {0},        0,  1 * UNIT},
        {"erased info block",      {},          0,  0},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nand->erase(blockAddr(INFO));
        for (DWORD p : c.tagged)
            program(INFO, p, OldRecord(0, 0, BYTE(p / 20), {7}));
        dev->clearLog();
        CNandBlockBits bits;
        std::unique_ptr<CLooperSongOld> s = song<CLooperSongOld>(bits);
        EXPECT_EQ(s->get_info_page(), int(c.slot));
        EXPECT_EQ(s->get_file_length(), c.length);
        EXPECT_EQ(bits.test(7), c.length != 0);
        std::vector<uint32_t> probes;
        for (DWORD p = 62; p >= std::max<DWORD>(c.slot, 2); p -= 2)
            probes.push_back(pageAddr(INFO, p));
        EXPECT_EQ(readsOfLength(2), probes);
        // The record of 2624 bytes is read in the link's chunks of 1009.
        EXPECT_EQ(readsOfLength(1009),
                  (std::vector<uint32_t>{pageAddr(INFO, c.slot), pageAddr(INFO, c.slot) + 1009}));
    }
}

TEST_F(LooperOldFormat, OldLengthsInWholeUnits)
{
    struct SCase
    {
        DWORD len;
        WORD block;
        BYTE page;
        BYTE unit;
        DWORD readBack;
    };
    // clang-format off
    const SCase cases[] = {
        {10,     0, 0, 0, 186},
        {186,    0, 0, 0, 186},
        {187,    0, 0, 1, 372},
        {133035, 1, 1, 0, 133176},
    };
    // clang-format on
    CNandBlockBits bits;
    std::unique_ptr<CLooperSongOld> s = song<CLooperSongOld>(bits);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.len);
        t_time t;
        s->length_convert(c.len, t);
        EXPECT_EQ(t.wBlock, c.block);
        EXPECT_EQ(t.byPage, c.page);
        EXPECT_EQ(t.byUnit, c.unit);
        nand->erase(blockAddr(INFO));
        program(INFO, 0, OldRecord(c.block, c.page, c.unit, {3, 4}));
        s = song<CLooperSongOld>(bits);
        EXPECT_EQ(s->get_file_length(), c.readBack);
    }
}

TEST_F(LooperOldFormat, OldWriteUsesTheOlderPageOrderAndRaisesTheFlag)
{
    CNandBlockBits bits;
    std::unique_ptr<CLooperSongOld> s = song<CLooperSongOld>(bits);
    ASSERT_EQ(s->get_info_page(), 0);
    const DWORD len = 64 * PAGE + PAGE + 45;
    const std::vector<BYTE> data = Song(len);
    dev->clearLog();
    CProgressRecorder progress;
    ASSERT_EQ(s->write_file({50, 51}, data.data(), len, &progress), LOOPER_ACTION_SUCCESS);
    QCoreApplication::processEvents();

    // The first page of audio lies on the last page of the first block.
    EXPECT_EQ(nand->bytes(pageAddr(50, 63), PAGE), std::vector<uint8_t>(data.begin(), data.begin() + PAGE));
    EXPECT_EQ(nand->bytes(pageAddr(50, 0), PAGE),
              std::vector<uint8_t>(data.begin() + PAGE, data.begin() + 2 * PAGE));
    EXPECT_EQ(nandAudio({50, 51}, len), data);
    // The last page: 45 bytes, zeros up to one unit, then erased.
    const std::vector<uint8_t> last = nand->page(51, 1);
    EXPECT_TRUE(std::all_of(last.begin() + 45, last.begin() + UNIT, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(last.begin() + UNIT, last.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(nand->isErased(51, 2));
    // Each page is written once with the device's checksum.
    EXPECT_EQ(requestsOf(0x24).size(), 66u);
    // Progress after each block.
    const std::vector<std::pair<quint64, quint64>> expectedProgress = {{64 * PAGE, len}, {len, len}};
    EXPECT_EQ(progress.events, expectedProgress);

    // The record goes to the slot after the current one (page 2), then the
    // flag: sixteen erases of 2 KiB in system flash and a zero word.
    EXPECT_EQ(nand->bytes(pageAddr(INFO, 2), 2624), OldRecord(1, 1, 0, {50, 51}));
    EXPECT_EQ(s->get_info_page(), 2);
    std::vector<uint32_t> flagErases;
    for (const SSimRequest& r : requestsOf(0x21))
        if (r.type == FLASH_TYPE_SYSTEM)
            flagErases.push_back(r.addr);
    std::vector<uint32_t> expectedErases;
    for (uint32_t a = 0x10000; a < 0x18000; a += 0x800)
        expectedErases.push_back(a);
    EXPECT_EQ(flagErases, expectedErases);
    const SSimRequest flag = requestsOf(0x22).back();
    EXPECT_EQ(flag.type, FLASH_TYPE_SYSTEM);
    EXPECT_EQ(flag.addr, 0x10000u);
    EXPECT_EQ(flag.data, Bytes({0x00, 0x00}));

    // Read back in the same order, without the device's page checksums.
    s = song<CLooperSongOld>(bits);
    ASSERT_EQ(s->get_file_length(), 716u * UNIT);
    std::vector<BYTE> back(716 * UNIT);
    dev->clearLog();
    ASSERT_EQ(s->read_file(back.data(), DWORD(back.size()), nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + len, back.end(), [](BYTE b) { return b == 0; }));
    EXPECT_TRUE(requestsOf(0x24).empty());
}

TEST_F(LooperOldFormat, OldRecordAfterTheTopSlotAndItsFailures)
{
    program(INFO, 62, OldRecord(0, 0, 0, {7}));
    CNandBlockBits bits;
    std::unique_ptr<CLooperSongOld> s = song<CLooperSongOld>(bits);
    ASSERT_EQ(s->get_info_page(), 62);
    const std::vector<BYTE> data = Song(3 * UNIT);
    ASSERT_EQ(s->write_file({9}, data.data(), 3 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(s->get_info_page(), 0);
    EXPECT_TRUE(nand->isErased(INFO, 62));
    EXPECT_EQ(nand->bytes(pageAddr(INFO, 0), 2624), OldRecord(0, 0, 2, {9}));

    // A page whose checksum mismatches fails at once, as a failed write.
    nand->failChecksum(9, 63, 1);
    EXPECT_EQ(s->write_file({9}, data.data(), 3 * UNIT, nullptr), LOOPER_ACTION_WRITE_FAILED);

    // The fourth erase of the flag area fails: the record stands, the flag not.
    SSimFault f;
    f.eKind = SSimFault::NAK;
    f.nCmd = 0x21;
    f.nSkip = 1 + 3; // the data block, then three flag erases
    dev->injectFault(f);
    dev->clearLog();
    EXPECT_EQ(s->write_file({9}, data.data(), 3 * UNIT, nullptr), LOOPER_ACTION_WRITE_FLAG_FAILED);
    EXPECT_EQ(s->get_info_page(), 2);
    EXPECT_EQ(requestsOf(0x22).back().type, FLASH_TYPE_NAND);
}

// A chain that does not fit leaves a damaged slot without a file; the
// record still stands, so block 3, which it names, stays reserved.
TEST_F(LooperOldFormat, DamagedOldAndTaggedChainsStandAsDamagedSlots)
{
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> record; // at page 0
        bool tagged;
        QString message;
    };
    // clang-format off
    const SCase cases[] = {
        {"format 0, entry past the block map", OldRecord(1, 0, 0, {3, 8000}), false, "Error:Block chain 1 greater than 8000"},
        {"format 0, entry in the info blocks", OldRecord(1, 0, 0, {3, 961}),  false, "Error:Block chain 1 greater than 960"},
        {"format 0, longer than the chain",    OldRecord(400, 0, 0, {3}),     false, "Error:File length needs 401 blocks, block chain holds 312"},
        {"format 1, entry past the block map", TaggedRecord(312, 705, {3, 9000}),  true,  "Error:Block chain 1 greater than 8000"},
        {"format 1, entry in the info blocks", TaggedRecord(312, 705, {3, 960}),   true,  "Error:Block chain 1 greater than 960"},
        {"format 1, longer than the chain",    TaggedRecord(312, 313 * 704, {3}),  true,  "Error:File length needs 313 blocks, block chain holds 312"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nand->erase(blockAddr(INFO));
        program(INFO, 0, c.record);
        prompts().reset();
        CNandBlockBits bits;
        std::unique_ptr<CLooperSongBase> s;
        if (c.tagged)
            s = song<CLooperSongFile>(bits);
        else
            s = song<CLooperSongOld>(bits);
        EXPECT_EQ(prompts().messages(), QStringList{c.message});
        EXPECT_FALSE(s->is_file_exist());
        EXPECT_TRUE(s->is_file_damaged());
        EXPECT_TRUE(bits.test(3));
        EXPECT_EQ(bits.count(), 1u);
    }
}

TEST_F(LooperOldFormat, TaggedRecordsAreFoundByBisection)
{
    struct SCase
    {
        const char* name;
        std::vector<std::vector<uint8_t>> pages; // from page 0
        ELooperActionResult result;
        DWORD page;
        DWORD length;
    };
    std::vector<uint8_t> offByOne = TaggedRecord(312, 2, {5});
    offByOne[offByOne.size() - 2] += 1;
    // Unplugged while the record was written: its checksum reads erased.
    std::vector<uint8_t> cutShort = TaggedRecord(312, 4, {7});
    cutShort.resize(cutShort.size() - 2);
    // clang-format off
    const SCase cases[] = {
        {"page 0 then a free page", {TaggedRecord(312, 2, {5})},                                          LOOPER_ACTION_SUCCESS,        0,             2 * UNIT},
        {"three records",           {TaggedRecord(312, 2, {5}), TaggedRecord(312, 3, {6}), TaggedRecord(312, 4, {7})}, LOOPER_ACTION_SUCCESS,     2,             4 * UNIT},
        {"no record",               {},                                                               LOOPER_ACTION_SUCCESS,        LOOPER_NO_PAGE, 0},
        {"checksum off by one",     {offByOne},                                                       LOOPER_ACTION_CHECKSUM_ERROR, 0,             0},
        // The record before a last one cut short is current; a complete
        // last record that fails leaves the slot damaged at its page.
        {"last of three cut short", {TaggedRecord(312, 2, {5}), TaggedRecord(312, 3, {6}), cutShort},          LOOPER_ACTION_SUCCESS,        1,             3 * UNIT},
        {"last of three damaged",   {TaggedRecord(312, 2, {5}), TaggedRecord(312, 3, {6}), offByOne},          LOOPER_ACTION_CHECKSUM_ERROR, 2,             0},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nand->erase(blockAddr(INFO));
        for (size_t p = 0; p < c.pages.size(); ++p)
            program(INFO, DWORD(p), c.pages[p]);
        CNandBlockBits bits;
        CLooperSongFile s;
        s.set_nand_block(INFO, cfg, link.get());
        EXPECT_EQ(s.load_song_info(bits), c.result);
        // A damaged record keeps its page: the next record goes behind it.
        EXPECT_EQ(s.get_info_page(), c.page);
        EXPECT_EQ(s.get_file_length(), c.length);
        EXPECT_EQ(s.is_file_damaged(), c.result != LOOPER_ACTION_SUCCESS);
    }
}

TEST_F(LooperOldFormat, TaggedWritesAppendWithOnePlainTryPerPage)
{
    CNandBlockBits bits;
    std::unique_ptr<CLooperSongFile> s = song<CLooperSongFile>(bits);
    const DWORD len = 2 * PAGE + 10;
    const std::vector<BYTE> data = Song(len);
    dev->clearLog();
    CProgressRecorder progress;
    ASSERT_EQ(s->write_file({20}, data.data(), len, &progress), LOOPER_ACTION_SUCCESS);
    QCoreApplication::processEvents();
    EXPECT_EQ(nand->bytes(pageAddr(20, 63), PAGE), std::vector<uint8_t>(data.begin(), data.begin() + PAGE));
    EXPECT_EQ(nandAudio({20}, len), data);
    EXPECT_EQ(nand->bytes(pageAddr(INFO, 0), 633), TaggedRecord(312, len / UNIT, {20}));
    EXPECT_TRUE(requestsOf(0x24).empty());
    EXPECT_EQ(progress.events, (std::vector<std::pair<quint64, quint64>>{{len, len}}));
    EXPECT_EQ(s->get_record_flag(), 0xFF);

    // The next record goes behind it, without an erase of the info block.
    dev->clearLog();
    ASSERT_EQ(s->write_file({21}, data.data(), 3 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(s->get_info_page(), 1u);
    EXPECT_EQ(requestsOf(0x21).size(), 1u);
    s = song<CLooperSongFile>(bits);
    EXPECT_EQ(s->get_info_page(), 1u);
    EXPECT_EQ(s->get_file_length(), 3 * UNIT);

    // A page that fails is not tried again.
    nand->failWrite(22, 0, 1);
    dev->clearLog();
    EXPECT_EQ(s->write_file({22}, data.data(), 2 * PAGE, nullptr), LOOPER_ACTION_WRITE_FAILED);
    EXPECT_EQ(writesAt(pageAddr(22, 0)), 1u);
}
