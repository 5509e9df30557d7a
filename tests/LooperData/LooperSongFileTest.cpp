// Writing and reading song files page by page: layout on the NAND, progress,
// retries, erase failures and the device's page checksums.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperSongData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Plain-write model: 4000 blocks of 128 KiB, pages of 2048 bytes with 2046
// of audio, unit 186, chains of 660, nine songs (info blocks 4000 to 4008).
constexpr DWORD PLAIN_CHIP = 10526;
// Verify model of the same page layout, chains of 600.
constexpr DWORD VERIFY_CHIP = 10022;
// First block of each song written here, as loadList fixes the start and the older song sits in
// block 5, out of the way.
constexpr DWORD START = 100;
// Eleven units of 186 bytes, so a full page never splits a unit; the last two of its 2048 bytes
// carry no audio.
constexpr DWORD PAGE = 2046;
constexpr DWORD UNIT = 186;
} // namespace

class LooperSongFile : public CLooperTest
{
  protected:
    // Builds a list from nothing but the records on the NAND. Tests call it again after a write,
    // so what they check is what the device stores and not what the writing list remembers.
    std::unique_ptr<CLooperSongData> loadList()
    {
        std::unique_ptr<CLooperSongData> list(new CLooperSongData(link.get()));
        list->set_random_source(FixedStart(START));
        EXPECT_EQ(list->load_song_info(), LOOPER_ACTION_SUCCESS);
        return list;
    }

    // Slot 0 holds an older song of 11 units in block 5.
    void putOldSong() { program(cfg.dataBlocks, 0, ChainRecord(cfg.maxChainBlocks, 11, {5})); }

    void expectOldSongKept()
    {
        std::unique_ptr<CLooperSongData> list = loadList();
        EXPECT_EQ(list->get_file_length(0), 11u * UNIT);
    }

    // The device leaves every checksum request after the first one (page 0
    // is checked as usual) unanswered.
    static void SilenceChecksumsAfterPage0(CSimDevice& d)
    {
        SSimFault f;
        f.eKind = SSimFault::NO_REPLY;
        f.nCmd = 0x24;
        // One request gets through, and with -1 for nTimes the fault has no end, so a test has to
        // call clearFaults before its next load or read.
        f.nSkip = 1;
        f.nTimes = -1;
        d.injectFault(f);
    }
};

struct SLayoutCase
{
    const char* name;
    DWORD len;
    DWORD pages;     // data pages written
    DWORD lastData;  // audio bytes of the last page
    DWORD lastZeros; // zero bytes behind them
    // Rounded down, while the zeros fill the last unit up: 2056 bytes are written as 2046 + 10 +
    // 176 = 2232, twelve units, but recorded as 2056 / 186 = 11.
    DWORD units;
};

