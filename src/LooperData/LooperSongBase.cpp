#include "LooperData/LooperSongBase.h"

#include "LooperData/LooperNand.h"

void CLooperSongBase::set_nand_block(DWORD infoBlock, const SNandFlashConfig& cfg, CUSBConnect* link)
{
    m_dwInfoBlock = infoBlock;
    m_sNandConfig = cfg;
    m_pUSBConnect = link;
}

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

DWORD CLooperSongBase::get_block_begin_addr(DWORD block) const
{
    return looper_block_begin_addr(m_sNandConfig, block);
}

DWORD CLooperSongBase::get_block_page_begin_addr(DWORD block, DWORD page) const
{
    return looper_block_page_begin_addr(m_sNandConfig, block, page);
}

ELooperActionResult CLooperSongBase::usb_result_to_looper_result(EResult result)
{
    return ::usb_result_to_looper_result(result);
}
