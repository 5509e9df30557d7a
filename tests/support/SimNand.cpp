/*
 * Models a NAND chip in memory, with faults that can be set per page, block or address. Blocks are
 * allocated on their first write and dropped by an erase, and a block without an entry reads as
 * 0xFF. Writes can only clear bits, so reusing a page needs an erase first. The fault maps hold
 * counts that write, erase, read and checksum use up as they hit them, while peek and the
 * inspection methods built on it leave them alone.
 */
#include "support/SimNand.h"

#include <algorithm>
#include <cstring>

CSimNand::CSimNand(const SNandFlashConfig& cfg, uint32_t extraBlocks)
    : m_cfg(cfg), m_nBlocks(cfg.dataBlocks + extraBlocks)
{
}

uint32_t CSimNand::pageAddr(uint32_t block, uint32_t page) const
{
    return m_cfg.start + block * m_cfg.blockSize + page * m_cfg.pageSize;
}

uint8_t* CSimNand::blockData(uint32_t block, bool create)
{
    // The map owns the buffer, so the returned pointer is good only until the block is erased.
    auto it = m_mapBlocks.find(block);
    if (it != m_mapBlocks.end())
        return it->second.get();
    if (!create)
        return nullptr;
    std::unique_ptr<uint8_t[]> data(new uint8_t[m_cfg.blockSize]);
    std::memset(data.get(), 0xFF, m_cfg.blockSize);
    return m_mapBlocks.emplace(block, std::move(data)).first->second.get();
}

const uint8_t* CSimNand::blockData(uint32_t block) const
{
    auto it = m_mapBlocks.find(block);
    return it == m_mapBlocks.end() ? nullptr : it->second.get();
}

bool CSimNand::takeFault(std::map<uint32_t, int>& faults, uint32_t key)
{
    auto it = faults.find(key);
    if (it == faults.end())
        return false;
    // A count of 2 fires twice and is then removed. A count of zero or less is never decremented,
    // so it fires until it is replaced.
    if (it->second > 0 && --it->second == 0)
        faults.erase(it);
    return true;
}

uint8_t CSimNand::write(uint32_t addr, const uint8_t* data, uint32_t len)
{
    // 64-bit arithmetic keeps rel + len from wrapping near the top of the address space. For an
    // address below the start rel is meaningless, but the first test rejects that case.
    const uint64_t rel = uint64_t(addr) - m_cfg.start;
    if (addr < m_cfg.start || rel + len > uint64_t(m_nBlocks) * m_cfg.blockSize)
        return ACK_OUT_OF_RANGE;
    // A request fails as a whole when any page it touches is set to fail.
    if (len > 0)
        for (uint64_t p = rel / m_cfg.pageSize; p <= (rel + len - 1) / m_cfg.pageSize; ++p)
            if (takeFault(m_mapWriteFaults, uint32_t(p)))
                return ACK_FAULT;
    for (uint32_t i = 0; i < len;)
    {
        const uint64_t a = rel + i;
        const uint32_t block = uint32_t(a / m_cfg.blockSize);
        const uint32_t inBlock = uint32_t(a % m_cfg.blockSize);
        // Each pass stops at the block's end, since every block has its own buffer.
        const uint32_t n = std::min<uint32_t>(len - i, m_cfg.blockSize - inBlock);
        uint8_t* dst = blockData(block, true) + inBlock;
        for (uint32_t j = 0; j < n; ++j)
        {
            if ((inBlock + j) % m_cfg.pageSize >= m_cfg.pageDataLen)
                ++m_nSpareWrites;
            // Counts bytes programmed a second time without an erase, even if the new data changes
            // no bit.
            if (dst[j] != 0xFF)
                ++m_nOverwrites;
            // Programming only turns ones into zeros: 0xF0 written over with 0x3C becomes 0x30.
            dst[j] &= data[i + j];
        }
        i += n;
    }
    return ACK_OK;
}

uint8_t CSimNand::erase(uint32_t addr)
{
    // Any address inside a block erases the whole block.
    const uint64_t rel = uint64_t(addr) - m_cfg.start;
    const uint32_t block = uint32_t(rel / m_cfg.blockSize);
    if (addr < m_cfg.start || block >= m_nBlocks)
        return ACK_OUT_OF_RANGE;
    if (takeFault(m_mapEraseFaults, block))
        return ACK_FAULT;
    m_mapBlocks.erase(block);
    return ACK_OK;
}

