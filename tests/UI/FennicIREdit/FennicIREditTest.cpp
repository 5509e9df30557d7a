/*
 * Runs the FIR editor dialog against a simulated device and judges it by the requests the device
 * logged, the bytes it ended up holding and the last message shown. In these tests command 0x21
 * erases, 0x22 writes, 0x23 reads back and 0x24 asks for a checksum; CTRL_PANEL memory is the live
 * preview and SYSTEM memory holds the stored records. Most tests load a file through the dialog,
 * clear the log, act, then count packets. The log accumulates until it is cleared, so counts
 * depend on where that happens.
 */
#include "support/IrEditorFixture.h"

#include "UI/Dialog/FennicIREdit/FennicIREdit.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace
{
constexpr DWORD CHIP_FENNIC = 10014; // speaks 1,024-byte packets
// Both the erase unit and the size of one stored record: 1,024 floats of 4 bytes.
constexpr DWORD SECTOR = 4096;
// Exclusive end: a record may finish exactly here. With 72 records of 0x1000 bytes below it,
// IR_BASE comes to 0x80000 - 0x48000 = 0x38000.
constexpr DWORD AREA_END = 0x80000;
// The 72 records end exactly at the area's end.
constexpr DWORD IR_BASE = AREA_END - 72 * SECTOR;

// Copies instead of casting the pointer, so alignment does not matter. A tail shorter than 4 bytes
// is dropped.
std::vector<float> floatsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}

// What the editor must send for a file at a dial value: 512 taps x gain,
// padded with zeros to count.
std::vector<float> scaled(const std::vector<double>& taps, int dial, size_t count)
{
    // The gain is rounded to float first, then multiplied in double and rounded again. The tests
    // compare floats for exact equality, so this order matters for dials such as 73, where 0.73
    // has no exact float form.
    const double gain = float(dial / 100.0);
    std::vector<float> f(count, 0.0f);
    for (size_t i = 0; i < taps.size() && i < count; ++i)
        f[i] = float(taps[i] * gain);
    return f;
}
} // namespace

// Owns the dialog under test, which is built on a raw pointer to the base fixture's link. The
// dialog therefore has to go before that link is closed, reopened or torn down.
class FennicEditor : public CIrEditorTest
{
  protected:
    void SetUp() override
    {
        CIrEditorTest::SetUp();
        reopen(IR_BASE);
    }
    void TearDown() override
    {
        dlg.reset();
        CIrEditorTest::TearDown();
    }

    // Starts a fresh dialog on a device whose records begin at irBase. Tests that move the base
    // use it to shift the records against the fixed area end.
    void reopen(DWORD irBase)
    {
        dlg.reset();
        openDevice(CHIP_FENNIC, irBase);
        dlg.reset(new CFennicIREditDlg(link.get()));
    }

    // Loads a generated file and selects it by calling the handlers directly. The file answer is
    // set before OnOpenFile asks for it. Tests may call this twice: the path is the same, and the
    // list must still hold one entry. The default of 600 frames is longer than the 512 taps used.
    QString loadAndClick(int frames = 600)
    {
        const QString path = makeWav("ir.wav", frames);
        prompts().answerFile(path);
        dlg->OnOpenFile();
        EXPECT_EQ(dlg->form().m_lstPath->count(), 1);
        dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0));
        return path;
    }

    std::unique_ptr<CFennicIREditDlg> dlg;
};

