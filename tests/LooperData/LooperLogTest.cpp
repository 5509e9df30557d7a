// Info-block logs whose last record fails its checksum. A write cut short
// leaves the record before it current, as long as no other file's current
// record holds one of its blocks; a complete record damaged since leaves
// the slot damaged, every block its log names reserved until it is deleted.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperDrumData.h"
#include "LooperData/LooperFileBuff.h"
#include "LooperData/LooperFileMorvath1/LooperSongFileMorvath1.h"
#include "LooperData/LooperFileOld/LooperSongFile.h"
#include "LooperData/LooperSongData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// 2000 blocks of 256 KiB (64 pages of 4092 bytes), chains of 200, three songs.
constexpr DWORD SONG_CHIP = 10625;
// 990 blocks of 128 KiB (64 pages of 2046 bytes), chains of 305, four files.
constexpr DWORD DRUM_CHIP = 10626;

// Format 1 on a song model's NAND: no model record names that format, so
// this list is made to create its files.
class CTaggedSongData : public CLooperSongData
{
  public:
    using CLooperSongData::CLooperSongData;

  protected:
    CLooperSongBase* create_file(ELooperSongFormat) override { return new CLooperSongFile(); }
};

enum EKind
{
    KIND_SONG,   // format 2: chain record summed with its fill
    KIND_TAGGED, // format 1: "HD" record with a 16-bit byte sum
    KIND_DRUM,   // drum file: chain record summed over the chain only
};

struct SKind
{
    const char* name;
    EKind kind;
    DWORD chip;
};

const SKind KINDS[] = {
    {"songs, format 2", KIND_SONG, SONG_CHIP},
    {"songs, format 1", KIND_TAGGED, SONG_CHIP},
    {"drum files", KIND_DRUM, DRUM_CHIP},
};

QString DamagedText(int slot)
{
    return QString::asprintf(
        "Song %.3d info is damaged (checksum error)! Delete the song to use its slot again.", slot);
}

// What a loaded file object shows.
struct SLoaded
{
    ELooperActionResult result = LOOPER_ACTION_FAILED;
    DWORD page = 0;
    DWORD length = 0;
    bool damaged = false;
    bool earlier = false;
    CNandBlockBits bits;
};

// What a row expects of the log's last record.
enum EOutcome
{
    LAST_CURRENT,    // it passes after all
    EARLIER_CURRENT, // cut short: the record before it is current
    SLOT_DAMAGED,    // complete but damaged
};

// A list of one kind, with what the tests ask of it beyond the store.
struct SList
{
    std::unique_ptr<ILooperFileStore> store;
    std::function<const CNandBlockBits&()> bits;
};
} // namespace

class LooperLog : public CLooperTest
{
  protected:
    DWORD chainBytes() const { return (2 * cfg.maxChainBlocks + 3) / 4 * 4; }
    DWORD recordLength(EKind k) const { return chainBytes() + (k == KIND_TAGGED ? 9 : 8); }
    DWORD chainOffset(EKind k) const { return k == KIND_TAGGED ? 7 : 4; }
    DWORD sumOffset(EKind k) const { return chainOffset(k) + chainBytes(); }
    DWORD sumBytes(EKind k) const { return k == KIND_TAGGED ? 2 : 4; }

    std::vector<uint8_t> record(EKind k, DWORD units, const std::vector<WORD>& blocks) const
    {
        if (k == KIND_TAGGED)
            return TaggedRecord(cfg.maxChainBlocks, units, blocks);
        return ChainRecord(cfg.maxChainBlocks, units, blocks, k == KIND_SONG);
    }

    template <class TFile> SLoaded loadAs(const SNandFlashConfig& geometry)
    {
        TFile file;
        file.set_nand_block(geometry.dataBlocks, geometry, link.get());
        SLoaded out;
        out.result = file.load_song_info(out.bits);
        out.page = file.get_info_page();
        out.length = file.get_file_length();
        out.damaged = file.is_file_damaged();
        out.earlier = file.is_earlier_record_current();
        return out;
    }

