/*
 * Keeps one song as audio spread over a chain of NAND data blocks, described by a fixed record in
 * the slot's info block. Loading finds the highest tagged record, decodes it, checks its chain and
 * marks the blocks it names as used. Writing sends the audio first, then a new record two pages
 * behind the current one, then the change flag. Both directions share the page of the current
 * record and its decoded copy, so a write without an earlier load starts at page 0.
 */
#include "LooperData/LooperFileOld/LooperSongOld.h"

#include "USBConnect/USBConnect.h"

#include <algorithm>
#include <cstring>

namespace
{
const char TAG[7] = {'l', 'o', 'o', 'p', 'e', 'r', '\0'};

// The change flag tells the device that the song list changed. It lives in
// a 32 KiB area of system flash that is erased in 2 KiB steps.
constexpr DWORD SONG_FLAG_ADDR = 0x10000;
constexpr DWORD SONG_FLAG_AREA_END = 0x18000;
constexpr DWORD SONG_FLAG_ERASE_STEP = 0x800;

// Offsets of the record's fields on the NAND.
constexpr DWORD OFS_VALID = 8;
constexpr DWORD OFS_RESERVED = 10;
constexpr DWORD OFS_TIME = 12;
constexpr DWORD OFS_CHAIN = 16;
constexpr DWORD OFS_TAIL = OFS_CHAIN + 2 * OLD_SONG_CHAIN_ENTRIES;
} // namespace

static_assert(OFS_TAIL + 8 == OLD_SONG_RECORD_LEN, "the format-0 record is 2624 bytes");

bool SOldLoopSongData::is_empty() const
{
    return byValid == 0 || std::memcmp(szTag, TAG, sizeof(TAG)) != 0;
}

// Bytes are placed one by one, low byte first, so neither struct padding nor the host's byte order
// reaches the flash.
void SOldLoopSongData::to_bytes(BYTE* out) const
{
    std::memcpy(out, szTag, 7);
    out[7] = byPad0;
    out[OFS_VALID] = byValid;
    out[9] = byPad1;
    out[OFS_RESERVED] = BYTE(wReserved);
    out[OFS_RESERVED + 1] = BYTE(wReserved >> 8);
    out[OFS_TIME] = BYTE(sTime.wBlock);
    out[OFS_TIME + 1] = BYTE(sTime.wBlock >> 8);
    out[OFS_TIME + 2] = sTime.byPage;
    out[OFS_TIME + 3] = sTime.byUnit;
    looper_put_chain(out + OFS_CHAIN, 2 * OLD_SONG_CHAIN_ENTRIES, arrSongBlockChain, OLD_SONG_CHAIN_ENTRIES);
    std::memcpy(out + OFS_TAIL, szTailTag, 7);
    out[OFS_TAIL + 7] = byPad2;
}

void SOldLoopSongData::from_bytes(const BYTE* in)
{
    std::memcpy(szTag, in, 7);
    byPad0 = in[7];
    byValid = in[OFS_VALID];
    byPad1 = in[9];
    wReserved = WORD(in[OFS_RESERVED] | (in[OFS_RESERVED + 1] << 8));
    sTime.wBlock = WORD(in[OFS_TIME] | (in[OFS_TIME + 1] << 8));
    sTime.byPage = in[OFS_TIME + 2];
    sTime.byUnit = in[OFS_TIME + 3];
    looper_get_chain(in + OFS_CHAIN, OLD_SONG_CHAIN_ENTRIES, arrSongBlockChain);
    std::memcpy(szTailTag, in + OFS_TAIL, 7);
    byPad2 = in[OFS_TAIL + 7];
}

CLooperSongOld::CLooperSongOld()
{
    reset();
}

// NO_SLOT is -2 so that the next write, which goes to m_nInfoPage + 2, lands on page 0.
void CLooperSongOld::reset()
{
    m_nInfoPage = NO_SLOT;
    m_sSongData = SOldLoopSongData();
    m_boDamaged = false;
}

uint64_t CLooperSongOld::record_length(const SOldLoopSongData& song, const SNandFlashConfig& cfg)
{
    if (song.is_empty())
        return 0;
    // sTime is the position of the last unit, not a count, hence the + 1. With 64 pages of 2048
    // data bytes and 8-byte units, block 1, page 2, unit 3 gives (64 + 2) * 2048 + 4 * 8 = 135200
    // bytes.
    const t_time& t = song.sTime;
    return (uint64_t(t.wBlock) * cfg.pagesPerBlock + t.byPage) * cfg.pageDataLen +
           (uint64_t(t.byUnit) + 1) * cfg.unit;
}