// The 8 banks and 9 slots checked here give the 72 records that the address tests count on. The
// dial starts at 100, a gain of exactly 1.
TEST_F(FennicEditor, FormAfterConstruction)
{
    Ui_FennicIR& ui = dlg->form();
    EXPECT_EQ(dlg->objectName(), "FennicIR");
    ExpectIrEditorWindow(*dlg, QSize(697, 531), 2);

    EXPECT_EQ(ui.m_btnOpen->text(), QString(QChar(0xF1C7)) + "  Open IR Files");
    EXPECT_EQ(ui.m_btnSave->text(), QString(QChar(0xF0C7)) + "  Save IR");
    EXPECT_EQ(ui.m_btnRevertToFactory->text(), QString(QChar(0xF021)) + "  Revert Factory IR");
    EXPECT_EQ(ui.m_btnOpen->font().pixelSize(), 14);
    EXPECT_EQ(ui.m_btnSave->font().pixelSize(), 22);
    EXPECT_EQ(ui.m_btnRevertToFactory->font().pixelSize(), 22);
    EXPECT_EQ(ui.m_btnOpen->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ui.m_btnSave->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(ui.m_btnSave->cursor().shape(), Qt::PointingHandCursor);

    EXPECT_EQ(ui.m_labelPath->text(), "Volume");
    EXPECT_EQ(ui.groupBox_2->title(), "Import IR to");
    EXPECT_EQ(ui.m_labelNewSoftware_3->text(), "");
    EXPECT_TRUE(ui.m_labelNewSoftware_3->styleSheet().contains(":/Orvandel/Resources/Pictures/IR.jpg"));
    ASSERT_EQ(ui.m_comBank->count(), 8);
    EXPECT_EQ(ui.m_comBank->itemText(0), "A");
    EXPECT_EQ(ui.m_comBank->itemText(7), "H");
    ASSERT_EQ(ui.m_comIR->count(), 9);
    EXPECT_EQ(ui.m_comIR->itemText(0), "1");
    EXPECT_EQ(ui.m_comIR->itemText(8), "9");

    EXPECT_EQ(ui.m_dialVol->minimum(), 1);
    EXPECT_EQ(ui.m_dialVol->maximum(), 150);
    EXPECT_EQ(ui.m_dialVol->value(), 100);
    EXPECT_EQ(ui.m_dialVol->toolTip(), "100%");
    EXPECT_EQ(ui.m_dialVol->styleSheet(), "background-color:rgb(51, 224, 184);color:rgb(255, 255, 255);");
    EXPECT_FALSE(ui.m_lstPath->acceptDrops());
    EXPECT_EQ(dev->requestCount(), 0u) << "nothing is sent at construction";
}

// A click sends the 512 taps times the gain to the start of the live area,
// and every dial value resends them; there is no switch around the block.
TEST_F(FennicEditor, PreviewSendsTheScaledTaps)
{
    const QString path = loadAndClick();
    const std::vector<double> taps = FileTaps(path);
    // One checksum request over 2,048 bytes, 512 floats of 4 bytes, shows that the preview went
    // out as a single block.
    const auto sums = packets(0x24);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].type, FLASH_TYPE_CTRL_PANEL);
    EXPECT_EQ(sums[0].addr, 0u);
    EXPECT_EQ(sums[0].len, 2048u);
    for (const SSimRequest& w : packets(0x22))
    {
        EXPECT_EQ(w.type, FLASH_TYPE_CTRL_PANEL);
        EXPECT_LT(w.addr, 2048u);
    }
    EXPECT_EQ(floatsOf(dev->memory(FLASH_TYPE_CTRL_PANEL, 0, 2048)), scaled(taps, 100, 512));

    // Both ends of the dial's range and a value between them. The log is cleared for each, so
    // every step must produce a preview of its own.
    for (int dial : {150, 1, 73})
    {
        dev->clearLog();
        // Only the handler is called and the test leaves the widget alone, so the gain has to come
        // from the argument.
        dlg->OnDialMoved(dial);
        EXPECT_EQ(dlg->form().m_dialVol->toolTip(), QString("%1%").arg(dial));
        EXPECT_EQ(packets(0x24).size(), 1u) << dial;
        EXPECT_EQ(floatsOf(dev->memory(FLASH_TYPE_CTRL_PANEL, 0, 2048)), scaled(taps, dial, 512)) << dial;
    }
    EXPECT_EQ(prompts().messageCount(), 0);
}

TEST_F(FennicEditor, PreviewFailureAndTheDialWithoutAFile)
{
    dlg->OnDialMoved(120);
    EXPECT_EQ(dlg->form().m_dialVol->toolTip(), "120%");
    EXPECT_EQ(dev->requestCount(), 0u) << "no file: the dial only updates its tooltip";

    dev->injectFault({SSimFault::NAK, 0x22, 0, 1, 1});
    loadAndClick();
    EXPECT_EQ(prompts().lastMessage(), "Send parameters failed");
}

