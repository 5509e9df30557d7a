/*
 * Runs whole updates against the simulated device and checks the order of its flash requests, the
 * bytes it ends up with, the messages shown and the record of an unfinished update. An update that
 * goes through checks the whole pack, erases every sector it needs, then writes and verifies entry
 * by entry from the highest address down. A refused pack therefore has to leave both the device
 * log and the record untouched, while a device failure ends with the record cleared. Each test
 * starts from plug, directly or through SetUp, for a fresh device, link, host and engine.
 */
#include "UpdateEngineFixture.h"

#include <QDir>

#include <functional>

namespace
{
class UpdateEngine : public CUpdateEngineTest
{
  protected:
    // Three entries, the second above the other two.
    static STestPack threeEntries()
    {
        // The starts 0x0, 0x8000 and 0x4000 are out of order on purpose of the sorting, and each
        // entry's data fits in one 0x1000 sector. The damage cases rely on the second entry's 2000
        // bytes and its range of 0x8000 to 0xA000.
        return packOf({{Layout(0, 0x0, 0x2000, 0x1000), PatternBytes(3000, 1)},
                       {Layout(0, 0x8000, 0xA000, 0x1000), PatternBytes(2000, 2)},
                       {Layout(0, 0x4000, 0x6000, 0x1000), PatternBytes(10, 3)}});
    }
};

// The pack lists its entries at 0x10000, 0x0 and 0x8000, so neither the ascending erases nor the
// descending writes can come from simply following the pack order.
TEST_F(UpdateEngine, ErasesAscendingAndWritesDescendingWithTheFirstSectorLast)
{
    plug();
    const QByteArray a = PatternBytes(5000, 1);
    const QByteArray b = PatternBytes(3000, 2);
    const QByteArray c = PatternBytes(8192, 3);
    const QString path = writePack(packOf({{Layout(0, 0x10000, 0x12000, 0x1000), a},
                                           {Layout(0, 0x0, 0x2000, 0x1000), b},
                                           {Layout(0, 0x8000, 0xA000, 0x1000), c}}));
    // Erased flash reads 0xFF, so filling it with 0x00 first makes an erase visible and lets the
    // checks below tell a blank sector from an untouched one.
    dev->setMemory(0, 0x0, std::vector<uint8_t>(0x12000, 0x00));
    dev->clearLog();

    ASSERT_TRUE(engine->update_firmware(path, false));

    // clang-format off
    const std::vector<SFlashOp> erased = {
        {0, 0x0, 0}, {0, 0x8000, 0}, {0, 0x9000, 0}, {0, 0x10000, 0}, {0, 0x11000, 0},
    };
    // Entry a has 5000 bytes: the 904 past its first 4096 go out first, at 0x11000, then the
    // sector at 0x10000 in four packets of 1024. Entry b has 3000 bytes and no second sector, so
    // it goes straight out as 1024, 1024 and 952.
    const std::vector<SFlashOp> written = {
        {0, 0x11000, 904},
        {0, 0x10000, 1024}, {0, 0x10400, 1024}, {0, 0x10800, 1024}, {0, 0x10C00, 1024},
        {0, 0x9000, 1024},  {0, 0x9400, 1024},  {0, 0x9800, 1024},  {0, 0x9C00, 1024},
        {0, 0x8000, 1024},  {0, 0x8400, 1024},  {0, 0x8800, 1024},  {0, 0x8C00, 1024},
        {0, 0x0, 1024},     {0, 0x400, 1024},   {0, 0x800, 952},
    };
    // One checksum request covers each part written, not each packet or each entry: a gives 904
    // and 4096, while b fits in one sector and gives a single 3000.
    const std::vector<SFlashOp> verified = {
        {0, 0x11000, 904}, {0, 0x10000, 4096}, {0, 0x9000, 4096}, {0, 0x8000, 4096}, {0, 0x0, 3000},
    };
    // clang-format on
    EXPECT_EQ(erases(), erased);
    EXPECT_EQ(writes(), written);
    EXPECT_EQ(checksums(), verified);
    // Every erase comes before the first write.
    const auto log = dev->requests();
    // firstWrite starts at log.size(), which stands for no write seen yet, and is set once.
    // lastErase is overwritten until it holds the last one.
    size_t lastErase = 0, firstWrite = log.size();
    for (size_t i = 0; i < log.size(); ++i)
    {
        if (log[i].cmd == 0x21)
            lastErase = i;
        if (log[i].cmd == 0x22 && firstWrite == log.size())
            firstWrite = i;
    }
    EXPECT_LT(lastErase, firstWrite);

    EXPECT_EQ(memory(0, 0x10000, a.size()), a);
    EXPECT_EQ(memory(0, 0x0, b.size()), b);
    EXPECT_EQ(memory(0, 0x8000, c.size()), c);
    // The unused rest of an erased sector is blank; untouched sectors keep their bytes.
    EXPECT_EQ(memory(0, 0x0 + b.size(), 0x1000 - b.size()), QByteArray(0x1000 - b.size(), char(0xFF)));
    // The layout of b runs to 0x2000, but its 3000 bytes need only the sector at 0x0, so the one
    // at 0x1000 must not be erased.
    EXPECT_EQ(memory(0, 0x1000, 16), QByteArray(16, '\0'));
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_TRUE(unfinished().isEmpty());
    EXPECT_EQ(host.nBegins, 1);
    EXPECT_EQ(host.vecBusy, (std::vector<bool>{true, false}));
}

// Erasing takes the bar to 80 and writing covers the last 20, rounded down: one of three sectors
// gives 80 / 3 = 26. The bar falls back from 100 to 85 because each written part runs over those
// 20 by itself. The first 1024 of 5904 bytes give 83, the first 1024 of 4096 give 85.
TEST_F(UpdateEngine, ProgressOfOneEntryAndTheNandWrite)
{
    plug();
    const QByteArray data = PatternBytes(10000, 7);
    ASSERT_TRUE(
        engine->update_firmware(writePack(packOf({{Layout(0, 0x20000, 0x30000, 0x1000), data}})), false));
    // Three sectors erased (26, 53, 80), bytes 4096..9999 written first in six
    // chunks, then the first sector in four.
    EXPECT_EQ(host.vecProgress, (std::vector<int>{26, 53, 80, 83, 86, 90, 93, 96, 100, 85, 90, 95, 100}));
    EXPECT_EQ(erases(), (std::vector<SFlashOp>{{0, 0x20000, 0}, {0, 0x21000, 0}, {0, 0x22000, 0}}));
    EXPECT_EQ(checksums(), (std::vector<SFlashOp>{{0, 0x21000, 5904}, {0, 0x20000, 4096}}));
    EXPECT_EQ(memory(0, 0x20000, data.size()), data);

    // The same entry on the NAND goes in one write from its start.
    plug();
    // The device's sector size is set to the one in the layout below. With sectors of 0x20000 the
    // 10000 bytes need a single erase, which alone brings progress to 80.
    dev->setSectorSize(1, 0x20000);
    ASSERT_TRUE(engine->update_firmware(
        writePack(packOf({{Layout(1, 0x40000, 0x80000, 0x20000), data}}), "nand.dat"), false));
    EXPECT_EQ(erases(), (std::vector<SFlashOp>{{1, 0x40000, 0}}));
    const std::vector<SFlashOp> w = writes();
    ASSERT_EQ(w.size(), 10u);
    // Nine packets of 1024 make 9216 bytes, so the tenth carries the remaining 784.
    for (size_t i = 0; i < w.size(); ++i)
        EXPECT_EQ(w[i], (SFlashOp{1, uint32_t(0x40000 + 1024 * i), i < 9 ? 1024u : 784u}));
    EXPECT_EQ(checksums(), (std::vector<SFlashOp>{{1, 0x40000, 10000}}));
    EXPECT_EQ(host.vecProgress, (std::vector<int>{80, 82, 84, 86, 88, 90, 92, 94, 96, 98, 100}));
    EXPECT_EQ(memory(1, 0x40000, data.size()), data);
}

// Each row runs a full update and then asks product_check_passes directly, so the rule and its use
// in update_firmware cannot drift apart. A mismatch passes with Shift, automatic update or force,
// and a device whose chip reads as all ones is not held to the product at all.
TEST_F(UpdateEngine, ProductCheckAndItsOverrides)
{
    struct SCase
    {
        const char* name;
        UINT chip;
        QByteArray product;
        bool shift;
        bool autoUpdate;
        bool force;
        bool passes;
    };
    // clang-format off
    const SCase cases[] = {
        {"same product",          10029,      "10029", false, false, false, true},
        {"other product",         10029,      "10026", false, false, false, false},
        {"no product id",         10029,      "",      false, false, false, false},
        {"other, Shift held",     10029,      "10026", true,  false, false, true},
        {"other, auto update",    10029,      "10026", false, true,  false, true},
        {"other, forced",         10029,      "10027", false, false, true,  true},
        {"device without id",     0xFFFFFFFF, "10027", false, false, false, true},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        plug(c.chip);
        host.boShift = c.shift;
        host.boAutoUpdate = c.autoUpdate;
        prompts().reset();
        // A record that is already there shows the difference: an update that runs ends with it
        // cleared, a refused one must not touch it.
        ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, "left by someone");
        const QByteArray data = PatternBytes(100);
        const QString path = writePack(packOf({{Layout(0, 0x4000, 0x5000, 0x1000), data}}, c.product));
        EXPECT_EQ(engine->update_firmware(path, c.force), c.passes);
        if (c.passes)
        {
            EXPECT_EQ(prompts().messageCount(), 0);
            EXPECT_EQ(memory(0, 0x4000, data.size()), data);
            EXPECT_TRUE(unfinished().isEmpty());
        }
        else
        {
            EXPECT_EQ(prompts().messages(),
                      QStringList{"File not match the connected device,please confirm"});
            EXPECT_TRUE(erases().empty());
            EXPECT_EQ(unfinished(), "left by someone");
        }
        EXPECT_TRUE(CUpdateEngine::product_check_passes(c.chip, c.product.toUInt(), c.shift, c.autoUpdate,
                                                        c.force) == c.passes);
    }
}

