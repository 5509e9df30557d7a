/*
 * Moves audio between memory and the looper's NAND as chains of erase blocks, and does the address
 * arithmetic, record coding and checks around it. A write erases and fills the blocks of a chain
 * in order, a read walks the same chain, and both turn a position in the audio into a flash
 * address through one page mapping. Neither of them touches the info block: the caller stores the
 * chain in a record of its own, and has to check a loaded chain before reading through it. Lengths
 * and block counts are worked out in 64 bits, since a record can claim more than 32 bits hold.
 */
#include "LooperData/LooperNand.h"

#include "USBConnect/USBConnect.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// A page whose data and the device's page checksum disagree is read this
// often before the read fails: a bit error on the wire goes away on a second
// read, a damaged page does not.
constexpr int PAGE_READ_ATTEMPTS = 3;

// Chips whose firmware writes a NAND page without answering a checksum.
// clang-format off
constexpr DWORD PLAIN_WRITE_CHIPS[] = {
    10425,
    10525,
    10526,
    10527,
    10529,
    10625,
};
// clang-format on

EResult write_page(const SLooperPageIo& io, DWORD addr, const BYTE* data, DWORD n, UINT tries)
{
    EResult result = RESULT_FAILED;
    for (UINT t = 0; t < std::max<UINT>(tries, 1); ++t)
    {
        if (io.boVerifyWrite)
            result = io.pLink->flash_write_and_verify(FLASH_TYPE_NAND, addr, data, n, nullptr);
        else
            result =
                io.pLink->flash_write(FLASH_TYPE_NAND, addr, data, n, nullptr) ? RESULT_OK : RESULT_FAILED;
        // A device that is gone fails every try at once; no use going on.
        if (result == RESULT_OK || io.pLink->is_device_gone())
            break;
    }
    return result;
}

// Physical page of the p-th page of audio in chain block i.
DWORD physical_page(const SLooperPageIo& io, uint64_t i, DWORD p)
{
    if (!io.boFirstPageLast || i != 0)
        return p;
    // Rotates the first block by one page: with 64 pages, audio page 0 goes to page 63, 1 to 0 and
    // 63 to 62, so each page is still used once.
    return p == 0 ? io.pCfg->pagesPerBlock - 1 : p - 1;
}

// A checksum mismatch or a missing checksum answer starts another read, while a failed read ends
// it at once. The error of the last attempt is returned, and dst may hold bad data unless the
// result is LOOPER_ACTION_SUCCESS.
ELooperActionResult read_page(const SLooperPageIo& io, DWORD addr, BYTE* dst)
{
    const DWORD n = io.pCfg->pageDataLen;
    ELooperActionResult last = LOOPER_ACTION_READ_FAILED;
    for (int attempt = 0; attempt < PAGE_READ_ATTEMPTS; ++attempt)
    {
        if (!io.pLink->flash_read(FLASH_TYPE_NAND, addr, dst, n, nullptr))
            return LOOPER_ACTION_READ_FAILED;
        if (!io.boCheckReadSums)
            return LOOPER_ACTION_SUCCESS;
        UINT sum = 0;
        if (!io.pLink->flash_checksum(FLASH_TYPE_NAND, addr, n, sum))
        {
            LOOPER_DEBUG("Get checksum failed 0x%.8X\n", addr);
            last = LOOPER_ACTION_READ_FAILED;
            if (io.pLink->is_device_gone())
                break;
            continue;
        }
        // The sums are compared in their low 16 bits; higher bits on either side are ignored.
        if ((ZERE::GetChecksumByByte(dst, int(n)) & 0xFFFF) == (sum & 0xFFFF))
            return LOOPER_ACTION_SUCCESS;
        LOOPER_DEBUG("NAND Checksum failed 0x%.8X\n", addr);
        last = LOOPER_ACTION_CHECKSUM_ERROR;
    }
    return last;
}
} // namespace

// Numbers without a case of their own, 4 among them, become LOOPER_ACTION_FAILED.
ELooperActionResult usb_result_to_looper_result(EResult result)
{
    switch (int(result))
    {
    case 0:
    case 2:
        return LOOPER_ACTION_WRITE_FAILED;
    case 1:
        return LOOPER_ACTION_SUCCESS;
    case 3:
        return LOOPER_ACTION_CHECKSUM_ERROR;
    case 5:
        return LOOPER_ACTION_READ_FAILED;
    default:
        return LOOPER_ACTION_FAILED;
    }
}

// ---- Addresses ---------------------------------------------------------------

DWORD looper_block_begin_addr(const SNandFlashConfig& cfg, DWORD block)
{
    return cfg.start + block * cfg.blockSize;
}

