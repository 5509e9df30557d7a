#pragma once

// The machinery every looper file format shares: NAND addresses, the
// block-chain record, the search for the current record, the checks a
// loaded chain must pass and the page-by-page transfer of a file's audio.

#include "LooperData/LooperDefine.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <cstdint>
#include <vector>

class CUSBConnect;
class QObject;

// ---- Addresses ---------------------------------------------------------------

// Both wrap in 32 bits, as the device computes them.
DWORD looper_block_begin_addr(const SNandFlashConfig& cfg, DWORD block);
DWORD looper_block_page_begin_addr(const SNandFlashConfig& cfg, DWORD block, DWORD page);

// Audio bytes one data block carries (pagesPerBlock × pageDataLen).
uint64_t looper_block_bytes(const SNandFlashConfig& cfg);
// Data blocks a file of len bytes occupies; 0 for a geometry without pages.
uint64_t looper_blocks_for(const SNandFlashConfig& cfg, uint64_t len);
// The first block number a chain must not hold: the info blocks begin at
// dataBlocks, and the block map ends at NAND_FLASH_MAX_BLOCK.
DWORD looper_data_block_limit(const SNandFlashConfig& cfg);

// Chips whose pages are written without the device's checksum and read
// without comparing it.
bool looper_is_plain_write_chip(DWORD chipId);

// ---- The block-chain record (song format 2 and drum files) -------------------
//
// units (4) | chain: C little-endian words, 0xFFFF behind the file's blocks |
// 0xFF fill up to P bytes (P = 2 × C raised to a multiple of 4) | checksum (4):
// the sum of little-endian words over the P bytes (song) or over the 2 × C
// chain bytes only (drum).
class CLooperRecordCodec
{
  public:
    enum ESumSpan
    {
        SUM_CHAIN_AND_FILL, // song files
        SUM_CHAIN_ONLY,     // drum files
    };

    CLooperRecordCodec(DWORD chainEntries, ESumSpan span);

    static DWORD padded_chain_bytes(DWORD chainEntries);

    DWORD record_length() const { return m_dwChainBytes + 8; }
    DWORD checksum_offset() const { return 4 + m_dwChainBytes; }

    // out holds record_length() bytes; at most the chain's entries of the
    // count blocks are stored.
    void encode(DWORD units, const WORD* blocks, DWORD count, BYTE* out) const;
    // The sum over a record as it lies in rec (record_length() bytes).
    DWORD checksum(const BYTE* rec) const;
    // Units and the C entries as the record holds them; false when the
    // stored checksum differs (the entries then show what a damaged record
    // may still name).
    bool decode(const BYTE* rec, DWORD& units, WORD* chain) const;
    // Whether a record whose checksum differs reads as a write cut short
    // (see looper_sum_field_cut_short).
    bool reads_cut_short(const BYTE* rec) const;

  private:
    DWORD m_dwChain = 0;
    DWORD m_dwChainBytes = 0;
    ESumSpan m_eSpan = SUM_CHAIN_AND_FILL;
};

// Whether a record whose checksum differs from the sum of what was read
// (computed) is a write cut short rather than a complete record damaged
// since. A write cut off leaves the bytes it sent and erased bytes (0xFF)
// behind them; the checksum is the record's last field, so such a record
// reads with its checksum field erased from some byte to its end, and the
// bytes of the field written before the cut (a cut inside the field leaves
// the summed bytes whole) equal those of the computed sum. A complete
// record reads like that only when damage made it look so: a record whose
// field is written to its end never does, and one that took a single bit
// error does not either (its field then differs from the computed sum by one
// bit, or by one summed term's bit where the field could be a complete
// record's sum, that is up to maxSum). Both of these count as damaged: an
// earlier record of such a log may have given its blocks to another file.
//
// field: the stored checksum, fieldBytes little-endian bytes; computed: the
// sum of the record as read, taken modulo the field's range; termBits: the
// bits of one summed term (8 for a byte sum, 16 for a word sum); maxSum: the
// largest sum a complete record can carry, or all ones when the sum wraps.
bool looper_sum_field_cut_short(const BYTE* field, UINT fieldBytes, uint64_t computed, UINT termBits,
                                uint64_t maxSum);

// The chain area of count entries and 0xFF behind them, bytes long.
void looper_put_chain(BYTE* out, DWORD bytes, const WORD* blocks, DWORD count);
void looper_get_chain(const BYTE* in, DWORD entries, WORD* chain);
void looper_put_u32(BYTE* out, DWORD value);
DWORD looper_get_u32(const BYTE* in);

// ---- Finding the current record ----------------------------------------------

// The last used page of a run that starts at lo (known to be used), by
// bisection between lo and hi. probe(page) gives 1 for a used page, 0 for a
// free one and -1 when it could not be read, which ends the search with
// LOOPER_NO_PAGE.
template <class TProbe> DWORD looper_find_last_used_page(DWORD lo, DWORD hi, TProbe&& probe);
void looper_debug_find(const char* format, DWORD a, DWORD b = 0);

