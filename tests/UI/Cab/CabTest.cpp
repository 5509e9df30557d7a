#include "support/IrEditorFixture.h"

#include "UI/Dialog/Cab/Cab.h"
#include "Wave/Resample/irUtils.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr DWORD CHIP_CAB = 10827; // speaks 1,024-byte packets
constexpr DWORD IR_BASE = 0x40000;
constexpr uint8_t AREA = FLASH_TYPE_CTRL_PANEL;
constexpr DWORD TRIGGER = 0x10000000;
constexpr DWORD SLOTS = 0x20000000;
constexpr UINT RECORD = 8192;
constexpr UINT FACTORY_BYTES = 71680;

// A WAV whose samples never die away, so that every converted tap is
// non-zero and the zeros after the converted ones stand out.
QString makeToneWav(const QString& path, int frames, int rate)
{
    std::vector<int> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(int(std::lround(6000.0 + 3000.0 * std::sin(i * 0.3))));
    EXPECT_TRUE(WriteTestWav(path, 1, rate, 16, samples));
    return path;
}

// The record the editor must build: the file resampled to 44,100 Hz, 2,047
// taps times the gain, then "CAB" and a zero.
std::vector<uint8_t> expectedRecord(const QString& path, double gain, DWORD* outCount = nullptr)
{
    IRUtils ir;
    EXPECT_TRUE(ir.Load(path));
    SWaveFormatex target;
    ZERE::get_wave_format_ex(1, 44100, 32, target);
    ir.buildIrFormat(target, 2047);
    if (outCount)
        *outCount = ir.GetOutCount();
    std::vector<uint8_t> record(RECORD, 0);
    ir.get_double_samples(reinterpret_cast<float*>(record.data()), gain);
    record[8188] = 'C';
    record[8189] = 'A';
    record[8190] = 'B';
    record[8191] = 0;
    return record;
}

float tapOf(const std::vector<uint8_t>& record, int i)
{
    float f;
    std::memcpy(&f, record.data() + 4 * i, 4);
    return f;
}

// Answers the transport's polls at once like CInstantWaits and notes every
// longer pause with the number of requests the device had seen by then.
class CPauseLog
{
  public:
    explicit CPauseLog(const CSimDevice& dev)
    {
        m_old = ZERE::SetSleepHook(
            [this, &dev](UINT ms)
            {
                if (ms >= 100)
                    pauses.push_back({ms, dev.requestCount()});
                WaitForSimDevices();
            });
    }
    ~CPauseLog() { ZERE::SetSleepHook(m_old); }

    std::vector<std::pair<UINT, size_t>> pauses;

  private:
    ZERE::SleepHook m_old;
};
} // namespace