DWORD looper_block_page_begin_addr(const SNandFlashConfig& cfg, DWORD block, DWORD page)
{
    // Pages lie pageSize apart but carry pageDataLen bytes of audio, so addresses use the one and
    // length calculations the other; mixing them up shifts every page after the first.
    return looper_block_begin_addr(cfg, block) + page * cfg.pageSize;
}

uint64_t looper_block_bytes(const SNandFlashConfig& cfg)
{
    return uint64_t(cfg.pagesPerBlock) * cfg.pageDataLen;
}

uint64_t looper_blocks_for(const SNandFlashConfig& cfg, uint64_t len)
{
    const uint64_t bytes = looper_block_bytes(cfg);
    // Rounds up: with 131072 bytes per block, 131072 bytes need 1 block and 131073 need 2. An
    // unset geometry gives 0, so callers must treat 0 blocks for a length above 0 as an error.
    return bytes == 0 ? 0 : (len + bytes - 1) / bytes;
}

DWORD looper_data_block_limit(const SNandFlashConfig& cfg)
{
    return std::min(cfg.dataBlocks, NAND_FLASH_MAX_BLOCK);
}

bool looper_is_plain_write_chip(DWORD chipId)
{
    return std::find(std::begin(PLAIN_WRITE_CHIPS), std::end(PLAIN_WRITE_CHIPS), chipId) !=
           std::end(PLAIN_WRITE_CHIPS);
}

// ---- The block-chain record ----------------------------------------------------

CLooperRecordCodec::CLooperRecordCodec(DWORD chainEntries, ESumSpan span)
    : m_dwChain(chainEntries), m_dwChainBytes(padded_chain_bytes(chainEntries)), m_eSpan(span)
{
}

DWORD CLooperRecordCodec::padded_chain_bytes(DWORD chainEntries)
{
    // Rounds the two bytes per entry up to a multiple of 4: 3 entries take 6 bytes and are padded
    // to 8, 4 entries take 8 as they are.
    return (2 * chainEntries + 3) / 4 * 4;
}

void looper_put_u32(BYTE* out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = BYTE(value >> (8 * i));
}

DWORD looper_get_u32(const BYTE* in)
{
    return DWORD(in[0]) | (DWORD(in[1]) << 8) | (DWORD(in[2]) << 16) | (DWORD(in[3]) << 24);
}

void looper_put_chain(BYTE* out, DWORD bytes, const WORD* blocks, DWORD count)
{
    std::memset(out, 0xFF, bytes);
    // Stops at whichever ends first, the blocks or the room in out; an entry is written only if
    // both its bytes fit. What is left keeps the 0xFF fill.
    for (DWORD i = 0; i < count && 2 * uint64_t(i) + 1 < bytes; ++i)
    {
        out[2 * i] = BYTE(blocks[i]);
        out[2 * i + 1] = BYTE(blocks[i] >> 8);
    }
}

void looper_get_chain(const BYTE* in, DWORD entries, WORD* chain)
{
    for (DWORD i = 0; i < entries; ++i)
        chain[i] = WORD(in[2 * i] | (in[2 * i + 1] << 8));
}

void CLooperRecordCodec::encode(DWORD units, const WORD* blocks, DWORD count, BYTE* out) const
{
    // The checksum must come last, as it is computed from the chain bytes already in out. The
    // units field lies outside the sum, so a change there goes unnoticed by decode.
    looper_put_u32(out, units);
    looper_put_chain(out + 4, m_dwChainBytes, blocks, std::min(count, m_dwChain));
    looper_put_u32(out + checksum_offset(), checksum(out));
}

DWORD CLooperRecordCodec::checksum(const BYTE* rec) const
{
    // For 3 entries this is 6 bytes with SUM_CHAIN_ONLY and otherwise 8, the padding included.
    // reads_cut_short has to use the same span.
    const DWORD span = m_eSpan == SUM_CHAIN_ONLY ? 2 * m_dwChain : m_dwChainBytes;
    return ZERE::GetChecksumByWord(const_cast<BYTE*>(rec + 4), int(span));
}

// units and chain are filled in even when the checksum disagrees and false is returned.
bool CLooperRecordCodec::decode(const BYTE* rec, DWORD& units, WORD* chain) const
{
    units = looper_get_u32(rec);
    looper_get_chain(rec + 4, m_dwChain, chain);
    return checksum(rec) == looper_get_u32(rec + checksum_offset());
}

