// The records of the looper formats against records worked out by hand, and
// how a load finds the current record.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperChainFile.h"
#include "LooperData/LooperFileBuff.h"
#include "LooperData/LooperFileMorvath1/LooperSongFileMorvath1.h"
#include "LooperData/LooperFileOld/LooperSongFile.h"
#include "LooperData/LooperFileOld/LooperSongOld.h"
#include "LooperData/LooperNand.h"
#include "LooperData/LooperSongData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
const std::vector<WORD> CHAIN = {7, 300, 0x0102};
constexpr DWORD UNITS = 12345; // 39 30 00 00

struct SCodecCase
{
    const char* name;
    DWORD chain;
    CLooperRecordCodec::ESumSpan span;
    DWORD recordLen;
    DWORD checksumAt;
    DWORD checksum;
};

// Sums by hand: 7 + 300 + 258 = 565 for the three blocks, 0xFFFF for every
// other chain entry and, for a song of an odd chain, one more 0xFFFF for the
// two fill bytes:
//   C = 332: 565 + 329 x 65535       = 21561580 (0x014900EC)
//   C = 305: 565 + 302 x 65535       = 19792135 (0x012E0107), chain only
//            565 + 303 x 65535       = 19857670 (0x012F0106), with the fill
// clang-format off
const SCodecCase CODEC_CASES[] = {
    {"song, even chain", 332, CLooperRecordCodec::SUM_CHAIN_AND_FILL, 672, 668, 21561580},
    {"drum, odd chain",  305, CLooperRecordCodec::SUM_CHAIN_ONLY,     620, 616, 19792135},
    {"song, odd chain",  305, CLooperRecordCodec::SUM_CHAIN_AND_FILL, 620, 616, 19857670},
};
// clang-format on
} // namespace

TEST(LooperRecord, ChainRecordsAsWorkedOutByHand)
{
    for (const SCodecCase& c : CODEC_CASES)
    {
        SCOPED_TRACE(c.name);
        const CLooperRecordCodec codec(c.chain, c.span);
        ASSERT_EQ(codec.record_length(), c.recordLen);
        std::vector<BYTE> rec(c.recordLen, 0x00);
        codec.encode(UNITS, CHAIN.data(), DWORD(CHAIN.size()), rec.data());

        EXPECT_EQ(std::vector<BYTE>(rec.begin(), rec.begin() + 10),
                  Bytes({0x39, 0x30, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01, 0x02, 0x01}));
        // Unused chain entries and the fill read 0xFF up to the checksum.
        for (DWORD i = 10; i < c.checksumAt; ++i)
            ASSERT_EQ(rec[i], 0xFF) << "byte " << i;
        const DWORD stored = DWORD(rec[c.checksumAt]) | DWORD(rec[c.checksumAt + 1]) << 8 |
                             DWORD(rec[c.checksumAt + 2]) << 16 | DWORD(rec[c.checksumAt + 3]) << 24;
        EXPECT_EQ(stored, c.checksum);

        DWORD units = 0;
        std::vector<WORD> chain(c.chain);
        ASSERT_TRUE(codec.decode(rec.data(), units, chain.data()));
        EXPECT_EQ(units, UNITS);
        EXPECT_EQ(std::vector<WORD>(chain.begin(), chain.begin() + 3), CHAIN);
        EXPECT_EQ(chain[3], 0xFFFF);

        // A flipped chain byte breaks every record; a flipped fill byte only
        // those whose checksum covers the fill.
        std::vector<BYTE> bad = rec;
        bad[6] ^= 0x01;
        EXPECT_FALSE(codec.decode(bad.data(), units, chain.data()));
        if (c.chain % 2 == 1)
        {
            bad = rec;
            bad[4 + 2 * c.chain] ^= 0x10;
            EXPECT_EQ(codec.decode(bad.data(), units, chain.data()),
                      c.span == CLooperRecordCodec::SUM_CHAIN_ONLY);
        }
    }
}

