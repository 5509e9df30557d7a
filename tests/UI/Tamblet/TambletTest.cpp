/*
 * Runs the Tamblet IR editor against a simulated device and checks the packets it sends, the
 * memory it leaves and the messages it shows. An impulse file is opened and clicked, which
 * auditions it in the control-panel area, and a save then erases, writes and reads back one flash
 * slot. The clicked file's taps stay in the editor, so the dial and the save depend on an earlier
 * successful click. Other tests cover refused saves, the end of the flash area, the factory image
 * and the settings reset. Tests clear the device log before the step they measure.
 */
#include "support/IrEditorFixture.h"

#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/IconFont.h"
#include "Wave/Wave.h"

#include <gtest/gtest.h>

namespace
{
constexpr DWORD CHIP_TAMBLET = 10030; // speaks 128-byte packets
// Address of the first slot. Slots lie 0x1000 apart, so combo box index 3 means 0x43000.
constexpr DWORD IR_BASE = 0x40000;

// What the editor must have sent for an impulse file: its first 512 samples
// of the first channel, zero-padded.
std::vector<float> expectedTaps(const QString& path)
{
    // The reader may give fewer than 512 values for a short file; the float vector starts as
    // zeros, so the tail needs no step of its own.
    CWave wave;
    EXPECT_TRUE(wave.Load(path));
    std::vector<double> d;
    wave.get_double_samples(d, 512);
    std::vector<float> f(512, 0.0f);
    for (size_t i = 0; i < d.size() && i < 512; ++i)
        f[i] = float(d[i]);
    return f;
}
} // namespace

// Starts each test with a fresh device and editor. Tests that need another flash base call
// openDevice again and then rebuild the editor.
class TambletEditor : public CIrEditorTest
{
  protected:
    void SetUp() override
    {
        CIrEditorTest::SetUp();
        openDevice(CHIP_TAMBLET, IR_BASE);
        dlg.reset(new CTambletIREditDlg(link.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        CIrEditorTest::TearDown();
    }

    // Opens one file through the dialog and clicks it.
    void loadAndClick(const QString& path)
    {
        // The answer is queued first because OnOpenIRFile asks for the file during the call.
        prompts().answerFile(path);
        dlg->OnOpenIRFile();
        // A failed ASSERT leaves just this helper; the calling test goes on without a loaded file.
        ASSERT_EQ(dlg->form().m_lstPath->count(), 1);
        dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0));
    }

    std::unique_ptr<CTambletIREditDlg> dlg;
};

TEST_F(TambletEditor, FormAfterConstruction)
{
    Ui_Tamblet& ui = dlg->form();
    ExpectIrEditorWindow(*dlg, QSize(674, 509), 1);
    EXPECT_EQ(ui.m_dialVol->value(), 50);
    EXPECT_EQ(ui.m_dialVol->minimum(), 1);
    EXPECT_EQ(ui.m_dialVol->maximum(), 100);
    EXPECT_EQ(ui.m_dialVol->toolTip(), "50%");
    ASSERT_EQ(ui.m_comIR->count(), 8);
    EXPECT_EQ(ui.m_comIR->itemText(7), "8");
    EXPECT_FALSE(ui.progressBar->isVisibleTo(dlg.get()));
    // Each label begins with one private-use character, drawn as an icon, and two spaces.
    EXPECT_EQ(ui.m_btnOpenIR->text(), QString(QChar(0xF1C7)) + "  Open IR Files");
    EXPECT_EQ(ui.m_btnSave->text(), QString(QChar(0xF0C7)) + "  Save");
    EXPECT_EQ(ui.m_btnFactoryIR->text(), QString(QChar(0xF021)) + "  Factory IR");
    EXPECT_EQ(ui.m_btnResetSound->text(), QString(QChar(0xF021)) + "  Factory Reset");
    EXPECT_EQ(ui.m_btnSave->font().pixelSize(), 22);
    EXPECT_FALSE(ui.m_lstPath->acceptDrops());
    EXPECT_EQ(dev->requestCount(), 0u) << "nothing is sent at construction";
}