// Every way a pack can be damaged is found before the device is touched.
TEST_F(UpdateEngine, DamagedPacksAreRefusedBeforeTheFirstErase)
{
    // A case acts at one of two stages. change edits the entries before the pack is built, so the
    // built checksums fit the edit. damage edits the finished bytes and has to renew a checksum
    // itself if the check behind it is to be reached.
    struct SCase
    {
        const char* name;
        std::function<void(STestPack&)> change;
        std::function<void(QByteArray&)> damage;
        QString message;
    };
    // Index 1 is the entry the messages call Data2, and its real values set the edges. It unpacks
    // to 2000 bytes, so 2001 is a wrong length; its layout holds 0x2000 bytes, so 0x2001 do not
    // fit. In the layout that wraps, a 0x2000 sector starting at 0xFFFFF000 ends past 32 bits.
    const int e2 = EntryHeadAt(1);
    const auto same = [](STestPack&) {};
    const auto keep = [](QByteArray&) {};
    // The inner lambda captures by value because it is stored in the table and runs after this
    // helper has returned.
    auto layout2 = [](const QByteArray& text)
    { return [text](STestPack& p) { p.entries[1].layout = text; }; };
    // Without the reseal the entry's checksum would fail first and the field's own check would not
    // be reached. The row for the second entry checksum flips a bit and skips the reseal to get
    // exactly that failure.
    auto field2 = [e2](int at, uint32_t value)
    {
        return [e2, at, value](QByteArray& b)
        {
            SetLE32(b, e2 + at, value);
            ResealEntry(b, 1);
        };
    };
    // clang-format off
    const SCase cases[] = {
        {"tag",                    same, [](QByteArray& b) { b[PACK_TOKEN_AT] = 'd'; ResealHead(b); },  "File Token Error"},
        {"head checksum",          same, [](QByteArray& b) { b[0] = char(b[0] ^ 1); },                  "File header checksum Error"},
        {"count 100",              same, [](QByteArray& b) { b[PACK_COUNT_AT] = char(100); ResealHead(b); }, "File count Error"},
        {"second entry checksum",  same, [e2](QByteArray& b) { b[e2 + 70] = char(b[e2 + 70] ^ 1); },   "Data2l header checksum Error"},
        {"layout offset maximal",  same, field2(ENTRY_CONFIG_OFFSET_AT, 0xFFFFFFFF),                    "Data2 config out of file"},
        {"layout length maximal",  same, field2(ENTRY_CONFIG_LEN_AT, 0xFFFFFFFF),                       "Data2 config out of file"},
        {"data offset maximal",    same, field2(ENTRY_DATA_OFFSET_AT, 0xFFFFFFFF),                      "Data2 data out of file"},
        {"data length maximal",    same, field2(ENTRY_DATA_LEN_AT, 0xFFFFFFFF),                         "Data2 data out of file"},
        {"unpacked length maximal",same, field2(ENTRY_CODE_LEN_AT, 0xFFFFFFFF),                         "Data2 length Error"},
        {"pack cut in the data",   same, [](QByteArray& b) { b.chop(1); },                              "Data3 data out of file"},
        {"no stored data",         same, field2(ENTRY_DATA_LEN_AT, 0),                                  "Data2 length Error"},
        {"unpacked length 0",      same, field2(ENTRY_CODE_LEN_AT, 0),                                  "Data2 length Error"},
        {"unpacked length one more",same,field2(ENTRY_CODE_LEN_AT, 2001),                               "Data2 length Error"},
        {"wrong key",              [](STestPack& p) { p.entries[1].key = 0x11; }, keep,                 "decode bin file failed"},
        {"larger than its layout", [](STestPack& p) { p.entries[1].data = PatternBytes(0x2001); }, keep, "Space not enough !"},
        {"empty layout",           layout2(""),                                              keep,     "FLASH config has no sector"},
        {"layout of another area", layout2(LayoutText({{"0", "0x8000", "0x9000", "0x1000"}, {"5", "0x9000", "0xA000", "0x1000"}})), keep, "All FLASH should be same type!"},
        {"layout with a gap",      layout2(LayoutText({{"0", "0x8000", "0x9000", "0x1000"}, {"0", "0xA000", "0xB000", "0x1000"}})), keep, "FLASH 2 address not follow the last flash"},
        {"layout without start",   layout2(LayoutText({{"0", "", "0x9000", "0x1000"}})),    keep,     "FLASH start address is empty"},
        {"layout without end",     layout2(LayoutText({{"0", "0x8000", "", "0x1000"}})),    keep,     "FLASH end address is empty"},
        {"layout sector size 0",   layout2(LayoutText({{"0", "0x8000", "0x9000", "0"}})),   keep,     "FLASH 1 sector size is 0"},
        {"layout end below start", layout2(LayoutText({{"0", "0x9000", "0x8000", "0x1000"}})), keep,  "FLASH 1 end address is not above its start address"},
        {"layout that wraps",      layout2(Layout(0, 0xFFFFF000, 0xFFFFFFFF, 0x2000)),      keep,     "FLASH 1 sectors pass the end of the address space"},
        {"layout type not a number",layout2(LayoutText({{"x", "0x8000", "0x9000", "0x1000"}})), keep,  "FLASH 1 TYPE is not a number"},
    };
    // clang-format on
    plug();
    // One plug serves all the cases, because none of them may send the device anything.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        STestPack p = threeEntries();
        c.change(p);
        QByteArray bytes = p.build();
        c.damage(bytes);
        prompts().reset();
        dev->clearLog();
        // A known text in the record exposes a refusal that clears or replaces it.
        ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, "earlier");
        EXPECT_FALSE(engine->update_firmware(writePackBytes(bytes), false));
        EXPECT_EQ(prompts().messages(), QStringList{c.message});
        // Counts requests of every kind, so not even a read may go out before the pack has passed.
        EXPECT_EQ(dev->requestCount(), 0u);
        EXPECT_EQ(unfinished(), "earlier");
    }
}