    SLoaded loadFile(EKind k, const SNandFlashConfig& geometry)
    {
        switch (k)
        {
        case KIND_SONG:
            return loadAs<CLooperSongFileMorvath1>(geometry);
        case KIND_TAGGED:
            return loadAs<CLooperSongFile>(geometry);
        case KIND_DRUM:
            return loadAs<LooperFileBuff>(geometry);
        }
        return SLoaded();
    }

    template <class TList> SList makeAs(DWORD start)
    {
        TList* list = new TList(link.get());
        list->set_random_source(FixedStart(start));
        SList out;
        out.store.reset(list);
        out.bits = [list]() -> const CNandBlockBits& { return list->get_block_status(); };
        return out;
    }

    SList makeList(EKind k, DWORD start)
    {
        switch (k)
        {
        case KIND_SONG:
            return makeAs<CLooperSongData>(start);
        case KIND_TAGGED:
            return makeAs<CTaggedSongData>(start);
        case KIND_DRUM:
            break;
        }
        return makeAs<CLooperDrumData>(start);
    }

    // The record the program wrote last into an info block: the last
    // programmed page of the block.
    std::vector<uint8_t> lastRecord(EKind k, DWORD info) const
    {
        for (DWORD p = cfg.pagesPerBlock; p-- > 0;)
            if (!nand->isErased(info, p))
                return nand->bytes(pageAddr(info, p), recordLength(k));
        return {};
    }

    // An info block holding the records at pages 0, 1, ... as the device
    // keeps its log (the program itself rewrites page 0 of a song's block).
    void putLog(DWORD info, const std::vector<std::vector<uint8_t>>& records)
    {
        nand->erase(blockAddr(info));
        for (size_t p = 0; p < records.size(); ++p)
            program(info, DWORD(p), records[p]);
    }

    std::vector<BYTE> readSlot(ILooperFileStore& store, UINT slot)
    {
        std::vector<BYTE> audio(store.get_file_length(slot));
        EXPECT_EQ(store.read_file(slot, audio.data(), DWORD(audio.size()), nullptr), LOOPER_ACTION_SUCCESS);
        return audio;
    }
};

// Which records read as a write cut short, for each record layout: a log
// of a good record at page 0 (block 5) and, at page 1, a record of blocks
// 20 and 21 changed as the row says. A cut leaves the record's first bytes
// and erased bytes behind them; a complete record that took a bit error
// never reads like that, wherever the bit lies.
TEST_F(LooperLog, CutShortIsToldFromCompleteButDamaged)
{
    struct SRow
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&, DWORD chain, DWORD sum, DWORD sumLen)> change;
        EOutcome outcome;
    };
    auto cutAt = [](std::vector<uint8_t>& r, DWORD at) { std::fill(r.begin() + at, r.end(), 0xFF); };
    // clang-format off
    const SRow rows[] = {
        {"cut after the units and one entry",
         [&](std::vector<uint8_t>& r, DWORD c, DWORD, DWORD) { cutAt(r, c + 2); }, EARLIER_CURRENT},
        {"cut just before the checksum",
         [&](std::vector<uint8_t>& r, DWORD, DWORD s, DWORD) { cutAt(r, s); }, EARLIER_CURRENT},
        {"cut after one byte of the checksum",
         [&](std::vector<uint8_t>& r, DWORD, DWORD s, DWORD) { cutAt(r, s + 1); }, EARLIER_CURRENT},
        {"cut before the checksum's last byte",
         [&](std::vector<uint8_t>& r, DWORD, DWORD s, DWORD n) { cutAt(r, s + n - 1); }, EARLIER_CURRENT},
        {"a chain bit flipped",
         [](std::vector<uint8_t>& r, DWORD c, DWORD, DWORD) { r[c] ^= 0x01; }, SLOT_DAMAGED},
        {"a high chain bit flipped",
         [](std::vector<uint8_t>& r, DWORD c, DWORD, DWORD) { r[c + 1] ^= 0x80; }, SLOT_DAMAGED},
        {"the checksum's lowest bit flipped",
         [](std::vector<uint8_t>& r, DWORD, DWORD s, DWORD) { r[s] ^= 0x01; }, SLOT_DAMAGED},
        {"the checksum's highest bit flipped",
         [](std::vector<uint8_t>& r, DWORD, DWORD s, DWORD n) { r[s + n - 1] ^= 0x80; }, SLOT_DAMAGED},
        // Its written checksum byte disagrees with the chain as read.
        {"a chain bit flipped, then cut in the checksum",
         [&](std::vector<uint8_t>& r, DWORD c, DWORD s, DWORD) { r[c] ^= 0x01; cutAt(r, s + 1); }, SLOT_DAMAGED},
    };
    // clang-format on
    for (const SKind& kind : KINDS)
    {
        SCOPED_TRACE(kind.name);
        ASSERT_NO_FATAL_FAILURE(openLooper(kind.chip));
        const EKind k = kind.kind;
        const DWORD info = cfg.dataBlocks;
        const DWORD perBlock = cfg.pagesPerBlock * cfg.pageDataLen / cfg.unit;
        for (const SRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            std::vector<uint8_t> last = record(k, perBlock + 1, {20, 21});
            row.change(last, chainOffset(k), sumOffset(k), sumBytes(k));
            putLog(info, {record(k, 3, {5}), last});
            prompts().reset();
            const SLoaded got = loadFile(k, cfg);
            const bool earlier = row.outcome == EARLIER_CURRENT;
            EXPECT_EQ(got.result, earlier ? LOOPER_ACTION_SUCCESS : LOOPER_ACTION_CHECKSUM_ERROR);
            EXPECT_EQ(got.earlier, earlier);
            EXPECT_EQ(got.damaged, !earlier);
            EXPECT_EQ(got.page, earlier ? 0u : 1u);
            EXPECT_EQ(got.length, earlier ? 3 * cfg.unit : 0u);
            // Block 5 is the current file's, or reserved with the rest of
            // the damaged log.
            EXPECT_TRUE(got.bits.test(5));
            EXPECT_EQ(prompts().messageCount(), 0);
        }
        TearDown();
        SetUp();
    }
}