// The road of one request: open a WAV, click it (audition), save it to a slot.
TEST_F(TambletEditor, AuditionThenSaveToASlot)
{
    // 300 frames are fewer than the 512 taps, so the zero filling is tested too.
    const QString wav = makeWav("cab.wav", 300);
    prompts().answerFile(wav);
    dlg->OnOpenIRFile();
    EXPECT_EQ(ZERE::readConfig("/Config/ConvIRDir"), tmp.path() + "/");
    ASSERT_EQ(dlg->form().m_lstPath->count(), 1);
    EXPECT_EQ(dlg->form().m_lstPath->item(0)->text(), wav);
    EXPECT_EQ(prompts().prompts().back().strText, "Open IR wav sample files");
    EXPECT_EQ(prompts().prompts().back().strFilter, "Wav Files(*.wav)");

    dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0));
    // Switch off, the 2,052-byte block, switch on; each write checked by a checksum request.
    const auto sums = packets(0x24);
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_EQ(sums[0].addr, 0x764u);
    EXPECT_EQ(sums[0].len, 1u);
    EXPECT_EQ(sums[1].addr, 0x768u);
    // The block is a 4-byte float level and 512 float taps: 4 + 2,048 = 2,052.
    EXPECT_EQ(sums[1].len, 2052u);
    EXPECT_EQ(sums[2].addr, 0x764u);
    const auto writes = packets(0x22);
    // Sixteen full chunks carry 2,048 bytes and a seventeenth the last 4. The single writes around
    // them are the switch.
    ASSERT_EQ(writes.size(), 1u + 17u + 1u); // 2,052 bytes in chunks of 128
    EXPECT_EQ(writes.front().data, Bytes({0}));
    EXPECT_EQ(writes.back().data, Bytes({1}));
    for (const SSimRequest& r : writes)
        EXPECT_EQ(r.type, FLASH_TYPE_CTRL_PANEL);
    // The dial starts at 50, sent as 0.5. The taps follow 4 bytes later, at 0x76C.
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, 0x768), 0.5f);
    const std::vector<float> taps = expectedTaps(wav);
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, 0x76C), taps[0]);
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, 0x76C + 4 * 299), taps[299]);
    EXPECT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, 0x76C + 4 * 300), 0.0f); // 300 frames, then zeros
    EXPECT_EQ(prompts().messageCount(), 0);

    // Save to slot "4".
    dev->clearLog();
    dlg->form().m_comIR->setCurrentIndex(3);
    dlg->form().m_dialVol->setValue(80);
    // With a file loaded, moving the dial sends the level, so the log is cleared again to leave
    // the save's packets alone.
    dev->clearLog();
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    const DWORD slot = IR_BASE + 3 * 0x1000;
    const auto erases = packets(0x21);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].addr, slot);
    EXPECT_EQ(erases[0].type, FLASH_TYPE_SYSTEM);
    const auto saved = packets(0x22);
    // The stored record is 4 bytes longer than the audition block: 4 zero bytes, the level, then
    // the taps. 2,056 bytes make 16 full chunks and one of 8.
    ASSERT_EQ(saved.size(), 17u); // 2,056 bytes in 128-byte chunks
    EXPECT_EQ(saved[0].addr, slot);
    EXPECT_EQ(saved[16].addr, slot + 16 * 128);
    // 18 reads of 113 bytes cover 2,034, and a nineteenth fetches the last 22.
    EXPECT_EQ(packets(0x23).size(), 19u); // read back in 113-byte chunks
    const std::vector<uint8_t> record = dev->memory(FLASH_TYPE_SYSTEM, slot, 8);
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 4), Bytes({0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 4), 0.8f);
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 8), taps[0]);
    EXPECT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 8 + 4 * 511), 0.0f);
    EXPECT_EQ(dlg->form().progressBar->value(), 100);
    EXPECT_FALSE(dlg->form().progressBar->isVisibleTo(dlg.get()));
    EXPECT_TRUE(dlg->isEnabled());
}

