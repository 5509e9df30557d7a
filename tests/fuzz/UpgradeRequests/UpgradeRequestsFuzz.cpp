// Any sequence of device requests against a firmware file: a request is
// served only when it lies inside the file and fits one message, and the
// count of what remains agrees with a byte map of what was served.
#include "UI/Dialog/KT40/Data/AmpCabLoader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // A small file, so the byte map stays small; requests of 7 bytes each:
    // a 32-bit address and a 24-bit length, as the device sends them.
    const quint64 fileSize = quint64(data[0] | data[1] << 8) % 8192;
    std::vector<bool> served(size_t(fileSize), false);
    CUpgradeCoverage cover(fileSize);
    for (size_t i = 2; i + 7 <= size; i += 7)
    {
        DWORD addr;
        std::memcpy(&addr, data + i, 4);
        addr %= 16384; // near the file, where the interesting cases are
        const UINT len = UINT(data[i + 4] | data[i + 5] << 8 | data[i + 6] << 16);
        const EUpgradeSlice slice = CheckUpgradeRequest(fileSize, addr, len);
        if (slice == UPGRADE_SLICE_OK && quint64(addr) + len > fileSize)
            std::abort();
        if (slice != UPGRADE_SLICE_OK)
            continue;
        cover.Serve(addr, len);
        for (quint64 b = addr; b < quint64(addr) + len; ++b)
            served[size_t(b)] = true;
        quint64 left = 0;
        for (bool s : served)
            left += s ? 0 : 1;
        if (cover.Remaining() != left || cover.IsComplete() != (left == 0))
            std::abort();
    }
    return 0;
}
