#include "LooperData/LooperFileBuff.h"

CLooperChainFile LooperFileBuff::chain_file()
{
    return CLooperChainFile(
        {m_dwInfoBlock, m_sNandConfig, m_pUSBConnect, m_dwInfoPage, m_dwFileLength, m_arrBlockChain, nullptr},
        CLooperChainFile::CHAIN_DRUM);
}

void LooperFileBuff::set_nand_block(DWORD infoBlock, const SNandFlashConfig& cfg, CUSBConnect* link)
{
    m_dwInfoBlock = infoBlock;
    m_sNandConfig = cfg;
    m_pUSBConnect = link;
}

DWORD LooperFileBuff::get_block_used() const
{
    return DWORD(looper_blocks_for(m_sNandConfig, m_dwFileLength));
}

ELooperActionResult LooperFileBuff::load_song_info(CNandBlockBits& bsNandStatus)
{
    return chain_file().load_song_info(bsNandStatus);
}

DWORD LooperFileBuff::find_info_saved_page(DWORD lo, DWORD hi)
{
    return chain_file().find_info_saved_page(lo, hi);
}

ELooperActionResult LooperFileBuff::read_file(BYTE* buf, DWORD bufLen, QObject* progress)
{
    return chain_file().read_file(buf, bufLen, progress);
}

ELooperActionResult LooperFileBuff::write_file(const std::vector<WORD>& blocks, const BYTE* data, DWORD len,
                                               QObject* progress)
{
    return chain_file().write_file(blocks, data, len, progress);
}

ELooperActionResult LooperFileBuff::delete_file()
{
    return chain_file().delete_file();
}

DWORD LooperFileBuff::get_block_status_table(CNandBlockBits& bits)
{
    return chain_file().get_block_status_table(bits);
}

void LooperFileBuff::reset()
{
    chain_file().reset();
}

DWORD LooperFileBuff::get_block_begin_addr(DWORD block) const
{
    return looper_block_begin_addr(m_sNandConfig, block);
}

DWORD LooperFileBuff::get_block_page_begin_addr(DWORD block, DWORD page) const
{
    return looper_block_page_begin_addr(m_sNandConfig, block, page);
}

ELooperActionResult LooperFileBuff::usb_result_to_looper_result(EResult result)
{
    return ::usb_result_to_looper_result(result);
}
