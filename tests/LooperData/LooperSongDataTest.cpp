// The song list: loading, allocation of free blocks, refusals after a failed
// load, damaged slots, list texts and formatting.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperFileMorvath1/LooperSongFileMorvath1.h"
#include "LooperData/LooperFileOld/LooperSongFile.h"
#include "LooperData/LooperFileOld/LooperSongOld.h"
#include "LooperData/LooperSongData.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// 2000 blocks of 256 KiB (64 pages of 4092 bytes: 1408 units of 186 per
// block), chains of 330, nine songs, 44100 Hz.
constexpr DWORD PRO_CHIP = 10525;
// 64 pages of 4092 bytes are 261888 bytes of audio, exactly 1408 units of 186, so a length given
// in multiples of this fills its blocks with nothing left over.
constexpr DWORD PRO_BLOCK_UNITS = 1408;
// 990 blocks of 128 KiB (704 units per block), chains of 306, three songs.
constexpr DWORD NEW_CHIP = 10529;
constexpr DWORD NEW_BLOCK_UNITS = 704;
} // namespace

class LooperSongData : public CLooperTest
{
  protected:
    // Puts one record per slot whose chain holds the given blocks, whole.
    void markBlocks(const std::vector<WORD>& blocks, DWORD blockUnits)
    {
        // A record can name no more blocks than this, so a long list is cut into several slots:
        // 1997 blocks in chains of 330 take seven, with 17 blocks in the last. An empty list
        // writes no record.
        const DWORD c = cfg.maxChainBlocks;
        for (size_t at = 0, slot = 0; at < blocks.size(); at += c, ++slot)
        {
            const std::vector<WORD> chain(blocks.begin() + ptrdiff_t(at),
                                          blocks.begin() +
                                              ptrdiff_t(std::min<size_t>(blocks.size(), at + c)));
            // The units cover all blocks of the piece, so none of them lies behind the end of the
            // file. Slot n has its record in block dataBlocks + n.
            program(cfg.dataBlocks + DWORD(slot), 0, ChainRecord(c, DWORD(chain.size()) * blockUnits, chain));
        }
    }

    static std::vector<WORD> AllBlocksBut(DWORD count, std::initializer_list<WORD> free)
    {
        std::vector<WORD> v;
        for (DWORD b = 0; b < count; ++b)
            if (std::find(free.begin(), free.end(), WORD(b)) == free.end())
                v.push_back(WORD(b));
        return v;
    }
};

TEST_F(LooperSongData, AllocatesFreeBlocksFromAFixedStart)
{
    struct SCase
    {
        const char* name;
        std::vector<WORD> marked;
        // What the random source returns, before it is brought into the block range: 3 x 2000 +
        // 1996 = 7996 starts at 1996, like the case above it.
        DWORD random;
        DWORD need;
        ELooperActionResult result;
        // In the order the search meets them. From 1996 it takes 1996, passes 1997 and 1998, takes
        // 1999, goes round past 0, takes 1, passes 2 and takes 3. With too few free, the blocks
        // found so far are still in the vector.
        std::vector<WORD> blocks;
    };
    // clang-format off
    const SCase cases[] = {
        {"wraps to block 0",           {1997, 1998, 0, 2},                2000 - 4,      4,   LOOPER_ACTION_SUCCESS,          {1996, 1999, 1, 3}},
        {"start taken modulo blocks",  {1997, 1998, 0, 2},                3 * 2000 + 1996, 4, LOOPER_ACTION_SUCCESS,          {1996, 1999, 1, 3}},
        {"exactly enough free",        AllBlocksBut(2000, {10, 1500, 1999}), 1600,        3,   LOOPER_ACTION_SUCCESS,          {1999, 10, 1500}},
        {"too few free",               AllBlocksBut(2000, {10, 1500}),    0,             3,   LOOPER_ACTION_SPACE_NOT_ENOUGH, {10, 1500}},
        {"more than a chain holds",    {},                                0,             331, LOOPER_ACTION_FILE_TOO_LARGE,   {42}},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openLooper(PRO_CHIP));
        ASSERT_NO_FATAL_FAILURE(markBlocks(c.marked, PRO_BLOCK_UNITS));
        CLooperSongData list(link.get());
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        list.set_random_source(FixedStart(c.random));
        dev->clearLog();
        // A leftover entry shows what becomes of old contents: a search replaces it, while a size
        // above the chain limit is refused with the vector untouched.
        std::vector<WORD> blocks = {42};
        EXPECT_EQ(list.apply_space(c.need * PRO_BLOCK_UNITS * 186, blocks), c.result);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(dev->requestCount(), 0u);
        link.reset();
        dev.reset();
    }
}