// The host has the last word before the first erase, once the pack passed.
TEST_F(UpdateEngine, AHostThatRefusesTheDeviceStopsBeforeTheFirstErase)
{
    plug();
    // The pack is intact and names the connected chip, so the refusal can only come from the host.
    // The engine adds no message of its own to it.
    host.boMayErase = false;
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, "earlier");
    EXPECT_FALSE(engine->update_firmware(writePack(threeEntries()), false));
    EXPECT_EQ(dev->requestCount(), 0u);
    EXPECT_EQ(unfinished(), "earlier");
    EXPECT_EQ(prompts().messageCount(), 0);
}

// Every entry-head field of a three-entry pack set to each of its limits:
// whatever the field does, the pack is refused with a message before any
// request reaches the device, or (when the value happens to be harmless) the
// update succeeds.
TEST_F(UpdateEngine, HeadFieldsAtTheirLimits)
{
    // One plug is enough even though some of these updates succeed: a 10029 pack on chip 10029
    // leaves the device in update mode with the link open.
    plug();
    const QByteArray good = threeEntries().build();
    const uint32_t size = uint32_t(good.size());
    const int fields[] = {ENTRY_CONFIG_OFFSET_AT, ENTRY_CONFIG_LEN_AT, ENTRY_DATA_LEN_AT,
                          ENTRY_DATA_OFFSET_AT, ENTRY_CODE_LEN_AT};
    const uint32_t limits[] = {0,        1,          127,        128,        size - 1,  size,
                               size + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    for (int entry = 0; entry < 3; ++entry)
        for (int field : fields)
            for (uint32_t value : limits)
            {
                SCOPED_TRACE(testing::Message()
                             << "entry " << entry << " field " << field << " value " << value);
                QByteArray bytes = good;
                // When a limit equals the field's real value the pack is unchanged and succeeds,
                // which would break the expectations below.
                if (GetLE32(bytes, EntryHeadAt(entry) + field) == value)
                    continue;
                SetLE32(bytes, EntryHeadAt(entry) + field, value);
                ResealEntry(bytes, entry);
                prompts().reset();
                dev->clearLog();
                if (engine->update_firmware(writePackBytes(bytes), false))
                {
                    // A layout length that only takes in a few bytes of what
                    // follows it can still describe the same sectors.
                    EXPECT_EQ(field, int(ENTRY_CONFIG_LEN_AT));
                    EXPECT_EQ(prompts().messageCount(), 0);
                    continue;
                }
                // Exactly one message: a bad field has to end the attempt at once, with no second
                // report from a later step.
                EXPECT_EQ(prompts().messageCount(), 1);
                EXPECT_EQ(dev->requestCount(), 0u);
            }
    // The count at every value: only the pack's own count opens.
    for (int count = 0; count < 256; ++count)
    {
        // 3 is the count the pack was built with, so it changes nothing. Counts 0, 1 and 2 are
        // expected to update without a message, 4 to 255 to be refused with one.
        if (count == 3)
            continue;
        SCOPED_TRACE(count);
        QByteArray bytes = good;
        bytes[PACK_COUNT_AT] = char(count);
        ResealHead(bytes);
        prompts().reset();
        dev->clearLog();
        const bool ok = engine->update_firmware(writePackBytes(bytes), false);
        // Fewer entries are a smaller, valid pack; more are refused.
        EXPECT_EQ(ok, count < 3);
        EXPECT_EQ(prompts().messageCount(), count < 3 ? 0 : 1);
        if (count > 3)
        {
            EXPECT_EQ(dev->requestCount(), 0u);
        }
    }
}

// Erases go to 0x0, 0x8000, 0x9000 and 0x10000. Writes begin with high in one packet, then the
// last 904 bytes of middle at 0x9000, then its sector at 0x8000. The third number of a fault is
// how many matching requests pass before it: 1 for an erase hits 0x8000, 3 hits 0x10000.
TEST_F(UpdateEngine, AFailingDeviceIsReportedAndTheRestStaysAsItWas)
{
    struct SCase
    {
        const char* name;
        SSimFault fault;
        QString message;
        // The failing request counts too: a fault on the write after the first two gives 3. The
        // checksum faults come after 2 writes, those of high and of the tail of middle.
        int writesBeforeFailure; // write requests that reached the device
    };
    // clang-format off
    const SCase cases[] = {
        {"second erase refused",   {SSimFault::NAK, 0x21, 1},                "Erase sector failed,address=0x00008000", 0},
        {"last erase unanswered",  {SSimFault::NO_REPLY, 0x21, 3, -1},       "Erase sector failed,address=0x00010000", 0},
        {"write refused",          {SSimFault::NAK, 0x22, 2},                "Write data failed !", 3},
        {"device gone mid-write",  {SSimFault::DISAPPEAR, 0x22, 2},          "Write data failed !", 3},
        {"verification differs",   {SSimFault::WRONG_SUM, 0x24, 1},          "Verify data failed", 2},
        {"checksum unanswered",    {SSimFault::NO_REPLY, 0x24, 1, -1},       "Write data timeout !", 2},
    };
    // clang-format on
    const QByteArray high = PatternBytes(1000, 1);
    const QByteArray middle = PatternBytes(5000, 2);
    const QByteArray low = PatternBytes(3000, 3);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        plug();
        // Starting from 0x00, the sector at 0x0 can read 0xFF afterwards only if it was erased and
        // not written.
        dev->setMemory(0, 0x0, std::vector<uint8_t>(0x12000, 0x00));
        const QString path = writePack(packOf({{Layout(0, 0x0, 0x3000, 0x1000), low},
                                               {Layout(0, 0x8000, 0xA000, 0x1000), middle},
                                               {Layout(0, 0x10000, 0x11000, 0x1000), high}}));
        dev->clearLog();
        dev->injectFault(c.fault);
        prompts().reset();
        // The resume runs the update and reports it as the window would.
        ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, path);
        engine->update_continue_not_finished();
        // The order matters: first the cause, reported by the update itself, then the result,
        // added by the resume.
        EXPECT_EQ(prompts().messages(), (QStringList{c.message, "Failed!"}));
        EXPECT_EQ(int(writes().size()), c.writesBeforeFailure);
        // The window hears that the work ended after a failure as well, but its title is refreshed
        // only after a success.
        EXPECT_EQ(host.nEnds, 1);
        EXPECT_EQ(host.nTitles, 0);
        // The update is over: nothing is left to resume.
        EXPECT_TRUE(unfinished().isEmpty());
        if (c.writesBeforeFailure > 0)
        {
            // The highest entry went first and stays written; the failure in
            // the middle one leaves the lowest erased but unwritten.
            EXPECT_EQ(memory(0, 0x10000, high.size()), high);
            EXPECT_EQ(memory(0, 0x0, 0x1000), QByteArray(0x1000, char(0xFF)));
        }
    }
}

