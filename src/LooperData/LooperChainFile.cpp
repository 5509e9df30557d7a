#include "LooperData/LooperChainFile.h"

#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <algorithm>
#include <vector>

namespace
{
// A page of whole units is written this often before the write gives up: a
// NAND page program fails now and then and succeeds when repeated.
constexpr UINT WHOLE_PAGE_TRIES = 10;

// Bytes at the start of an info page that tell a used page from a free one.
constexpr UINT CHAIN_HEAD_LEN = 4;
constexpr UINT TAGGED_HEAD_LEN = 2;

// Format-1 record: "HD", flag, units (unaligned), chain area, 16-bit sum.
constexpr DWORD TAGGED_OFS_UNITS = 3;
constexpr DWORD TAGGED_OFS_CHAIN = 7;
// The flag byte of a format-1 record written by the program.
constexpr BYTE TAGGED_RECORD_FLAG = 0xFF;

// A record whose checksum fails is read this often before the slot counts
// as damaged: a bit error on the way goes away on a second read, a damaged
// record does not.
constexpr int RECORD_READ_ATTEMPTS = 3;
} // namespace

std::vector<BYTE> CLooperChainFile::encode_tagged_record(DWORD chainEntries, DWORD units, const WORD* blocks,
                                                         DWORD count)
{
    const DWORD p = CLooperRecordCodec::padded_chain_bytes(chainEntries);
    std::vector<BYTE> rec(p + 9);
    rec[0] = 'H';
    rec[1] = 'D';
    rec[2] = TAGGED_RECORD_FLAG;
    looper_put_u32(&rec[TAGGED_OFS_UNITS], units);
    looper_put_chain(&rec[TAGGED_OFS_CHAIN], p, blocks, std::min(count, chainEntries));
    const UINT sum = ZERE::GetChecksumByByte(&rec[TAGGED_HEAD_LEN], int(p + 5));
    rec[TAGGED_OFS_CHAIN + p] = BYTE(sum);
    rec[TAGGED_OFS_CHAIN + p + 1] = BYTE(sum >> 8);
    return rec;
}

bool CLooperChainFile::decode_tagged_record(DWORD chainEntries, const BYTE* body, BYTE& flag, DWORD& units,
                                            WORD* chain)
{
    const DWORD p = CLooperRecordCodec::padded_chain_bytes(chainEntries);
    flag = body[0];
    units = looper_get_u32(body + TAGGED_OFS_UNITS - TAGGED_HEAD_LEN);
    looper_get_chain(body + TAGGED_OFS_CHAIN - TAGGED_HEAD_LEN, chainEntries, chain);
    const UINT sum = ZERE::GetChecksumByByte(const_cast<BYTE*>(body), int(p + 5)) & 0xFFFF;
    return sum == UINT(body[p + 5] | (body[p + 6] << 8));
}

bool CLooperChainFile::tagged_record_cut_short(DWORD chainEntries, const BYTE* body)
{
    const DWORD p = CLooperRecordCodec::padded_chain_bytes(chainEntries);
    // The 16-bit field holds the byte sum modulo 65536; a short record's sum
    // may never reach that far.
    const uint64_t rawMax = (uint64_t(p) + 5) * 0xFF;
    return looper_sum_field_cut_short(body + p + 5, 2,
                                      ZERE::GetChecksumByByte(const_cast<BYTE*>(body), int(p + 5)), 8,
                                      rawMax > 0xFFFF ? ~0ull : rawMax);
}

void CLooperChainFile::reset()
{
    m.dwFileLength = 0;
    m.dwInfoPage = LOOPER_NO_PAGE;
    m.dwLastUsedPage = LOOPER_NO_PAGE;
    m.arrBlockChain.reset();
    m.boDamaged = false;
    m.boEarlierCurrent = false;
    m.vecLogBlocks.clear();
}

DWORD CLooperChainFile::get_block_used() const
{
    return DWORD(looper_blocks_for(m.sNandConfig, m.dwFileLength));
}

CLooperRecordCodec CLooperChainFile::codec() const
{
    return CLooperRecordCodec(m.sNandConfig.maxChainBlocks, m_eKind == CHAIN_DRUM
                                                                ? CLooperRecordCodec::SUM_CHAIN_ONLY
                                                                : CLooperRecordCodec::SUM_CHAIN_AND_FILL);
}

