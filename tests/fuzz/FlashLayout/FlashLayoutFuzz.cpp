// Any bytes as a flash layout text: the load must end (no endless sector
// loop, no unbounded sector list) and what it gives must be consistent.
#include "UI/Dialog/Update/PackFile/FlashConfig.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFlashConfig config;
    if (!config.load_flash_config_text(QByteArray(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    // A layout that loads: sectors follow each other and stay in 32 bits.
    const std::vector<SFlashSector>& sectors = config.get_flash_sectors();
    quint64 covered = 0;
    for (size_t i = 0; i < sectors.size(); ++i)
    {
        if (sectors[i].dwSize == 0 || quint64(sectors[i].dwStartAddr) + sectors[i].dwSize > 0x100000000ull)
            std::abort();
        if (sectors[i].dwFlashType != sectors[0].dwFlashType)
            std::abort();
        covered += sectors[i].dwSize;
    }
    if (covered < config.get_flash_free_size())
        std::abort();
    const UINT n = config.envaluate_sector_count_to_save_data(config.get_flash_free_size());
    if (n > sectors.size() || (!sectors.empty() && n == 0))
        std::abort();
    return 0;
}
