#pragma once

#include "LooperData/LooperDefine.h"
#include "LooperData/LooperNandSlot.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

#include <vector>

class CUSBConnect;
class QObject;

// One song slot of a looper: its audio in a chain of data blocks on the NAND
// and its record in the slot's own info block. The song list holds one
// object per slot and destroys it through this interface.
class CLooperSongBase : public CLooperNandSlot
{
  public:
    CLooperSongBase() = default;
    virtual ~CLooperSongBase() = default;

    CLooperSongBase(const CLooperSongBase&) = delete;
    CLooperSongBase& operator=(const CLooperSongBase&) = delete;

    virtual bool is_file_exist() const = 0;
    virtual DWORD get_file_length() const = 0;
    // The slot's record stands but cannot be used: no file to read, and the
    // blocks it names stay reserved until the slot is deleted or rewritten.
    virtual bool is_file_damaged() const = 0;
    virtual void set_nand_block(DWORD infoBlock, const SNandFlashConfig& cfg, CUSBConnect* link)
    {
        bind(infoBlock, cfg, link);
    }
    // Data blocks the file occupies.
    virtual DWORD get_block_used() const;
    // Reads the slot's current record and marks the file's blocks in bsNandStatus.
    virtual ELooperActionResult load_song_info(CNandBlockBits& bsNandStatus) = 0;
    virtual DWORD find_info_saved_page(DWORD lo, DWORD hi) = 0;
    virtual ELooperActionResult read_file(BYTE* buf, DWORD bufLen, QObject* progress) = 0;
    // Writes len bytes into the given free data blocks, then the new record.
    virtual ELooperActionResult write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                           QObject* progress) = 0;
    // Erases the info block; the data blocks are free at the next load.
    virtual ELooperActionResult delete_file();
    virtual DWORD get_block_status_table(CNandBlockBits& bits) = 0;
    virtual void reset() = 0;
    // The current record is an earlier one of the slot's log, the writes
    // after it having been cut short; it stands only while no other slot's
    // current record holds one of its blocks, which the list checks once
    // every slot is read. Formats without such a log never have one.
    virtual bool is_earlier_record_current() const { return false; }
    // Gives the earlier record up: the slot is damaged, and every block its
    // log names is reserved in bsNandStatus until it is deleted.
    virtual void drop_earlier_record(CNandBlockBits& /*bsNandStatus*/) {}
};