TEST_F(LooperSongFile, WriteLayoutOnTheNand)
{
    // clang-format off
    const SLayoutCase cases[] = {
        {"one unit and a byte",  UNIT + 1,  1,  UNIT + 1, UNIT - 1,  1},
        {"one page and 10",      PAGE + 10, 2,  10,       UNIT - 10, 11},
        {"exactly one block",    64 * PAGE, 64, PAGE,     0,         704},
    };
    // clang-format on
    ASSERT_NO_FATAL_FAILURE(openLooper(PLAIN_CHIP));
    const DWORD info = cfg.dataBlocks;
    for (const SLayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case compares the full list of programmed pages, so the pages of the case before
        // must go, and the load below must find slot 0 empty and block 100 free.
        nand->erase(blockAddr(START));
        nand->erase(blockAddr(info));
        std::unique_ptr<CLooperSongData> list = loadList();
        const std::vector<BYTE> song = Song(c.len);
        dev->clearLog();
        CProgressRecorder progress;
        ASSERT_EQ(list->write_file(0, song.data(), c.len, &progress), LOOPER_ACTION_SUCCESS);
        // Lets queued progress arrive in the recorder before the events are compared.
        QCoreApplication::processEvents();

        // Data pages from page 0 of the block, the record at page 0 of the
        // info block, nothing else.
        std::vector<std::pair<uint32_t, uint32_t>> expectedPages;
        for (DWORD p = 0; p < c.pages; ++p)
            expectedPages.emplace_back(START, p);
        expectedPages.emplace_back(info, 0);
        EXPECT_EQ(nand->programmedPages(), expectedPages);
        for (DWORD p = 0; p < c.pages; ++p)
        {
            const std::vector<uint8_t> page = nand->page(START, p);
            // Only the last page can be short. Behind its audio come zeros to the end of the unit,
            // and after those the bytes stay 0xFF, as do the last two of a full page.
            const DWORD data = p + 1 == c.pages ? c.lastData : PAGE;
            const DWORD zeros = p + 1 == c.pages ? c.lastZeros : 0;
            ASSERT_TRUE(std::equal(page.begin(), page.begin() + data, song.begin() + ptrdiff_t(p * PAGE)))
                << "page " << p;
            for (DWORD i = data; i < cfg.pageSize; ++i)
                ASSERT_EQ(page[i], i < data + zeros ? 0x00 : 0xFF) << "page " << p << " byte " << i;
        }
        const std::vector<uint8_t> record = ChainRecord(660, c.units, {WORD(START)});
        EXPECT_EQ(nand->bytes(pageAddr(info, 0), uint32_t(record.size())), record);
        EXPECT_EQ(nand->spareWrites(), 0u);
        EXPECT_EQ(nand->overwrites(), 0u);

        // Erase, pages in order, erase of the info block, the record.
        const std::vector<SSimRequest> erases = requestsOf(0x21);
        // The old record goes only after all data is on the NAND, so a failure before this point
        // leaves the slot as it was.
        ASSERT_EQ(erases.size(), 2u);
        EXPECT_EQ(erases[0].addr, blockAddr(START));
        EXPECT_EQ(erases[1].addr, blockAddr(info));
        EXPECT_TRUE(requestsOf(0x24).empty());

        std::vector<std::pair<quint64, quint64>> expectedProgress;
        // A report comes between two pages, none after the last: 64 pages give 63 events and a
        // song of one page gives none.
        for (DWORD p = 1; p < c.pages; ++p)
            expectedProgress.emplace_back(p * PAGE, c.len);
        EXPECT_EQ(progress.events, expectedProgress);

        // The stored length is counted in whole units.
        list = loadList();
        EXPECT_EQ(list->get_file_length(0), c.units * UNIT);
    }
}

TEST_F(LooperSongFile, DataShorterThanOneUnitIsRefusedBeforeAnyErase)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(PLAIN_CHIP));
    putOldSong();
    std::unique_ptr<CLooperSongData> list = loadList();
    const std::vector<BYTE> song = Song(UNIT);
    // Even 185 bytes are zero whole units of 186, so nothing of the song could be recorded.
    for (DWORD len : {0u, 1u, UNIT - 1})
    {
        SCOPED_TRACE(len);
        dev->clearLog();
        EXPECT_EQ(list->write_file(0, song.data(), len, nullptr), LOOPER_ACTION_FAILED);
        EXPECT_EQ(dev->requestCount(), 0u);
    }
    expectOldSongKept();
}

struct SRetryCase
{
    const char* name;
    DWORD chip;
    DWORD len;
    // Set once the list is loaded, so it hits the write and not the load.
    std::function<void(CSimNand&, CSimDevice&)> fault;
    ELooperActionResult result;
    // A full page is tried up to ten times, so nine failures still end well. The page filled with
    // zeros gets one try: with PAGE + 10 bytes that is page 1, and a single failure ends the
    // write.
    size_t tries; // writes that start at page 1
};