class CabEditor : public CIrEditorTest
{
  protected:
    void SetUp() override
    {
        CIrEditorTest::SetUp();
        openDevice(CHIP_CAB, IR_BASE);
        dlg.reset(new CabDlg(link.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        CIrEditorTest::TearDown();
    }

    // Lists the files and clicks the first one, as the user does.
    void openFiles(const QStringList& paths)
    {
        prompts().answerFiles(paths);
        dlg->OnOpenIRFile();
        ASSERT_EQ(dlg->form().m_lstPath->count(), paths.size());
    }
    void click(int row)
    {
        QListWidgetItem* item = dlg->form().m_lstPath->item(row);
        dlg->form().m_lstPath->setCurrentItem(item);
        dlg->OnIrFileSelected(item);
    }
    QString loadAndClick(int frames = 3000, int rate = 44100)
    {
        const QString path = makeToneWav(tmp.filePath("cab.wav"), frames, rate);
        openFiles({path});
        click(0);
        return path;
    }

    std::vector<uint8_t> auditioned() const { return dev->memory(AREA, 0, RECORD); }

    // The pause after each distance update and erase returns at once.
    CInstantWaits instant;
    std::unique_ptr<CabDlg> dlg;
};

TEST_F(CabEditor, FormAfterConstruction)
{
    Ui_Cab& ui = dlg->form();
    EXPECT_EQ(dlg->objectName(), "Cab");
    ExpectIrEditorWindow(*dlg, QSize(671, 468), 1);

    EXPECT_EQ(ui.groupBox_2->title(), "Import IR");
    EXPECT_EQ(ui.m_labelPath_4->text(), "Distance");
    EXPECT_EQ(ui.m_labelPath->text(), "Import to");
    EXPECT_EQ(ui.m_btnOpenIR->text(), QString(QChar(0xF1C7)) + "  Open IR Files");
    EXPECT_EQ(ui.m_btnSave->text(), QString(QChar(0xF0C7)) + "  Save");
    EXPECT_EQ(ui.m_btnFactoryIR->text(), QString(QChar(0xF021)) + "  Factory IR");
    for (QWidget* b : {static_cast<QWidget*>(ui.m_btnOpenIR), static_cast<QWidget*>(ui.m_btnSave),
                       static_cast<QWidget*>(ui.m_btnFactoryIR)})
    {
        EXPECT_EQ(b->font().pixelSize(), 22);
        EXPECT_EQ(b->toolTip(), "");
    }
    EXPECT_EQ(ui.m_btnOpenIR->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ui.m_btnFactoryIR->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    ASSERT_EQ(ui.m_comIR->count(), 9);
    EXPECT_EQ(ui.m_comIR->itemText(0), "1");
    EXPECT_EQ(ui.m_comIR->itemText(8), "9");
    EXPECT_EQ(ui.m_dialVol->minimum(), 1);
    EXPECT_EQ(ui.m_dialVol->maximum(), 100);
    EXPECT_EQ(ui.m_dialVol->value(), 50);
    EXPECT_EQ(ui.m_dialVol->toolTip(), "50%");
    EXPECT_FALSE(ui.m_dialVol->hasTracking());
    EXPECT_EQ(ui.m_dialVol->styleSheet(), "background-color:rgb(51, 224, 184);color:rgb(255, 255, 255);");
    EXPECT_FALSE(ui.m_lstPath->acceptDrops());
    const std::vector<uint8_t> tail(dlg->record().szTag, dlg->record().szTag + 4);
    EXPECT_EQ(tail, Bytes({'C', 'A', 'B', 0}));
    EXPECT_EQ(dev->requestCount(), 0u) << "nothing is sent at construction";
}

// A click writes the whole record at address 0 of the live area, then the
// one byte at 0x10000000; no switch, no checksum.
TEST_F(CabEditor, AuditionWritesTheRecordThenTheTrigger)
{
    const QString path = makeToneWav(tmp.filePath("cab.wav"), 3000, 44100);
    openFiles({path});
    dev->clearLog();
    click(0);
    const auto writes = packets(0x22);
    ASSERT_EQ(writes.size(), 9u);
    for (UINT i = 0; i < 8; ++i)
    {
        EXPECT_EQ(writes[i].type, AREA);
        EXPECT_EQ(writes[i].addr, i * 1024);
        EXPECT_EQ(writes[i].data.size(), 1024u);
    }
    EXPECT_EQ(writes[8].type, AREA);
    EXPECT_EQ(writes[8].addr, TRIGGER);
    EXPECT_EQ(writes[8].data, Bytes({1}));
    EXPECT_EQ(dev->requestCount(), 9u);

    DWORD converted = 0;
    const std::vector<uint8_t> expected = expectedRecord(path, 1.0, &converted);
    EXPECT_EQ(converted, 2047u) << "3,000 frames at 44,100 Hz fill every tap";
    EXPECT_EQ(auditioned(), expected);
    EXPECT_NE(tapOf(expected, 2046), 0.0f);
    EXPECT_EQ(prompts().messageCount(), 0);
}

TEST_F(CabEditor, AFileAtAHigherRateGivesFewerTaps)
{
    const QString path = loadAndClick(3000, 48000);
    DWORD converted = 0;
    const std::vector<uint8_t> expected = expectedRecord(path, 1.0, &converted);
    ASSERT_LT(converted, 2047u);
    ASSERT_GT(converted, 0u);
    const std::vector<uint8_t> record = auditioned();
    EXPECT_EQ(record, expected);
    EXPECT_NE(tapOf(record, int(converted) - 1), 0.0f);
    for (int i = int(converted); i < 2047; ++i)
        ASSERT_EQ(tapOf(record, i), 0.0f) << i;
}

// The dial rescales the kept conversion by (100 - value) / 50.
TEST_F(CabEditor, DistanceScalesTheConversion)
{
    dlg->OnDialMoved(30);
    EXPECT_EQ(dlg->form().m_dialVol->toolTip(), "30%");
    EXPECT_EQ(dev->requestCount(), 0u) << "no file: the dial only updates its tooltip";
    dlg->OnDialMoved(50);

    const QString path = loadAndClick();
    const struct
    {
        int dial;
        double gain;
    } cases[] = {{1, 1.98}, {100, 0.0}, {75, 0.5}, {50, 1.0}};
    for (const auto& c : cases)
    {
        dev->clearLog();
        dlg->OnDialMoved(c.dial);
        EXPECT_EQ(dlg->form().m_dialVol->toolTip(), QString("%1%").arg(c.dial));
        const auto writes = packets(0x22);
        ASSERT_EQ(writes.size(), 9u) << c.dial;
        EXPECT_EQ(writes.back().addr, TRIGGER);
        EXPECT_EQ(auditioned(), expectedRecord(path, c.gain)) << c.dial;
    }
    dlg->OnDialMoved(100);
    const std::vector<uint8_t> silent = auditioned();
    for (int i = 0; i < 2047; ++i)
        ASSERT_EQ(tapOf(silent, i), 0.0f);

    // Nothing selected: only the tooltip follows.
    dlg->form().m_lstPath->clearSelection();
    dev->clearLog();
    dlg->OnDialMoved(20);
    EXPECT_EQ(dlg->form().m_dialVol->toolTip(), "20%");
    EXPECT_EQ(dev->requestCount(), 0u);
}

TEST_F(CabEditor, AuditionFailures)
{
    const QString path = makeToneWav(tmp.filePath("cab.wav"), 3000, 44100);
    openFiles({path});
    dev->injectFault({SSimFault::NAK, 0x22, 2, 1, 1});
    click(0);
    EXPECT_EQ(prompts().lastMessage(), "Write data failed");
    const std::vector<SSimRequest> log = dev->requests();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const SSimRequest& r) { return r.addr == TRIGGER; }))
        << "no trigger after a failed record";