DWORD CLooperSongOld::get_file_length() const
{
    // Clamped, because a damaged time field can give a length that would wrap to a small one and
    // seem to fit a caller's buffer.
    return DWORD(std::min<uint64_t>(record_length(m_sSongData, m_sNandConfig), 0xFFFFFFFFull));
}

// Inverse of record_length, with a partial unit rounded up. On the same geometry 135200 bytes are
// 16900 units; the last has index 16899, which 16384 units per block and 256 per page split into
// block 1, page 2, unit 3.
void CLooperSongOld::length_convert(DWORD len, t_time& time) const
{
    const DWORD unit = std::max<DWORD>(m_sNandConfig.unit, 1);
    uint64_t u = (uint64_t(len) + unit - 1) / unit;
    if (u > 0)
        --u;
    const uint64_t perPage = std::max<uint64_t>(m_sNandConfig.pageDataLen / unit, 1);
    const uint64_t perBlock = std::max<uint64_t>(perPage * m_sNandConfig.pagesPerBlock, 1);
    time.wBlock = WORD(u / perBlock);
    time.byPage = BYTE((u % perBlock) / perPage);
    time.byUnit = BYTE(u % perPage);
}

SLooperPageIo CLooperSongOld::page_io() const
{
    SLooperPageIo io;
    io.pLink = m_pUSBConnect;
    io.pCfg = &m_sNandConfig;
    // Reads and writes must agree on this setting, or the pages of the first block come back in
    // the wrong order.
    io.boFirstPageLast = true;
    io.boVerifyWrite = true;
    io.nWholePageTries = 1;
    io.boMapWriteResult = false;
    io.boProgressPerBlock = true;
    return io;
}

// Records are appended upward, so the first tag met from the top down is the newest one. Page lo
// itself is not read: it is the answer when nothing above it is tagged, and the caller has to
// check what it holds. With lo 0 and hi 62 the pages probed are 62, 60 and so on down to 2.
DWORD CLooperSongOld::find_info_saved_page(DWORD lo, DWORD hi)
{
    for (int64_t page = int64_t(hi) & ~int64_t(1); page >= int64_t(lo) + 2; page -= 2)
    {
        BYTE head[2];
        // A failed read ends the search, since going on could take an older record for the current
        // one.
        if (!looper_read_page_head(m_pUSBConnect, m_sNandConfig, m_dwInfoBlock, DWORD(page), head, 2))
            return LOOPER_NO_PAGE;
        if (head[0] == 'l' && head[1] == 'o')
        {
            LOOPER_DEBUG("%d used\n", int(page));
            return DWORD(page);
        }
        LOOPER_DEBUG("%d not used\n", int(page));
    }
    return lo;
}

ELooperActionResult CLooperSongOld::load_song_info(CNandBlockBits& bsNandStatus)
{
    reset();
    if (!m_pUSBConnect)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    if (m_sNandConfig.pagesPerBlock < 2)
        return LOOPER_ACTION_READ_FAILED;
    const DWORD slot = find_info_saved_page(0, m_sNandConfig.pagesPerBlock - 2);
    if (slot == LOOPER_NO_PAGE)
        return LOOPER_ACTION_READ_FAILED;
    std::vector<BYTE> rec(OLD_SONG_RECORD_LEN);
    if (!m_pUSBConnect->flash_read(FLASH_TYPE_NAND, get_block_page_begin_addr(m_dwInfoBlock, slot),
                                   rec.data(), OLD_SONG_RECORD_LEN, nullptr))
        return LOOPER_ACTION_READ_FAILED;
    m_sSongData.from_bytes(rec.data());
    // Kept even if the record turns out empty or damaged, so that the next write goes behind it
    // and not over it.
    m_nInfoPage = int(slot);
    if (m_sSongData.is_empty())
        return LOOPER_ACTION_SUCCESS;
    const DWORD entries = std::min(OLD_SONG_CHAIN_ENTRIES, m_sNandConfig.maxChainBlocks);
    if (!looper_accept_chain(m_sNandConfig, record_length(m_sSongData, m_sNandConfig),
                             m_sSongData.arrSongBlockChain, entries, CHAIN_MESSAGE_INDEX_ONLY))
    {
        // A damaged slot holds no file, but its record stands: what its
        // chain area names stays reserved.
        looper_reserve_chain(bsNandStatus, m_sNandConfig, m_sSongData.arrSongBlockChain,
                             OLD_SONG_CHAIN_ENTRIES);
        m_sSongData = SOldLoopSongData();
        m_boDamaged = true;
        return LOOPER_ACTION_SUCCESS;
    }
    looper_mark_chain(bsNandStatus, m_sSongData.arrSongBlockChain, get_block_used());
    return LOOPER_ACTION_SUCCESS;
}