TEST_F(UpdateEngine, AnUpdateCutOffByTheProgramsEndIsResumed)
{
    plug();
    const QByteArray data = PatternBytes(6000, 4);
    // A pack for another chip, taken with Shift held; the resume does not ask about it.
    const QString path = writePack(packOf({{Layout(0, 0x2000, 0x4000, 0x1000), data}}, "10027"));

    // While the update runs the pack is recorded; were the program to end
    // here, the record would stay behind.
    QString recorded;
    // Runs inside the update, so recorded keeps what the record held at the last progress step. By
    // the time update_firmware returns, the record is already cleared.
    host.onProgress = [&](int) { recorded = unfinished(); };
    host.boShift = true;
    ASSERT_TRUE(engine->update_firmware(path, false));
    EXPECT_EQ(recorded, path);
    EXPECT_TRUE(unfinished().isEmpty());

    // The next run finds the record and resumes, forced.
    plug();
    host.boShift = false;
    dev->clearLog();
    prompts().reset();
    // Puts back by hand what an interrupted run would have left.
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, path);
    engine->update_continue_not_finished();
    // The pack names 10027 and Shift is up, so success here means the resume overrides the product
    // check. update_firmware shows no message when it succeeds; the resume does.
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x2000, data.size()), data);
    EXPECT_EQ(host.nTitles, 1);
    EXPECT_EQ(host.nEnds, 1);
    EXPECT_TRUE(unfinished().isEmpty());

    // Without a record (or with a record of a file that is gone) there is nothing to resume.
    for (const QString& record : {QString(), packs.filePath("gone.dat")})
    {
        prompts().reset();
        dev->clearLog();
        ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, record);
        engine->update_continue_not_finished();
        EXPECT_EQ(prompts().messages(),
                  QStringList{
                      "The last updating file is inexist, you need select a local update file, if you do not "
                      "have, please contact the sales!"});
        EXPECT_EQ(dev->requestCount(), 0u);
    }
}