SLooperPageIo CLooperChainFile::page_io() const
{
    SLooperPageIo io;
    io.pLink = m.pUSBConnect;
    io.pCfg = &m.sNandConfig;
    if (m_eKind == CHAIN_TAGGED)
    {
        io.boFirstPageLast = true;
        io.nWholePageTries = 1;
        io.boMapWriteResult = false;
        io.boProgressPerBlock = true;
        return io;
    }
    io.nWholePageTries = WHOLE_PAGE_TRIES;
    const bool verify = m_eKind == CHAIN_SONG && m.pUSBConnect &&
                        !looper_is_plain_write_chip(m.pUSBConnect->getDeviceInfo().dwChipId);
    io.boVerifyWrite = verify;
    io.boCheckReadSums = verify;
    return io;
}

UINT CLooperChainFile::head_len() const
{
    return m_eKind == CHAIN_TAGGED ? TAGGED_HEAD_LEN : CHAIN_HEAD_LEN;
}

bool CLooperChainFile::is_erased_head(const BYTE* head) const
{
    return std::all_of(head, head + head_len(), [](BYTE b) { return b == 0xFF; });
}

bool CLooperChainFile::is_used_head(const BYTE* head) const
{
    if (m_eKind == CHAIN_TAGGED)
        return head[0] == 'H' && head[1] == 'D';
    return !is_erased_head(head);
}

ELooperActionResult CLooperChainFile::read_record(DWORD page, DWORD& units, WORD* chain, bool& cutShort)
{
    const DWORD addr = looper_block_page_begin_addr(m.sNandConfig, m.dwInfoBlock, page);
    ELooperActionResult result = LOOPER_ACTION_CHECKSUM_ERROR;
    // A bit lost on one of the reads must not make a damaged record look
    // cut short: it counts as cut short only when every read said so.
    cutShort = true;
    for (int attempt = 0; attempt < RECORD_READ_ATTEMPTS && result == LOOPER_ACTION_CHECKSUM_ERROR; ++attempt)
    {
        bool cut = false;
        result = read_record_once(addr, units, chain, cut);
        cutShort = cutShort && cut;
    }
    if (result != LOOPER_ACTION_CHECKSUM_ERROR)
        cutShort = false;
    return result;
}

ELooperActionResult CLooperChainFile::read_record_once(DWORD addr, DWORD& units, WORD* chain, bool& cutShort)
{
    cutShort = false;
    const DWORD entries = m.sNandConfig.maxChainBlocks;
    if (m_eKind == CHAIN_TAGGED)
    {
        const DWORD len = CLooperRecordCodec::padded_chain_bytes(entries) + 7;
        std::vector<BYTE> body(len);
        if (!m.pUSBConnect->flash_read(FLASH_TYPE_NAND, addr + TAGGED_HEAD_LEN, body.data(), len, nullptr))
            return LOOPER_ACTION_READ_FAILED;
        BYTE flag = 0;
        if (!decode_tagged_record(entries, body.data(), flag, units, chain))
        {
            cutShort = tagged_record_cut_short(entries, body.data());
            return LOOPER_ACTION_CHECKSUM_ERROR;
        }
        if (m.pbyRecordFlag)
            *m.pbyRecordFlag = flag;
        return LOOPER_ACTION_SUCCESS;
    }
    const CLooperRecordCodec rc = codec();
    std::vector<BYTE> rec(rc.record_length());
    if (!m.pUSBConnect->flash_read(FLASH_TYPE_NAND, addr, rec.data(), rc.record_length(), nullptr))
        return LOOPER_ACTION_READ_FAILED;
    if (rc.decode(rec.data(), units, chain))
        return LOOPER_ACTION_SUCCESS;
    cutShort = rc.reads_cut_short(rec.data());
    return LOOPER_ACTION_CHECKSUM_ERROR;
}

