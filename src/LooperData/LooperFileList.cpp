#include "LooperData/LooperFileList.h"

#include "LooperData/LooperFileBuff.h"
#include "LooperData/LooperNand.h"
#include "LooperData/LooperSongBase.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

template <class TFile>
CLooperFileList<TFile>::CLooperFileList(CUSBConnect* link)
    : m_pUSBConnect(link), m_fnRandom(&ZERE::get_random_dword)
{
}

template <class TFile> CLooperFileList<TFile>::~CLooperFileList()
{
    release_song_buffer();
}

template <class TFile> void CLooperFileList<TFile>::set_random_source(std::function<DWORD()> random)
{
    m_fnRandom = random ? std::move(random) : std::function<DWORD()>(&ZERE::get_random_dword);
}

template <class TFile> const SModelInfo* CLooperFileList<TFile>::model() const
{
    if (!m_pUSBConnect)
        return nullptr;
    return get_model_info(m_pUSBConnect->getDeviceInfo().dwChipId);
}

template <class TFile> ELooperActionResult CLooperFileList<TFile>::load_song_info()
{
    m_boListLoaded = false;
    if (!m_pUSBConnect || !m_pUSBConnect->is_open())
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    m_bitsetBlockStatus.reset();
    const SModelInfo* info = model();
    if (!info || !info->pNand)
    {
        release_song_buffer();
        return LOOPER_ACTION_DEVICE_NOT_SUPPORT;
    }
    if (info->pNand->dataBlocks > NAND_FLASH_MAX_BLOCK - 1)
        ZERE::AfxMessageBox("NAND_FLASH_MAX_BLOCK need enlarge!");
    alloc_song_buffer(info->eSongFormat, info->dwSongCount);
    m_sNandConfig = *info->pNand;
    for (UINT i = 0; i < get_file_count(); ++i)
    {
        m_vecSongFile[i]->set_nand_block(m_sNandConfig.dataBlocks + i, m_sNandConfig, m_pUSBConnect);
        const ELooperActionResult result = m_vecSongFile[i]->load_song_info(m_bitsetBlockStatus);
        if (result == LOOPER_ACTION_CHECKSUM_ERROR && m_vecSongFile[i]->is_file_damaged())
        {
            // One damaged record must not hide the other slots, nor keep the
            // program from clearing it.
            tell_damage(i);
            continue;
        }
        if (result != LOOPER_ACTION_SUCCESS)
            return result;
    }
    check_earlier_records();
    m_boListLoaded = true;
    return LOOPER_ACTION_SUCCESS;
}

template <class TFile> void CLooperFileList<TFile>::tell_damage(UINT i)
{
    // The list shows the slot as damaged; the box says why once, not at
    // every reload.
    if (m_setDamageShown.insert(i).second)
        ZERE::AfxMessageBox(QString::asprintf(
            "Song %.3d info is damaged (checksum error)! Delete the song to use its slot again.",
            int(i + 1)));
}

template <class TFile> void CLooperFileList<TFile>::check_earlier_records()
{
    const UINT count = get_file_count();
    std::vector<UINT> earlier;
    for (UINT i = 0; i < count; ++i)
        if (m_vecSongFile[i]->is_earlier_record_current())
            earlier.push_back(i);
    if (earlier.empty())
        return;
    // An earlier record's blocks were never free while the writes after it
    // were cut short, so no other file can hold them; if one does, they
    // went to it all the same (the device's own writes, or a record cut
    // short after its blocks were given away), and the earlier record would
    // hand out that file's audio. Two earlier records that share a block are
    // both given up: neither can be told to be the right one.
    std::vector<CNandBlockBits> held(count);
    for (UINT i = 0; i < count; ++i)
        if (m_vecSongFile[i]->is_file_exist())
            m_vecSongFile[i]->get_block_status_table(held[i]);
    std::vector<UINT> dropped;
    for (UINT i : earlier)
        for (UINT j = 0; j < count; ++j)
            if (j != i && (held[i] & held[j]).any())
            {
                LOOPER_DEBUG("Earlier record of slot %d holds blocks of slot %d\n", int(i), int(j));
                dropped.push_back(i);
                break;
            }
    for (UINT i : dropped)
    {
        m_vecSongFile[i]->drop_earlier_record(m_bitsetBlockStatus);
        tell_damage(i);
    }
}

template <class TFile> void CLooperFileList<TFile>::alloc_song_buffer(ELooperSongFormat format, UINT count)
{
    release_song_buffer();
    for (UINT i = 0; i < count; ++i)
    {
        TFile* file = create_file(format);
        Q_ASSERT_X(file, __FILE__, "alloc_song_buffer: unknown song format");
        if (!file)
            return;
        m_vecSongFile.push_back(file);
    }
}

template <class TFile> void CLooperFileList<TFile>::release_song_buffer()
{
    for (TFile* file : m_vecSongFile)
        delete file;
    m_vecSongFile.clear();
    m_boListLoaded = false;
}