// The device goes back to its application when the chip or the pack's product is 10026, so only
// the row with 10029 twice stays. All rows are forced because two of them pair a pack with another
// chip.
TEST_F(UpdateEngine, TheReturnToApplicationModel)
{
    struct SCase
    {
        UINT chip;
        QByteArray product;
        bool returns;
    };
    // clang-format off
    const SCase cases[] = {
        {10026, "10026", true},
        {10029, "10026", true},   // forced onto another device
        {10026, "10029", true},
        {10029, "10029", false},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.chip);
        plug(c.chip);
        ASSERT_TRUE(engine->update_firmware(
            writePack(packOf({{Layout(0, 0x2000, 0x3000, 0x1000), PatternBytes(50)}}, c.product)), true));
        // Returning to the application closes the link, so a link that is still open means the
        // device stayed.
        EXPECT_EQ(link->is_open(), !c.returns);
        // The mode change needs no reply: let the device take it before counting.
        WaitForSimDevices();
        EXPECT_EQ(dev->modeChangeCount(), c.returns ? 1 : 0);
    }
    // A failed update leaves the device in update mode.
    plug(10026);
    // Chip and pack are both 10026, which would send the device back after a success, so it is the
    // refused write that keeps it in update mode.
    dev->injectFault({SSimFault::NAK, 0x22});
    EXPECT_FALSE(engine->update_firmware(
        writePack(packOf({{Layout(0, 0x2000, 0x3000, 0x1000), PatternBytes(50)}}, "10026")), false));
    EXPECT_TRUE(link->is_in_update_mode());
    EXPECT_EQ(dev->modeChangeCount(), 0);
}

