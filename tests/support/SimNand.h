#pragma once

#include "USBConnect/ModelInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// The NAND chip of a looper model, as the simulated device keeps it in its
// area 1: blocks of pages of pageSize bytes, of which the first pageDataLen
// carry data and the rest are spare bytes that the program must leave
// erased. Memory is held per written block only, so a chip of 4000 blocks
// of 128 KiB costs what was written.
//
// Programming can only clear bits (new = old AND data), as on a real chip;
// writes that touch spare bytes or bytes already programmed are counted.
// Faults are set per page (writes, checksums) and per block (erases).
class CSimNand
{
  public:
    // Reading this address gives the chip's identification bytes.
    static constexpr uint32_t ID_ADDR = 0xFFFFFFF0;
    // Acknowledgement codes of the device.
    static constexpr uint8_t ACK_OK = 0;
    static constexpr uint8_t ACK_FAULT = 1;
    static constexpr uint8_t ACK_OUT_OF_RANGE = 2;

    // A chip of the model's data blocks and extraBlocks more (info blocks).
    explicit CSimNand(const SNandFlashConfig& cfg, uint32_t extraBlocks = 16);

    // ---- the device side (the simulated device calls these)
    uint8_t write(uint32_t addr, const uint8_t* data, uint32_t len);
    uint8_t erase(uint32_t addr);
    void read(uint32_t addr, uint8_t* out, uint32_t len);
    uint16_t checksum(uint32_t addr, uint32_t len);

    // ---- faults: the next n matching requests fail (n < 0: all of them)
    void failWrite(uint32_t block, uint32_t page, int times);
    void failChecksum(uint32_t block, uint32_t page, int times);
    void failErase(uint32_t block, int times = -1);
    // The byte at addr reads with mask flipped in the next n device reads
    // that cover it (a weak cell, or a bit lost on the way); the chip keeps
    // its data.
    void flipRead(uint32_t addr, uint8_t mask, int times);

    // ---- inspection and set-up
    uint32_t pageAddr(uint32_t block, uint32_t page) const;
    std::vector<uint8_t> bytes(uint32_t addr, uint32_t len) const;
    // The whole page, spare bytes included.
    std::vector<uint8_t> page(uint32_t block, uint32_t page) const;
    bool isErased(uint32_t block, uint32_t page) const;
    bool spareErased(uint32_t block, uint32_t page) const;
    // Pages with any byte programmed, over the whole chip, in address order.
    std::vector<std::pair<uint32_t, uint32_t>> programmedPages() const;
    size_t blocksHeld() const { return m_mapBlocks.size(); }
    uint64_t bytesHeld() const { return uint64_t(m_mapBlocks.size()) * m_cfg.blockSize; }
    uint64_t spareWrites() const { return m_nSpareWrites; }
    uint64_t overwrites() const { return m_nOverwrites; }

  private:
    // The chip's bytes as they are, without read faults.
    void peek(uint32_t addr, uint8_t* out, uint32_t len) const;
    uint8_t* blockData(uint32_t block, bool create);
    const uint8_t* blockData(uint32_t block) const;
    static bool takeFault(std::map<uint32_t, int>& faults, uint32_t key);

    SNandFlashConfig m_cfg;
    uint32_t m_nBlocks;
    std::vector<uint8_t> m_vecId{0xEC, 0xF1, 0x00, 0x95, 0x40};
    std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> m_mapBlocks;
    std::map<uint32_t, int> m_mapWriteFaults;    // global page -> times
    std::map<uint32_t, int> m_mapChecksumFaults; // global page -> times
    std::map<uint32_t, int> m_mapEraseFaults;    // block -> times
    std::map<uint32_t, int> m_mapReadFlips;      // address -> times
    std::map<uint32_t, uint8_t> m_mapReadMasks;  // address -> bits flipped
    uint64_t m_nSpareWrites = 0;
    uint64_t m_nOverwrites = 0;
};
