// The drum-file store: its record summed over the chain only, its info block
// kept as a log, and pages never checked against the device's checksum.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperDrumData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The drum looper: 990 blocks of 128 KiB (704 units of 186 per block),
// chains of 305 (records of 620 bytes), four drum files.
constexpr DWORD DRUM_CHIP = 10626;
constexpr DWORD BLOCK_UNITS = 704;
constexpr DWORD UNIT = 186;
} // namespace

class LooperDrum : public CLooperTest
{
  protected:
    void SetUp() override
    {
        CLooperTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openLooper(DRUM_CHIP));
        info = cfg.dataBlocks;
    }

    std::unique_ptr<CLooperDrumData> loadList(DWORD start)
    {
        std::unique_ptr<CLooperDrumData> list(new CLooperDrumData(link.get()));
        list->set_random_source(FixedStart(start));
        EXPECT_EQ(list->load_song_info(), LOOPER_ACTION_SUCCESS);
        return list;
    }

    DWORD info = 0;
};

TEST_F(LooperDrum, WritesAppendRecordsToTheInfoBlock)
{
    ASSERT_EQ(loadList(0)->get_file_count(), 4u);
    const DWORD lengths[] = {3 * UNIT, 2046 + 5, 5 * UNIT};
    for (DWORD i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        std::unique_ptr<CLooperDrumData> list = loadList(10 * (i + 1));
        const std::vector<BYTE> drum = Song(lengths[i], i + 1);
        dev->clearLog();
        ASSERT_EQ(list->write_file(0, drum.data(), lengths[i], nullptr), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(list->get_drum_file(0)->get_info_page(), i);
        // Only the data block is erased: the record goes behind the last one.
        const std::vector<SSimRequest> erases = requestsOf(0x21);
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_EQ(erases[0].addr, blockAddr(10 * (i + 1)));
        EXPECT_TRUE(requestsOf(0x24).empty());
        const std::vector<uint8_t> record = ChainRecord(305, lengths[i] / UNIT, {WORD(10 * (i + 1))}, false);
        ASSERT_EQ(record.size(), 620u);
        EXPECT_EQ(nand->bytes(pageAddr(info, i), 620), record);
    }
    std::unique_ptr<CLooperDrumData> list = loadList(0);
    EXPECT_EQ(list->get_drum_file(0)->get_info_page(), 2u);
    EXPECT_EQ(list->get_file_length(0), 5 * UNIT);
    std::vector<BYTE> back(5 * UNIT);
    dev->clearLog();
    ASSERT_EQ(list->read_file(0, back.data(), 5 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(back, Song(5 * UNIT, 3));
    EXPECT_TRUE(requestsOf(0x24).empty());
}

TEST_F(LooperDrum, FullLogStartsAgainAtPageZero)
{
    for (DWORD p = 0; p < 64; ++p)
        program(info, p, ChainRecord(305, p + 1, {WORD(p)}, false));
    std::unique_ptr<CLooperDrumData> list = loadList(100);
    ASSERT_EQ(list->get_drum_file(0)->get_info_page(), 63u);
    EXPECT_EQ(list->get_file_length(0), 64 * UNIT);
    const std::vector<BYTE> drum = Song(7 * UNIT);
    dev->clearLog();
    ASSERT_EQ(list->write_file(0, drum.data(), 7 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    const std::vector<SSimRequest> erases = requestsOf(0x21);
    ASSERT_EQ(erases.size(), 2u);
    EXPECT_EQ(erases[1].addr, blockAddr(info));
    EXPECT_EQ(nand->bytes(pageAddr(info, 0), 620), ChainRecord(305, 7, {100}, false));
    for (DWORD p = 1; p < 64; ++p)
        ASSERT_TRUE(nand->isErased(info, p)) << p;
    list = loadList(0);
    EXPECT_EQ(list->get_drum_file(0)->get_info_page(), 0u);
    EXPECT_EQ(list->get_file_length(0), 7 * UNIT);
}

TEST_F(LooperDrum, ChecksumCoversTheChainOnly)
{
    const std::vector<uint8_t> good = ChainRecord(305, 2 * BLOCK_UNITS, {3, 4}, false);
    std::vector<uint8_t> moved = good; // the checksum two bytes early, over the fill
    for (int i = 0; i < 4; ++i)
        moved[614 + size_t(i)] = good[616 + size_t(i)];
    moved[618] = moved[619] = 0xFF;
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> record;
        ELooperActionResult result;
    };
    const SCase cases[] = {
        {"drum record", good, LOOPER_ACTION_SUCCESS},
        {"checksum at 614", moved, LOOPER_ACTION_CHECKSUM_ERROR},
        {"checksum with the fill", ChainRecord(305, 2 * BLOCK_UNITS, {3, 4}, true),
         LOOPER_ACTION_CHECKSUM_ERROR},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nand->erase(blockAddr(info));
        program(info, 0, c.record);
        LooperFileBuff drum;
        drum.set_nand_block(info, cfg, link.get());
        CNandBlockBits bits;
        EXPECT_EQ(drum.load_song_info(bits), c.result);
        EXPECT_EQ(drum.get_file_length(), c.result == LOOPER_ACTION_SUCCESS ? 2 * BLOCK_UNITS * UNIT : 0u);
        EXPECT_EQ(drum.is_file_damaged(), c.result != LOOPER_ACTION_SUCCESS);
    }
}

// A log whose only record is damaged is a damaged slot, as in the song
// store: the other files load, the blocks the record names stay reserved, a
// new record goes behind it in the log and a delete clears it.
TEST_F(LooperDrum, DamagedOnlyRecordStaysInTheLogAndTheOtherFilesLoad)
{
    std::vector<uint8_t> bad = ChainRecord(305, BLOCK_UNITS, {5}, false);
    bad[10] ^= 0x01;
    program(info, 0, bad);
    for (DWORD s = 1; s < 4; ++s)
        program(info + s, 0, ChainRecord(305, BLOCK_UNITS, {WORD(10 + s)}, false));
    prompts().reset();
    std::unique_ptr<CLooperDrumData> list = loadList(5);
    const QStringList damaged{
        "Song 001 info is damaged (checksum error)! Delete the song to use its slot again."};
    EXPECT_EQ(prompts().messages(), damaged);
    EXPECT_TRUE(list->is_list_loaded());
    EXPECT_TRUE(list->is_file_damaged(0));
    EXPECT_FALSE(list->is_file_exist(0));
    for (UINT s = 1; s < 4; ++s)
        EXPECT_EQ(list->get_file_length(s), BLOCK_UNITS * UNIT) << s;
    EXPECT_EQ(list->get_drum_file(0)->get_info_page(), 0u);
    const CNandBlockBits& bits = list->get_block_status();
    EXPECT_EQ(bits.count(), 4u);
    for (WORD b : {5, 11, 12, 13})
        EXPECT_TRUE(bits.test(b)) << b;
    // The same list loaded again still shows the slot damaged; the box has
    // said so already.
    prompts().reset();
    ASSERT_EQ(list->load_song_info(), LOOPER_ACTION_SUCCESS);
    EXPECT_TRUE(list->is_file_damaged(0));
    EXPECT_EQ(prompts().messages(), QStringList());

    // A write from block 5 on takes block 6 and appends behind page 0.
    const std::vector<BYTE> drum = Song(3 * UNIT);
    ASSERT_EQ(list->write_file(0, drum.data(), 3 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(nand->bytes(pageAddr(info, 1), 620), ChainRecord(305, 3, {6}, false));
    EXPECT_EQ(nand->bytes(pageAddr(info, 0), 620), bad);
    list = loadList(0);
    EXPECT_FALSE(list->is_file_damaged(0));
    std::vector<BYTE> back(3 * UNIT);
    ASSERT_EQ(list->read_file(0, back.data(), 3 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(back, drum);

    // Damaged again, then deleted: the slot is empty and block 5 is free.
    nand->erase(blockAddr(info));
    program(info, 0, bad);
    list = loadList(0);
    ASSERT_TRUE(list->is_file_damaged(0));
    ASSERT_EQ(list->delete_file(0), LOOPER_ACTION_SUCCESS);
    EXPECT_TRUE(nand->isErased(info, 0));
    prompts().reset();
    list = loadList(0);
    EXPECT_EQ(prompts().messages(), QStringList());
    EXPECT_FALSE(list->is_file_damaged(0));
    EXPECT_FALSE(list->is_file_exist(0));
    EXPECT_FALSE(list->get_block_status().test(5));
}

// A write whose record did not make it whole (the device unplugged or
// without power while the record was written) leaves the record before it
// current: it is listed and read byte for byte, neither its blocks nor
// those the cut record names go to another file, and the next write goes
// behind the cut record.
TEST_F(LooperDrum, DamagedLastRecordLeavesTheOneBeforeItCurrent)
{
    constexpr DWORD BLOCK_BYTES = BLOCK_UNITS * UNIT;
    struct SCase
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const SCase cases[] = {
        // The low half of the checksum made it, its high half reads erased.
        {"last page cut in its checksum", [](std::vector<uint8_t>& r) { r.resize(618); }},
        // Units and the first chain entry made it, the rest reads erased.
        {"last page cut short", [](std::vector<uint8_t>& r) { r.resize(6); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (DWORD s = 1; s < 4; ++s)
            program(info + s, 0, ChainRecord(305, BLOCK_UNITS, {WORD(10 + s)}, false));
        // Three writes: block 40, then blocks 20 and 21, then block 30.
        const DWORD lengths[] = {3 * UNIT, 2 * BLOCK_BYTES - 7, 2 * UNIT};
        const DWORD starts[] = {40, 20, 30};
        for (int w = 0; w < 3; ++w)
        {
            const std::vector<BYTE> drum = Song(lengths[w], unsigned(w + 1));
            ASSERT_EQ(loadList(starts[w])->write_file(0, drum.data(), lengths[w], nullptr),
                      LOOPER_ACTION_SUCCESS);
        }
        const std::vector<uint8_t> first = nand->bytes(pageAddr(info, 0), 620);
        const std::vector<uint8_t> second = nand->bytes(pageAddr(info, 1), 620);
        std::vector<uint8_t> third = nand->bytes(pageAddr(info, 2), 620);
        ASSERT_EQ(second, ChainRecord(305, lengths[1] / UNIT, {20, 21}, false));
        c.damage(third);
        nand->erase(blockAddr(info));
        program(info, 0, first);
        program(info, 1, second);
        program(info, 2, third);

        prompts().reset();
        std::unique_ptr<CLooperDrumData> list = loadList(20);
        EXPECT_EQ(prompts().messages(), QStringList());
        EXPECT_FALSE(list->is_file_damaged(0));
        ASSERT_TRUE(list->is_file_exist(0));
        EXPECT_EQ(list->get_drum_file(0)->get_info_page(), 1u);
        const DWORD length = lengths[1] / UNIT * UNIT;
        EXPECT_EQ(list->get_file_length(0), length);
        EXPECT_EQ(list->get_name(0), "Song 001 -- 00:01");
        std::vector<BYTE> back(length);
        ASSERT_EQ(list->read_file(0, back.data(), length, nullptr), LOOPER_ACTION_SUCCESS);
        const std::vector<BYTE> second_audio = Song(lengths[1], 2);
        EXPECT_EQ(back, std::vector<BYTE>(second_audio.begin(), second_audio.begin() + length));

        // The current record's blocks and the one the damaged record names
        // are taken; the first record's block is free again.
        const CNandBlockBits& bits = list->get_block_status();
        for (WORD b : {11, 12, 13, 20, 21, 30})
            EXPECT_TRUE(bits.test(b)) << b;
        EXPECT_EQ(bits.count(), 6u);

        // An import into another slot from block 20 on goes round them.
        dev->clearLog();
        const std::vector<BYTE> other = Song(3 * BLOCK_BYTES, 9);
        ASSERT_EQ(list->write_file(1, other.data(), DWORD(other.size()), nullptr), LOOPER_ACTION_SUCCESS);
        std::vector<uint32_t> erased;
        for (const SSimRequest& r : requestsOf(0x21))
            erased.push_back(r.addr);
        EXPECT_EQ(erased, (std::vector<uint32_t>{blockAddr(22), blockAddr(23), blockAddr(24)}));

        // A new write into the slot from block 29 on takes block 29 and
        // appends its record behind the damaged one, which stays as it is.
        list->set_random_source(FixedStart(29));
        const std::vector<BYTE> fourth = Song(4 * UNIT, 4);
        ASSERT_EQ(list->write_file(0, fourth.data(), 4 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(nand->bytes(pageAddr(info, 3), 620), ChainRecord(305, 4, {29}, false));
        EXPECT_EQ(nand->bytes(pageAddr(info, 2), DWORD(third.size())), third);
        EXPECT_EQ(nand->bytes(pageAddr(info, 1), 620), second);
        list = loadList(0);
        EXPECT_EQ(list->get_drum_file(0)->get_info_page(), 3u);
        back.assign(4 * UNIT, 0);
        ASSERT_EQ(list->read_file(0, back.data(), 4 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(back, fourth);
        // Written over: the blocks of the older records are free.
        for (WORD b : {20, 21, 30, 40})
            EXPECT_FALSE(list->get_block_status().test(b)) << b;
        TearDown();
        SetUp();
    }
}

TEST_F(LooperDrum, PageRetriesAndDeleteStartTheLogAgain)
{
    std::unique_ptr<CLooperDrumData> list = loadList(20);
    const std::vector<BYTE> drum = Song(2 * 2046);
    nand->failWrite(20, 1, -1);
    EXPECT_EQ(list->write_file(0, drum.data(), 2 * 2046, nullptr), LOOPER_ACTION_WRITE_FAILED);
    EXPECT_EQ(writesAt(pageAddr(20, 1)), 10u);
    dev->clearLog();
    EXPECT_EQ(list->write_file(0, drum.data(), 2046 + 10, nullptr), LOOPER_ACTION_WRITE_FAILED);
    EXPECT_EQ(writesAt(pageAddr(20, 1)), 1u);

    // Two records, a delete, and a write without a load in between: the new
    // record starts the log at page 0 of the erased block.
    list = loadList(30);
    ASSERT_EQ(list->write_file(0, drum.data(), 3 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    list = loadList(31);
    ASSERT_EQ(list->write_file(0, drum.data(), 4 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    ASSERT_EQ(list->get_drum_file(0)->get_info_page(), 1u);
    ASSERT_EQ(list->delete_file(0), LOOPER_ACTION_SUCCESS);
    EXPECT_FALSE(list->is_file_exist(0));
    ASSERT_EQ(list->write_file(0, drum.data(), 6 * UNIT, nullptr), LOOPER_ACTION_SUCCESS);
    EXPECT_EQ(list->get_drum_file(0)->get_info_page(), 0u);
    list = loadList(0);
    EXPECT_EQ(list->get_file_length(0), 6 * UNIT);

    nand->failErase(info);
    EXPECT_EQ(list->delete_file(0), LOOPER_ACTION_ERASE_FAILED);
    EXPECT_TRUE(list->is_file_exist(0));
}