    dev->clearLog();
    dev->injectFault({SSimFault::NAK, 0x22, 8, 1, 1});
    click(0);
    EXPECT_EQ(prompts().messages().size(), 2);
    EXPECT_EQ(prompts().lastMessage(), "Write data failed");

    // With the link closed nothing is sent, and the dial still works.
    link->close();
    dev->clearLog();
    click(0);
    dlg->OnDialMoved(10);
    EXPECT_EQ(dlg->form().m_dialVol->toolTip(), "10%");
    EXPECT_EQ(dev->requestCount(), 0u);
}

// Slot n is two sectors at 0x20000000 + (n - 1) x 0x2000, each erase followed
// by a pause, then the 8,192-byte record.
TEST_F(CabEditor, SaveToASlot)
{
    const QString path = loadAndClick();
    dlg->OnDialMoved(40);
    const std::vector<uint8_t> expected = expectedRecord(path, 1.2);
    const struct
    {
        int index;
        DWORD addr;
    } cases[] = {{0, SLOTS}, {4, SLOTS + 0x8000}, {8, SLOTS + 0x10000}};
    for (const auto& c : cases)
    {
        dev->clearLog();
        CPauseLog pauses(*dev);
        dlg->form().m_comIR->setCurrentIndex(c.index);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Save Ir success!") << c.index;
        const std::vector<SSimRequest> log = dev->requests();
        ASSERT_EQ(log.size(), 2u + 8u) << c.index;
        EXPECT_EQ(log[0].cmd, 0x21);
        EXPECT_EQ(log[0].type, AREA);
        EXPECT_EQ(log[0].addr, c.addr);
        EXPECT_EQ(log[1].cmd, 0x21);
        EXPECT_EQ(log[1].addr, c.addr + 0x1000);
        EXPECT_EQ(pauses.pauses, (std::vector<std::pair<UINT, size_t>>{{100, 1}, {100, 2}}));
        EXPECT_EQ(log[2].cmd, 0x22);
        EXPECT_EQ(log[2].addr, c.addr);
        EXPECT_EQ(dev->memory(AREA, c.addr, RECORD), expected);
        EXPECT_TRUE(dlg->isEnabled());
    }
}

TEST_F(CabEditor, SaveFailures)
{
    loadAndClick();
    dlg->form().m_comIR->setCurrentIndex(1);
    const struct
    {
        const char* name;
        SSimFault fault;
        const char* message;
        // clang-format off
    } cases[] = {
        {"second erase refused", {SSimFault::NAK, 0x21, 1, 1, 1}, "Erase 0x20003000 failed!"},
        {"write refused", {SSimFault::NAK, 0x22, 3, 1, 1}, "Save Ir failed!"},
        {"write lost", {SSimFault::NO_REPLY, 0x22, 2, -1, 0}, "Save Ir failed!"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        dev->clearFaults();
        dev->clearLog();
        dev->injectFault(c.fault);
        int enabledDuring = -1;
        QTimer::singleShot(0, [&] { enabledDuring = dlg->isEnabled() ? 1 : 0; });
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), c.message) << c.name;
        EXPECT_TRUE(dlg->isEnabled()) << c.name;
        if (std::string(c.name) == "second erase refused")
        {
            EXPECT_TRUE(packets(0x22).empty()) << "nothing written after a failed erase";
        }
        else
        {
            EXPECT_EQ(enabledDuring, 0) << c.name << ": the dialog is disabled while it writes";
        }
        QCoreApplication::processEvents();
    }
}