TEST(LooperRecord, TaggedRecordAsWorkedOutByHand)
{
    // C = 305, P = 612: "HD", flag 0xFF, units at 3 (unaligned), chain at 7,
    // checksum at 619. Byte sum from offset 2: 0xFF + 0x39 + 0x30 = 360, the
    // chain bytes 7 + 0x2C + 1 + 2 + 1 = 55, 606 fill bytes of 0xFF = 154530;
    // 154945 = 0x25D41, low 16 bits 0x5D41.
    const std::vector<BYTE> rec =
        CLooperChainFile::encode_tagged_record(305, UNITS, CHAIN.data(), DWORD(CHAIN.size()));
    ASSERT_EQ(rec.size(), 621u);
    EXPECT_EQ(std::vector<BYTE>(rec.begin(), rec.begin() + 13),
              Bytes({'H', 'D', 0xFF, 0x39, 0x30, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01, 0x02, 0x01}));
    for (size_t i = 13; i < 619; ++i)
        ASSERT_EQ(rec[i], 0xFF) << "byte " << i;
    EXPECT_EQ(rec[619], 0x41);
    EXPECT_EQ(rec[620], 0x5D);

    BYTE flag = 0;
    DWORD units = 0;
    std::vector<WORD> chain(305);
    ASSERT_TRUE(CLooperChainFile::decode_tagged_record(305, rec.data() + 2, flag, units, chain.data()));
    EXPECT_EQ(flag, 0xFF);
    EXPECT_EQ(units, UNITS);
    EXPECT_EQ(chain[2], 0x0102);
    std::vector<BYTE> bad = rec;
    bad[619] = 0x42; // checksum off by one
    EXPECT_FALSE(CLooperChainFile::decode_tagged_record(305, bad.data() + 2, flag, units, chain.data()));
}

TEST(LooperRecord, OldRecordAsWorkedOutByHand)
{
    SOldLoopSongData song;
    std::memcpy(song.szTag, "looper", 7);
    std::memcpy(song.szTailTag, "looper", 7);
    song.byPad0 = song.byPad1 = song.byPad2 = 0xFF;
    song.byValid = 1;
    song.sTime.wBlock = 0x0201;
    song.sTime.byPage = 3;
    song.sTime.byUnit = 9;
    std::fill(std::begin(song.arrSongBlockChain), std::end(song.arrSongBlockChain), WORD(0xFFFF));
    song.arrSongBlockChain[0] = 0x0504;
    song.arrSongBlockChain[1299] = 0x0706;
    std::vector<BYTE> rec(OLD_SONG_RECORD_LEN);
    song.to_bytes(rec.data());
    EXPECT_EQ(std::vector<BYTE>(rec.begin(), rec.begin() + 20),
              Bytes({'l', 'o', 'o',  'p',  'e', 'r', 0,    0xFF, 1,    0xFF,
                     0,   0,   0x01, 0x02, 3,   9,   0x04, 0x05, 0xFF, 0xFF}));
    EXPECT_EQ(rec[2614], 0x06);
    EXPECT_EQ(rec[2615], 0x07);
    EXPECT_EQ(std::vector<BYTE>(rec.begin() + 2616, rec.end()),
              Bytes({'l', 'o', 'o', 'p', 'e', 'r', 0, 0xFF}));

    SOldLoopSongData back;
    back.from_bytes(rec.data());
    EXPECT_FALSE(back.is_empty());
    EXPECT_EQ(back.sTime.wBlock, 0x0201);
    EXPECT_EQ(back.arrSongBlockChain[1299], 0x0706);
    rec[8] = 0; // not valid
    back.from_bytes(rec.data());
    EXPECT_TRUE(back.is_empty());
}

class LooperLoad : public CLooperTest
{
};

struct SProbeCase
{
    DWORD usedPages;
    std::vector<DWORD> probes;
    DWORD current;
};

TEST_F(LooperLoad, FindsTheCurrentRecordByBisection)
{
    // Probes worked out by hand for 64 pages: mid = (lo + hi + 1) / 2.
    // clang-format off
    const SProbeCase cases[] = {
        {1,  {32, 16, 8, 4, 2, 1},    0},
        {6,  {32, 16, 8, 4, 6, 5},    5},
        {33, {32, 48, 40, 36, 34, 33}, 32},
        {64, {32, 48, 56, 60, 62, 63}, 63},
    };
    // clang-format on
    ASSERT_NO_FATAL_FAILURE(openLooper(10526)); // 4000 blocks, 9 songs, C = 660
    const DWORD info = cfg.dataBlocks;
    for (const SProbeCase& c : cases)
    {
        SCOPED_TRACE(c.usedPages);
        nand->erase(blockAddr(info));
        // Older records hold other lengths; the current one holds 3 units.
        for (DWORD p = 0; p < c.usedPages; ++p)
            program(info, p, ChainRecord(660, p + 1 == c.usedPages ? 3 : 100 + p, {17}));
        dev->clearLog();
        CLooperSongData list(link.get());
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(list.get_file_length(0), 3u * 186);

        std::vector<uint32_t> expected = {pageAddr(info, 0)};
        for (DWORD p : c.probes)
            expected.push_back(pageAddr(info, p));
        const std::vector<uint32_t> heads = readsOfLength(4);
        ASSERT_GE(heads.size(), expected.size());
        EXPECT_EQ(std::vector<uint32_t>(heads.begin(), heads.begin() + ptrdiff_t(expected.size())), expected);
        // The record of 1328 bytes, in the link's chunks of 1009 bytes.
        EXPECT_EQ(readsOfLength(1009), std::vector<uint32_t>{pageAddr(info, c.current)});
        EXPECT_EQ(readsOfLength(319), std::vector<uint32_t>{pageAddr(info, c.current) + 1009});
    }
}

