/*
 * Derives a song's block count from its length, and deletes a song by erasing its info block
 * alone, so the audio blocks keep their bytes.
 */
#include "LooperData/LooperSongBase.h"

#include "LooperData/LooperNand.h"

DWORD CLooperSongBase::get_block_used() const
{
    return DWORD(looper_blocks_for(m_sNandConfig, get_file_length()));
}

ELooperActionResult CLooperSongBase::delete_file()
{
    if (!m_pUSBConnect)
        return LOOPER_ACTION_DEVICE_NOT_OPEN;
    return looper_erase_block(m_pUSBConnect, m_sNandConfig, m_dwInfoBlock) ? LOOPER_ACTION_SUCCESS
                                                                           : LOOPER_ACTION_ERASE_FAILED;
}
