#pragma once

#include "LooperData/LooperDefine.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class CUSBConnect;
class QObject;

// What a looper manager asks of its file list: the song store and the
// drum-file list answer the same calls with the same results.
class ILooperFileStore
{
  public:
    virtual ~ILooperFileStore() = default;
    virtual ELooperActionResult load_song_info() = 0;
    virtual UINT get_file_count() const = 0;
    virtual QString get_name(UINT i) const = 0;
    virtual bool is_file_exist(UINT i) const = 0;
    // The slot's record stands but cannot be used; delete clears it.
    virtual bool is_file_damaged(UINT i) const = 0;
    virtual DWORD get_file_length(UINT i) const = 0;
    virtual ELooperActionResult read_file(UINT i, BYTE* buf, DWORD bufLen, QObject* progress) = 0;
    virtual ELooperActionResult write_file(UINT i, const BYTE* data, DWORD len, QObject* progress) = 0;
    // What write_file would refuse for want of room (or of a loaded list)
    // for a file of len bytes, before anything reaches the device.
    virtual ELooperActionResult check_space(uint64_t len) const = 0;
    virtual ELooperActionResult delete_file(UINT i) = 0;
};

// The list of a looper's file slots: one file object per slot, bound to the
// slot's info block, and one map of the data blocks that the loaded files
// occupy, from which a new file gets its free blocks. The song store keeps
// song files in it, the drum store drum files.
//
// A slot whose record stands but cannot be used (its last record damaged,
// or the current one's chain does not fit) is damaged: it holds no file,
// keeps the blocks its records name out of the map's free blocks, and the
// load goes on with the next slot. Delete or a new write clears it. A slot
// whose last writes were cut short has the record before them current, but
// only once the whole list is read and no other slot's current record
// holds one of its blocks; otherwise it is damaged too. A checksum damage
// is named in a message once per slot for the life of the list (a manager
// reloads it after every step).
//
// After a load that did not complete (a read that got no answer), slots
// behind the failing one are neither bound nor read and their blocks are
// missing from the map: writes and deletes are refused until a load
// succeeds.
template <class TFile> class CLooperFileList : public ILooperFileStore
{
  public:
    explicit CLooperFileList(CUSBConnect* link);
    ~CLooperFileList() override;

    CLooperFileList(const CLooperFileList&) = delete;
    CLooperFileList& operator=(const CLooperFileList&) = delete;

    // Rebuilds the list for the connected model and loads every slot.
    ELooperActionResult load_song_info() override;
    void alloc_song_buffer(ELooperSongFormat format, UINT count);
    void release_song_buffer();
    UINT get_file_count() const override { return UINT(m_vecSongFile.size()); }
    QString get_name(UINT i) const override;
    bool is_file_exist(UINT i) const override;
    bool is_file_damaged(UINT i) const override;
    DWORD get_file_length(UINT i) const override;
    ELooperActionResult read_file(UINT i, BYTE* buf, DWORD bufLen, QObject* progress) override;
    ELooperActionResult write_file(UINT i, const BYTE* data, DWORD len, QObject* progress) override;
    ELooperActionResult check_space(uint64_t len) const override;
    // Free data blocks for len bytes, from a random start onward.
    ELooperActionResult apply_space(DWORD len, std::vector<WORD>& blocks);
    ELooperActionResult delete_file(UINT i) override;

    // Whether the last load read every slot, so that writes are allowed.
    bool is_list_loaded() const { return m_boListLoaded; }
    // Where allocation takes its random start (tests fix it).
    void set_random_source(std::function<DWORD()> random);
    const CNandBlockBits& get_block_status() const { return m_bitsetBlockStatus; }

  protected:
    // A new file object of the list's kind for the model's format; null for
    // a format the list does not know.
    virtual TFile* create_file(ELooperSongFormat format) = 0;
    // Says once per slot that its record is damaged.
    void tell_damage(UINT i);
    // Drops every earlier current record whose blocks another slot's
    // current record holds.
    void check_earlier_records();
    // The model record of the connected device.
    const SModelInfo* model() const;

    std::vector<TFile*> m_vecSongFile;
    CNandBlockBits m_bitsetBlockStatus;
    CUSBConnect* m_pUSBConnect = nullptr;
    SNandFlashConfig m_sNandConfig{};
    bool m_boListLoaded = false;
    std::function<DWORD()> m_fnRandom;
    // Slots whose damage the user has been told of.
    std::set<UINT> m_setDamageShown;
};

class CLooperSongBase;
class LooperFileBuff;
extern template class CLooperFileList<CLooperSongBase>;
extern template class CLooperFileList<LooperFileBuff>;
