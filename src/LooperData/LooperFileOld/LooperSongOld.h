#pragma once

#include "LooperData/LooperNand.h"
#include "LooperData/LooperSongBase.h"

// Position of a song's last audio unit: chain index of its block, page
// within that block in filling order, unit within that page.
struct t_time
{
    WORD wBlock = 0;
    BYTE byPage = 0;
    BYTE byUnit = 0;
};

// Entries of the block chain in a format-0 record, whatever the geometry.
constexpr DWORD OLD_SONG_CHAIN_ENTRIES = 1300;
// Bytes of a format-0 record on the NAND; it spans two pages of 2048 bytes.
constexpr DWORD OLD_SONG_RECORD_LEN = 2624;

// The format-0 record as last read or written.
struct SOldLoopSongData
{
    char szTag[7] = {};
    BYTE byPad0 = 0;
    BYTE byValid = 0;
    BYTE byPad1 = 0;
    WORD wReserved = 0;
    t_time sTime;
    WORD arrSongBlockChain[OLD_SONG_CHAIN_ENTRIES] = {};
    char szTailTag[7] = {};
    BYTE byPad2 = 0;

    // True unless byte 8 is set and the record starts with "looper" and NUL.
    bool is_empty() const;
    void to_bytes(BYTE* out) const;
    void from_bytes(const BYTE* in);
};

// Format 0: a fixed record in slots of two pages, the current slot being the
// highest tagged one; each write also raises a change flag in system flash.
class CLooperSongOld : public CLooperSongBase
{
  public:
    CLooperSongOld();
    ~CLooperSongOld() override = default;

    bool is_file_exist() const override { return get_file_length() != 0; }
    DWORD get_file_length() const override;
    bool is_file_damaged() const override { return m_boDamaged; }
    ELooperActionResult load_song_info(CNandBlockBits& bsNandStatus) override;
    // The highest even page of hi down to lo + 2 that holds a record slot, else lo.
    DWORD find_info_saved_page(DWORD lo, DWORD hi) override;
    ELooperActionResult read_file(BYTE* buf, DWORD bufLen, QObject* progress) override;
    ELooperActionResult write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                   QObject* progress) override;
    DWORD get_block_status_table(CNandBlockBits& bits) override;
    void reset() override;

    // The song-file position of the last unit of len bytes.
    void length_convert(DWORD len, t_time& time) const;
    // The length a record gives on a geometry, 0 for an empty record.
    static uint64_t record_length(const SOldLoopSongData& song, const SNandFlashConfig& cfg);
    bool write_song_file_flag(WORD value);

    const SOldLoopSongData& get_song_data() const { return m_sSongData; }
    int get_info_page() const { return m_nInfoPage; }

  private:
    SLooperPageIo page_io() const;

    SOldLoopSongData m_sSongData;
    int m_nInfoPage = NO_SLOT;
    bool m_boDamaged = false;

    static constexpr int NO_SLOT = -2;
};
