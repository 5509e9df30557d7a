#pragma once

#include "LooperData/LooperDefine.h"
#include "LooperData/LooperNand.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

#include <boost/shared_array.hpp>

#include <vector>

class CUSBConnect;
class QObject;

// The members of a file kept as a block chain with one record per write, as
// the song files of formats 1 and 2 and the drum file hold them.
struct SLooperChainFileRefs
{
    const DWORD& dwInfoBlock;
    const SNandFlashConfig& sNandConfig;
    CUSBConnect* const& pUSBConnect;
    DWORD& dwInfoPage;
    // The last used page of the info block: a record appended to a log goes
    // behind it, whichever record is current.
    DWORD& dwLastUsedPage;
    DWORD& dwFileLength;
    boost::shared_array<WORD>& arrBlockChain;
    bool& boDamaged;
    // The current record is an earlier one than the last of the log, whose
    // writes after it were cut short; the list has yet to check its blocks.
    bool& boEarlierCurrent;
    // With an earlier record current: the data blocks the records before
    // it name, reserved when the earlier record is dropped.
    std::vector<WORD>& vecLogBlocks;
    BYTE* pbyRecordFlag; // format 1 only
};

// The operations of such a file over its members. Load: page 0 tells an
// empty slot, a bisection finds the last used page of the run from page 0,
// its record is checked, its chain accepted and marked. Write: the audio
// into the given blocks, then a record.
//
// A record whose checksum fails on every read is one of two things. A
// write cut short (the device lost power or was unplugged while the record
// was written) leaves its tail erased; the record before it was current
// until then and its blocks were never free, so the latest record before
// the cut ones whose checksum passes is current again. A complete record
// that was damaged since is another matter: once it was written, the
// blocks of the records before it were free and may have gone to another
// file (one written then, or written and deleted since), so no earlier
// record can be trusted and the file is damaged. Records behind the current
// one stand all the same, and whoever follows them goes to the blocks they
// name: those stay reserved until the slot is written or deleted, and a
// record appended to a log goes behind the last of them. Whether an earlier
// record's blocks are still its own is known only once every slot is read:
// the list drops it (drop_earlier_record) when another file's current
// record holds one of them.
//
// A record that stands but cannot be used (the last record damaged, none
// before the cut ones, or the current one's chain does not fit the
// geometry) leaves the file damaged: no file to read, every block its chain
// area names reserved (with a damaged last record, those of every record of
// the log), and the page it stands on kept, so that a record appended to a
// log goes behind it.
//
// The three kinds differ in these points only:
// - song (format 2): record of CLooperRecordCodec summed with its fill,
//   rewritten at page 0; pages verified with the device's checksum unless
//   the chip writes plainly;
// - drum: the same record summed over the chain only, appended to the info
//   block as a log; pages never verified;
// - tagged (format 1): the "HD" record, appended as a log; pages of the
//   first block in the older order, one try each, progress per block.
class CLooperChainFile
{
  public:
    enum EKind
    {
        CHAIN_SONG,
        CHAIN_DRUM,
        CHAIN_TAGGED,
    };

    CLooperChainFile(const SLooperChainFileRefs& refs, EKind kind) : m(refs), m_eKind(kind) {}

    void reset();
    DWORD get_block_used() const;
    ELooperActionResult load_song_info(CNandBlockBits& bsNandStatus);
    DWORD find_info_saved_page(DWORD lo, DWORD hi);
    ELooperActionResult read_file(BYTE* buf, DWORD bufLen, QObject* progress);
    ELooperActionResult write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                   QObject* progress);
    // Erases the info block; a log then starts again at page 0.
    ELooperActionResult delete_file();
    DWORD get_block_status_table(CNandBlockBits& bits) const;
    // Gives up an earlier record that is current: the file is damaged and
    // every block its log names is reserved in bsNandStatus.
    void drop_earlier_record(CNandBlockBits& bsNandStatus);

    // The format-1 record of units and count chain entries for a chain of
    // chainEntries: "HD", flag, units, chain area of P bytes, 16-bit byte sum
    // of the P + 5 bytes from the flag on (P + 9 bytes).
    static std::vector<BYTE> encode_tagged_record(DWORD chainEntries, DWORD units, const WORD* blocks,
                                                  DWORD count);
    // Parses a format-1 record from its flag byte on (P + 7 bytes); false
    // when the checksum differs (the fields are filled either way).
    static bool decode_tagged_record(DWORD chainEntries, const BYTE* body, BYTE& flag, DWORD& units,
                                     WORD* chain);
    // Whether a format-1 record (from its flag byte on) whose checksum
    // differs reads as a write cut short (see looper_sum_field_cut_short).
    static bool tagged_record_cut_short(DWORD chainEntries, const BYTE* body);

  private:
    CLooperRecordCodec codec() const;
    SLooperPageIo page_io() const;
    UINT head_len() const;
    bool is_erased_head(const BYTE* head) const;
    bool is_used_head(const BYTE* head) const;
    // Reads and checks the record at page: 0, 3 or 5. With 5, units and
    // chain hold the record as last read, and cutShort whether that read
    // shows a write cut short.
    ELooperActionResult read_record(DWORD page, DWORD& units, WORD* chain, bool& cutShort);
    // One read of the record at page: 0, 3 or 5.
    ELooperActionResult read_record_once(DWORD addr, DWORD& units, WORD* chain, bool& cutShort);
    // Adds the data blocks that the records at pages 0 to below - 1 name
    // (as far as they can be read) to blocks: false when a read failed.
    bool collect_log_blocks(DWORD below, std::vector<WORD>& blocks);
    std::vector<BYTE> build_record(DWORD units, const WORD* blocks, DWORD count) const;

    SLooperChainFileRefs m;
    EKind m_eKind;
};