TEST_F(LooperSongData, WriteLargerThanAChainIsRefusedBeforeAnyDeviceAccess)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(PRO_CHIP));
    CLooperSongData list(link.get());
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    // 330 full blocks hold 86423040 bytes; the one byte more would need a 331st block.
    const DWORD len = 330 * PRO_BLOCK_UNITS * 186 + 1;
    const std::vector<BYTE> song(len, 0x11);
    dev->clearLog();
    EXPECT_EQ(list.write_file(0, song.data(), len, nullptr), LOOPER_ACTION_FILE_TOO_LARGE);
    EXPECT_EQ(dev->requestCount(), 0u);
}

// A load that ends for want of an answer knows nothing of the slots behind
// the failing one: nothing may be written or deleted until a load completes.
TEST_F(LooperSongData, LoadWithoutAnAnswerRefusesWritesAndDeletesUntilAFullLoad)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(NEW_CHIP));
    const DWORD info = cfg.dataBlocks;
    program(info, 0, ChainRecord(306, NEW_BLOCK_UNITS, {5}));
    program(info + 1, 0, ChainRecord(306, NEW_BLOCK_UNITS, {6}));
    program(info + 2, 0, ChainRecord(306, NEW_BLOCK_UNITS, {7}));
    // Reads of slot 1's info block get no answer.
    const uint32_t from = blockAddr(info + 1);
    // Half open, so the info block of slot 2 stays readable: if its record is unknown later, that
    // is because the load stopped and not because its own reads failed.
    const uint32_t to = blockAddr(info + 2);
    dev->setHandler([from, to](CSimDevice&, const SSimRequest& r)
                    { return r.cmd == 0x23 && r.addr >= from && r.addr < to; });

    CLooperSongData list(link.get());
    // Allocation begins on block 5, the first one in use, so only the map can move a write away
    // from these blocks.
    list.set_random_source(FixedStart(5));
    prompts().reset();
    EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_READ_FAILED);
    EXPECT_FALSE(list.is_list_loaded());
    ASSERT_EQ(list.get_file_count(), 3u);
    // Slot 0 was loaded; slot 2 was never read and its block 7 is not marked.
    EXPECT_TRUE(list.is_file_exist(0));
    EXPECT_FALSE(list.is_file_exist(1));
    // No answer is not the same as a bad record: the slot counts as neither present nor damaged.
    EXPECT_FALSE(list.is_file_damaged(1));
    EXPECT_FALSE(list.is_file_exist(2));
    EXPECT_FALSE(list.get_block_status().test(7));

    const std::vector<BYTE> song = Song(1000);
    dev->clearLog();
    EXPECT_EQ(list.write_file(2, song.data(), 1000, nullptr), LOOPER_ACTION_FAILED);
    // Slot 0 is known, but a write needs free blocks from a map that lacks block 7, so the refusal
    // covers the whole list and not just the slots that were not loaded.
    EXPECT_EQ(list.write_file(0, song.data(), 1000, nullptr), LOOPER_ACTION_FAILED);
    EXPECT_EQ(list.delete_file(1), LOOPER_ACTION_FAILED);
    EXPECT_EQ(list.delete_file(0), LOOPER_ACTION_FAILED);
    EXPECT_EQ(dev->requestCount(), 0u);
    std::vector<BYTE> back(list.get_file_length(0));
    EXPECT_EQ(list.read_file(0, back.data(), DWORD(back.size()), nullptr), LOOPER_ACTION_SUCCESS);

    // Once every slot loads, the blocks of all of them are kept from reuse.
    dev->setHandler(nullptr);
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_TRUE(list.is_list_loaded());
    // From 5 on, blocks 5, 6 and 7 are taken and 8 is the first free one. Block 6 belongs to the
    // slot being replaced and is passed over too.
    ASSERT_EQ(list.write_file(1, song.data(), 1000, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_FALSE(nand->isErased(8, 0));
    // Only the records were programmed, never these blocks, so finding them still erased means
    // that the write put no page there.
    for (DWORD b : {5, 6, 7})
        EXPECT_TRUE(nand->isErased(b, 0)) << b;
}

TEST_F(LooperSongData, DamagedChainStandsAsADamagedSlotAndTheListGoesOn)
{
    struct SCase
    {
        const char* name;
        // Length as stored in the record. 307 x 704 units need one block more than the 306 a chain
        // holds. 4294967294 units divided by 704 and rounded up are the 6100806 blocks in the
        // message, a figure taken from the full value and not from a byte count wrapped to 32
        // bits.
        DWORD units;
        std::vector<WORD> chain;
        QString message;
    };
    // Every chain holds block 3, inside the file or behind it: while the
    // record stands, block 3 is not handed out.
    // clang-format off
    const SCase cases[] = {
        {"entry equal to the data blocks", 2 * NEW_BLOCK_UNITS, {3, 990},    "Error:Block chain 1=990 greater than 990"},
        {"entry in the info blocks",       NEW_BLOCK_UNITS,     {991, 3},    "Error:Block chain 0=991 greater than 990"},
        {"longer than the chain",          307 * NEW_BLOCK_UNITS, {3},       "Error:File length needs 307 blocks, block chain holds 306"},
        {"units beyond 32-bit lengths",    0xFFFFFFFE,          {3},         "Error:File length needs 6100806 blocks, block chain holds 306"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openLooper(NEW_CHIP));
        program(cfg.dataBlocks, 0, ChainRecord(306, c.units, c.chain));
        program(cfg.dataBlocks + 1, 0, ChainRecord(306, NEW_BLOCK_UNITS, {9}));
        prompts().reset();
        CLooperSongData list(link.get());
        EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(prompts().messages(), QStringList{c.message});
        EXPECT_TRUE(list.is_list_loaded());
        EXPECT_FALSE(list.is_file_exist(0));
        EXPECT_TRUE(list.is_file_damaged(0));
        EXPECT_EQ(list.get_file_length(0), 0u);
        EXPECT_TRUE(list.is_file_exist(1));
        EXPECT_FALSE(list.is_file_damaged(1));
        EXPECT_TRUE(list.get_block_status().test(3));
        EXPECT_TRUE(list.get_block_status().test(9));
        // Blocks 3 and 9 and no others: the entries out of range and the 0xFFFF fill leave no
        // mark.
        EXPECT_EQ(list.get_block_status().count(), 2u);
        link.reset();
        dev.reset();
    }
}

TEST_F(LooperSongData, ModelWithoutSongsHasAnEmptyList)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(10019)); // NAND geometry, no songs
    CLooperSongData list(link.get());
    EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(list.get_file_count(), 0u);
    BYTE byte = 0;
    EXPECT_EQ(list.read_file(0, &byte, 1, nullptr), LOOPER_ACTION_BAD_INDEX);
    EXPECT_EQ(list.write_file(0, &byte, 1, nullptr), LOOPER_ACTION_BAD_INDEX);
    EXPECT_EQ(list.delete_file(0), LOOPER_ACTION_BAD_INDEX);
    EXPECT_FALSE(list.is_file_exist(0));
    EXPECT_EQ(list.get_file_length(0), 0u);
    EXPECT_EQ(list.formatting(), LOOPER_ACTION_DEVICE_NOT_SUPPORT);
}