// Only writes cut short may lie behind the current record: the walk back
// passes any number of them, and stops at a complete record that fails.
TEST_F(LooperLog, OnlyWritesCutShortLieBehindAnEarlierCurrentRecord)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(DRUM_CHIP));
    const DWORD info = cfg.dataBlocks;
    const DWORD c = cfg.maxChainBlocks;
    const std::vector<uint8_t> good = ChainRecord(c, 3, {5}, false);
    auto cut = [c](WORD block)
    {
        std::vector<uint8_t> r = ChainRecord(c, 2, {block}, false);
        std::fill(r.begin() + 6, r.end(), 0xFF);
        return r;
    };
    // A bit of its second entry (0xFFFF behind the one block) flipped.
    std::vector<uint8_t> flipped = ChainRecord(c, 2, {41}, false);
    flipped[8] ^= 0x01;
    struct SRow
    {
        const char* name;
        std::vector<std::vector<uint8_t>> log;
        bool damaged;
        std::vector<WORD> taken; // the current file's, or reserved
    };
    // clang-format off
    const SRow rows[] = {
        {"two cut writes",            {good, cut(40), cut(42)}, false, {5, 40, 42}},
        {"a damaged one, then a cut", {good, flipped, cut(42)}, true,  {5, 41, 42}},
        {"a cut, then a damaged one", {good, cut(40), flipped}, true,  {5, 40, 41}},
    };
    // clang-format on
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        putLog(info, row.log);
        const SLoaded got = loadFile(KIND_DRUM, cfg);
        EXPECT_EQ(got.damaged, row.damaged);
        EXPECT_EQ(got.earlier, !row.damaged);
        EXPECT_EQ(got.page, row.damaged ? 2u : 0u);
        EXPECT_EQ(got.length, row.damaged ? 0u : 3 * cfg.unit);
        EXPECT_EQ(got.bits.count(), row.taken.size());
        for (WORD b : row.taken)
            EXPECT_TRUE(got.bits.test(b)) << b;
    }
}