template <class TFile> QString CLooperFileList<TFile>::get_name(UINT i) const
{
    const SModelInfo* info = model();
    if (!info || !info->pNand || i >= get_file_count())
        return QString();
    const SNandFlashConfig& cfg = *info->pNand;
    const uint64_t perSecond = uint64_t(cfg.sampleRate) * cfg.channels * (cfg.bitsPerSample / 8);
    const uint64_t seconds = perSecond ? m_vecSongFile[i]->get_file_length() / perSecond : 0;
    return QString::asprintf("Song %.3d -- %.2d:%.2d", int(i + 1), int(seconds / 60), int(seconds % 60));
}

template <class TFile> bool CLooperFileList<TFile>::is_file_exist(UINT i) const
{
    return i < get_file_count() && m_vecSongFile[i]->is_file_exist();
}

template <class TFile> bool CLooperFileList<TFile>::is_file_damaged(UINT i) const
{
    return i < get_file_count() && m_vecSongFile[i]->is_file_damaged();
}

template <class TFile> DWORD CLooperFileList<TFile>::get_file_length(UINT i) const
{
    return i < get_file_count() ? m_vecSongFile[i]->get_file_length() : 0;
}

template <class TFile>
ELooperActionResult CLooperFileList<TFile>::read_file(UINT i, BYTE* buf, DWORD bufLen, QObject* progress)
{
    if (!m_pUSBConnect || !m_pUSBConnect->is_open())
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    if (i >= get_file_count())
        return LOOPER_ACTION_BAD_INDEX;
    // An earlier record whose blocks were not checked against every other
    // slot (the load stopped before the end) may name another file's audio.
    if (!m_boListLoaded && m_vecSongFile[i]->is_earlier_record_current())
        return LOOPER_ACTION_FAILED;
    return m_vecSongFile[i]->read_file(buf, bufLen, progress);
}

template <class TFile>
ELooperActionResult CLooperFileList<TFile>::write_file(UINT i, const BYTE* data, DWORD len, QObject* progress)
{
    if (!m_pUSBConnect || !m_pUSBConnect->is_open())
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    if (i >= get_file_count())
        return LOOPER_ACTION_BAD_INDEX;
    if (!m_boListLoaded)
        return LOOPER_ACTION_FAILED;
    const DWORD unit = m_sNandConfig.unit;
    if (!data || unit == 0 || len < unit)
        return LOOPER_ACTION_FAILED;
    // The import asks the same question before it converts a song.
    const ELooperActionResult room = check_space(len);
    if (room != LOOPER_ACTION_SUCCESS)
        return room;
    // The data counts as extended to whole units; the file writes the zeros
    // of the last unit itself, so the caller's bytes are not copied.
    const uint64_t extended = (uint64_t(len) + unit - 1) / unit * unit;
    std::vector<WORD> blocks;
    const ELooperActionResult space = apply_space(DWORD(extended), blocks);
    if (space != LOOPER_ACTION_SUCCESS)
        return space;
    return m_vecSongFile[i]->write_file(blocks, data, len, progress);
}

template <class TFile> ELooperActionResult CLooperFileList<TFile>::check_space(uint64_t len) const
{
    if (!m_pUSBConnect || !m_pUSBConnect->is_open())
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    if (!m_boListLoaded)
        return LOOPER_ACTION_FAILED;
    return looper_check_space(m_sNandConfig, m_bitsetBlockStatus, len);
}

template <class TFile>
ELooperActionResult CLooperFileList<TFile>::apply_space(DWORD len, std::vector<WORD>& blocks)
{
    const uint64_t need = looper_blocks_for(m_sNandConfig, len);
    if (need > m_sNandConfig.maxChainBlocks)
        return LOOPER_ACTION_FILE_TOO_LARGE;
    blocks.clear();
    const DWORD limit = looper_data_block_limit(m_sNandConfig);
    if (limit == 0)
        return need == 0 ? LOOPER_ACTION_SUCCESS : LOOPER_ACTION_SPACE_NOT_ENOUGH;
    blocks.reserve(size_t(need));
    const DWORD start = m_fnRandom() % limit;
    QString searched = "Searched blocks:";
    for (DWORD n = 0; n < limit && blocks.size() < need; ++n)
    {
        const DWORD b = (start + n) % limit;
        if (m_bitsetBlockStatus.test(b))
            continue;
        blocks.push_back(WORD(b));
        searched += QString::asprintf("%d,", int(b));
    }
    LOOPER_DEBUG("%s\n", qPrintable(searched));
    return blocks.size() < need ? LOOPER_ACTION_SPACE_NOT_ENOUGH : LOOPER_ACTION_SUCCESS;
}

template <class TFile> ELooperActionResult CLooperFileList<TFile>::delete_file(UINT i)
{
    if (i >= get_file_count())
        return LOOPER_ACTION_BAD_INDEX;
    if (!m_boListLoaded)
        return LOOPER_ACTION_FAILED;
    return m_vecSongFile[i]->delete_file();
}

template class CLooperFileList<CLooperSongBase>;
template class CLooperFileList<LooperFileBuff>;
