/*
 * Feeds the geometry kept by bind() to the shared address functions, so bind() has to run before
 * an address is asked for.
 */
#include "LooperData/LooperNandSlot.h"

#include "LooperData/LooperNand.h"

DWORD CLooperNandSlot::get_block_begin_addr(DWORD block) const
{
    return looper_block_begin_addr(m_sNandConfig, block);
}

DWORD CLooperNandSlot::get_block_page_begin_addr(DWORD block, DWORD page) const
{
    return looper_block_page_begin_addr(m_sNandConfig, block, page);
}

ELooperActionResult CLooperNandSlot::usb_result_to_looper_result(EResult result)
{
    // The leading :: picks the free function; without it this member would call itself.
    return ::usb_result_to_looper_result(result);
}

void CLooperNandSlot::bind(DWORD infoBlock, const SNandFlashConfig& cfg, CUSBConnect* link)
{
    m_dwInfoBlock = infoBlock;
    m_sNandConfig = cfg;
    m_pUSBConnect = link;
}