namespace
{
std::vector<WORD> Blocks(WORD from, WORD to)
{
    std::vector<WORD> v;
    for (WORD b = from; b < to; ++b)
        v.push_back(b);
    return v;
}

const QString DAMAGED_SLOT_5 =
    "Song 005 info is damaged (checksum error)! Delete the song to use its slot again.";
} // namespace

// A record whose checksum fails on every read damages its own slot only:
// the other eight songs load, the blocks the damaged record names (as far
// as it can be read) are never handed to a new file, and a delete clears
// the slot for a new song.
TEST_F(LooperLoad, DamagedRecordIsSkippedAndItsBlocksStayReserved)
{
    constexpr DWORD DAMAGED = 4;
    constexpr DWORD BLOCK_BYTES = 704 * 186;
    // The damaged slot's song filled 300 blocks from block 1000 on.
    const std::vector<uint8_t> good = ChainRecord(660, 300 * 704, Blocks(1000, 1300));
    auto flipped = [&](size_t at, uint8_t mask)
    {
        std::vector<uint8_t> r = good;
        r[at] ^= mask;
        return r;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)); };
    std::vector<WORD> entryFlipped = Blocks(1000, 1300);
    entryFlipped[0] = 936; // 0x03E8 with 0x40 flipped in its low byte
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> record;
        std::vector<WORD> reserved;
    };
    // clang-format off
    const SCase cases[] = {
        {"chain byte flipped",       flipped(4, 0x40),        entryFlipped},
        {"last entry flipped",       flipped(3 + 1320, 0x10), Blocks(1000, 1300)},
        {"checksum byte flipped",    flipped(4 + 1320, 0x80), Blocks(1000, 1300)},
        // Unplugged while the record was written: the rest reads erased.
        {"cut short in the chain",   cut(4 + 2 * 120),        Blocks(1000, 1120)},
        {"cut short after the units", cut(4),                 {}},
    };
    // clang-format on
    ASSERT_NO_FATAL_FAILURE(openLooper(10526)); // 4000 blocks, 9 songs, C = 660
    const DWORD info = cfg.dataBlocks;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (DWORD s = 0; s < 9; ++s)
        {
            nand->erase(blockAddr(info + s));
            if (s != DAMAGED)
                program(info + s, 0, ChainRecord(660, 50 * (s + 1), {WORD(10 + s)}));
        }
        program(info + DAMAGED, 0, c.record);
        prompts().reset();
        dev->clearLog();
        CLooperSongData list(link.get());
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(prompts().messages(), QStringList{DAMAGED_SLOT_5});
        EXPECT_TRUE(list.is_list_loaded());
        // Read three times before it counts as damaged, in two chunks each.
        const std::vector<uint32_t> reads = readsOfLength(1009);
        EXPECT_EQ(std::count(reads.begin(), reads.end(), pageAddr(info + DAMAGED, 0)), 3);
        for (DWORD s = 0; s < 9; ++s)
        {
            SCOPED_TRACE(s);
            EXPECT_EQ(list.is_file_damaged(s), s == DAMAGED);
            EXPECT_EQ(list.is_file_exist(s), s != DAMAGED);
            EXPECT_EQ(list.get_file_length(s), s == DAMAGED ? 0u : (s + 1) * 50 * 186);
        }
        const CNandBlockBits& bits = list.get_block_status();
        EXPECT_EQ(bits.count(), 8 + c.reserved.size());
        for (WORD b : c.reserved)
            ASSERT_TRUE(bits.test(b)) << b;

        // From block 1000 on, the first free blocks lie behind what the
        // damaged record holds.
        list.set_random_source(FixedStart(1000));
        std::vector<WORD> blocks;
        ASSERT_EQ(list.apply_space(3 * BLOCK_BYTES, blocks), LOOPER_ACTION_SUCCESS);
        for (WORD b : blocks)
            EXPECT_FALSE(bits.test(b)) << b;

        // Delete erases the record; the slot then takes a new song.
        ASSERT_EQ(list.delete_file(DAMAGED), LOOPER_ACTION_SUCCESS);
        EXPECT_TRUE(nand->isErased(info + DAMAGED, 0));
        prompts().reset();
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(prompts().messages(), QStringList());
        EXPECT_FALSE(list.is_file_damaged(DAMAGED));
        EXPECT_EQ(list.get_block_status().count(), 8u);
        const std::vector<BYTE> song = Song(2 * 186);
        ASSERT_EQ(list.write_file(DAMAGED, song.data(), DWORD(song.size()), nullptr), LOOPER_ACTION_SUCCESS);
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        std::vector<BYTE> back(list.get_file_length(DAMAGED));
        ASSERT_EQ(list.read_file(DAMAGED, back.data(), DWORD(back.size()), nullptr), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(back, song);
    }
}

