/*
 * Drives the Zell IR editor dialog against a simulated device and checks the packets sent, the
 * simulated flash contents and the messages shown. The fixture opens the device, builds the dialog
 * on that link, and repeats both steps when a test needs another IR base. Tests set the prompt
 * answers first, call the dialog's handlers directly and then read the device log. Setup traffic
 * therefore has to be cleared from the log before the operation under test. In that log command
 * 0x21 is an erase, 0x22 a write and 0x23 a read-back.
 */
#include "support/IrEditorFixture.h"

#include "UI/Dialog/IREditor/IrEditorStyle.h"
#include "UI/Dialog/Zell/Zell.h"
#include "Wave/Wave.h"

#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{
constexpr DWORD CHIP_ZELL = 10031; // speaks 128-byte packets
constexpr DWORD IR_BASE = 0x50000;
constexpr DWORD SLOT_SIZE = 4096;
// No slot may reach past this address. Ten slots take 0xA000 bytes, so 0x76000 is the highest IR
// base at which all of them fit.
constexpr DWORD AREA_END = 0x80000;
// Position of the ten-slot image inside the factory file. A usable file needs at least 0xA000 +
// 40,960 = 81,920 bytes; bytes after the image are ignored.
constexpr UINT FACTORY_OFFSET = 0xA000;
constexpr UINT FACTORY_BYTES = 40960;

// The device's settings as the factory leaves them: ten groups of ten bytes.
const uint8_t FACTORY_SETTINGS[100] = {
    // clang-format off
    1,  2,  4, 4, 0, 0, 0, 2, 1,  10, //
    2,  3,  8, 5, 7, 4, 2, 4, 10, 6,  //
    3,  2,  8, 6, 7, 3, 1, 3, 5,  8,  //
    4,  6,  7, 5, 8, 3, 2, 2, 3,  5,  //
    5,  7,  7, 2, 8, 5, 1, 3, 8,  8,  //
    6,  9,  7, 5, 8, 4, 1, 3, 4,  7,  //
    7,  10, 6, 5, 0, 0, 0, 3, 9,  6,  //
    8,  7,  5, 5, 9, 5, 2, 2, 4,  7,  //
    9,  9,  5, 5, 8, 5, 4, 5, 2,  8,  //
    10, 8,  8, 2, 8, 3, 1, 2, 7,  10, //
    // clang-format on
};
} // namespace

class ZellEditor : public CIrEditorTest
{
  protected:
    void SetUp() override
    {
        CIrEditorTest::SetUp();
        reopen(IR_BASE);
    }
    // The dialog was built on a raw pointer to the link, so it is destroyed before the base class
    // tears down.
    void TearDown() override
    {
        dlg.reset();
        CIrEditorTest::TearDown();
    }

    // Replaces both device and dialog. The old dialog goes first because it holds a pointer from
    // the link that openDevice is about to work on, and the new one is built only once the device
    // is open. Anything loaded in the old dialog is gone, so a test loads its wav after this call.
    void reopen(DWORD irBase)
    {
        dlg.reset();
        openDevice(CHIP_ZELL, irBase);
        dlg.reset(new CZellIREditDlg(link.get()));
    }

    // Picks a wav through the answered file prompt and selects it, which also sends it to the
    // device for audition. The log is cleared last so that tests count only their own packets. A
    // failed ASSERT here leaves just this helper; the calling test carries on.
    void loadAndClick(const QString& path)
    {
        prompts().answerFile(path);
        dlg->OnOpenIRFile();
        ASSERT_EQ(dlg->form().m_lstPath->count(), 1);
        dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0));
        dev->clearLog();
    }

    std::unique_ptr<CZellIREditDlg> dlg;
};