// Format 1 sums bytes into 16 bits, so a complete record can carry a
// checksum that reads erased (all ones). With a chain of 128 entries, a
// record of 255 units in block 255 sums to 0xFFFF and one of 254 units to
// 0xFFFE. A single bit error in such a record leaves it looking like a cut
// write only on its checksum; it still counts as damaged.
TEST_F(LooperLog, TaggedChecksumThatReadsErasedIsNoCutOnItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(SONG_CHIP));
    SNandFlashConfig geometry = cfg;
    geometry.maxChainBlocks = 128;
    const DWORD info = cfg.dataBlocks;
    auto tagged = [](DWORD units) { return TaggedRecord(128, units, {255}); };
    ASSERT_EQ(tagged(255)[263], 0xFF);
    ASSERT_EQ(tagged(255)[264], 0xFF);
    struct SRow
    {
        const char* name;
        std::vector<uint8_t> last;
        EOutcome outcome;
    };
    auto changed = [](std::vector<uint8_t> r, size_t at, uint8_t mask)
    {
        r[at] ^= mask;
        return r;
    };
    // clang-format off
    const SRow rows[] = {
        // As read, a record cut just before its checksum and the whole one
        // are the same bytes: it is current.
        {"sum all ones, as written",                 tagged(255),                      LAST_CURRENT},
        // The sum as read differs by one from all ones.
        {"sum all ones, low chain bit flipped",      changed(tagged(255), 7, 0x01),    SLOT_DAMAGED},
        // The sum as read differs by 16 (0x000F against 0xFFFF).
        {"sum all ones, a zero byte's bit flipped",  changed(tagged(255), 8, 0x10),    SLOT_DAMAGED},
        // 0xFFFE with its lowest bit flipped reads all ones.
        {"sum 0xFFFE, checksum bit flipped",         changed(tagged(254), 263, 0x01),  SLOT_DAMAGED},
        // A cut in the chain: the sum as read is far from all ones.
        {"sum all ones, cut in the chain",           [&] { std::vector<uint8_t> r = tagged(255);
                                                           std::fill(r.begin() + 8, r.end(), 0xFF);
                                                           return r; }(),              EARLIER_CURRENT},
    };
    // clang-format on
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        putLog(info, {TaggedRecord(128, 3, {5}), row.last});
        const SLoaded got = loadFile(KIND_TAGGED, geometry);
        EXPECT_EQ(got.result,
                  row.outcome == SLOT_DAMAGED ? LOOPER_ACTION_CHECKSUM_ERROR : LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(got.damaged, row.outcome == SLOT_DAMAGED);
        EXPECT_EQ(got.earlier, row.outcome == EARLIER_CURRENT);
        EXPECT_EQ(got.page, row.outcome == EARLIER_CURRENT ? 0u : 1u);
        const DWORD units = row.outcome == LAST_CURRENT ? 255 : row.outcome == EARLIER_CURRENT ? 3 : 0;
        EXPECT_EQ(got.length, units * cfg.unit);
    }
}