// A device running its updater takes no preview; Save still writes.
TEST_F(FennicEditor, PreviewNeedsTheApplicationMode)
{
    // The dialog is destroyed before its link closes. The mode is set before the link opens, and
    // the assertion below confirms that the link sees it.
    dlg.reset();
    link->close();
    dev.reset(new CSimDevice("IR Device"));
    dev->setName("Gizmo");
    dev->setHardwareInfo(0x010000, CHIP_FENNIC, 0x7E000, IR_BASE);
    dev->setMode(true);
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    ASSERT_EQ(link->get_system_mode(), SYSTEM_MODE_UPDATE);
    dlg.reset(new CFennicIREditDlg(link.get()));
    // Drops whatever was logged so far, so that the zero below speaks for the click and the dial
    // alone.
    dev->clearLog();

    loadAndClick();
    dlg->OnDialMoved(80);
    // The preview is skipped silently: no request and no message.
    EXPECT_EQ(dev->requestCount(), 0u);
    EXPECT_EQ(prompts().messageCount(), 0);

    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    EXPECT_EQ(packets(0x21).size(), 1u);
}

// Bank b and slot s lie at IR base + b x 0x9000 + s x 0x1000; the record is
// the 512 scaled taps and 512 zeros.
TEST_F(FennicEditor, BankAndSlotAddressing)
{
    // 700 frames exceed the 512 taps, so the zeros expected in the second half of the record also
    // show that the rest of the file is not stored.
    const QString path = loadAndClick(700);
    const std::vector<double> taps = FileTaps(path);
    // The gain set here must carry into each of the saves below.
    dlg->OnDialMoved(150);
    const struct
    {
        int bank;
        int slot;
        DWORD addr;
        // clang-format off
    } cases[] = {
        {0, 0, IR_BASE},                  // "A" "1"
        {2, 3, IR_BASE + 0x15000},        // "C" "4"
        {7, 8, IR_BASE + 71 * SECTOR},    // "H" "9", the last record
    };
    // clang-format on
    for (const auto& c : cases)
    {
        dev->clearLog();
        dlg->form().m_comBank->setCurrentIndex(c.bank);
        dlg->form().m_comIR->setCurrentIndex(c.slot);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Successful!") << c.bank << c.slot;
        const auto erases = packets(0x21);
        // A record fills exactly one sector, so a single erase must do and the neighbouring slots
        // stay untouched.
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_EQ(erases[0].addr, c.addr);
        EXPECT_EQ(erases[0].type, FLASH_TYPE_SYSTEM);
        const auto writes = packets(0x22);
        ASSERT_EQ(writes.size(), 4u); // 4,096 bytes in 1,024-byte chunks
        EXPECT_EQ(writes.front().addr, c.addr);
        const auto sums = packets(0x24);
        ASSERT_EQ(sums.size(), 1u);
        EXPECT_EQ(sums[0].addr, c.addr);
        EXPECT_EQ(sums[0].len, 4096u);
        EXPECT_TRUE(packets(0x23).empty()) << "verified by checksum, not read back";
        EXPECT_EQ(floatsOf(dev->memory(FLASH_TYPE_SYSTEM, c.addr, 4096)), scaled(taps, 150, 1024));
    }
    // The address can be computed without a dialog: 2 x 9 + 3 = 21 sectors, or 0x15000.
    EXPECT_EQ(CFennicIREditDlg::slot_address(IR_BASE, 2, 3), IR_BASE + 0x15000);
}

TEST_F(FennicEditor, LastRecordPastTheAreaEnd)
{
    // One sector higher, record 71 would start at 0x39000 + 0x47000 = 0x80000, which is already
    // the area's end.
    reopen(IR_BASE + SECTOR);
    loadAndClick();
    dev->clearLog();
    dlg->form().m_comBank->setCurrentIndex(7);
    dlg->form().m_comIR->setCurrentIndex(8);
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "No enough space!");
    // The space check comes before the erase, so a refused save leaves the device as it was.
    EXPECT_EQ(dev->requestCount(), 0u);

    // Record 70 covers 0x7F000 up to 0x80000 and so just fits.
    dlg->form().m_comIR->setCurrentIndex(7);
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
}