TEST_F(LooperSongFile, RetriesAWholePageTenTimesAndTheFilledPageOnce)
{
    // The returned function keeps its own copy of times, as it runs long after this call has
    // ended. A count of -1 fails every try.
    const auto failWrites = [](int times)
    { return [times](CSimNand& n, CSimDevice&) { n.failWrite(START, 1, times); }; };
    const auto failSums = [](int times)
    { return [times](CSimNand& n, CSimDevice&) { n.failChecksum(START, 1, times); }; };
    const auto silentSums = [](CSimNand&, CSimDevice& d) { SilenceChecksumsAfterPage0(d); };
    // clang-format off
    const SRetryCase cases[] = {
        {"plain, page fails nine times",     PLAIN_CHIP,  2 * PAGE,  failWrites(9),  LOOPER_ACTION_SUCCESS,        10},
        {"plain, page keeps failing",        PLAIN_CHIP,  2 * PAGE,  failWrites(-1), LOOPER_ACTION_WRITE_FAILED,   10},
        {"plain, filled page fails once",    PLAIN_CHIP,  PAGE + 10, failWrites(1),  LOOPER_ACTION_WRITE_FAILED,   1},
        {"verify, page keeps mismatching",   VERIFY_CHIP, 2 * PAGE,  failSums(-1),   LOOPER_ACTION_CHECKSUM_ERROR, 10},
        {"verify, mismatch nine times",      VERIFY_CHIP, 2 * PAGE,  failSums(9),    LOOPER_ACTION_SUCCESS,        10},
        {"verify, filled page mismatches",   VERIFY_CHIP, PAGE + 10, failSums(1),    LOOPER_ACTION_CHECKSUM_ERROR, 1},
        {"verify, checksum never answered",  VERIFY_CHIP, 2 * PAGE,  silentSums,     LOOPER_ACTION_FAILED,         10},
    };
    // clang-format on
    for (const SRetryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openLooper(c.chip));
        putOldSong();
        std::unique_ptr<CLooperSongData> list = loadList();
        c.fault(*nand, *dev);
        const std::vector<BYTE> song = Song(c.len);
        EXPECT_EQ(list->write_file(0, song.data(), c.len, nullptr), c.result);
        // Counts tries and not requests, since a page can take several writes and only the first
        // begins at its address.
        EXPECT_EQ(writesAt(pageAddr(START, 1)), c.tries);
        // The silent checksum fault would otherwise last into the loads and reads below.
        dev->clearFaults();
        if (c.result == LOOPER_ACTION_SUCCESS)
        {
            list = loadList();
            std::vector<BYTE> back(c.len);
            ASSERT_EQ(list->read_file(0, back.data(), c.len, nullptr), LOOPER_ACTION_SUCCESS);
            EXPECT_EQ(back, song);
        }
        else
        {
            // The failed page is the last device access: the record stays.
            EXPECT_EQ(requestsOf(0x21).size(), 1u);
            // The one erase was that of block 100; the info block was not touched, so a load still
            // finds the old song.
            expectOldSongKept();
        }
        link.reset();
        dev.reset();
    }
}

TEST_F(LooperSongFile, EraseFailuresAndTheRecordWrite)
{
    struct SCase
    {
        const char* name;
        std::function<void(CSimNand&, DWORD info)> fault;
        ELooperActionResult result;
        // Write requests below the info blocks, not pages: the single page of 2046 bytes takes
        // two.
        size_t pageWrites;
        // While the info block keeps its contents, the old 11 units are found. Once it is erased
        // the old record is gone, so a failed record write leaves the slot empty with length 0.
        DWORD lengthAfter; // what the next load finds
    };
    // clang-format off
    const SCase cases[] = {
        {"data block erase fails", [](CSimNand& n, DWORD) { n.failErase(START); },       LOOPER_ACTION_ERASE_FAILED, 0, 11 * UNIT},
        {"info block erase fails", [](CSimNand& n, DWORD i) { n.failErase(i); },         LOOPER_ACTION_ERASE_FAILED, 2, 11 * UNIT},
        {"record write fails",     [](CSimNand& n, DWORD i) { n.failWrite(i, 0, 1); },   LOOPER_ACTION_WRITE_FAILED, 2, 0},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openLooper(PLAIN_CHIP));
        putOldSong();
        std::unique_ptr<CLooperSongData> list = loadList();
        c.fault(*nand, cfg.dataBlocks);
        const std::vector<BYTE> song = Song(PAGE);
        dev->clearLog();
        EXPECT_EQ(list->write_file(0, song.data(), PAGE, nullptr), c.result);
        size_t pageWrites = 0;
        for (const SSimRequest& r : requestsOf(0x22))
            pageWrites += r.addr < blockAddr(cfg.dataBlocks);
        EXPECT_EQ(pageWrites, c.pageWrites);
        list = loadList();
        EXPECT_EQ(list->get_file_length(0), c.lengthAfter);
        link.reset();
        dev.reset();
    }
}

TEST_F(LooperSongFile, PlainWriteChipsNeverAskForAChecksum)
{
    // 4278 bytes, 23 whole units, so the song is read back in full. It ends in a partly filled
    // page whether pages hold 2046 bytes or 4092.
    const DWORD len = 2 * PAGE + UNIT;
    const std::vector<BYTE> song = Song(len);
    for (DWORD chip : {10425u, 10525u, 10526u, 10527u, 10529u, 10625u, VERIFY_CHIP})
    {
        SCOPED_TRACE(chip);
        ASSERT_NO_FATAL_FAILURE(openLooper(chip));
        std::unique_ptr<CLooperSongData> list = loadList();
        ASSERT_EQ(list->write_file(0, song.data(), len, nullptr), LOOPER_ACTION_SUCCESS);
        list = loadList();
        std::vector<BYTE> back(len);
        ASSERT_EQ(list->read_file(0, back.data(), len, nullptr), LOOPER_ACTION_SUCCESS);
        EXPECT_EQ(back, song);
        // Rounded up: 4278 / 2046 gives 3 pages. The log runs on from openLooper over write and
        // read, which makes 6 checksum requests on the verify chip.
        const size_t pages = (len + cfg.pageDataLen - 1) / cfg.pageDataLen;
        // The verify chip is asked once per page written and once per page read.
        EXPECT_EQ(requestsOf(0x24).size(), chip == VERIFY_CHIP ? 2 * pages : 0u);
        link.reset();
        dev.reset();
    }
}