TEST_F(UpdateEngine, EdgesOfTheEntryList)
{
    plug();
    // No entries: nothing is touched, and that is a success.
    ASSERT_TRUE(engine->update_firmware(writePack(packOf({})), false));
    EXPECT_EQ(dev->requestCount(), 0u);

    // Entries with equal starts keep their pack order: the first of them is
    // erased first and written last, so its bytes are what stays.
    std::vector<STestPackEntry> entries;
    // Eleven entries share each of the starts 0x0, 0x1000 and 0x2000. Entries 0, 1 and 2 lead
    // their groups, so patterns 0, 1 and 2 must remain. A sort that shuffled equal starts would
    // leave another pattern.
    for (int i = 0; i < 33; ++i)
        entries.push_back({Layout(0, 0x1000 * (i % 3), 0x1000 * (i % 3 + 1), 0x1000), PatternBytes(100, i)});
    dev->clearLog();
    ASSERT_TRUE(engine->update_firmware(writePack(packOf(entries), "equal.dat"), false));
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE(s);
        EXPECT_EQ(memory(0, 0x1000 * s, 100), PatternBytes(100, s));
    }
    const std::vector<SFlashOp> w = writes();
    // Each entry's 100 bytes fit in one packet, so 33 entries give 33 writes: none is merged or
    // dropped for sharing a sector.
    ASSERT_EQ(w.size(), 33u);
    EXPECT_EQ(w.front().addr, 0x2000u);
    EXPECT_EQ(w.back().addr, 0x0u);
}