TEST_F(CabEditor, SaveNeedsALoadedSelectionAndTheSameDevice)
{
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");

    // A file the loader refuses: reported by name, and its IR is silence, not
    // the IR of the file before.
    const QString good = makeToneWav(tmp.filePath("good.wav"), 3000, 44100);
    const QString bad = makeRefusedWav("bad.wav");
    openFiles({good, bad});
    click(0);
    dev->clearLog();
    click(1);
    EXPECT_TRUE(prompts().lastMessage().contains("bad.wav"));
    EXPECT_EQ(dev->requestCount(), 0u);
    for (float tap : dlg->record().arrTaps)
        ASSERT_EQ(tap, 0.0f);
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");
    dlg->OnDialMoved(20);
    EXPECT_EQ(dev->requestCount(), 0u);

    // Another device: nothing of it is erased.
    click(0);
    ASSERT_TRUE(openOtherDevice(10035, IR_BASE));
    dlg->OnSave();
    EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
    makeFactoryFile("FFFFX.bin", pattern(FACTORY_BYTES));
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
    EXPECT_EQ(other->requestCount(), 0u);

    expectLossSaidByTheNextSave(*dlg);
    EXPECT_TRUE(dlg->isEnabled());
}

// A file whose format chunk states 0 Hz is refused in one box, the loader's,
// which says what is wrong; its IR is silence, not the IR of the file before.
TEST_F(CabEditor, AFileOfNoRateIsRefusedInOneBox)
{
    const QString good = makeToneWav(tmp.filePath("good.wav"), 3000, 44100);
    const QString zero = makeToneWav(tmp.filePath("zero.wav"), 3000, 0);
    openFiles({good, zero});
    click(0);
    prompts().reset();
    dev->clearLog();
    click(1);
    EXPECT_EQ(prompts().messages(),
              QStringList{QString("Wave file '%1' has an invalid format chunk").arg(zero)});
    EXPECT_EQ(dev->requestCount(), 0u);
    for (float tap : dlg->record().arrTaps)
        ASSERT_EQ(tap, 0.0f);
}

TEST_F(CabEditor, FactoryIrRestore)
{
    const QByteArray file = pattern(FACTORY_BYTES + 5000, 9);
    makeFactoryFile("FFFFX.bin", file);

    expectFactoryIrDeclined([&] { dlg->OnFactoryIR(); });

    int enabledDuring = -1;
    QTimer::singleShot(0, [&] { enabledDuring = dlg->isEnabled() ? 1 : 0; });
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    EXPECT_EQ(enabledDuring, 0);
    EXPECT_TRUE(dlg->isEnabled());
    const auto erases = packets(0x21);
    ASSERT_EQ(erases.size(), 18u);
    for (size_t i = 0; i < erases.size(); ++i)
    {
        EXPECT_EQ(erases[i].type, AREA);
        EXPECT_EQ(erases[i].addr, SLOTS + i * 0x1000);
    }
    EXPECT_FALSE(packets(0x23).empty()) << "read back";
    const std::vector<uint8_t> image = dev->memory(AREA, SLOTS, FACTORY_BYTES);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())),
              file.left(FACTORY_BYTES));
    EXPECT_EQ(dev->memory(AREA, SLOTS + FACTORY_BYTES, 1), Bytes({0xFF}))
        << "the rest of slot 9 stays erased";
}

TEST_F(CabEditor, FactoryIrRefusals)
{
    makeFactoryFile("FFFFX.bin", pattern(FACTORY_BYTES - 1));
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_TRUE(prompts().lastMessage().contains("too short")) << prompts().lastMessage().toStdString();
    EXPECT_EQ(dev->requestCount(), 0u);

    QFile::remove(ZERE::GetAppDir() + "bin/FFFFX.bin");
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Open file 'FFFFX.bin' failed, it may be occupied by other process");

    makeFactoryFile("FFFFX.bin", pattern(FACTORY_BYTES));
    dev->injectFault({SSimFault::NAK, 0x21, 17, 1, 1});
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Erase 0x20011000 failed!");
    EXPECT_TRUE(packets(0x22).empty());
    EXPECT_TRUE(dlg->isEnabled());
}