bool CLooperRecordCodec::reads_cut_short(const BYTE* rec) const
{
    const DWORD span = m_eSpan == SUM_CHAIN_ONLY ? 2 * m_dwChain : m_dwChainBytes;
    // The largest sum a record can have, each word being 0xFFFF: 6 bytes give 3 * 0xFFFF = 196605.
    // If it could pass 32 bits the stored sum may have wrapped, so no bound is given then.
    const uint64_t maxSum = uint64_t(span / 2) * 0xFFFF + (span % 2 ? 0xFF : 0);
    return looper_sum_field_cut_short(rec + checksum_offset(), 4, checksum(rec), 16,
                                      maxSum > 0xFFFFFFFFull ? ~0ull : maxSum);
}

// Tells a checksum whose write stopped midway from one that is damaged, relying on erased flash
// reading 0xFF. For a computed sum of 0x00012345 stored as 45 23 FF FF, two bytes count as written
// and both match, so with a maxSum of 196605 the result is true. Doubtful cases give false, which
// means the record is not taken for a cut write.
bool looper_sum_field_cut_short(const BYTE* field, UINT fieldBytes, uint64_t computed, UINT termBits,
                                uint64_t maxSum)
{
    if (fieldBytes == 0 || fieldBytes > 8)
        return false;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for 8 bytes.
    const uint64_t mask = fieldBytes == 8 ? ~0ull : (1ull << (8 * fieldBytes)) - 1;
    computed &= mask;
    UINT written = fieldBytes;
    while (written > 0 && field[written - 1] == 0xFF)
        --written;
    // Written to its end: the write was not cut.
    if (written == fieldBytes)
        return false;
    uint64_t stored = 0;
    for (UINT i = 0; i < fieldBytes; ++i)
        stored |= uint64_t(field[i]) << (8 * i);
    if (stored == computed)
        return false;
    // A written byte that differs means damage. With no byte written there is nothing to compare,
    // and the field may still pass as cut short.
    for (UINT i = 0; i < written; ++i)
        if (field[i] != BYTE(computed >> (8 * i)))
            return false;
    // A bit flipped in the field of a complete record.
    const uint64_t diff = stored ^ computed;
    // Clearing the lowest set bit leaves 0 when a single bit differs: a computed 0x7F012345 stored
    // as 0xFF012345 differs in the top bit alone.
    if ((diff & (diff - 1)) == 0)
        return false;
    // A bit flipped in one summed term of a complete record whose sum is
    // the stored one.
    if (stored <= maxSum)
        for (UINT k = 0; k < termBits && k < 64; ++k)
        {
            // Flipping bit k of a term moves the sum up or down by 2^k, so both directions are
            // tried, modulo the field's width. Above maxSum this cannot apply, as no complete
            // record has such a sum.
            const uint64_t step = (1ull << k) & mask;
            if (((stored - computed) & mask) == step || ((computed - stored) & mask) == step)
                return false;
        }
    return true;
}

// ---- Finding the current record --------------------------------------------------

void looper_debug_find(const char* format, DWORD a, DWORD b)
{
    LOOPER_DEBUG(format, int(a), int(b));
}

// ---- Checks of a loaded chain ----------------------------------------------------

bool looper_accept_chain(const SNandFlashConfig& cfg, uint64_t len, const WORD* chain, DWORD entries,
                         ELooperChainMessage style)
{
    const uint64_t k = looper_blocks_for(cfg, len);
    // Refuses a length when the geometry gives no block size, when it needs more blocks than the
    // chain holds, or when it passes 32 bits. After this, k <= entries keeps the loop inside the
    // array; a length of 0 needs no block and is accepted.
    if ((len != 0 && k == 0) || k > entries || len > 0xFFFFFFFFull)
    {
        ZERE::AfxMessageBox("Error:File length needs %llu blocks, block chain holds %u",
                            (unsigned long long)k, unsigned(entries));
        return false;
    }
    const DWORD limit = looper_data_block_limit(cfg);
    for (DWORD j = 0; j < k; ++j)
    {
        if (chain[j] < limit)
            continue;
        if (style == CHAIN_MESSAGE_WITH_ENTRY)
            ZERE::AfxMessageBox("Error:Block chain %d=%d greater than %d", int(j), int(chain[j]), int(limit));
        else
            ZERE::AfxMessageBox("Error:Block chain %d greater than %d", int(j),
                                int(chain[j] >= NAND_FLASH_MAX_BLOCK ? NAND_FLASH_MAX_BLOCK : limit));
        return false;
    }
    return true;
}

void looper_mark_chain(CNandBlockBits& bits, const WORD* chain, uint64_t k)
{
    // Reads the first k entries without knowing the array's size, so k must be checked beforehand,
    // as looper_accept_chain does.
    for (uint64_t j = 0; j < k; ++j)
        if (chain[j] < NAND_FLASH_MAX_BLOCK)
            bits.set(chain[j]);
}