bool CLooperChainFile::collect_log_blocks(DWORD below, std::vector<WORD>& blocks)
{
    const SNandFlashConfig& cfg = m.sNandConfig;
    const DWORD entries = cfg.maxChainBlocks;
    const DWORD limit = looper_data_block_limit(cfg);
    std::vector<WORD> chain(size_t(entries) + 1);
    for (DWORD page = 0; page < below; ++page)
    {
        DWORD units = 0;
        bool cutShort = false;
        if (read_record(page, units, chain.data(), cutShort) == LOOPER_ACTION_READ_FAILED)
            return false;
        for (DWORD j = 0; j < entries; ++j)
            if (chain[j] < limit)
                blocks.push_back(chain[j]);
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return true;
}

std::vector<BYTE> CLooperChainFile::build_record(DWORD units, const WORD* blocks, DWORD count) const
{
    if (m_eKind == CHAIN_TAGGED)
        return encode_tagged_record(m.sNandConfig.maxChainBlocks, units, blocks, count);
    const CLooperRecordCodec rc = codec();
    std::vector<BYTE> rec(rc.record_length());
    rc.encode(units, blocks, count, rec.data());
    return rec;
}

ELooperActionResult CLooperChainFile::load_song_info(CNandBlockBits& bsNandStatus)
{
    reset();
    const SNandFlashConfig& cfg = m.sNandConfig;
    if (!m.pUSBConnect)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    if (cfg.pagesPerBlock == 0)
        return LOOPER_ACTION_READ_FAILED;
    BYTE head[CHAIN_HEAD_LEN];
    if (!looper_read_page_head(m.pUSBConnect, cfg, m.dwInfoBlock, 0, head, head_len()))
        return LOOPER_ACTION_READ_FAILED;
    if (is_erased_head(head))
        return LOOPER_ACTION_SUCCESS;
    const DWORD last = find_info_saved_page(0, cfg.pagesPerBlock - 1);
    if (last == LOOPER_NO_PAGE)
        return LOOPER_ACTION_READ_FAILED;

    const DWORD entries = cfg.maxChainBlocks;
    boost::shared_array<WORD> chain(new WORD[entries + 1]);
    DWORD units = 0;
    bool cutShort = false;
    // From the last record back over the writes cut short, to the latest
    // one that reads cleanly.
    DWORD page = last;
    ELooperActionResult read = read_record(page, units, chain.get(), cutShort);
    while (read == LOOPER_ACTION_CHECKSUM_ERROR)
    {
        looper_reserve_chain(bsNandStatus, cfg, chain.get(), entries);
        if (!cutShort || page == 0)
        {
            // No record of the log can be trusted: every block one of them
            // names stays out of other files' way until the slot is deleted.
            // The caller decides whether the list goes on without this slot.
            std::vector<WORD> older;
            if (!collect_log_blocks(page, older))
                return LOOPER_ACTION_READ_FAILED;
            for (WORD b : older)
                bsNandStatus.set(b);
            m.dwInfoPage = last;
            m.dwLastUsedPage = last;
            m.boDamaged = true;
            return read;
        }
        --page;
        read = read_record(page, units, chain.get(), cutShort);
    }
    if (read != LOOPER_ACTION_SUCCESS)
        return read;

    // With an earlier record current, the blocks of the records before it
    // are kept aside: should the list drop it, they are reserved.
    std::vector<WORD> older;
    if (page != last && !collect_log_blocks(page, older))
        return LOOPER_ACTION_READ_FAILED;
    m.dwInfoPage = page;
    m.dwLastUsedPage = last;
    const uint64_t len = uint64_t(units) * cfg.unit;
    const ELooperChainMessage style =
        m_eKind == CHAIN_TAGGED ? CHAIN_MESSAGE_INDEX_ONLY : CHAIN_MESSAGE_WITH_ENTRY;
    if (!looper_accept_chain(cfg, len, chain.get(), entries, style))
    {
        // A damaged slot holds no file; the list goes on.
        m.boDamaged = true;
        looper_reserve_chain(bsNandStatus, cfg, chain.get(), entries);
        for (WORD b : older)
            bsNandStatus.set(b);
        return LOOPER_ACTION_SUCCESS;
    }
    m.dwFileLength = DWORD(len);
    m.arrBlockChain = chain;
    looper_mark_chain(bsNandStatus, chain.get(), get_block_used());
    if (page != last)
    {
        LOOPER_DEBUG("Record at page %d cut short, page %d is current\n", int(last), int(page));
        m.boEarlierCurrent = true;
        m.vecLogBlocks = std::move(older);
    }
    return LOOPER_ACTION_SUCCESS;
}

DWORD CLooperChainFile::find_info_saved_page(DWORD lo, DWORD hi)
{
    return looper_find_last_used_page(
        lo, hi,
        [this](DWORD page)
        {
            BYTE head[CHAIN_HEAD_LEN];
            if (!looper_read_page_head(m.pUSBConnect, m.sNandConfig, m.dwInfoBlock, page, head, head_len()))
                return -1;
            return is_used_head(head) ? 1 : 0;
        });
}

ELooperActionResult CLooperChainFile::read_file(BYTE* buf, DWORD bufLen, QObject* progress)
{
    if (bufLen < m.dwFileLength)
        return LOOPER_ACTION_SPACE_NOT_ENOUGH;
    return looper_read_chain(page_io(), m.arrBlockChain.get(), m.dwFileLength, buf, progress);
}

ELooperActionResult CLooperChainFile::write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                                 QObject* progress)
{
    if (!m.pUSBConnect)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    const SNandFlashConfig& cfg = m.sNandConfig;
    const DWORD entries = cfg.maxChainBlocks;
    const uint64_t k = looper_blocks_for(cfg, len);
    if (k > entries)
        return LOOPER_ACTION_FILE_TOO_LARGE;
    const ELooperActionResult written =
        looper_write_chain(page_io(), blocks.data(), blocks.size(), data, len, progress);
    if (written != LOOPER_ACTION_SUCCESS)
        return written;

    const std::vector<BYTE> rec = build_record(len / cfg.unit, blocks.data(), DWORD(k));
    // A song's record replaces the info block; the others are appended
    // behind the last record until the block is full (none yet: page 0).
    const uint64_t next = m_eKind == CHAIN_SONG ? cfg.pagesPerBlock : DWORD(m.dwLastUsedPage + 1);
    DWORD page = 0;
    const ELooperActionResult placed =
        looper_append_record(m.pUSBConnect, cfg, m.dwInfoBlock, next, rec.data(), DWORD(rec.size()), page);
    if (placed != LOOPER_ACTION_SUCCESS)
        return placed;

    boost::shared_array<WORD> chain(new WORD[entries + 1]);
    std::fill(chain.get(), chain.get() + entries + 1, WORD(0xFFFF));
    std::copy(blocks.begin(), blocks.begin() + ptrdiff_t(k), chain.get());
    m.dwFileLength = len;
    m.arrBlockChain = chain;
    m.dwInfoPage = page;
    m.dwLastUsedPage = page;
    m.boDamaged = false;
    m.boEarlierCurrent = false;
    m.vecLogBlocks.clear();
    if (m.pbyRecordFlag)
        *m.pbyRecordFlag = TAGGED_RECORD_FLAG;
    LOOPER_DEBUG("File FAT Page=%d\n", int(page));
    return LOOPER_ACTION_SUCCESS;
}