// The link processes events between chunks. A click that arrives while an
// audition is written waits for it: the record being sent is never rebuilt
// under the write, and no exchange runs inside another.
// A file clicked while an audition runs waits for it, and the last click
// wins; a Save asked for meanwhile is refused by the guard,
// so nothing of the slot area is touched in the middle of an audition.
TEST_F(CabEditor, InputDuringAnAuditionWaitsForIt)
{
    const QString first = makeToneWav(tmp.filePath("first.wav"), 3000, 44100);
    const QString second = makeToneWav(tmp.filePath("second.wav"), 2500, 48000);
    openFiles({first, second});
    dev->clearLog();
    QTimer::singleShot(0,
                       [&]
                       {
                           click(1);
                           dlg->OnSave();
                       });
    click(0);
    EXPECT_EQ(prompts().messageCount(), 0);

    std::vector<std::pair<int, DWORD>> order;
    for (const SSimRequest& r : dev->requests())
        order.push_back({r.cmd, r.addr});
    std::vector<std::pair<int, DWORD>> expected;
    for (int file = 0; file < 2; ++file)
    {
        for (DWORD a = 0; a < RECORD; a += 1024)
            expected.push_back({0x22, a});
        expected.push_back({0x22, TRIGGER});
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(auditioned(), expectedRecord(second, 1.0));

    // Afterwards the Save goes through and stores the second file.
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Save Ir success!");
    EXPECT_EQ(dev->memory(AREA, SLOTS, RECORD), expectedRecord(second, 1.0));
}

// A dial turned during a Save waits for it; the Save stores the record of
// the level it started with, the device then plays the dial's last level.
TEST_F(CabEditor, DialDuringASaveWaitsForIt)
{
    const QString path = loadAndClick();
    dev->clearLog();
    QTimer::singleShot(0, [&] { dlg->form().m_dialVol->setValue(80); });
    QTimer::singleShot(0, [&] { dlg->form().m_dialVol->setValue(75); });
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Save Ir success!");
    std::vector<std::pair<int, DWORD>> order;
    for (const SSimRequest& r : dev->requests())
        order.push_back({r.cmd, r.addr});
    std::vector<std::pair<int, DWORD>> expected = {{0x21, SLOTS}, {0x21, SLOTS + 0x1000}};
    for (DWORD a = 0; a < RECORD; a += 1024)
        expected.push_back({0x22, SLOTS + a});
    for (DWORD a = 0; a < RECORD; a += 1024)
        expected.push_back({0x22, a});
    expected.push_back({0x22, TRIGGER});
    EXPECT_EQ(order, expected);
    EXPECT_EQ(dev->memory(AREA, SLOTS, RECORD), expectedRecord(path, 1.0));
    EXPECT_EQ(auditioned(), expectedRecord(path, 0.5));
}

// A dial turned during an audition, or while its signals are blocked by a
// distance update, ends with the device at the dial's last level.
TEST_F(CabEditor, TheDeviceFollowsTheDialsLastValue)
{
    const QString path = makeToneWav(tmp.filePath("cab.wav"), 3000, 44100);
    openFiles({path});
    QTimer::singleShot(0, [&] { dlg->form().m_dialVol->setValue(75); });
    click(0);
    EXPECT_EQ(auditioned(), expectedRecord(path, 0.5));

    QTimer::singleShot(0, [&] { dlg->form().m_dialVol->setValue(25); });
    dlg->OnDialMoved(60);
    EXPECT_EQ(dlg->form().m_dialVol->value(), 25);
    EXPECT_EQ(dlg->form().m_dialVol->toolTip(), "25%");
    EXPECT_EQ(auditioned(), expectedRecord(path, 1.5));
}

// The record follows the dial also while no device listens, so a Save after
// the device came back stores the level the dial shows.
TEST_F(CabEditor, SaveStoresTheLevelTheDialShows)
{
    const QString path = loadAndClick();
    link->close();
    dlg->OnDialMoved(75);
    EXPECT_EQ(dev->requestCount(), 9u) << "nothing sent while the link is closed";
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Save Ir success!");
    EXPECT_EQ(dev->memory(AREA, SLOTS, RECORD), expectedRecord(path, 0.5));
}
