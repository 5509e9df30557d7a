#pragma once

#include "LooperData/LooperChainFile.h"
#include "LooperData/LooperDefine.h"
#include "LooperData/LooperNandSlot.h"
#include "USBConnect/ModelInfo.h"

#include <boost/shared_array.hpp>

#include <vector>

class CUSBConnect;
class QObject;

// One drum file of the drum looper: the song file's layout, with an info
// block kept as a log of records (each write appends one) and pages written
// and read without the device's page checksum. It has no virtual
// operations; its binding and addresses are those of every looper file.
class LooperFileBuff : public CLooperNandSlot
{
  public:
    LooperFileBuff() = default;
    ~LooperFileBuff() = default;

    LooperFileBuff(const LooperFileBuff&) = delete;
    LooperFileBuff& operator=(const LooperFileBuff&) = delete;

    void set_nand_block(DWORD infoBlock, const SNandFlashConfig& cfg, CUSBConnect* link)
    {
        bind(infoBlock, cfg, link);
    }
    DWORD get_block_used() const;
    ELooperActionResult load_song_info(CNandBlockBits& bsNandStatus);
    DWORD find_info_saved_page(DWORD lo, DWORD hi);
    ELooperActionResult read_file(BYTE* buf, DWORD bufLen, QObject* progress);
    ELooperActionResult write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                   QObject* progress);
    // Erases the info block; the object then holds no record, so the next
    // write starts the log at page 0 of the erased block.
    ELooperActionResult delete_file();
    DWORD get_block_status_table(CNandBlockBits& bits);
    void reset();
    bool is_file_exist() const { return m_dwFileLength != 0; }
    DWORD get_file_length() const { return m_dwFileLength; }
    // The record stands but cannot be used (see CLooperSongBase).
    bool is_file_damaged() const { return m_boDamaged; }
    // An earlier record of the log is current (see CLooperSongBase).
    bool is_earlier_record_current() const { return m_boEarlierCurrent; }
    void drop_earlier_record(CNandBlockBits& bsNandStatus);
    DWORD get_info_page() const { return m_dwInfoPage; }

  private:
    CLooperChainFile chain_file();

    DWORD m_dwFileLength = 0;
    DWORD m_dwInfoPage = LOOPER_NO_PAGE;
    // The last record of the log; behind the current one when that one
    // replaced a damaged record.
    DWORD m_dwLastUsedPage = LOOPER_NO_PAGE;
    boost::shared_array<WORD> m_arrBlockChain;
    bool m_boDamaged = false;
    bool m_boEarlierCurrent = false;
    // The blocks the records before an earlier current one name.
    std::vector<WORD> m_vecLogBlocks;
};