void CSimNand::read(uint32_t addr, uint8_t* out, uint32_t len)
{
    peek(addr, out, len);
    for (auto it = m_mapReadMasks.begin(); it != m_mapReadMasks.end();)
    {
        const uint32_t at = it->first;
        const uint8_t mask = it->second;
        ++it;
        // The mask entry outlives its count; once the count in the flips map is used up, takeFault
        // returns false and the mask has no effect.
        if (at >= addr && uint64_t(at) < uint64_t(addr) + len && takeFault(m_mapReadFlips, at))
            out[at - addr] ^= mask;
    }
}

void CSimNand::peek(uint32_t addr, uint8_t* out, uint32_t len) const
{
    // The ID address is answered before any block lookup, and bytes beyond the set ID read as
    // 0xFF.
    if (addr == ID_ADDR)
    {
        for (uint32_t i = 0; i < len; ++i)
            out[i] = i < m_vecId.size() ? m_vecId[i] : 0xFF;
        return;
    }
    for (uint32_t i = 0; i < len; ++i)
    {
        const uint64_t rel = uint64_t(addr) + i - m_cfg.start;
        const uint8_t* data = addr < m_cfg.start ? nullptr : blockData(uint32_t(rel / m_cfg.blockSize));
        out[i] = data ? data[rel % m_cfg.blockSize] : 0xFF;
    }
}

uint16_t CSimNand::checksum(uint32_t addr, uint32_t len)
{
    std::vector<uint8_t> data(len);
    // Sums the stored bytes, so read flips neither alter the result nor get used up here.
    peek(addr, data.data(), len);
    uint32_t sum = 0;
    for (uint8_t b : data)
        sum += b;
    // Only the page holding the first address is looked up, so a fault set on a later page of the
    // range does not fire.
    if (addr >= m_cfg.start && takeFault(m_mapChecksumFaults, (addr - m_cfg.start) / m_cfg.pageSize))
        ++sum;
    // Keeps the low 16 bits: 2048 erased bytes add up to 522240, which gives 0xF800.
    return uint16_t(sum);
}

void CSimNand::failWrite(uint32_t block, uint32_t page, int times)
{
    // The key is the page number counted from the chip's start, as write derives it from the
    // address; with 64 pages per block, block 2 page 3 is 131.
    m_mapWriteFaults[block * m_cfg.pagesPerBlock + page] = times;
}

void CSimNand::failChecksum(uint32_t block, uint32_t page, int times)
{
    m_mapChecksumFaults[block * m_cfg.pagesPerBlock + page] = times;
}

void CSimNand::failErase(uint32_t block, int times)
{
    m_mapEraseFaults[block] = times;
}

void CSimNand::flipRead(uint32_t addr, uint8_t mask, int times)
{
    m_mapReadFlips[addr] = times;
    m_mapReadMasks[addr] = mask;
}

std::vector<uint8_t> CSimNand::bytes(uint32_t addr, uint32_t len) const
{
    std::vector<uint8_t> out(len);
    peek(addr, out.data(), len);
    return out;
}

std::vector<uint8_t> CSimNand::page(uint32_t block, uint32_t page) const
{
    return bytes(pageAddr(block, page), m_cfg.pageSize);
}

bool CSimNand::isErased(uint32_t block, uint32_t page) const
{
    const std::vector<uint8_t> p = this->page(block, page);
    return std::all_of(p.begin(), p.end(), [](uint8_t b) { return b == 0xFF; });
}

bool CSimNand::spareErased(uint32_t block, uint32_t page) const
{
    const std::vector<uint8_t> p = this->page(block, page);
    return std::all_of(p.begin() + m_cfg.pageDataLen, p.end(), [](uint8_t b) { return b == 0xFF; });
}

std::vector<std::pair<uint32_t, uint32_t>> CSimNand::programmedPages() const
{
    std::vector<uint32_t> blocks;
    for (const auto& b : m_mapBlocks)
        blocks.push_back(b.first);
    // Gives the result in ascending block and page order. A block that was only ever written with
    // 0xFF has an entry but adds no pages.
    std::sort(blocks.begin(), blocks.end());
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t b : blocks)
        for (uint32_t p = 0; p < m_cfg.pagesPerBlock; ++p)
            if (!isErased(b, p))
                out.emplace_back(b, p);
    return out;
}
