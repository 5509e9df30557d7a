// The amp-and-cab loaders' constants and the device-driven upgrade's slices.
#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/KT40/Data/AmpCabLoader.h"
#include "ZERE/GeneralFunctions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Length code 2 means 2,048 samples per cab and code 1 means 1,024, so a loader's code fixes how
// long its cabs are.
TEST(AmpCabLoader, TheTwoLoadersDifferOnlyInTheirConstants)
{
    EXPECT_EQ(CabSampleCount(KT40_CONFIG.byLengthCode), 2048);
    EXPECT_EQ(KT40_CONFIG.byLengthCode, 2);
    EXPECT_EQ(KT40_CONFIG.dwUpgradeWaitMs, 2000u);
    EXPECT_STREQ(KT40_CONFIG.szWindowTitle, "KT-40");
    EXPECT_EQ(CabSampleCount(QUILLO_CONFIG.byLengthCode), 1024);
    EXPECT_EQ(QUILLO_CONFIG.byLengthCode, 1);
    EXPECT_EQ(QUILLO_CONFIG.dwUpgradeWaitMs, 3000u);

    QTemporaryDir dir;
    // The override outlives this test, so the former folder is kept and put back before the
    // temporary one is deleted. The checks in between are EXPECT, which do not return early and so
    // cannot skip the restoring.
    const QString previous = ZERE::GetAppDir();
    ZERE::SetAppDirOverride(dir.path());
    EXPECT_EQ(LoaderFirmwarePath(KT40_CONFIG), dir.path() + "/bin/up/kt40.ufw");
    EXPECT_EQ(LoaderFirmwarePath(QUILLO_CONFIG), dir.path() + "/bin/up/Quillo.bin");
    ZERE::SetAppDirOverride(previous);

    // The array is copied by its stated length, so a wrong UPGRADE_COMMAND_LEN fails as well as a
    // wrong byte.
    EXPECT_EQ(std::vector<BYTE>(UPGRADE_COMMAND, UPGRADE_COMMAND + UPGRADE_COMMAND_LEN),
              (std::vector<BYTE>{0xF0, 0x22, 0x24, 0x35, 0x7F, 0xF7}));
}

TEST(AmpCabLoader, RequestsAreCheckedAgainstTheFileAndTheLink)
{
    // The transport's output buffer holds 51,200 bytes; less the SysEx
    // framing, 51,198 packed bytes carry 51,198 × 7 / 8 = 44,798 bytes of a
    // packet, whose overhead is 15: 44,783 bytes of firmware per answer.
    constexpr UINT LONGEST = 44783;
    const struct
    {
        const char* name;
        // The 24-bit row needs a file of 1 << 25 = 33,554,432 bytes, so that 16,777,215 bytes fit
        // in it and only the link's limit can refuse them.
        quint64 fileSize;
        DWORD addr;
        UINT len;
        // A slice may touch the file's end but not pass it: 900 + 101 = 1,001 is refused for 1,000
        // bytes, while 1,000 + 0 is accepted. When a request is both outside the file and too
        // long, as in the 0xFFFFFFFF row, the file check decides the result.
        EUpgradeSlice result;
        // clang-format off
    } cases[] = {
        {"whole small file",        1000,     0,          1000,        UPGRADE_SLICE_OK},
        {"last byte",               1000,     999,        1,           UPGRADE_SLICE_OK},
        {"nothing at the end",      1000,     1000,       0,           UPGRADE_SLICE_OK},
        {"one byte past the end",   1000,     1000,       1,           UPGRADE_SLICE_OUTSIDE_FILE},
        {"overlapping the end",     1000,     900,        101,         UPGRADE_SLICE_OUTSIDE_FILE},
        {"no 32-bit wrap",          1000,     0xFFFFFFFF, 0x00FFFFFF,  UPGRADE_SLICE_OUTSIDE_FILE},
        {"empty file",              0,        0,          1,           UPGRADE_SLICE_OUTSIDE_FILE},
        {"longest answer",          1 << 20,  0,          LONGEST,     UPGRADE_SLICE_OK},
        {"one byte more",           1 << 20,  0,          LONGEST + 1, UPGRADE_SLICE_TOO_LONG},
        {"24-bit length",           1 << 25,  0,          0x00FFFFFF,  UPGRADE_SLICE_TOO_LONG},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckUpgradeRequest(c.fileSize, c.addr, c.len), c.result);
    }
}

TEST(AmpCabLoader, CoverageCountsEachByteOnce)
{
    struct SRequest
    {
        DWORD addr;
        UINT len;
    };
    const struct
    {
        const char* name;
        quint64 fileSize;
        // Served in the listed order. In the row that joins three, the pieces 0–10, 20–30 and
        // 40–50 are bridged by 5–45 into one run of 50 bytes.
        std::vector<SRequest> requests;
        // Bytes not served yet: for 90 + 20 only the ten up to the end count, so 90 of 100 remain.
        quint64 remaining;
        // clang-format off
    } cases[] = {
        {"empty file is complete at once", 0,   {},                                      0},
        {"two halves",                     100, {{0, 50}, {50, 50}},                     0},
        {"the same piece twice",           100, {{0, 50}, {0, 50}},                      50},
        {"overlapping pieces",             100, {{0, 50}, {25, 50}},                     25},
        {"out of order",                   100, {{60, 40}, {0, 30}, {30, 30}},           0},
        {"a piece joins three",            100, {{0, 10}, {20, 10}, {40, 10}, {5, 40}},  50},
        {"inside a served piece",          100, {{0, 80}, {10, 5}},                      20},
        {"past the end counts its part",   100, {{90, 20}},                              90},
        {"zero length",                    100, {{10, 0}},                               100},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CUpgradeCoverage cover(c.fileSize);
        for (const SRequest& r : c.requests)
            cover.Serve(r.addr, r.len);
        EXPECT_EQ(cover.Remaining(), c.remaining);
        // Completion is tied to the count, so the empty file is complete without a single call to
        // Serve.
        EXPECT_EQ(cover.IsComplete(), c.remaining == 0);
    }
}