TEST_F(FennicEditor, SaveReportsEachResultAndIsDisabledMeanwhile)
{
    CInstantWaits instant;
    loadAndClick();
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    // Bank "B" moves the record to 0x38000 + 0x9000 = 0x41000, the address the erase message below
    // must name.
    dlg->form().m_comBank->setCurrentIndex(1);
    const struct
    {
        const char* name;
        SSimFault fault;
        const char* message;
        // clang-format off
    } cases[] = {
        {"erase refused", {SSimFault::NAK, 0x21, 0, 1, 1}, "Erase 0x00041000 failed!"},
        {"write refused", {SSimFault::NAK, 0x22, 2, 1, 1}, "Write data failed !"},
        {"checksum differs", {SSimFault::WRONG_SUM, 0x24, 0, 1, 0}, "Verify data failed"},
        {"checksum lost", {SSimFault::NO_REPLY, 0x24, 0, REQUEST_ATTEMPTS, 0}, "Write data timeout !"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // A fault the previous case did not use up must not reach this one.
        dev->clearFaults();
        dev->injectFault(c.fault);
        // -1 means that the timer has not fired; 0 and 1 are the states it saw.
        int enabledDuring = -1;
        // Fires only once OnSave processes events, and so looks at the dialog from inside the
        // save.
        QTimer::singleShot(0, [&] { enabledDuring = dlg->isEnabled() ? 1 : 0; });
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), c.message) << c.name;
        EXPECT_TRUE(dlg->isEnabled()) << c.name;
        if (std::string(c.name) != "erase refused") // the erase alone processes no events
        {
            EXPECT_EQ(enabledDuring, 0) << c.name << ": the dialog is disabled while it writes";
        }
        // Runs a timer that is still pending, as after a refused erase. Its lambda refers to
        // enabledDuring, which ends with this iteration.
        QCoreApplication::processEvents();
    }
}

TEST_F(FennicEditor, SaveNeedsAFileAndTheSameDevice)
{
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");

    // A refused file leaves no taps of the file before it.
    loadAndClick();
    const QString bad = makeRefusedWav("bad.wav");
    dev->clearLog();
    // This item belongs to no list, so the handler has to take the path from the item it is given
    // and not from the list's selection.
    QListWidgetItem item(bad);
    dlg->OnIrFileSelected(&item);
    EXPECT_TRUE(prompts().lastMessage().contains("bad.wav"));
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");
    EXPECT_EQ(dev->requestCount(), 0u);

    // Another device on the link: neither Save nor the restore touch it.
    loadAndClick();
    // A valid factory file is in place, so the restore can be refused only because of the device.
    makeFactoryFile("Synth.bin", pattern(2 * SECTOR));
    // The other device has a different chip number but the same IR base, so the addresses alone
    // would not tell the two apart.
    ASSERT_TRUE(openOtherDevice(10015, IR_BASE));
    dlg->OnSave();
    EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
    prompts().answerYes();
    dlg->OnRevertToFactory();
    EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
    EXPECT_EQ(other->requestCount(), 0u);

    expectLossSaidByTheNextSave(*dlg);
}

TEST_F(FennicEditor, RevertToFactoryWritesTheWholeFile)
{
    // Not a whole number of sectors: the last one is erased and half written.
    const QByteArray file = pattern(18 * int(SECTOR) + 100, 5);
    makeFactoryFile("Synth.bin", file);

    expectFactoryIrDeclined([&] { dlg->OnRevertToFactory(); });

    prompts().answerYes();
    dlg->OnRevertToFactory();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    const auto erases = packets(0x21);
    // 18 x 4,096 + 100 = 73,828 bytes, rounded up to 19 sectors.
    ASSERT_EQ(erases.size(), 19u);
    for (size_t i = 0; i < erases.size(); ++i)
        EXPECT_EQ(erases[i].addr, IR_BASE + i * SECTOR);
    const auto sums = packets(0x24);
    ASSERT_EQ(sums.size(), 1u);
    // One checksum covers the file's own length and leaves out the erased remainder of the last
    // sector.
    EXPECT_EQ(sums[0].len, UINT(file.size()));
    const std::vector<uint8_t> image = dev->memory(FLASH_TYPE_SYSTEM, IR_BASE, UINT(file.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())), file);
}