TEST_F(UpdateEngine, NoFileIsWrittenBesideThePackOrInTheResources)
{
    plug();
    // Stands for a file the user keeps next to the pack. The folder listing would miss a change to
    // its content, so it is also read back at the end.
    const QString user = packs.filePath("Config.ini");
    ASSERT_TRUE(WriteBytes(user, "[mine]\nkeep=1\n"));
    const QString path = writePack(packOf({{Layout(0, 0x0, 0x1000, 0x1000), PatternBytes(100)},
                                           {Layout(0, 0x1000, 0x2000, 0x1000), PatternBytes(200)}}));
    // Taken after the pack is written, so any difference found later was made by the update.
    const QStringList before = QDir(packs.path()).entryList(QDir::Files);
    const QStringList resourcesBefore = QDir(resources).entryList(QDir::Files);
    ASSERT_TRUE(engine->update_firmware(path, false));
    EXPECT_EQ(QDir(packs.path()).entryList(QDir::Files), before);
    EXPECT_EQ(QDir(resources).entryList(QDir::Files), resourcesBefore);
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[mine]\nkeep=1\n");
}

// The progress hook calls into the engine from within its own update. Those calls have to be
// turned away quietly: no message, no second begin, and no change of the busy state that the host
// would hear of.
TEST_F(UpdateEngine, NothingStartsWhileAnUpdateRuns)
{
    plug();
    const QString path = writePack(packOf({{Layout(0, 0x0, 0x3000, 0x1000), PatternBytes(9000)}}));
    const QString other =
        writePack(packOf({{Layout(0, 0x8000, 0x9000, 0x1000), PatternBytes(10)}}), "other.dat");
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, QString());
    int tries = 0;
    host.onProgress = [&](int)
    {
        // What a click or a reconnection could start from inside the update.
        EXPECT_TRUE(engine->is_busy());
        EXPECT_FALSE(engine->update_firmware(other, false));
        engine->update_looper_special();
        engine->update_continue_not_finished();
        QStringList rows, suffixes;
        EXPECT_EQ(engine->fetch_firmware_list(rows, suffixes), CUpdateEngine::FIRMWARE_LIST_BUSY);
        EXPECT_FALSE(engine->update_web_firmware("/resources/Update/Firmware/x.dat"));
        ++tries;
    };
    ASSERT_TRUE(engine->update_firmware(path, false));
    // Without this the test would pass even if the hook had not run once.
    EXPECT_GT(tries, 0);
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(host.nBegins, 1);
    // other.dat would erase 0x8000, while the running pack's 9000 bytes take only the sectors at
    // 0x0, 0x1000 and 0x2000.
    for (const SFlashOp& op : erases())
        EXPECT_LT(op.addr, 0x8000u);
    EXPECT_FALSE(engine->is_busy());
    EXPECT_EQ(host.vecBusy, (std::vector<bool>{true, false}));
}