TEST_F(ZellEditor, FormAfterConstruction)
{
    Ui_Zell& ui = dlg->form();
    EXPECT_EQ(dlg->objectName(), "Zell");
    ExpectIrEditorWindow(*dlg, QSize(674, 509), 2);
    // The group's own frame is grey; its title keeps the dialog's colour.
    EXPECT_EQ(
        ui.groupBox_2->styleSheet(),
        "QGroupBox{color: rgba(255, 255, 255, 200);border: 2px solid gray; margin-top: 10px;border-radius: "
        "10px;}\n"
        "QGroupBox::title{left:15px;top:+5px;subcontrol-origin: margin;subcontrol-position: top left;}");
    EXPECT_EQ(ui.groupBox_2->title(), "Import IR");
    EXPECT_EQ(ui.m_labelPath_4->text(), "Distance");
    EXPECT_EQ(ui.m_labelPath->text(), "Import to");
    ASSERT_EQ(ui.m_comIR->count(), 10);
    EXPECT_EQ(ui.m_comIR->itemText(0), "1");
    EXPECT_EQ(ui.m_comIR->itemText(9), "10");
    EXPECT_EQ(ui.m_dialVol->minimum(), 1);
    EXPECT_EQ(ui.m_dialVol->maximum(), 100);
    EXPECT_EQ(ui.m_dialVol->value(), 50);
    EXPECT_EQ(ui.m_dialVol->toolTip(), "50%");
    EXPECT_EQ(ui.m_dialVol->styleSheet(), "background-color:rgba(51, 224, 184);color:rgb(255, 255, 255);");
    // The captions begin with a private-use code point, which shows as an icon only in a font that
    // supplies that glyph.
    EXPECT_EQ(ui.m_btnOpenIR->text(), QString(QChar(0xF1C7)) + "  Open IR Files");
    EXPECT_EQ(ui.m_btnSave->text(), QString(QChar(0xF0C7)) + "  Save");
    EXPECT_EQ(ui.m_btnFactoryIR->text(), QString(QChar(0xF021)) + "  Factory IR");
    EXPECT_EQ(ui.m_btnResetSound->text(), QString(QChar(0xF021)) + "  Factory Reset");
    EXPECT_EQ(ui.m_btnResetSound->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // Compared with a fresh QToolButton, so the check is that the toolkit's default policy was
    // left alone, whatever its value.
    EXPECT_EQ(ui.m_btnResetSound->focusPolicy(), QToolButton().focusPolicy());
    EXPECT_EQ(ui.m_btnResetSound->font().pixelSize(), 22);
    EXPECT_EQ(ui.m_btnOpenIR->layoutDirection(), Qt::RightToLeft);
    // The dialog is never shown here, so isVisible() would be false for each child. isVisibleTo()
    // tells whether the bar would appear along with the dialog.
    EXPECT_FALSE(ui.progressBar->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui.m_lstPath->acceptDrops());
    EXPECT_EQ(dev->requestCount(), 0u) << "nothing is sent at construction";
}

TEST_F(ZellEditor, AuditionUsesTheTenSlotLiveAddresses)
{
    loadAndClick(makeWav("cab.wav", 300));
    // loadAndClick cleared the log after the click; click again to see it.
    dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0));
    // Audition takes three steps: the one-byte flag at 0x774, the 2,052-byte block at 0x778, then
    // the flag again.
    const auto sums = packets(0x24);
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_EQ(sums[0].addr, 0x774u);
    EXPECT_EQ(sums[0].len, 1u);
    EXPECT_EQ(sums[1].addr, 0x778u);
    EXPECT_EQ(sums[1].len, 2052u);
    EXPECT_EQ(sums[2].addr, 0x774u);
    const auto writes = packets(0x22);
    ASSERT_FALSE(writes.empty());
    // The flag goes to 0 before the block is sent and back to 1 after it, so these two values must
    // stay the first and last writes.
    EXPECT_EQ(writes.front().data, Bytes({0}));
    EXPECT_EQ(writes.back().data, Bytes({1}));
    EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, 0x778), 0.5f);
    EXPECT_EQ(prompts().messageCount(), 0);
}