template <class TProbe> DWORD looper_find_last_used_page(DWORD lo, DWORD hi, TProbe&& probe)
{
    if (lo > hi)
        return LOOPER_NO_PAGE;
    while (lo != hi)
    {
        looper_debug_find("Find between %d ~ %d; ", lo, hi);
        const DWORD mid = DWORD((uint64_t(lo) + hi + 1) / 2);
        const int used = probe(mid);
        if (used < 0)
            return LOOPER_NO_PAGE;
        if (used == 0)
        {
            looper_debug_find("%d not used\n", mid);
            hi = mid - 1;
        }
        else
        {
            looper_debug_find("%d used\n", mid);
            lo = mid;
        }
    }
    looper_debug_find("Find finished=%d\n", lo);
    return lo;
}

// ---- Checks of a loaded chain ----------------------------------------------------

// How a format names a bad chain entry in its message.
enum ELooperChainMessage
{
    CHAIN_MESSAGE_WITH_ENTRY, // "Error:Block chain %d=%d greater than %d"
    CHAIN_MESSAGE_INDEX_ONLY, // "Error:Block chain %d greater than %d"
};

// Whether a record's chain can be used: the file of len bytes needs no more
// blocks than the record's chain holds (entries), and its blocks lie below
// the data-block limit. A damaged chain is shown to the user once and the
// caller treats the slot as empty.
bool looper_accept_chain(const SNandFlashConfig& cfg, uint64_t len, const WORD* chain, DWORD entries,
                         ELooperChainMessage style);

// Marks the first k chain blocks (all accepted) in bits.
void looper_mark_chain(CNandBlockBits& bits, const WORD* chain, uint64_t k);

// Marks every entry of a damaged record's whole chain area that names a
// data block. Such a record still stands on the device, and whoever follows
// it (the device, or the program once it reads cleanly) goes to the blocks
// it holds, whatever its length field says: none of them may be handed to
// a new file while it stands.
void looper_reserve_chain(CNandBlockBits& bits, const SNandFlashConfig& cfg, const WORD* chain,
                          DWORD entries);

// ---- Room for a new file -------------------------------------------------------------

// What a write of a file of len bytes meets for want of room, before any
// device access: LOOPER_ACTION_FILE_TOO_LARGE when the data, extended to
// whole units, passes 4 GiB or needs more blocks than a chain holds;
// LOOPER_ACTION_SPACE_NOT_ENOUGH when fewer data blocks are free in used;
// else success. The allocation of the write walks the same blocks.
ELooperActionResult looper_check_space(const SNandFlashConfig& cfg, const CNandBlockBits& used, uint64_t len);

// ---- Page transfers ------------------------------------------------------------------

// How a format moves its audio pages.
struct SLooperPageIo
{
    CUSBConnect* pLink = nullptr;
    const SNandFlashConfig* pCfg = nullptr;
    // Older formats: the first block's first page of audio goes to its last
    // page, the following ones to pages 0, 1, ...
    bool boFirstPageLast = false;
    // Write with the device's checksum; a whole-unit page is tried this often.
    bool boVerifyWrite = false;
    UINT nWholePageTries = 1;
    // Map a failed page write through usb_result_to_looper_result; the older
    // formats report every failure as LOOPER_ACTION_WRITE_FAILED.
    bool boMapWriteResult = true;
    // Progress after each block (older formats) instead of after each page.
    bool boProgressPerBlock = false;
    // Compare every page read with the device's page checksum.
    bool boCheckReadSums = false;
};

// Writes len bytes into the first blocks of the chain (erasing each first);
// the last page is filled with zeros up to a whole unit. Refuses, before any
// erase, data shorter than one unit and a chain too short for the data.
ELooperActionResult looper_write_chain(const SLooperPageIo& io, const WORD* blocks, size_t count,
                                       const BYTE* data, DWORD len, QObject* progress);
// Reads len bytes of the chain into buf.
ELooperActionResult looper_read_chain(const SLooperPageIo& io, const WORD* chain, DWORD len, BYTE* buf,
                                      QObject* progress);

// Writes a record into an info block kept as a log: at page next, or at page
// 0 of the freshly erased block when next is not below pagesPerBlock. The
// page written is stored in page.
ELooperActionResult looper_append_record(CUSBConnect* link, const SNandFlashConfig& cfg, DWORD infoBlock,
                                         uint64_t next, const BYTE* rec, DWORD len, DWORD& page);

// Reads the first n bytes (at most 8) of a page of a block.
bool looper_read_page_head(CUSBConnect* link, const SNandFlashConfig& cfg, DWORD block, DWORD page,
                           BYTE* head, UINT n);

// The progress event of a file transfer (bytes done, file length), then the
// pending events.
void looper_post_progress(QObject* progress, DWORD done, DWORD len);

// Erases one NAND block.
bool looper_erase_block(CUSBConnect* link, const SNandFlashConfig& cfg, DWORD block);

// Text of the debug stream: printf-style text with file and line.
void looper_debug(const char* file, int line, const QString& text);
#define LOOPER_DEBUG(...) looper_debug(__FILE__, __LINE__, QString::asprintf(__VA_ARGS__))
