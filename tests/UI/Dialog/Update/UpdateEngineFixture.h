/*
 * Builds the bench the update engine tests run on: a simulated device on an open link, an engine
 * wired to a recording host, and a temporary folder for packs. A test calls plug, sets the host's
 * answers, writes a pack and runs the engine, then compares what the device logged and holds with
 * what the pack asked for. The engine is handed raw pointers to the link and the host, so plug and
 * TearDown both release the engine first. Config values and the resource folder outlast a test, so
 * SetUp resets them.
 */
#pragma once

#include "support/TestFixtures.h"
#include "support/TestPack.h"

#include "UI/Dialog/Update/UpdateEngine.h"
#include "ZERE/GeneralFunctions.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Records what the engine tells its window and answers its questions.
class CEngineHostRecorder : public IUpdateEngineHost
{
  public:
    int nBegins = 0;
    int nEnds = 0;
    int nTitles = 0;
    std::vector<int> vecProgress; // since the last begin
    std::vector<bool> vecBusy;
    bool boShift = false;
    bool boAutoUpdate = false;
    bool boMayErase = true;
    int nShiftAsked = 0;
    std::function<void(int)> onProgress;

    void begin_update_work() override
    {
        ++nBegins;
        vecProgress.clear();
    }
    void end_update_work() override { ++nEnds; }
    void set_update_progress(int value) override
    {
        vecProgress.push_back(value);
        // The value is stored before the hook runs, and the hook runs inside the engine's update,
        // so a test can inspect the engine or call back into it midway.
        if (onProgress)
            onProgress(value);
    }
    void refresh_device_title() override { ++nTitles; }
    void busy_changed(bool busy) override { vecBusy.push_back(busy); }
    bool is_shift_pressed() override
    {
        ++nShiftAsked;
        return boShift;
    }
    bool is_auto_update_on() override { return boAutoUpdate; }
    bool may_erase_device() override { return boMayErase; }
};

// One flash request the device received.
struct SFlashOp
{
    uint8_t type;
    uint32_t addr;
    uint32_t len;
    bool operator==(const SFlashOp& o) const { return type == o.type && addr == o.addr && len == o.len; }
};
// gtest finds this by argument lookup and uses it in failure messages. The type is cast to int
// because a uint8_t would print as a character.
inline void PrintTo(const SFlashOp& op, std::ostream* os)
{
    *os << "{" << int(op.type) << ", 0x" << std::hex << op.addr << ", " << std::dec << op.len << "}";
}

// A device in update mode on an open link, an engine with a recording host,
// a folder for packs, the resource folder and instant waits.
class CUpdateEngineTest : public CBusTest
{
  protected:
    static constexpr UINT OUR_CHIP = 10029; // a looper that speaks 1024-byte packets

    void SetUp() override
    {
        CBusTest::SetUp();
        waits.reset(new CInstantWaits());
        ASSERT_TRUE(packs.isValid());
        resources = ZERE::GetAppDir();
        QDir(resources + "bin").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(resources + "bin"));
        ZERE::remove_if_exist(CUpdateEngine::web_firmware_cache_path());
        ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, QString());
        ZERE::writeConfig(CUpdateEngine::FIRMWARE_SERVER_KEY, QString());
    }
    void TearDown() override
    {
        // host is declared after engine and would be destroyed before it, so the engine is
        // released by hand while the host still lives.
        engine.reset();
        link.reset();
        dev.reset();
        waits.reset();
        CBusTest::TearDown();
    }

    // chip 0xFFFFFFFF leaves the hardware block unwritten: it reads as all ones.
    void plug(UINT chip = OUR_CHIP, bool updateMode = true)
    {
        engine.reset();
        link.reset();
        dev.reset(new CSimDevice("Updater"));

        dev->setName("Updater");
        if (chip != 0xFFFFFFFF)
            dev->setHardwareInfo(0x010203, chip, 0, 0);
        dev->setMode(updateMode);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(link->open(PortOf(*dev)));
        ASSERT_EQ(link->is_in_update_mode(), updateMode);
        // Set through a static function, not on this link, so a new link object alone does not
        // renew the size.
        CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
        dev->clearLog();
        // Replaces counts, answers and onProgress alike, so a test has to set up its host after
        // plug, not before.
        host = CEngineHostRecorder();
        engine.reset(new CUpdateEngine(link.get(), &host));
    }

    // A pack for our device (or for product) with the given entries.
    static STestPack packOf(std::vector<STestPackEntry> entries, const QByteArray& product = "10029")
    {
        STestPack p;
        p.productId = product;
        p.entries = std::move(entries);
        return p;
    }
    // The looper's two packs in the resource folder, one entry at 0 each.
    bool writeLooperPacks() const
    {
        // Both packs hold 300 bytes at 0 but with different patterns, so reading them back tells
        // which pack was installed.
        return WriteBytes(resources + "bin/LooperSpec64.dat",
                          packOf({{Layout(0, 0x0, 0x1000, 0x1000), data64}}, "1").build()) &&
               WriteBytes(resources + "bin/LooperSpec128.dat",
                          packOf({{Layout(0, 0x0, 0x1000, 0x1000), data128}}, "2").build());
    }

    QString writePack(const STestPack& pack, const QString& name = "fw.dat")
    {
        return writePackBytes(pack.build(), name);
    }
    QString writePackBytes(const QByteArray& bytes, const QString& name = "fw.dat")
    {
        const QString path = packs.filePath(name);
        // EXPECT, because gtest's ASSERT macros cannot stand in a function that returns a value.
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    // Requests of one command in log order. A write's length is taken from its payload, that of
    // the other commands from the length field.
    std::vector<SFlashOp> ops(uint8_t cmd) const
    {
        std::vector<SFlashOp> out;
        for (const SSimRequest& r : dev->packets(cmd))
            out.push_back({r.type, r.addr, cmd == 0x22 ? uint32_t(r.data.size()) : r.len});
        return out;
    }
    std::vector<SFlashOp> erases() const { return ops(0x21); }
    std::vector<SFlashOp> writes() const { return ops(0x22); }
    std::vector<SFlashOp> checksums() const { return ops(0x24); }

    QByteArray memory(uint8_t area, uint32_t addr, int len) const
    {
        const std::vector<uint8_t> m = dev->memory(area, addr, uint32_t(len));
        // This QByteArray constructor copies the bytes, which it must, as m ends with this
        // function.
        return QByteArray(reinterpret_cast<const char*>(m.data()), int(m.size()));
    }

    QString unfinished() const { return ZERE::readConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY); }

    std::unique_ptr<CInstantWaits> waits;
    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;
    std::unique_ptr<CUpdateEngine> engine;
    CEngineHostRecorder host;
    QTemporaryDir packs;
    QString resources;
    const QByteArray data64 = PatternBytes(300, 64);
    const QByteArray data128 = PatternBytes(300, 128);
};
