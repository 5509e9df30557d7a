/*
 * Picks the song class for a slot format and empties the device's slots by erasing their info
 * blocks, leaving the audio blocks as they are.
 */
#include "LooperData/LooperSongData.h"

#include "LooperData/LooperFileMorvath1/LooperSongFileMorvath1.h"
#include "LooperData/LooperFileOld/LooperSongFile.h"
#include "LooperData/LooperFileOld/LooperSongOld.h"
#include "LooperData/LooperNand.h"

CLooperSongBase* CLooperSongData::create_file(ELooperSongFormat format)
{
    switch (int(format))
    {
    case SONG_FORMAT_OLD:
        return new CLooperSongOld();
    case SONG_FORMAT_FILE:
        return new CLooperSongFile();
    case SONG_FORMAT_MORVATH1:
        return new CLooperSongFileMorvath1();
    default:
        return nullptr;
    }
}

ELooperActionResult CLooperSongData::formatting()
{
    const SModelInfo* info = model();
    if (!info || !info->pNand || info->dwSongCount == 0)
        return LOOPER_ACTION_DEVICE_NOT_SUPPORT;
    const SNandFlashConfig& cfg = *info->pNand;
    // Whatever the list holds no longer matches the device.
    m_boListLoaded = false;
    // Slot i has its info block at dataBlocks + i. The first failed erase ends the loop, so the
    // slots before it are already empty while those after it keep their records.
    for (DWORD i = 0; i < info->dwSongCount; ++i)
        if (!looper_erase_block(m_pUSBConnect, cfg, cfg.dataBlocks + i))
            return LOOPER_ACTION_INFO_ERASE_FAILED;
    return LOOPER_ACTION_SUCCESS;
}

ELooperActionResult CLooperSongData::get_file_block_status_table(UINT i, CNandBlockBits& bits)
{
    // An index past the list leaves bits unchanged and still counts as success.
    if (i < get_file_count())
        m_vecSongFile[i]->get_block_status_table(bits);
    return LOOPER_ACTION_SUCCESS;
}