// Takes all entries and not just the first k, because a damaged record's length cannot tell how
// many are in use.
void looper_reserve_chain(CNandBlockBits& bits, const SNandFlashConfig& cfg, const WORD* chain, DWORD entries)
{
    // Entries at or above the limit (0xFFFF behind the file among them)
    // name no block that allocation could hand out.
    const DWORD limit = looper_data_block_limit(cfg);
    for (DWORD j = 0; j < entries; ++j)
        if (chain[j] < limit)
            bits.set(chain[j]);
}

// ---- Room for a new file -------------------------------------------------------------

ELooperActionResult looper_check_space(const SNandFlashConfig& cfg, const CNandBlockBits& used, uint64_t len)
{
    if (len > 0xFFFFFFFFull)
        return LOOPER_ACTION_FILE_TOO_LARGE;
    const uint64_t unit = cfg.unit;
    // The file is counted in whole units, as a partial last one gets padded on writing: 13 bytes
    // with a unit of 8 count as 16.
    const uint64_t extended = unit ? (len + unit - 1) / unit * unit : len;
    if (extended > 0xFFFFFFFFull)
        return LOOPER_ACTION_FILE_TOO_LARGE;
    const uint64_t need = looper_blocks_for(cfg, extended);
    if (need > cfg.maxChainBlocks)
        return LOOPER_ACTION_FILE_TOO_LARGE;
    const DWORD limit = looper_data_block_limit(cfg);
    uint64_t free = 0;
    // Counting stops as soon as enough free blocks are found; they need not be adjacent, since the
    // chain names each one.
    for (DWORD b = 0; b < limit && free < need; ++b)
        free += used.test(b) ? 0 : 1;
    return free < need ? LOOPER_ACTION_SPACE_NOT_ENOUGH : LOOPER_ACTION_SUCCESS;
}

// ---- Page transfers ------------------------------------------------------------------

ELooperActionResult looper_write_chain(const SLooperPageIo& io, const WORD* blocks, size_t count,
                                       const BYTE* data, DWORD len, QObject* progress)
{
    if (!io.pLink)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    const SNandFlashConfig& cfg = *io.pCfg;
    // A failed or empty conversion must never empty a slot: refused before
    // anything is erased.
    if (!data || cfg.unit == 0 || len < cfg.unit)
        return LOOPER_ACTION_FAILED;
    const uint64_t k = looper_blocks_for(cfg, len);
    if (k == 0)
        return LOOPER_ACTION_FAILED;
    if (count < k)
        return LOOPER_ACTION_SPACE_NOT_ENOUGH;
    const DWORD limit = looper_data_block_limit(cfg);
    // The whole list is checked before the first erase, so a bad entry near its end does not cost
    // the blocks before it.
    for (uint64_t i = 0; i < k; ++i)
        if (blocks[i] >= limit)
            return LOOPER_ACTION_FAILED;

    // The last page is filled up to a whole unit; one buffer serves it.
    std::unique_ptr<BYTE[]> fill;
    uint64_t done = 0;
    for (uint64_t i = 0; i < k && done < len; ++i)
    {
        LOOPER_DEBUG("Write file block=%d\n", int(blocks[i]));
        // Each block is erased just before it is filled. A later failure leaves the earlier blocks
        // overwritten, and undoing that is not attempted.
        if (!looper_erase_block(io.pLink, cfg, blocks[i]))
            return LOOPER_ACTION_ERASE_FAILED;
        for (DWORD p = 0; p < cfg.pagesPerBlock && done < len; ++p)
        {
            const DWORD n = DWORD(std::min<uint64_t>(cfg.pageDataLen, len - done));
            const DWORD addr = looper_block_page_begin_addr(cfg, blocks[i], physical_page(io, i, p));
            EResult result;
            if (n % cfg.unit != 0)
            {
                // With a unit of 6, a last piece of 1000 bytes becomes (166 + 1) * 6 = 1002, the
                // two extra bytes being zero. This can exceed pageDataLen if that is no multiple
                // of the unit, so the buffer has room for one unit more.
                const DWORD whole = (n / cfg.unit + 1) * cfg.unit;
                if (!fill)
                    fill.reset(new BYTE[size_t(cfg.pageDataLen) + cfg.unit]);
                std::memset(fill.get(), 0, whole);
                std::memcpy(fill.get(), data + done, n);
                result = write_page(io, addr, fill.get(), whole, 1);
            }
            else
            {
                result = write_page(io, addr, data + done, n, io.nWholePageTries);
            }
            if (result != RESULT_OK)
                return io.boMapWriteResult ? usb_result_to_looper_result(result) : LOOPER_ACTION_WRITE_FAILED;
            // Advances by the audio bytes, not the padded count, so that done ends exactly at len.
            done += n;
            if (!io.boProgressPerBlock && done < len)
                looper_post_progress(progress, DWORD(done), len);
        }
        if (io.boProgressPerBlock)
            looper_post_progress(progress, DWORD(done), len);
    }
    return LOOPER_ACTION_SUCCESS;
}