// Slot "n" of the box is written at IR base + (n - 1) x 4,096 after one erase
// of that sector.
TEST_F(ZellEditor, SlotsAddressedFromTheIrBase)
{
    loadAndClick(makeWav("cab.wav"));
    const struct
    {
        int index;
        DWORD addr;
        // clang-format off
    } cases[] = {
        {0, IR_BASE},
        {4, IR_BASE + 4 * SLOT_SIZE},
        {9, IR_BASE + 9 * SLOT_SIZE},
    };
    // clang-format on
    for (const auto& s : cases)
    {
        dev->clearLog();
        // One loaded wav serves all three saves: the taps stay in the dialog, and only the box
        // index moves the target. Index 9 gives 0x50000 + 9 x 0x1000 = 0x59000.
        dlg->form().m_comIR->setCurrentIndex(s.index);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Successful!") << s.index;
        const auto erases = packets(0x21);
        ASSERT_EQ(erases.size(), 1u) << s.index;
        EXPECT_EQ(erases[0].addr, s.addr);
        EXPECT_EQ(erases[0].type, FLASH_TYPE_SYSTEM);
        const auto writes = packets(0x22);
        // Sixteen full chunks carry 2,048 bytes, and the remaining 8 need a seventeenth packet.
        ASSERT_EQ(writes.size(), 17u); // 2,056 bytes in 128-byte chunks
        EXPECT_EQ(writes.front().addr, s.addr);
        // In flash the first sample sits 4 bytes into the slot, whereas the live block starts with
        // it directly at 0x778.
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_SYSTEM, s.addr + 4), 0.5f);
    }
}

TEST_F(ZellEditor, SaveReportsEachFailureAndIsDisabledMeanwhile)
{
    CInstantWaits instant;
    loadAndClick(makeWav("cab.wav"));
    // Index 9 explains the address in the erase message below: 0x50000 + 0x9000 = 0x59000.
    dlg->form().m_comIR->setCurrentIndex(9);
    const struct
    {
        const char* name;
        bool boFault;
        SSimFault fault;
        const char* message;
        // clang-format off
    } cases[] = {
        {"erase refused", true, {SSimFault::NAK, 0x21, 0, 1, 1}, "Erase 0x00059000 failed!"},
        {"write refused", true, {SSimFault::NAK, 0x22, 5, 1, 1}, "Write data failed !"},
        {"read-back lost", true, {SSimFault::NO_REPLY, 0x23, 1, 1, 0}, "Read verify data failed !"},
        {"no fault", false, {}, "Successful!"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // Removes what the previous case injected, so that each case runs with its own fault or
        // none.
        dev->clearFaults();
        if (c.boFault)
            dev->injectFault(c.fault);
        // Stays -1 until the timer fires. A zero timer runs only when events are processed, so
        // reading 0 after OnSave proves that it ran during the save and found the dialog disabled.
        int enabledDuring = -1;
        QTimer::singleShot(0, [&] { enabledDuring = dlg->isEnabled() ? 1 : 0; });
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), c.message) << c.name;
        EXPECT_TRUE(dlg->isEnabled()) << c.name;
        EXPECT_FALSE(dlg->form().progressBar->isVisibleTo(dlg.get())) << c.name;
        if (std::string(c.name) != "erase refused") // the erase alone processes no events
        {
            EXPECT_EQ(enabledDuring, 0) << c.name << ": the dialog is disabled while it writes";
        }
        // Lets a timer that is still pending, as after the refused erase, fire now. Its lambda
        // refers to enabledDuring, which ends with this pass of the loop.
        QCoreApplication::processEvents();
    }
}

TEST_F(ZellEditor, SlotPastTheAreaEndIsRefused)
{
    // The base becomes 0x77000, so slot "10" would start at 0x80000 while slot "9" covers 0x7F000
    // up to the end.
    reopen(AREA_END - 9 * SLOT_SIZE); // slot "10" would start at the end
    loadAndClick(makeWav("cab.wav"));
    dlg->form().m_comIR->setCurrentIndex(9);
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "No enough space!");
    EXPECT_TRUE(packets(0x21).empty());

    dlg->form().m_comIR->setCurrentIndex(8); // the last sector of the area
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
}

// The source file has 100 bytes more than needed, which shows that the copy is bounded by the
// image size and not by the end of the file.
TEST_F(ZellEditor, FactoryIrRestoreWritesTheTenSlots)
{
    const QByteArray file = pattern(FACTORY_OFFSET + FACTORY_BYTES + 100, 3);
    makeFactoryFile("Zell.bin", file);
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().questions(), QStringList({"Continue to Revert IR to factory setting ?"}));
    EXPECT_EQ(prompts().prompts().front().strTitle, "Revert IR Tip");
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    const auto erases = packets(0x21);
    ASSERT_EQ(erases.size(), 10u);
    for (size_t i = 0; i < erases.size(); ++i)
        EXPECT_EQ(erases[i].addr, IR_BASE + i * SLOT_SIZE);
    const std::vector<uint8_t> image = dev->memory(FLASH_TYPE_SYSTEM, IR_BASE, FACTORY_BYTES);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())),
              file.mid(FACTORY_OFFSET, FACTORY_BYTES));
    // The byte at 0x5A000, just after the tenth slot, still reads as erased flash.
    EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, IR_BASE + FACTORY_BYTES, 1), Bytes({0xFF}));
}