TEST_F(LooperSongFile, ReadsIntoTheBufferWithByteProgress)
{
    ASSERT_NO_FATAL_FAILURE(openLooper(PLAIN_CHIP));
    // 6038 bytes are 32 units and 86 bytes; the record keeps 32 x 186 = 5952, so the read ends
    // 1860 bytes into the third page.
    const DWORD len = 3 * PAGE - 100;
    const std::vector<BYTE> song = Song(len);
    std::unique_ptr<CLooperSongData> list = loadList();
    ASSERT_EQ(list->write_file(0, song.data(), len, nullptr), LOOPER_ACTION_SUCCESS);
    list = loadList();
    const DWORD stored = list->get_file_length(0);
    ASSERT_EQ(stored, len / UNIT * UNIT);

    std::vector<BYTE> back(stored);
    // The buffer must take the whole stored song: one byte less is refused rather than filled in
    // part.
    EXPECT_EQ(list->read_file(0, back.data(), stored - 1, nullptr), LOOPER_ACTION_SPACE_NOT_ENOUGH);
    dev->clearLog();
    CProgressRecorder progress;
    ASSERT_EQ(list->read_file(0, back.data(), stored, &progress), LOOPER_ACTION_SUCCESS);
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), song.begin()));
    // As in writing, a report follows each page but the last, counted in bytes of the stored
    // length.
    const std::vector<std::pair<quint64, quint64>> expected = {{PAGE, stored}, {2 * PAGE, stored}};
    EXPECT_EQ(progress.events, expected);
    // Every page is read whole, the last one too.
    size_t pageReads = 0;
    for (const SSimRequest& r : requestsOf(0x23))
        pageReads += r.addr == pageAddr(START, 2);
    EXPECT_EQ(pageReads, 1u);
}

TEST_F(LooperSongFile, PageChecksumMismatchRereadsThenFailsOnce)
{
    struct SCase
    {
        const char* name;
        int mismatches;
        bool silent; // the checksum request is not answered
        ELooperActionResult result;
        // Reading gives a page three tries, against ten in writing. After two mismatches the third
        // read passes; a third mismatch ends the read with a checksum error, while a checksum
        // request that stays unanswered ends it with a read error.
        size_t page1Reads;
    };
    // clang-format off
    const SCase cases[] = {
        {"two mismatches",         2, false, LOOPER_ACTION_SUCCESS,        3},
        {"three mismatches",       3, false, LOOPER_ACTION_CHECKSUM_ERROR, 3},
        {"checksum never answered", 0, true,  LOOPER_ACTION_READ_FAILED,    3},
    };
    // clang-format on
    ASSERT_NO_FATAL_FAILURE(openLooper(VERIFY_CHIP));
    const DWORD len = 3 * PAGE;
    const std::vector<BYTE> song = Song(len);
    {
        std::unique_ptr<CLooperSongData> list = loadList();
        // Written once for all cases, as they only read. The scope drops this list, and each case
        // loads its own.
        ASSERT_EQ(list->write_file(0, song.data(), len, nullptr), LOOPER_ACTION_SUCCESS);
    }
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CLooperSongData> list = loadList();
        prompts().reset();
        dev->clearLog();
        if (c.mismatches)
            nand->failChecksum(START, 1, c.mismatches);
        if (c.silent)
            SilenceChecksumsAfterPage0(*dev);
        std::vector<BYTE> back(len);
        EXPECT_EQ(list->read_file(0, back.data(), len, nullptr), c.result);
        dev->clearFaults();
        // Page 1 is read three times (in chunks from its first byte); page 2
        // only when page 1 passed.
        size_t page1 = 0, page2 = 0;
        for (const SSimRequest& r : requestsOf(0x23))
        {
            page1 += r.addr == pageAddr(START, 1);
            page2 += r.addr == pageAddr(START, 2);
        }
        EXPECT_EQ(page1, c.page1Reads);
        EXPECT_EQ(page2, c.result == LOOPER_ACTION_SUCCESS ? 1u : 0u);
        if (c.result == LOOPER_ACTION_SUCCESS)
        {
            EXPECT_EQ(back, song);
        }
        // The result is reported once by its caller: no box per page.
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}