// A checksum that fails once or twice is a bit lost on the way: the record
// is read again and loads; failing on the third read too, it is damaged.
TEST_F(LooperLoad, RecordIsReadAgainBeforeItCountsAsDamaged)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(10526));
    const DWORD info = cfg.dataBlocks;
    program(info, 0, ChainRecord(660, 3, {17}));
    for (int flips = 1; flips <= 3; ++flips)
    {
        SCOPED_TRACE(flips);
        nand->flipRead(pageAddr(info, 0) + 6, 0x01, flips);
        prompts().reset();
        dev->clearLog();
        CLooperSongData list(link.get());
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        const bool damaged = flips == 3;
        EXPECT_EQ(list.is_file_damaged(0), damaged);
        EXPECT_EQ(list.get_file_length(0), damaged ? 0u : 3u * 186);
        EXPECT_EQ(readsOfLength(1009).size(), size_t(std::min(flips + 1, 3)));
        EXPECT_EQ(prompts().messageCount(), damaged ? 1 : 0);
        EXPECT_TRUE(list.get_block_status().test(17));
    }
}

TEST(LooperRecord, DeviceWriteResultsMapToLooperResults)
{
    // clang-format off
    const std::pair<int, ELooperActionResult> cases[] = {
        {0, LOOPER_ACTION_WRITE_FAILED},
        {1, LOOPER_ACTION_SUCCESS},
        {2, LOOPER_ACTION_WRITE_FAILED},
        {3, LOOPER_ACTION_CHECKSUM_ERROR},
        {4, LOOPER_ACTION_FAILED},
        {5, LOOPER_ACTION_READ_FAILED},
        {6, LOOPER_ACTION_FAILED},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(CLooperSongBase::usb_result_to_looper_result(EResult(c.first)), c.second);
        EXPECT_EQ(LooperFileBuff::usb_result_to_looper_result(EResult(c.first)), c.second);
    }
}

TEST(LooperRecord, NewFileObjectsHoldNoFileAndTouchNothing)
{
    CLooperSongFileMorvath1 song;
    CLooperSongFile tagged;
    CLooperSongOld old;
    LooperFileBuff drum;
    CNandBlockBits bits;
    bits.set(5);
    BYTE byte = 0x5A;
    for (CLooperSongBase* s : std::initializer_list<CLooperSongBase*>{&song, &tagged, &old})
    {
        EXPECT_FALSE(s->is_file_exist());
        EXPECT_EQ(s->get_file_length(), 0u);
        EXPECT_EQ(s->get_block_used(), 0u);
        EXPECT_EQ(s->read_file(&byte, 1, nullptr), LOOPER_ACTION_SUCCESS);
        // Not bound to a link: nothing is erased or written.
        EXPECT_EQ(s->delete_file(), LOOPER_ACTION_DEVICE_NOT_OPEN);
        EXPECT_EQ(s->write_file({1}, &byte, 1, nullptr), LOOPER_ACTION_DEVICE_NOT_OPEN);
        EXPECT_EQ(s->load_song_info(bits), LOOPER_ACTION_DEVICE_NOT_OPEN);
    }
    EXPECT_EQ(song.get_info_page(), LOOPER_NO_PAGE);
    EXPECT_EQ(tagged.get_info_page(), LOOPER_NO_PAGE);
    EXPECT_EQ(old.get_info_page(), -2);
    EXPECT_TRUE(old.get_song_data().is_empty());
    EXPECT_FALSE(drum.is_file_exist());
    EXPECT_EQ(drum.get_info_page(), LOOPER_NO_PAGE);
    EXPECT_EQ(drum.delete_file(), LOOPER_ACTION_DEVICE_NOT_OPEN);
    EXPECT_EQ(drum.get_block_status_table(bits), 0u);
    EXPECT_TRUE(bits.test(5));
    EXPECT_EQ(byte, 0x5A);

    CLooperSongData list(nullptr);
    EXPECT_EQ(list.get_file_count(), 0u);
    EXPECT_FALSE(list.is_list_loaded());
    EXPECT_EQ(list.load_song_info(), LOOPER_ACTION_DEVICE_NOT_OPEN);
    EXPECT_EQ(list.get_name(0), "");
    EXPECT_EQ(list.delete_file(0), LOOPER_ACTION_BAD_INDEX);
}