ELooperActionResult CLooperChainFile::delete_file()
{
    if (!m.pUSBConnect)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    if (!looper_erase_block(m.pUSBConnect, m.sNandConfig, m.dwInfoBlock))
        return LOOPER_ACTION_ERASE_FAILED;
    // A song's record is rewritten at page 0 anyway; a log must start there
    // again, or its next record would lie behind an erased page 0.
    if (m_eKind != CHAIN_SONG)
        reset();
    return LOOPER_ACTION_SUCCESS;
}

DWORD CLooperChainFile::get_block_status_table(CNandBlockBits& bits) const
{
    if (m.dwFileLength == 0)
        return 0;
    bits.reset();
    const DWORD k = get_block_used();
    looper_mark_chain(bits, m.arrBlockChain.get(), k);
    return k;
}

void CLooperChainFile::drop_earlier_record(CNandBlockBits& bsNandStatus)
{
    if (!m.boEarlierCurrent)
        return;
    // The current record's blocks are marked and those of the records cut
    // short behind it reserved already; the older ones join them.
    for (WORD b : m.vecLogBlocks)
        bsNandStatus.set(b);
    m.vecLogBlocks.clear();
    m.boEarlierCurrent = false;
    m.dwFileLength = 0;
    m.arrBlockChain.reset();
    m.dwInfoPage = m.dwLastUsedPage;
    m.boDamaged = true;
}