TEST_F(LooperSongData, ClosedLinkAndTheFormatsOfTheList)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(PRO_CHIP));
    CLooperSongData list(link.get());
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    ASSERT_EQ(list.get_file_count(), 9u);
    EXPECT_NE(dynamic_cast<CLooperSongFileMorvath1*>(list.get_song_file(8)), nullptr);
    list.alloc_song_buffer(SONG_FORMAT_OLD, 2);
    EXPECT_NE(dynamic_cast<CLooperSongOld*>(list.get_song_file(1)), nullptr);
    list.alloc_song_buffer(SONG_FORMAT_FILE, 1);
    EXPECT_NE(dynamic_cast<CLooperSongFile*>(list.get_song_file(0)), nullptr);
    EXPECT_EQ(list.get_file_count(), 1u);

    // One slot is left, so index 0 is valid and the answers below come from the closed link.
    link->close();
    BYTE byte = 0;
    EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_DEVICE_NOT_OPEN);
    EXPECT_EQ(list.read_file(0, &byte, 1, nullptr), LOOPER_ACTION_DEVICE_NOT_OPEN);
    EXPECT_EQ(list.write_file(0, &byte, 1, nullptr), LOOPER_ACTION_DEVICE_NOT_OPEN);
}

TEST_F(LooperSongData, ListTextsGiveMinutesAndSeconds)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(PRO_CHIP)); // 44100 Hz, 24 bits, mono: 132300 bytes a second
    // The chains are just long enough: 426775 units take 303 full blocks of 1408 and part of a
    // 304th, 42606 units take 30 and part of a 31st. The second starts at 400 to keep clear of the
    // first.
    std::vector<WORD> tenMinutes(304), justUnderOne(31);
    for (WORD i = 0; i < 304; ++i)
        tenMinutes[i] = i;
    for (WORD i = 0; i < 31; ++i)
        justUnderOne[i] = WORD(400 + i);
    // 426775 units = 79380150 bytes = 600.001 s; 42606 units = 7924716 bytes = 59.9 s.
    program(cfg.dataBlocks, 0, ChainRecord(330, 426775, tenMinutes));
    program(cfg.dataBlocks + 1, 0, ChainRecord(330, 42606, justUnderOne));
    CLooperSongData list(link.get());
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(list.get_name(0), "Song 001 -- 10:00");
    // Seconds are cut, not rounded: 59.9 s shows as 00:59 and not as 01:00.
    EXPECT_EQ(list.get_name(1), "Song 002 -- 00:59");
    EXPECT_EQ(list.get_name(8), "Song 009 -- 00:00");
    EXPECT_FALSE(list.is_file_exist(8));
    // Past the ninth slot there is no text at all, while an empty slot still gets one with 00:00.
    EXPECT_EQ(list.get_name(9), "");
}

