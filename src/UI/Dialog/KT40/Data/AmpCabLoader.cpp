/*
 * Holds the constants of the two loaders and the bookkeeping for serving firmware in pieces. A
 * request first goes through CheckUpgradeRequest(), and once its piece has been sent,
 * CUpgradeCoverage::Serve() merges it into the served ranges.
 */
#include "UI/Dialog/KT40/Data/AmpCabLoader.h"

#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <algorithm>
#include <iterator>

// clang-format off
const SAmpCabLoaderConfig KT40_CONFIG = {
    "Kt40", "KT-40", CAB_LENGTH_CODE_2048, "bin/up/%1.ufw", "kt40", 2000,
};
// The form of the second unit carries the first one's title; it gets its own.
const SAmpCabLoaderConfig QUILLO_CONFIG = {
    "Quillo", "Quillo", CAB_LENGTH_CODE_1024, "bin/up/%1.bin", "Quillo", 3000,
};

const BYTE UPGRADE_COMMAND[UPGRADE_COMMAND_LEN] = {0xF0, 0x22, 0x24, 0x35, 0x7F, 0xF7};
// clang-format on

QString LoaderFirmwarePath(const SAmpCabLoaderConfig& config)
{
    return ZERE::GetAppDir() + QString::fromLatin1(config.szFirmwarePattern).arg(config.szFirmwareStem);
}

EUpgradeSlice CheckUpgradeRequest(quint64 fileSize, DWORD addr, UINT len)
{
    // The sum is widened first: in 32 bits, addr 0xFFFFFFFF with len 1 would wrap to 0 and pass.
    if (quint64(addr) + quint64(len) > fileSize)
        return UPGRADE_SLICE_OUTSIDE_FILE;
    if (!CUSBConnect::device_answer_fits(len))
        return UPGRADE_SLICE_TOO_LONG;
    return UPGRADE_SLICE_OK;
}

void CUpgradeCoverage::Serve(DWORD addr, UINT len)
{
    quint64 start = addr;
    quint64 end = std::min(quint64(addr) + quint64(len), m_qwFileSize);
    if (start >= end)
        return;
    // Merge with every served range that touches [start, end).
    auto it = m_mapServed.upper_bound(start);
    // The range before may reach start. With [0,100) and [200,300) served, a request for [50,250)
    // steps back to the first.
    if (it != m_mapServed.begin() && std::prev(it)->second >= start)
        --it;
    while (it != m_mapServed.end() && it->first <= end)
    {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        // Absorbed ranges leave the total before the merged one is added: here 200 - 100 - 100 +
        // 300 = 300.
        m_qwServed -= it->second - it->first;
        it = m_mapServed.erase(it);
    }
    m_mapServed.emplace(start, end);
    m_qwServed += end - start;
}