ELooperActionResult CLooperSongOld::read_file(BYTE* buf, DWORD bufLen, QObject* progress)
{
    const DWORD len = get_file_length();
    if (bufLen < len)
        return LOOPER_ACTION_SPACE_NOT_ENOUGH;
    return looper_read_chain(page_io(), m_sSongData.arrSongBlockChain, len, buf, progress);
}

// The audio goes out before the record, so a failure there leaves m_sSongData and the stored
// record as they were. The blocks passed in must be free ones, as each is erased before it is
// filled.
ELooperActionResult CLooperSongOld::write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                               QObject* progress)
{
    if (!m_pUSBConnect)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    const uint64_t k = looper_blocks_for(m_sNandConfig, len);
    if (k > std::min(OLD_SONG_CHAIN_ENTRIES, m_sNandConfig.maxChainBlocks))
        return LOOPER_ACTION_FILE_TOO_LARGE;
    const ELooperActionResult written =
        looper_write_chain(page_io(), blocks.data(), blocks.size(), data, len, progress);
    if (written != LOOPER_ACTION_SUCCESS)
        return written;

    SOldLoopSongData song;
    std::memcpy(song.szTag, TAG, sizeof(TAG));
    std::memcpy(song.szTailTag, TAG, sizeof(TAG));
    song.byPad0 = song.byPad1 = song.byPad2 = 0xFF;
    song.byValid = 1;
    song.wReserved = 0;
    length_convert(len, song.sTime);
    std::fill(std::begin(song.arrSongBlockChain), std::end(song.arrSongBlockChain), WORD(0xFFFF));
    // In range: looper_write_chain has refused a list shorter than k, and k is at most the array's
    // 1300 entries.
    std::copy(blocks.begin(), blocks.begin() + ptrdiff_t(k), song.arrSongBlockChain);
    std::vector<BYTE> rec(OLD_SONG_RECORD_LEN);
    song.to_bytes(rec.data());

    DWORD page = 0;
    // From NO_SLOT the record goes to page 0, from slot 60 to page 62. With 64 pages, slot 62
    // gives 64, which makes looper_append_record erase the block and start again at page 0.
    ELooperActionResult result =
        looper_append_record(m_pUSBConnect, m_sNandConfig, m_dwInfoBlock,
                             uint64_t(std::max(m_nInfoPage + 2, 0)), rec.data(), OLD_SONG_RECORD_LEN, page);
    if (result == LOOPER_ACTION_ERASE_FAILED)
        return result;
    if (result == LOOPER_ACTION_SUCCESS)
    {
        m_sSongData = song;
        m_nInfoPage = int(page);
        m_boDamaged = false;
        LOOPER_DEBUG("File FAT Page=%d\n", int(page));
    }
    // The device rereads its songs when the flag says so, also after a
    // record write that failed on a freshly erased info block.
    if (!write_song_file_flag(0))
        result = LOOPER_ACTION_WRITE_FLAG_FAILED;
    // A failed flag write replaces the record's own result, so LOOPER_ACTION_WRITE_FLAG_FAILED
    // does not tell whether the record was stored.
    return result;
}

// Erases the whole area in 16 steps, then writes the value at its start, low byte first. A failed
// erase ends it before the value is written.
bool CLooperSongOld::write_song_file_flag(WORD value)
{
    for (DWORD addr = SONG_FLAG_ADDR; addr < SONG_FLAG_AREA_END; addr += SONG_FLAG_ERASE_STEP)
    {
        if (!m_pUSBConnect->flash_erase(FLASH_TYPE_SYSTEM, addr))
        {
            LOOPER_DEBUG("write_song_file_flag erase failed,Addr=0x%.8x", addr);
            return false;
        }
    }
    const BYTE bytes[2] = {BYTE(value), BYTE(value >> 8)};
    return m_pUSBConnect->flash_write(FLASH_TYPE_SYSTEM, SONG_FLAG_ADDR, bytes, 2, nullptr);
}

// Marking stops at the array's 1300 entries, while the count returned is not cut.
DWORD CLooperSongOld::get_block_status_table(CNandBlockBits& bits)
{
    bits.reset();
    const DWORD k = get_block_used();
    looper_mark_chain(bits, m_sSongData.arrSongBlockChain, std::min(k, OLD_SONG_CHAIN_ENTRIES));
    return k;
}