// A dial move rewrites the 4 level bytes and not the taps, again with the switch off before and on
// after. Before a file is loaded it must stay off the wire.
TEST_F(TambletEditor, DialSendsTheLevelAloneBetweenSwitchWrites)
{
    dlg->form().m_dialVol->setValue(60);
    EXPECT_EQ(dlg->form().m_dialVol->toolTip(), "60%");
    EXPECT_EQ(dev->requestCount(), 0u) << "no file: the dial only updates its tooltip";

    loadAndClick(makeWav("cab.wav"));
    dev->clearLog();
    dlg->OnDialMoved(51);
    const auto writes = packets(0x22);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].addr, 0x764u);
    EXPECT_EQ(writes[0].data, Bytes({0}));
    EXPECT_EQ(writes[1].addr, 0x768u);
    EXPECT_EQ(writes[1].data.size(), 4u);
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, 0x768), 0.51f);
    EXPECT_EQ(writes[2].data, Bytes({1}));
}

// One way a save can break: the fault put into the device and the message the user must then see.
struct SSaveFault
{
    const char* name;
    SSimFault fault;
    const char* message;
};

// Breaks the save at the erase, the write, the read-back and the final compare. Index 7 gives slot
// address 0x40000 + 7 * 0x1000 = 0x47000, the number in the erase message.
TEST_F(TambletEditor, SaveReportsEachFailure)
{
    CInstantWaits instant;
    loadAndClick(makeWav("cab.wav"));
    // clang-format off
    const SSaveFault cases[] = {
        {"erase refused", {SSimFault::NAK, 0x21, 0, 1, 1}, "Erase 0x00047000 failed!"},
        {"write refused", {SSimFault::NAK, 0x22, 3, 1, 1}, "Write data failed !"},
        {"read-back lost", {SSimFault::NO_REPLY, 0x23, 2, 1, 0}, "Read verify data failed !"},
    };
    // clang-format on
    dlg->form().m_comIR->setCurrentIndex(7);
    for (const SSaveFault& c : cases)
    {
        // Removes what is left of the previous case's fault, so each save meets its own alone.
        dev->clearFaults();
        dev->injectFault(c.fault);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), c.message) << c.name;
        // Each failure path must also enable the dialog again and hide the bar, or the user could
        // not retry.
        EXPECT_TRUE(dlg->isEnabled()) << c.name;
        EXPECT_FALSE(dlg->form().progressBar->isVisibleTo(dlg.get()));
    }

    // The device returns other bytes than were written.
    dev->clearFaults();
    dev->setHandler(
        [](CSimDevice& d, const SSimRequest& r)
        {
            // Returning false leaves the packet to the simulator's own handling, so the erase and
            // the write still succeed and the compare is what fails.
            if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != 0x23)
                return false;
            // The reply keeps the requested type, address and length; just the content is wrong.
            d.reply(CSimDevice::makeReadReply(r.type, r.addr, std::vector<uint8_t>(r.len, 0x42)), r.cmd);
            return true;
        });
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Verify data failed !");
}

TEST_F(TambletEditor, SaveNeedsAFileAndTheSameDevice)
{
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");

    // A file the WAV reader refuses clears the taps of the file before it.
    loadAndClick(makeWav("good.wav"));
    const QString bad = tmp.filePath("bad.wav");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....not a wave at all");
    f.close();
    dev->clearLog();
    // This item belongs to no list, so the slot must take the path from the item it is given.
    QListWidgetItem item(bad);
    dlg->OnIrFileSelected(&item);
    EXPECT_TRUE(prompts().lastMessage().contains("bad.wav"));
    EXPECT_EQ(dev->requestCount(), 0u);
    // The good file was loaded before, so this message proves that its taps were dropped and
    // cannot be saved under the bad file's name.
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");

    // Another device on the link: nothing of it is erased.
    loadAndClick(makeWav("good2.wav"));
    link->close();
    // The second device has the same IR base but another name and chip number, so the address
    // gives no hint that the device changed.
    CSimDevice other("Other");
    other.setName("Gizmo");
    other.setHardwareInfo(0x010000, 10031, 0, IR_BASE);
    ASSERT_TRUE(link->open(PortOf(other)));
    // Drops what opening the link logged, so the zero count below speaks of the save alone.
    other.clearLog();
    dlg->OnSave();
    EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
    EXPECT_EQ(other.requestCount(), 0u);
    link->close();
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Device Disconnection !");
}