ELooperActionResult looper_read_chain(const SLooperPageIo& io, const WORD* chain, DWORD len, BYTE* buf,
                                      QObject* progress)
{
    if (len == 0)
        return LOOPER_ACTION_SUCCESS;
    if (!io.pLink)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    const SNandFlashConfig& cfg = *io.pCfg;
    const uint64_t k = looper_blocks_for(cfg, len);
    if (k == 0 || !chain)
        return LOOPER_ACTION_READ_FAILED;
    // Whole pages go straight into buf; only the last one needs a page of its own.
    std::unique_ptr<BYTE[]> page;
    uint64_t done = 0;
    for (uint64_t i = 0; i < k; ++i)
    {
        LOOPER_DEBUG("Read file block=%d\n", int(chain[i]));
        for (DWORD p = 0; p < cfg.pagesPerBlock; ++p)
        {
            const uint64_t remaining = len - done;
            // The last page is read in full although buf may end before it does, so it goes
            // through a page of its own and just the remainder is copied. With 2048 data bytes per
            // page, 5000 bytes are two direct pages and 904 copied bytes.
            const bool last = remaining <= cfg.pageDataLen;
            if (last && !page)
                page.reset(new BYTE[cfg.pageDataLen]);
            BYTE* dst = last ? page.get() : buf + done;
            const DWORD addr = looper_block_page_begin_addr(cfg, chain[i], physical_page(io, i, p));
            const ELooperActionResult result = read_page(io, addr, dst);
            if (result != LOOPER_ACTION_SUCCESS)
                return result;
            if (last)
            {
                std::memcpy(buf + done, page.get(), size_t(remaining));
                return LOOPER_ACTION_SUCCESS;
            }
            done += cfg.pageDataLen;
            looper_post_progress(progress, DWORD(done), len);
        }
    }
    return LOOPER_ACTION_SUCCESS;
}

ELooperActionResult looper_append_record(CUSBConnect* link, const SNandFlashConfig& cfg, DWORD infoBlock,
                                         uint64_t next, const BYTE* rec, DWORD len, DWORD& page)
{
    // A full info block is erased, and with it go all its earlier records, before the new one is
    // written at page 0. The page parameter is set on success alone, so after a failure the caller
    // still has its old value.
    if (next >= cfg.pagesPerBlock)
    {
        if (!looper_erase_block(link, cfg, infoBlock))
            return LOOPER_ACTION_ERASE_FAILED;
        next = 0;
    }
    if (!link->flash_write(FLASH_TYPE_NAND, looper_block_page_begin_addr(cfg, infoBlock, DWORD(next)), rec,
                           len, nullptr))
        return LOOPER_ACTION_WRITE_FAILED;
    page = DWORD(next);
    return LOOPER_ACTION_SUCCESS;
}

bool looper_read_page_head(CUSBConnect* link, const SNandFlashConfig& cfg, DWORD block, DWORD page,
                           BYTE* head, UINT n)
{
    return link->flash_read(FLASH_TYPE_NAND, looper_block_page_begin_addr(cfg, block, page), head, n,
                            nullptr);
}

void looper_post_progress(QObject* progress, DWORD done, DWORD len)
{
    // The event must come from the heap: postEvent takes ownership and Qt deletes it after
    // delivery.
    if (progress)
        QCoreApplication::postEvent(progress, new CEventBase(EVENT_TYPE_PROGRESS, done, len));
    ZERE::PeekAndPump();
}

bool looper_erase_block(CUSBConnect* link, const SNandFlashConfig& cfg, DWORD block)
{
    // The block number is not checked here; callers have to keep it in range.
    return link->flash_erase(FLASH_TYPE_NAND, looper_block_begin_addr(cfg, block));
}

void looper_debug(const char* file, int line, const QString& text)
{
    // The texts end their lines themselves; the debug stream ends each anyway.
    QString line_text = text;
    while (line_text.endsWith('\n'))
        line_text.chop(1);
    // Without noquote the stream would put the text in quotes and escape special characters.
    qCDebug(lcLooper).noquote() << file << line << line_text;
}
