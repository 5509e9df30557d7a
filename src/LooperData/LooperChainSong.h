#pragma once

#include "LooperData/LooperChainFile.h"
#include "LooperData/LooperSongBase.h"

#include <boost/shared_array.hpp>

#include <vector>

// A song file kept as a block chain with one record per write (formats 1
// and 2): the song interface over the chain-file operations.
template <CLooperChainFile::EKind KIND> class CLooperChainSong : public CLooperSongBase
{
  public:
    bool is_file_exist() const override { return m_dwFileLength != 0; }
    DWORD get_file_length() const override { return m_dwFileLength; }
    bool is_file_damaged() const override { return m_boDamaged; }
    ELooperActionResult load_song_info(CNandBlockBits& bsNandStatus) override
    {
        return chain_file().load_song_info(bsNandStatus);
    }
    DWORD find_info_saved_page(DWORD lo, DWORD hi) override
    {
        return chain_file().find_info_saved_page(lo, hi);
    }
    ELooperActionResult read_file(BYTE* buf, DWORD bufLen, QObject* progress) override
    {
        return chain_file().read_file(buf, bufLen, progress);
    }
    ELooperActionResult write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                   QObject* progress) override
    {
        return chain_file().write_file(blocks, data, len, progress);
    }
    ELooperActionResult delete_file() override { return chain_file().delete_file(); }
    DWORD get_block_status_table(CNandBlockBits& bits) override
    {
        return chain_file().get_block_status_table(bits);
    }
    void reset() override { chain_file().reset(); }
    bool is_earlier_record_current() const override { return m_boEarlierCurrent; }
    void drop_earlier_record(CNandBlockBits& bsNandStatus) override
    {
        chain_file().drop_earlier_record(bsNandStatus);
    }

    // Page of the current record, LOOPER_NO_PAGE when there is none.
    DWORD get_info_page() const { return m_dwInfoPage; }

  protected:
    // Where a record's flag byte goes (format 1); null for the others.
    virtual BYTE* record_flag() { return nullptr; }

    DWORD m_dwInfoPage = LOOPER_NO_PAGE;
    // The last record of the info block; behind the current one when that
    // one replaced a damaged record.
    DWORD m_dwLastUsedPage = LOOPER_NO_PAGE;
    DWORD m_dwFileLength = 0;
    boost::shared_array<WORD> m_arrBlockChain;
    bool m_boDamaged = false;
    // An earlier record of the log is current (see CLooperChainFile), with
    // the blocks the records before it name.
    bool m_boEarlierCurrent = false;
    std::vector<WORD> m_vecLogBlocks;

  private:
    CLooperChainFile chain_file()
    {
        return CLooperChainFile({m_dwInfoBlock, m_sNandConfig, m_pUSBConnect, m_dwInfoPage, m_dwLastUsedPage,
                                 m_dwFileLength, m_arrBlockChain, m_boDamaged, m_boEarlierCurrent,
                                 m_vecLogBlocks, record_flag()},
                                KIND);
    }
};