// Starts each test with the special chip plugged in and both looper packs in the resource folder,
// since update_looper_special takes no path and finds its pack itself.
class LooperSpecial : public UpdateEngine
{
  protected:
    void SetUp() override
    {
        UpdateEngine::SetUp();
        plug(CUpdateEngine::LOOPER_SPECIAL_CHIP_ID);
        ASSERT_TRUE(writeLooperPacks());
    }

    // Lays eight bytes at 0xFFFFFFF0 of area 1, which the engine takes as the NAND id: lo, hi, two
    // fixed bytes and the four marker bytes.
    void setNandId(uint8_t lo, uint8_t hi, const uint8_t* marker)
    {
        dev->setMemory(1, 0xFFFFFFF0, {lo, hi, 0x90, 0x95, marker[0], marker[1], marker[2], marker[3]});
        dev->clearLog();
    }
};

TEST_F(LooperSpecial, ThePackFollowsTheNandChip)
{
    struct SCase
    {
        uint8_t lo, hi;
        bool is64;
    };
    // The order of the two bytes counts: 0x1C, 0xD5 selects the 64 pack, while the same bytes
    // swapped lead to the 128 pack, as does a different pair.
    const SCase cases[] = {{0x1C, 0xD5, true}, {0xD5, 0x1C, false}, {0xDA, 0xEC, false}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(int(c.lo));
        plug(CUpdateEngine::LOOPER_SPECIAL_CHIP_ID);
        setNandId(c.lo, c.hi, CUpdateEngine::LOOPER_NAND_MARKER);
        prompts().reset();
        // The packs name products 1 and 2 and both must install on this one chip, so the choice
        // cannot rest on the product check.
        engine->update_looper_special();
        EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
        EXPECT_EQ(memory(0, 0x0, 300), c.is64 ? data64 : data128);
        EXPECT_EQ(host.nTitles, 1);
        EXPECT_EQ(host.nEnds, 1);
    }
}

TEST_F(LooperSpecial, AnUnknownChipIsLeftAlone)
{
    // Only the lowest bit of the last marker byte differs, and lo and hi below are the pair that
    // selects the 64 pack, so the marker alone has to cause the refusal.
    const uint8_t other[4] = {CUpdateEngine::LOOPER_NAND_MARKER[0], CUpdateEngine::LOOPER_NAND_MARKER[1],
                              CUpdateEngine::LOOPER_NAND_MARKER[2],
                              uint8_t(CUpdateEngine::LOOPER_NAND_MARKER[3] ^ 1)};
    setNandId(0x1C, 0xD5, other);
    engine->update_looper_special();
    EXPECT_EQ(prompts().messages(), QStringList{"NAND ID check failed!"});
    // The id is checked before the work begins, so the window hears neither a begin nor an end.
    EXPECT_EQ(host.nBegins, 0);
    EXPECT_EQ(host.nEnds, 0);
    EXPECT_EQ(erases().size(), 0u);

    prompts().reset();
    // The id is read with 0x23. A read without a reply has to be told apart from an id that was
    // read but does not match.
    dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, -1});
    engine->update_looper_special();
    EXPECT_EQ(prompts().messages(), QStringList{"Read NAND ID failed!"});
    EXPECT_EQ(erases().size(), 0u);
    // With the fault still in place the id could not be read below, and the missing pack would not
    // be reached.
    dev->clearFaults();

    // A looper pack that is missing is reported like any pack that does not open.
    prompts().reset();
    setNandId(0x1C, 0xD5, CUpdateEngine::LOOPER_NAND_MARKER);
    QFile::remove(resources + "bin/LooperSpec64.dat");
    engine->update_looper_special();
    // The id passes this time, so the failure comes from opening the pack and is reported like a
    // failed resume: the cause, then the result.
    EXPECT_EQ(prompts().messages(), (QStringList{"Open file failed", "Failed!"}));
    EXPECT_EQ(erases().size(), 0u);
}
} // namespace