// Slot 0 written twice (blocks 20 and 21, then block 30), slot 1 written
// after a reload (from block 20 on, so that it gets blocks 20 and 21, or
// from 50 on), then slot 0's last record changed. Only a cut write with
// blocks that no other slot holds gives slot 0 its earlier file back; in
// every other case slot 0 is damaged, never reads slot 1's audio, and keeps
// the blocks of its whole log from new files until it is deleted.
TEST_F(LooperLog, EarlierRecordIsCurrentOnlyAfterACutWriteWhileItsBlocksAreItsOwn)
{
    struct SRow
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&, EKind)> change;
        bool reused; // slot 1 got blocks 20 and 21
        bool damaged;
    };
    // A bit of the second entry (0xFFFF behind the file's one block).
    const auto flipChain = [this](std::vector<uint8_t>& r, EKind k) { r[chainOffset(k) + 2] ^= 0x04; };
    const auto flipSum = [this](std::vector<uint8_t>& r, EKind k) { r[sumOffset(k)] ^= 0x01; };
    // Units and the first entry (block 30) made it, the rest reads erased.
    const auto cut = [this](std::vector<uint8_t>& r, EKind k)
    { std::fill(r.begin() + chainOffset(k) + 2, r.end(), 0xFF); };
    // clang-format off
    const SRow rows[] = {
        {"complete, chain bit flipped, blocks reused", flipChain, true,  true},
        {"complete, checksum bit flipped, blocks free", flipSum,  false, true},
        {"cut short, blocks reused",                   cut,       true,  true},
        {"cut short, blocks free",                     cut,       false, false},
    };
    // clang-format on
    for (const SKind& kind : KINDS)
        for (const SRow& row : rows)
        {
            SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
            ASSERT_NO_FATAL_FAILURE(openLooper(kind.chip));
            const EKind k = kind.kind;
            const DWORD info = cfg.dataBlocks;
            const DWORD unit = cfg.unit;
            // Just over one block, in whole units: two blocks.
            const DWORD twoBlocks = (cfg.pagesPerBlock * cfg.pageDataLen / unit + 1) * unit;
            const std::vector<BYTE> first = Song(twoBlocks, 1);
            const std::vector<BYTE> second = Song(3 * unit, 2);
            const std::vector<BYTE> other = Song(twoBlocks, 3);
            auto write = [&](UINT slot, DWORD start, const std::vector<BYTE>& audio)
            {
                SList list = makeList(k, start);
                ASSERT_EQ(list.store->load_song_info(), LOOPER_ACTION_SUCCESS);
                ASSERT_EQ(list.store->write_file(slot, audio.data(), DWORD(audio.size()), nullptr),
                          LOOPER_ACTION_SUCCESS);
            };
            ASSERT_NO_FATAL_FAILURE(write(0, 20, first));
            const std::vector<uint8_t> rec0 = lastRecord(k, info);
            ASSERT_EQ(rec0, record(k, twoBlocks / unit, {20, 21}));
            ASSERT_NO_FATAL_FAILURE(write(0, 30, second));
            const std::vector<uint8_t> rec1 = lastRecord(k, info);
            ASSERT_EQ(rec1, record(k, 3, {30}));
            putLog(info, {rec0, rec1});
            ASSERT_NO_FATAL_FAILURE(write(1, row.reused ? 20 : 50, other));
            {
                SList check = makeList(k, 0);
                ASSERT_EQ(check.store->load_song_info(), LOOPER_ACTION_SUCCESS);
                ASSERT_EQ(check.bits().test(20), row.reused);
                ASSERT_TRUE(check.bits().test(30));
            }
            std::vector<uint8_t> changed = rec1;
            row.change(changed, k);
            putLog(info, {rec0, changed});

            prompts().reset();
            SList list = makeList(k, 20);
            ASSERT_EQ(list.store->load_song_info(), LOOPER_ACTION_SUCCESS);
            EXPECT_EQ(list.store->is_file_damaged(0), row.damaged);
            EXPECT_EQ(list.store->is_file_exist(0), !row.damaged);
            // Slot 1 holds its own audio whatever happened to slot 0.
            EXPECT_EQ(readSlot(*list.store, 1), other);
            const CNandBlockBits& bits = list.bits();
            for (WORD b : {20, 21, 30})
                EXPECT_TRUE(bits.test(b)) << b;
            EXPECT_EQ(bits.count(), row.reused ? 3u : 5u);
            if (row.damaged)
            {
                EXPECT_EQ(prompts().messages(), QStringList{DamagedText(1)});
                EXPECT_EQ(list.store->get_file_length(0), 0u);
                EXPECT_EQ(list.store->get_name(0), "Song 001 -- 00:00");
            }
            else
            {
                EXPECT_EQ(prompts().messages(), QStringList());
                EXPECT_EQ(readSlot(*list.store, 0), first);
            }

            // A new file from block 20 on goes round slot 0's log (and slot
            // 1's blocks).
            dev->clearLog();
            ASSERT_EQ(list.store->write_file(2, second.data(), DWORD(second.size()), nullptr),
                      LOOPER_ACTION_SUCCESS);
            const std::vector<SSimRequest> erases = requestsOf(0x21);
            ASSERT_FALSE(erases.empty());
            EXPECT_EQ(erases[0].addr, blockAddr(22));

            if (row.damaged)
            {
                // Deleted, slot 0 is empty and what only its log held is free.
                ASSERT_EQ(list.store->delete_file(0), LOOPER_ACTION_SUCCESS);
                prompts().reset();
                ASSERT_EQ(list.store->load_song_info(), LOOPER_ACTION_SUCCESS);
                EXPECT_EQ(prompts().messages(), QStringList());
                EXPECT_FALSE(list.store->is_file_damaged(0));
                EXPECT_FALSE(list.store->is_file_exist(0));
                EXPECT_FALSE(list.bits().test(30));
                EXPECT_EQ(list.bits().test(20), row.reused);
                EXPECT_EQ(readSlot(*list.store, 1), other);
            }
            TearDown();
            SetUp();
        }
}

