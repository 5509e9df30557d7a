/*
 * Runs each drum-file operation through a short-lived CLooperChainFile that holds references to
 * this object's members, so what a load or write changes stays here after the call.
 */
#include "LooperData/LooperFileBuff.h"

CLooperChainFile LooperFileBuff::chain_file()
{
    // The initializers bind by position, so their order must follow SLooperChainFileRefs: swapping
    // two DWORD or two bool members would still compile.
    return CLooperChainFile({m_dwInfoBlock, m_sNandConfig, m_pUSBConnect, m_dwInfoPage, m_dwLastUsedPage,
                             m_dwFileLength, m_arrBlockChain, m_boDamaged, m_boEarlierCurrent, m_vecLogBlocks,
                             nullptr},
                            CLooperChainFile::CHAIN_DRUM);
}

DWORD LooperFileBuff::get_block_used() const
{
    // Counts from the length alone, as a const method cannot call chain_file().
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

void LooperFileBuff::drop_earlier_record(CNandBlockBits& bsNandStatus)
{
    // The list's map is passed because apply_space skips the blocks marked in it.
    chain_file().drop_earlier_record(bsNandStatus);
}