TEST_F(LooperSongData, FormattingErasesTheInfoBlocksOfTheConnectedModel)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(10526)); // 4000 blocks of 128 KiB, nine songs
    program(12, 0, {0x12, 0x34});
    program(4000, 0, ChainRecord(660, 704, {12}));
    CLooperSongData list(link.get());
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    ASSERT_TRUE(list.is_file_exist(0));
    dev->clearLog();
    EXPECT_EQ(list.formatting(), LOOPER_ACTION_SUCCESS);
    std::vector<uint32_t> erased;
    for (const SSimRequest& r : requestsOf(0x21))
        erased.push_back(r.addr);
    std::vector<uint32_t> expected;
    // Nine songs have their records in blocks 4000 to 4008, one erase each and in rising order.
    for (DWORD b = 4000; b < 4009; ++b)
        expected.push_back(b * 131072);
    EXPECT_EQ(erased, expected);
    EXPECT_FALSE(nand->isErased(12, 0));
    // The list no longer matches the device until it is loaded again.
    const std::vector<BYTE> song = Song(1000);
    EXPECT_EQ(list.write_file(0, song.data(), 1000, nullptr), LOOPER_ACTION_FAILED);
    ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_FALSE(list.is_file_exist(0));

    nand->failErase(4003);
    dev->clearLog();
    EXPECT_EQ(list.formatting(), LOOPER_ACTION_INFO_ERASE_FAILED);
    // Blocks 4000 to 4002 are erased, 4003 fails as the fourth request, and the rest are not
    // tried.
    EXPECT_EQ(requestsOf(0x21).size(), 4u);
}

TEST_F(LooperSongData, GeometryBeyondTheBlockMapLoadsButNeverUsesBlocksPastIt)
{
    // A model of 8100 data blocks, past the 8000 blocks the map holds.
    SModelInfo* row = get_model_info(10526);
    const SNandFlashConfig* const old = row->pNand;
    static const SNandFlashConfig big = {0, 8100, 660, 131072, 2048, 64, 2046, 44100, 1, 24, 186};
    row->pNand = &big;
    // The swapped row belongs to a table outside this test, and a failed ASSERT returns early; the
    // destructor puts the pointer back on that way out too.
    struct SRestore
    {
        SModelInfo* row;
        const SNandFlashConfig* nand;
        ~SRestore() { row->pNand = nand; }
    } restore{row, old};

    ASSERT_NO_FATAL_FAILURE(openLooper(10526));
    // Block 8050 exists on this chip of 8100 blocks but has no place in the map, so its slot is
    // damaged; 7999 is the last usable block. Both records lie past the map themselves and are
    // read all the same.
    program(8100, 0, ChainRecord(660, 704, {8050}));
    program(8101, 0, ChainRecord(660, 704, {7999}));
    prompts().reset();
    CLooperSongData list(link.get());
    EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(prompts().messages(), (QStringList{"NAND_FLASH_MAX_BLOCK need enlarge!",
                                                 "Error:Block chain 0=8050 greater than 8000"}));
    EXPECT_TRUE(list.is_file_exist(1));
    // From the last block of the map, allocation wraps to block 0.
    list.set_random_source(FixedStart(7998));
    std::vector<WORD> blocks;
    // 7998 is free, 7999 belongs to slot 1, and the search goes on at 0 and not at 8000, giving
    // 7998, 0 and 1.
    EXPECT_EQ(list.apply_space(3 * 704 * 186, blocks), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(blocks, (std::vector<WORD>{7998, 0, 1}));
}