// Two slots whose last writes were cut short, with earlier records that
// share a block: neither can be told to be the right one, so both are
// damaged; a third slot's file is untouched.
TEST_F(LooperLog, EarlierRecordsSharingABlockAreBothDamaged)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(DRUM_CHIP));
    const DWORD info = cfg.dataBlocks;
    const DWORD c = cfg.maxChainBlocks;
    auto cutShort = [c](DWORD units, WORD block)
    {
        std::vector<uint8_t> r = ChainRecord(c, units, {block}, false);
        std::fill(r.begin() + 6, r.end(), 0xFF);
        return r;
    };
    // 704 units fill a block: 705 take blocks 7 and 8.
    putLog(info + 0, {ChainRecord(c, 705, {7, 8}, false), cutShort(2, 40)});
    putLog(info + 1, {ChainRecord(c, 5, {8}, false), cutShort(2, 41)});
    putLog(info + 2, {ChainRecord(c, 6, {9}, false), cutShort(2, 42)});
    prompts().reset();
    CLooperDrumData list(link.get());
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(prompts().messages(), (QStringList{DamagedText(1), DamagedText(2)}));
    EXPECT_TRUE(list.is_file_damaged(0));
    EXPECT_TRUE(list.is_file_damaged(1));
    EXPECT_FALSE(list.is_file_damaged(2));
    EXPECT_EQ(list.get_file_length(2), 6 * cfg.unit);
    for (WORD b : {7, 8, 9, 40, 41, 42})
        EXPECT_TRUE(list.get_block_status().test(b)) << b;
}

// After a load that stopped at a slot it could not read, an earlier record
// in a slot before it has not been checked against the slots behind: here
// slot 2 holds its block. It is listed but not read until a load gets
// through, which then finds it damaged.
TEST_F(LooperLog, EarlierRecordIsNotReadBeforeTheWholeListIsChecked)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(DRUM_CHIP));
    const DWORD info = cfg.dataBlocks;
    const DWORD c = cfg.maxChainBlocks;
    std::vector<uint8_t> cut = ChainRecord(c, 2, {40}, false);
    std::fill(cut.begin() + 6, cut.end(), 0xFF);
    putLog(info, {ChainRecord(c, 4, {7}, false), cut});
    program(info + 1, 0, ChainRecord(c, 5, {8}, false));
    program(info + 2, 0, ChainRecord(c, 6, {7}, false));
    // Reads of slot 1's info block get no answer.
    const uint32_t from = blockAddr(info + 1);
    const uint32_t to = blockAddr(info + 2);
    dev->setHandler([from, to](CSimDevice&, const SSimRequest& r)
                    { return r.cmd == 0x23 && r.addr >= from && r.addr < to; });
    CLooperDrumData list(link.get());
    prompts().reset();
    EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_READ_FAILED);
    ASSERT_TRUE(list.is_file_exist(0));
    std::vector<BYTE> audio(list.get_file_length(0));
    dev->clearLog();
    EXPECT_EQ(list.read_file(0, audio.data(), DWORD(audio.size()), nullptr), LOOPER_ACTION_FAILED);
    EXPECT_EQ(dev->requestCount(), 0u);

    dev->setHandler(nullptr);
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(prompts().messages(), QStringList{DamagedText(1)});
    EXPECT_TRUE(list.is_file_damaged(0));
    EXPECT_FALSE(list.is_file_exist(0));
    EXPECT_EQ(list.get_file_length(2), 6 * cfg.unit);
}