// The area ends at 0x80000. From base 0x7F000 the first slot just fits, while the second starts at
// the end and must be refused before the erase.
TEST_F(TambletEditor, SlotBeyondTheAreaEndIsRefused)
{
    openDevice(CHIP_TAMBLET, 0x7F000);
    dlg.reset(new CTambletIREditDlg(link.get()));
    loadAndClick(makeWav("cab.wav"));
    dev->clearLog();
    dlg->form().m_comIR->setCurrentIndex(1); // 0x80000: past the end
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "No enough space!");
    EXPECT_TRUE(packets(0x21).empty());
}

// The factory file holds the image from offset 0x9000 on. Its 32,768 bytes cover eight slots of
// 4,096, hence eight erases. Answering no must leave the device untouched.
TEST_F(TambletEditor, FactoryIrRestore)
{
    const QByteArray file = pattern(0x9000 + 32768);
    makeFactoryFile("WUK.bin", file);

    prompts().answerNo();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().questions(), QStringList({"Continue to Revert IR to factory setting ?"}));
    EXPECT_EQ(dev->requestCount(), 0u);

    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    const auto erases = packets(0x21);
    ASSERT_EQ(erases.size(), 8u);
    EXPECT_EQ(erases[0].addr, IR_BASE);
    EXPECT_EQ(erases[7].addr, IR_BASE + 7 * 4096);
    const std::vector<uint8_t> image = dev->memory(FLASH_TYPE_SYSTEM, IR_BASE, 32768);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), 32768), file.mid(0x9000));
}

TEST_F(TambletEditor, FactoryIrRestoreRefusals)
{
    // Too short for offset + image: refused before any erase.
    makeFactoryFile("WUK.bin", pattern(0x9000 + 1000));
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_TRUE(prompts().lastMessage().contains("too short"));
    EXPECT_TRUE(packets(0x21).empty());

    // Missing file: the open-failure box.
    QFile::remove(ZERE::GetAppDir() + "bin/WUK.bin");
    // Each attempt asks again, so each needs its own yes.
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Open file 'WUK.bin' failed, it may be occupied by other process");

    // An image that would pass the area's end.
    makeFactoryFile("WUK.bin", pattern(0x9000 + 32768));
    // 0x79000 + 0x8000 = 0x81000, which is 0x1000 past the end.
    openDevice(CHIP_TAMBLET, 0x79000);
    dlg.reset(new CTambletIREditDlg(link.get()));
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "No enough space!");
    EXPECT_TRUE(packets(0x21).empty());

    // 0x78000 + 0x8000 = 0x80000: an image that ends exactly at the limit is accepted.
    openDevice(CHIP_TAMBLET, 0x78000);
    dlg.reset(new CTambletIREditDlg(link.get()));
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
}

TEST_F(TambletEditor, SettingsReset)
{
    prompts().answerNo();
    dlg->OnResetSound();
    EXPECT_EQ(prompts().questions(), QStringList({"Restore the equipment to factory Settings?"}));
    EXPECT_EQ(prompts().prompts().back().strTitle, "Warning!");
    EXPECT_EQ(dev->requestCount(), 0u);

    prompts().answerYes();
    dlg->OnResetSound();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    EXPECT_TRUE(packets(0x21).empty()) << "the settings are not erased first";
    // Looks at the device's memory after the reset, so the 48 bytes must have arrived whatever
    // packets carried them.
    EXPECT_EQ(
        dev->memory(FLASH_TYPE_SYSTEM, 0x30000, 48),
        std::vector<uint8_t>(CTambletIREditDlg::SETTINGS_TABLE, CTambletIREditDlg::SETTINGS_TABLE + 48));
}