TEST_F(ZellEditor, FactoryIrRestoreRefusals)
{
    // One byte short of offset + image: refused before any erase.
    makeFactoryFile("Zell.bin", pattern(FACTORY_OFFSET + FACTORY_BYTES - 1));
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_TRUE(prompts().lastMessage().contains("too short")) << prompts().lastMessage().toStdString();
    EXPECT_EQ(dev->requestCount(), 0u);

    // Ten slots from one sector below the last ten: past the end.
    makeFactoryFile("Zell.bin", pattern(FACTORY_OFFSET + FACTORY_BYTES));
    // The file is now long enough, so only the address can cause the refusal: 0x77000 + 0xA000 =
    // 0x81000, one sector past the end.
    reopen(AREA_END - FACTORY_BYTES + SLOT_SIZE);
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "No enough space!");
    EXPECT_EQ(dev->requestCount(), 0u);

    // Ending exactly at the area's end is fine.
    reopen(AREA_END - FACTORY_BYTES);
    prompts().answerYes();
    dlg->OnFactoryIR();
    EXPECT_EQ(prompts().lastMessage(), "Successful!");
    EXPECT_EQ(packets(0x21).size(), 10u);
}

TEST_F(ZellEditor, SettingsResetWritesTheHundredByteTable)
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
    // Reads one byte more than the table holds. The settings live at 0x30000, below the IR slots,
    // and the extra byte must keep its 0xFF.
    EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, 0x30000, 101),
              []
              {
                  std::vector<uint8_t> v(FACTORY_SETTINGS, FACTORY_SETTINGS + 100);
                  v.push_back(0xFF); // nothing beyond the table
                  return v;
              }());
}

// Save, factory restore and settings reset never touch another device than
// the one the editor was opened for.
TEST_F(ZellEditor, DeviceOperationsNeedTheSameDevice)
{
    // Loaded taps and a full-size factory file keep the operations from being refused for lack of
    // input, leaving the device as the reason.
    loadAndClick(makeWav("cab.wav"));
    makeFactoryFile("Zell.bin", pattern(FACTORY_OFFSET + FACTORY_BYTES));
    link->close();
    CSimDevice other("Other");
    other.setName("Gizmo");
    // The IR base is the same as before, so the refusal has to come from the device's identity and
    // not from an address.
    other.setHardwareInfo(0x010000, 10030, 0, IR_BASE);
    ASSERT_TRUE(link->open(PortOf(other)));
    other.clearLog();

    const std::function<void()> operations[] = {
        [&] { dlg->OnSave(); },
        [&]
        {
            prompts().answerYes();
            dlg->OnFactoryIR();
        },
        [&]
        {
            prompts().answerYes();
            dlg->OnResetSound();
        },
    };
    for (const auto& op : operations)
    {
        op();
        EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
    }
    EXPECT_EQ(other.requestCount(), 0u);

    // Losing the device is not announced; the next operation says so.
    const int shown = prompts().messageCount();
    // Closing the link also detaches it from the local simulated device before that goes out of
    // scope.
    link->close();
    dlg->OnDeviceConnectStatusChanged(0);
    EXPECT_EQ(prompts().messageCount(), shown);
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Device Disconnection !");
}

// A good file is loaded first, so the later "Please select" message proves that the failed load
// dropped the earlier taps. Otherwise OnSave would write the old response under the new selection.
TEST_F(ZellEditor, RefusedWavClearsTheTaps)
{
    loadAndClick(makeWav("good.wav"));
    const QString bad = tmp.filePath("bad.wav");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....WAVEjunk");
    // Closing flushes QFile's buffer, so the dialog finds the bytes on disk when it opens the
    // path.
    f.close();
    QListWidgetItem item(bad);
    dlg->OnIrFileSelected(&item);
    EXPECT_TRUE(prompts().lastMessage().contains("bad.wav"));
    EXPECT_EQ(dev->requestCount(), 0u);
    dlg->OnSave();
    EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");
    EXPECT_EQ(dev->requestCount(), 0u);
}