TEST_F(FennicEditor, RevertRefusals)
{
    // An empty file would write nothing and still report success.
    makeFactoryFile("Synth.bin", QByteArray());
    // The restore asks for confirmation, so the answer is set again before each attempt.
    prompts().answerYes();
    dlg->OnRevertToFactory();
    EXPECT_TRUE(prompts().lastMessage().contains("too short")) << prompts().lastMessage().toStdString();
    EXPECT_EQ(dev->requestCount(), 0u);

    // One byte more than the area holds from the IR base.
    makeFactoryFile("Synth.bin", pattern(int(AREA_END - IR_BASE) + 1));
    prompts().answerYes();
    dlg->OnRevertToFactory();
    EXPECT_EQ(prompts().lastMessage(), "No enough space!");
    EXPECT_EQ(dev->requestCount(), 0u);

    // Exactly the area: written.
    makeFactoryFile("Synth.bin", pattern(int(AREA_END - IR_BASE)));
    prompts().answerYes();
    dlg->OnRevertToFactory();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    // 0x48000 / 0x1000 = 72 sectors. The log was not cleared, so this also shows that the two
    // refused attempts erased nothing.
    EXPECT_EQ(packets(0x21).size(), 72u);

    // A missing file gets the same message as one that cannot be opened.
    QFile::remove(ZERE::GetAppDir() + "bin/Synth.bin");
    prompts().answerYes();
    dlg->OnRevertToFactory();
    EXPECT_EQ(prompts().lastMessage(), "Open file 'Synth.bin' failed, it may be occupied by other process");
}

// Gain changes that arrive during a preview or a save wait for it: each
// operation's requests stay together and the device ends at the last gain.
TEST_F(FennicEditor, GainDuringAnOperationWaitsAndTheLastValueWins)
{
    const QString path = loadAndClick();
    const std::vector<double> taps = FileTaps(path);
    // Each operation with the number of its own preview writes.
    const std::vector<std::pair<std::function<void()>, size_t>> operations = {
        {[&] { dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0)); }, 2},
        {[&] { dlg->OnSave(); }, 0},
    };
    // The dial goes through 60 and 70 in the first round, 75 and 85 in the second. Each value
    // differs from the one before, because QDial emits no valueChanged when the value stays the
    // same.
    int value = 60;
    for (const auto& operation : operations)
    {
        dev->clearLog();
        const int last = value + 10;
        // Both changes are queued before the operation starts and arrive when it processes events.
        // They go through setValue, so the signal connection is tested too.
        QTimer::singleShot(0, [&, value] { dlg->form().m_dialVol->setValue(value); });
        QTimer::singleShot(0, [&, last] { dlg->form().m_dialVol->setValue(last); });
        // The packets are read right after this returns, so the waiting preview must be sent
        // before the operation ends.
        operation.first();
        // The operation's own writes, then one preview of 2,048 bytes (two
        // 1,024-byte chunks at the live address), whole and in order.
        std::vector<DWORD> previews;
        size_t firstPreview = 0;
        const auto w = packets(0x22);
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].type == FLASH_TYPE_CTRL_PANEL)
            {
                if (previews.empty())
                    firstPreview = i;
                previews.push_back(w[i].addr);
            }
        std::vector<DWORD> expected;
        // Two gain changes must lead to one extra preview. The click expects 2 / 2 + 1 = 2
        // previews, its own and the late one; the save expects 0 / 2 + 1 = 1.
        for (size_t i = 0; i < operation.second / 2 + 1; ++i)
            expected.insert(expected.end(), {0u, 1024u});
        EXPECT_EQ(previews, expected);
        // For the save, 4 record writes come first, so 4 + 2 = 6 writes in all. A preview chunk in
        // between would break the sum.
        EXPECT_EQ(firstPreview + previews.size(), w.size()) << "the previews come last";
        EXPECT_EQ(floatsOf(dev->memory(FLASH_TYPE_CTRL_PANEL, 0, 2048)), scaled(taps, last, 512));
        value = last + 5;
    }
    // The save ran last, and the preview that followed it must not replace its message.
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
}
