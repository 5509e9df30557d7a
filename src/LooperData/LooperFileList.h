#pragma once

#include "LooperData/LooperDefine.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <functional>
#include <vector>

class CUSBConnect;
class QObject;

// The list of a looper's file slots: one file object per slot, bound to the
// slot's info block, and one map of the data blocks that the loaded files
// occupy, from which a new file gets its free blocks. The song store keeps
// song files in it, the drum store drum files.
//
// After a load that did not complete, slots behind the failing one are
// neither bound nor read and their blocks are missing from the map: writes
// and deletes are refused until a load succeeds.
template <class TFile> class CLooperFileList
{
  public:
    explicit CLooperFileList(CUSBConnect* link);
    virtual ~CLooperFileList();

    CLooperFileList(const CLooperFileList&) = delete;
    CLooperFileList& operator=(const CLooperFileList&) = delete;

    // Rebuilds the list for the connected model and loads every slot.
    ELooperActionResult load_song_info();
    void alloc_song_buffer(ELooperSongFormat format, UINT count);
    void release_song_buffer();
    UINT get_file_count() const { return UINT(m_vecSongFile.size()); }
    QString get_name(UINT i) const;
    bool is_file_exist(UINT i) const;
    DWORD get_file_length(UINT i) const;
    ELooperActionResult read_file(UINT i, BYTE* buf, DWORD bufLen, QObject* progress);
    ELooperActionResult write_file(UINT i, const BYTE* data, DWORD len, QObject* progress);
    // Free data blocks for len bytes, from a random start onward.
    ELooperActionResult apply_space(DWORD len, std::vector<WORD>& blocks);
    ELooperActionResult delete_file(UINT i);

    // Whether the last load read every slot, so that writes are allowed.
    bool is_list_loaded() const { return m_boListLoaded; }
    // Where allocation takes its random start (tests fix it).
    void set_random_source(std::function<DWORD()> random);
    const CNandBlockBits& get_block_status() const { return m_bitsetBlockStatus; }

  protected:
    // A new file object of the list's kind for the model's format; null for
    // a format the list does not know.
    virtual TFile* create_file(ELooperSongFormat format) = 0;
    // The model record of the connected device.
    const SModelInfo* model() const;

    std::vector<TFile*> m_vecSongFile;
    CNandBlockBits m_bitsetBlockStatus;
    CUSBConnect* m_pUSBConnect = nullptr;
    SNandFlashConfig m_sNandConfig{};
    bool m_boListLoaded = false;
    std::function<DWORD()> m_fnRandom;
};

class CLooperSongBase;
class LooperFileBuff;
extern template class CLooperFileList<CLooperSongBase>;
extern template class CLooperFileList<LooperFileBuff>;
