#pragma once

#include "support/SimNand.h"
#include "support/TestFixtures.h"

#include "LooperData/LooperDefine.h"
#include "USBConnect/ModelInfo.h"

#include <memory>
#include <vector>

// A link opened to a simulated looper in update mode, identified by its
// hardware block as the given chip, with a NAND of the model's geometry.
class CLooperTest : public CBusTest
{
  protected:
    void openLooper(DWORD chipId)
    {
        const SModelInfo* model = get_model_info(chipId);
        ASSERT_NE(model->pNand, nullptr);
        cfg = *model->pNand;
        nand = std::make_shared<CSimNand>(cfg);
        dev.reset(new CSimDevice("Looper Device"));
        dev->setName("Gizmo");
        dev->setHardwareInfo(0x010203, chipId, 0x7E000, 0);
        dev->setMode(true);
        dev->attachNand(nand);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(link->open(PortOf(*dev)));
        ASSERT_TRUE(link->is_in_update_mode());
        dev->clearLog();
    }

    void TearDown() override
    {
        link.reset();
        dev.reset();
        CBusTest::TearDown();
    }

    // Requests of one command, in order.
    std::vector<SSimRequest> requestsOf(uint8_t cmd) const { return dev->packets(cmd); }

    // Addresses of the NAND reads of len bytes, in order.
    std::vector<uint32_t> readsOfLength(uint32_t len) const
    {
        std::vector<uint32_t> out;
        for (const SSimRequest& r : requestsOf(0x23))
            if (r.type == FLASH_TYPE_NAND && r.len == len)
                out.push_back(r.addr);
        return out;
    }

    uint32_t pageAddr(uint32_t block, uint32_t page) const
    {
        return block * cfg.blockSize + page * cfg.pageSize;
    }
    uint32_t blockAddr(uint32_t block) const { return block * cfg.blockSize; }

    // Writes that begin at a page's first byte (each try starts there).
    size_t writesAt(uint32_t addr) const
    {
        size_t n = 0;
        for (const SSimRequest& r : requestsOf(0x22))
            n += r.addr == addr;
        return n;
    }

    // Puts bytes on the NAND as the device would have written them.
    void program(uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(nand->write(pageAddr(block, page), bytes.data(), uint32_t(bytes.size())), 0);
    }

    // Song data of n bytes that differ from page to page.
    static std::vector<BYTE> Song(size_t n, unsigned seed = 1)
    {
        std::vector<BYTE> v(n);
        uint32_t x = 0x9E3779B9u * seed + 1;
        for (size_t i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            v[i] = BYTE(x >> 24);
        }
        return v;
    }

    // The chain record as the device writes it, built here independently of
    // the program: units, C entries (then 0xFFFF), 0xFF fill to P bytes, and
    // the sum of 16-bit words over the chain (and, for songs, the fill).
    static std::vector<uint8_t> ChainRecord(DWORD chainEntries, DWORD units, const std::vector<WORD>& blocks,
                                            bool sumFill = true)
    {
        const DWORD p = (2 * chainEntries + 3) / 4 * 4;
        std::vector<uint8_t> rec(p + 8, 0xFF);
        for (int i = 0; i < 4; ++i)
            rec[size_t(i)] = uint8_t(units >> (8 * i));
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            rec[4 + 2 * i] = uint8_t(blocks[i]);
            rec[5 + 2 * i] = uint8_t(blocks[i] >> 8);
        }
        uint32_t sum = 0;
        const DWORD span = sumFill ? p : 2 * chainEntries;
        for (DWORD i = 0; i < span; i += 2)
            sum += rec[4 + i] | (rec[5 + i] << 8);
        for (int i = 0; i < 4; ++i)
            rec[4 + p + size_t(i)] = uint8_t(sum >> (8 * i));
        return rec;
    }

    // A format-1 record as the device writes it: "HD", flag, units, C
    // entries (then 0xFFFF) in a chain area of P bytes, and the low 16 bits
    // of the byte sum from the flag to the end of the chain area.
    static std::vector<uint8_t> TaggedRecord(DWORD chainEntries, DWORD units, const std::vector<WORD>& blocks)
    {
        const DWORD p = (2 * chainEntries + 3) / 4 * 4;
        std::vector<uint8_t> r(p + 9, 0xFF);
        r[0] = 'H';
        r[1] = 'D';
        for (int i = 0; i < 4; ++i)
            r[3 + size_t(i)] = uint8_t(units >> (8 * i));
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            r[7 + 2 * i] = uint8_t(blocks[i]);
            r[8 + 2 * i] = uint8_t(blocks[i] >> 8);
        }
        uint32_t sum = 0;
        for (DWORD i = 2; i < p + 7; ++i)
            sum += r[i];
        r[p + 7] = uint8_t(sum);
        r[p + 8] = uint8_t(sum >> 8);
        return r;
    }

    SNandFlashConfig cfg{};
    std::shared_ptr<CSimNand> nand;
    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;
    CInstantWaits waits;
};

// Random start of every allocation in a test.
inline std::function<DWORD()> FixedStart(DWORD start)
{
    return [start] { return start; };
}
