/*
 * Drives the MIDI bank editor from its widgets down to the flash of a simulated device and back.
 * start() builds the device, opens the link and creates the editor, which in update mode reads the
 * bank image while it is constructed. A test then works the controls, keys or buttons and compares
 * byte images: the working copy, the device memory and the files left in the application folder.
 * Expected images are realisticBody() sealed by hand, with bytes changed at computed offsets. The
 * device's request log and the recorded prompts show what was sent and what the user was told.
 */
#include "support/IrEditorFixture.h"
#include "support/WidgetTestUtil.h"
#include "support/WindowInput.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "UI/Dialog/MidiEdit/MidiEdit.h"
#include "UI/MidiEdit/Data/BankTestBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{
constexpr DWORD CHIP_BANK = 10019; // the bank controller's model row has the shared area descriptor
// The image fills 0x7E000 to 0x7E97A, inside the area that ends at 0x80000.
constexpr DWORD BANK_ADDR = 0x7E000;
// Request commands by which the tests filter the device's log and place their faults.
constexpr uint8_t CMD_ERASE = 0x21;
constexpr uint8_t CMD_WRITE = 0x22;
constexpr uint8_t CMD_READ = 0x23;
constexpr uint8_t CMD_CHECKSUM = 0x24;
constexpr size_t IMAGE = 2427;
// 7 pages of 345 bytes. The image puts a 12-byte header in front, so an image offset is the body
// offset plus 12.
constexpr size_t BODY = 2415;

typedef std::vector<uint8_t> ByteVec;

// A body as a device would hold it: every page with its own channel, even
// slots "CC#" and odd slots "PC#" with the toggle set, slots 5 and 6 of U1
// and U2 bank steps, a reserved flag bit and reserved bytes that must pass
// through untouched.
ByteVec realisticBody()
{
    ByteVec b(BODY, 0);
    for (int p = 0; p < 7; ++p)
    {
        // A page is 345 bytes: 20 entries of 16 bytes fill 0 to 319, then come channel, step index
        // and switch mode at 320 to 322, and 22 reserved bytes. BIFX, page 1, therefore starts at
        // 345.
        const int page = 345 * p;
        for (int s = 0; s < 20; ++s)
        {
            const int e = page + 16 * s;
            b[e + 0] = (p >= 5 && (s == 5 || s == 6)) ? 2 : uint8_t(s % 2);
            // ID, value1 and value2 start from 10, 40 and 90, so a value that lands in the wrong
            // control shows. The ID also depends on the page: slot 4 gives 14 on JUMP and 18 on
            // ATOM. The largest value is 90 + 19 = 109, still within the 128 entries of the
            // combos.
            b[e + 1] = uint8_t(10 + s + p);
            b[e + 2] = uint8_t(40 + s);
            b[e + 3] = uint8_t(90 + s);
            // Bit 0 is the toggle, and 0x40 is a flag bit without a control of its own; switching
            // the toggle on must turn 0x40 into 0x41, not into 1.
            b[e + 4] = uint8_t(0x40 | (s % 2));
            for (int k = 5; k < 16; ++k)
                b[e + k] = 0xA5;
        }
        // Channel, step and mode hold combo indexes, not the texts shown: step 1 reads "5", and U1
        // gets mode 1, "No Wait", while U2 gets 0, "Wait".
        b[page + 320] = uint8_t(p);
        b[page + 321] = 1;
        b[page + 322] = uint8_t(p % 2);
        for (int k = 323; k < 345; ++k)
            b[page + k] = 0x5A;
    }
    return b;
}

// The index is the page number. The text is both the tab's caption and the ending of the names of
// the page's widgets, as in m_comChBIFX.
const char* const PAGES[7] = {"JUMP", "BIFX", "KMPA", "AXEF", "ATOM", "U1", "U2"};
} // namespace

// The link and the simulated device of the IR editors' fixture, here a bank
// controller with its image.
class BankEditor : public CIrEditorTest
{
  protected:
    void SetUp() override
    {
        CIrEditorTest::SetUp();
        // The factory restore reads its file from this folder, and writing a file does not create
        // the folder above it.
        QDir().mkpath(ZERE::GetAppDir() + "bin");
        removeOutputs();
    }
    void TearDown() override
    {
        // dev is null in a test that did not call start(), such as the launcher test. The hook
        // goes first, as it may refer to locals of a test body that has already ended.
        if (dev)
            dev->setRequestHook(nullptr);
        // The editor was given a plain pointer to the link, so it must go before the base class
        // cleans up.
        dlg.reset();
        removeOutputs();
        CIrEditorTest::TearDown();
    }

    void stop()
    {
        // Reverse order of creation: the editor uses the link, and the link is open to the device.
        dlg.reset();
        link.reset();
        dev.reset();
    }

    // A bank controller holding image at its bank address, then the editor.
    void start(const ByteVec& image, bool updateMode = true, DWORD bankAddr = BANK_ADDR,
               const std::function<void()>& beforeEditor = nullptr)
    {
        // Loops call start() once per case, so the objects of the previous case have to go before
        // the bus is reset under them.
        stop();
        CVirtualMidiBus::instance().reset();
        prompts().reset();
        removeOutputs();
        // Kept for deviceImage(), which has to look where this device's bank lies.
        bank = bankAddr;
        dev.reset(new CSimDevice("Bank Device"));
        dev->setName("Gizmo");
        dev->setHardwareInfo(0x010000, chip, bankAddr, 0x40000);
        dev->setMode(updateMode);
        // An empty image loads nothing, which is how a case gets a device without a valid bank.
        if (!image.empty())
            dev->setMemory(FLASH_TYPE_SYSTEM, bankAddr, image);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        ASSERT_EQ(link->is_in_update_mode(), updateMode);
        // Requests made while the link was opened are dropped here, so the log begins with what
        // the editor itself asks for.
        dev->clearLog();
        // The last moment before the editor's constructor reads the device; a fault meant for that
        // first read has to be injected here.
        if (beforeEditor)
            beforeEditor();
        dlg.reset(new COrbiskMidiEditDlg(link.get()));
    }

    void removeOutputs()
    {
        QFile::remove(copyPath());
        QFile::remove(dumpPath());
        // The dump test puts a folder at this path, and QFile::remove does not delete folders.
        QDir(dumpPath()).removeRecursively();
    }
    static QString copyPath() { return ZERE::GetAppDir() + "MidiConfig.bin"; }
    static QString dumpPath() { return ZERE::GetAppDir() + "MidiBankPack.bin"; }

    QComboBox* combo(const char* prefix, int page) const
    {
        // The name is the prefix plus the page name, so "m_comID" and page 5 give m_comIDU1. A
        // name that does not exist gives a null pointer.
        return dlg->findChild<QComboBox*>(QString(prefix) + PAGES[page]);
    }
    QListWidget* list(int page) const
    {
        return dlg->findChild<QListWidget*>(QString("m_lstCtrls") + PAGES[page]);
    }
    QCheckBox* toggle(int page) const
    {
        return dlg->findChild<QCheckBox*>(QString("m_comToggle") + PAGES[page]);
    }

    ByteVec deviceImage() const { return dev->memory(FLASH_TYPE_SYSTEM, bank, IMAGE); }
    ByteVec workingCopy() const
    {
        // Copies the bytes out, so a snapshot taken before an edit does not follow the edit.
        const auto* p = reinterpret_cast<const uint8_t*>(&dlg->working_copy());
        return ByteVec(p, p + BODY);
    }

    // Opens a file through the editor's Open button.
    void openFile(const QString& path)
    {
        // The answer must be queued first, because the click itself asks for the file and returns
        // once the file has been handled.
        prompts().answerFile(path);
        dlg->form().m_btnOpen->click();
    }

    void pressKey(QWidget* w, int key)
    {
        // A press without a release, delivered at once by sendEvent and straight to the widget,
        // whether or not it has the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }

    CInstantWaits instant;
    DWORD bank = BANK_ADDR;
    // start() reads this, so a case that needs another model sets it beforehand.
    DWORD chip = CHIP_BANK;
    std::unique_ptr<COrbiskMidiEditDlg> dlg;
};

TEST_F(BankEditor, FormAndAStartInApplicationMode)
{
    // Application mode keeps the editor from reading the device, so the widgets are seen as they
    // are before an image is loaded.
    start(SealedByHand(realisticBody()), false);
    Ui_OrbiskMidi& ui = dlg->form();
    EXPECT_EQ(dlg->objectName(), "OrbiskMidi");
    EXPECT_EQ(dlg->windowTitle(), "IR cabinets simulation editor");
    EXPECT_EQ(dlg->size(), QSize(748, 568));
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dlg->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(dlg->isSizeGripEnabled());
    EXPECT_FALSE(dlg->isModal());

    // clang-format off
    const std::vector<std::pair<QString, QString>> windowRules = {
        {"QDialog", "color:rgba(255,255,255,200);background-color:rgb(0,0,0);background-image:url(:/background/Resources/Pictures/background3.png)"},
        {"QListWidget", "color:rgb(51,234,184);border:1pxsolid#33EAB8;border-radius:15;background-color:rgba(51,234,184,40)"},
        {"QListWidget::item:selected", "border:1pxsolidrgb(255,255,255);border-radius:15;color:rgb(255,255,255);background-color:rgba(255,255,255,40)"},
        {"QListWidget::item:hover", "border:1pxsolidrgb(255,255,255);border-radius:15;color:rgb(255,255,255);background-color:rgba(255,255,255,40)"},
        {"QToolButton", "padding:4px;border:1pxsolid#33EAB8;border-radius:10;background-color:rgba(51,234,184,40);color:rgb(51,234,184)"},
        {"QToolButton:hover", "border:1pxsolidrgb(255,255,255);border-radius:10;background-color:rgba(255,255,255,40);color:rgb(255,255,255)"},
        {"QLabel", "color:rgb(51,234,184)"},
        {"QComboBox", "border:1pxsolid#33EAB8;border-radius:10;background-color:rgba(51,234,184,40);color:rgb(51,234,184)"},
        {"QCheckBox", "color:rgb(51,234,184)"},
        {"QCheckBox::indicator:unchecked", "border:1pxsolid#33EAB8;border-radius:5;background-color:rgba(51,234,184,40)"},
        {"QCheckBox::indicator:checked", "border:1pxsolid#FFFFFF;border-radius:5;background-color:rgb(51,234,184)"},
    };
    // Both tables write their values without spaces, the form in which StyleRules returns them, as
    // in "1pxsolid".
    const std::vector<std::pair<QString, QString>> tabRules = {
        {"QTabBar::tab", "padding:10px;color:rgb(51,234,184)"},
        {"QTabBar::tab:selected", "margin-right:3px;color:rgb(255,255,255);background-color:rgba(255,255,255,80);border:1pxsolidrgb(255,255,255)"},
        {"QTabBar::tab:!selected", "margin-right:3px;color:rgb(51,234,184);border:1pxsolidrgb(51,234,184);background-color:rgba(51,234,184,80)"},
        {"QTabBar::tab:hover:!selected", "border:1pxsolidrgb(255,255,255);color:rgb(255,255,255);margin-right:3px;background-color:rgba(255,255,255,80)"},
    };
    // clang-format on
    EXPECT_EQ(StyleRules(dlg->styleSheet()), windowRules);
    EXPECT_EQ(StyleRules(ui.tabWidget->styleSheet()), tabRules);

    struct
    {
        QToolButton* button;
        const char* text;
    } buttons[] = {
        {ui.m_btnSave, "Save"}, {ui.m_btnOpen, "Open"}, {ui.m_btnRevertToFactory, "Revert Factory MIDI"}};
    for (const auto& b : buttons)
    {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_EQ(b.button->font().family(), "Arial");
        EXPECT_EQ(b.button->font().pointSize(), 16);
        EXPECT_EQ(b.button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(b.button->iconSize(), QSize(32, 32));
        EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(b.button->icon().isNull());
        EXPECT_TRUE(b.button->toolTip().isEmpty());
    }
    EXPECT_GT(ui.m_btnRevertToFactory->width(), ui.m_btnSave->width());
    EXPECT_GT(ui.m_btnRevertToFactory->height(), ui.m_btnSave->height());

    // Asserted because the loop below takes all seven pages by index.
    ASSERT_EQ(ui.tabWidget->count(), 7);
    EXPECT_EQ(ui.tabWidget->currentIndex(), 4) << "opens on ATOM";
    EXPECT_TRUE(ui.tabWidget->documentMode());
    EXPECT_EQ(ui.tabWidget->tabShape(), QTabWidget::Triangular);
    EXPECT_EQ(ui.tabWidget->elideMode(), Qt::ElideNone);
    EXPECT_FALSE(ui.tabWidget->usesScrollButtons());
    EXPECT_TRUE(ui.tabWidget->tabBarAutoHide());
    EXPECT_FALSE(ui.tabWidget->isMovable());

    // clang-format off
    const char* const captions[7][5] = { // "MIDI Channel:", "Contorllers", "Type", "ID", "Value"
        {"label",    "label_2",  "label_3",  "label_4",  "label_5"},
        {"label_6",  "label_8",  "label_7",  "label_10", "label_9"},
        {"label_35", "label_31", "label_33", "label_32", "label_34"},
        {"label_40", "label_36", "label_38", "label_37", "label_39"},
        {"label_45", "label_41", "label_43", "label_42", "label_44"},
        {"label_50", "label_46", "label_48", "label_47", "label_49"},
        {"label_55", "label_51", "label_53", "label_52", "label_54"},
    };
    // clang-format on
    const char* const captionTexts[5] = {"MIDI Channel:", "Contorllers", "Type", "ID", "Value"};
    // Shared by the ID, value1 and value2 combos: 128 entries whose index equals the number shown.
    QStringList numbers;
    for (int i = 0; i < 128; ++i)
        numbers << QString::number(i);
    auto items = [](QComboBox* c)
    {
        QStringList texts;
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
        return texts;
    };
    for (int p = 0; p < 7; ++p)
    {
        SCOPED_TRACE(PAGES[p]);
        QWidget* page = ui.tabWidget->widget(p);
        EXPECT_EQ(page->objectName(), PAGES[p]);
        EXPECT_EQ(ui.tabWidget->tabText(p), PAGES[p]);
        for (int k = 0; k < 5; ++k)
        {
            // Searched from the page and not from the dialog, so a caption placed on the wrong tab
            // fails.
            QLabel* caption = page->findChild<QLabel*>(captions[p][k]);
            ASSERT_TRUE(caption) << captions[p][k];
            EXPECT_EQ(caption->text(), captionTexts[k]);
            // Type, ID and value are aligned right; the first two captions, channel and
            // controllers, are not.
            EXPECT_EQ(caption->alignment() == (Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter),
                      k >= 2);
        }
        QListWidget* l = list(p);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->currentRow(), -1) << "no row is current after creation";
        if (p < 5)
        {
            ASSERT_EQ(l->count(), 2);
            EXPECT_EQ(l->item(0)->text(), "Switch E");
            // JUMP to ATOM list two of the slots, so each row carries its slot number as item
            // data: row 0 is slot 4 and row 1 is slot 7.
            EXPECT_EQ(l->item(0)->data(Qt::UserRole), QVariant(4));
            EXPECT_EQ(l->item(1)->text(), "Expression Pedal");
            EXPECT_EQ(l->item(1)->data(Qt::UserRole), QVariant(7));
        }
        else
        {
            QStringList texts;
            for (int r = 0; r < l->count(); ++r)
            {
                texts << l->item(r)->text();
                // On U1 and U2 the row number already is the slot number, and the items carry no
                // data.
                EXPECT_FALSE(l->item(r)->data(Qt::UserRole).isValid());
            }
            EXPECT_EQ(texts, QStringList({"Switch A", "Switch B", "Switch C", "Switch D", "Switch E",
                                          "Bank +", "Bank -", "Expression Pedal"}));
        }
        // The list shows 1 to 16, while the stored byte is the index, 0 to 15.
        EXPECT_EQ(items(combo("m_comCh", p)), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                                           "11", "12", "13", "14", "15", "16"}));
        EXPECT_EQ(items(combo("m_comType", p)),
                  p < 5 ? QStringList({"CC#", "PC#"}) : QStringList({"CC#", "PC#", "Bank +/-"}));
        for (const char* prefix : {"m_comID", "m_comVal1", "m_comVal2"})
        {
            EXPECT_EQ(items(combo(prefix, p)), numbers) << prefix;
            EXPECT_EQ(combo(prefix, p)->currentIndex(), 0) << prefix;
        }
        EXPECT_EQ(combo("m_comCh", p)->currentIndex(), 0);
        EXPECT_EQ(combo("m_comType", p)->currentIndex(), 0);
        EXPECT_EQ(toggle(p)->text(), "Toogle");
        EXPECT_FALSE(toggle(p)->isChecked());
    }
    EXPECT_EQ(items(ui.m_comBankStepU1), QStringList({"4", "5", "8", "10"}));
    EXPECT_EQ(items(ui.m_comBankStepU2), QStringList({"4", "5", "8", "10"}));
    EXPECT_EQ(items(ui.m_comBankSwichModeU1), QStringList({"Wait", "No Wait"}));
    EXPECT_EQ(items(ui.m_comBankSwichModeU2), QStringList({"Wait", "No Wait"}));
    for (const char* name : {"label_56", "label_58"})
        EXPECT_EQ(dlg->findChild<QLabel*>(name)->text(), "Bank Move Step");
    for (const char* name : {"label_57", "label_59"})
        EXPECT_EQ(dlg->findChild<QLabel*>(name)->text(), "Bank Switch Mode");

    // Not in update mode: nothing read, nothing said, nothing to save.
    EXPECT_EQ(dev->requestCount(), 0u);
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_FALSE(ui.m_btnSave->isEnabled());
    EXPECT_FALSE(dlg->has_image());
    EXPECT_EQ(workingCopy(), ByteVec(BODY, 0));

    // Without a current row an edit stores only the page's channel.
    combo("m_comCh", MIDI_BANK_PAGE_BIFX)->setCurrentIndex(6);
    combo("m_comID", MIDI_BANK_PAGE_BIFX)->setCurrentIndex(99);
    ByteVec expected(BODY, 0);
    // Index 6, shown as "7", lands in BIFX at body offset 345 + 320 = 665. With no current row the
    // ID has no entry to go to, so 99 must not turn up anywhere.
    expected[345 + 320] = 6;
    EXPECT_EQ(workingCopy(), expected);
}

TEST_F(BankEditor, ReadsTheImageInUpdateModeAndShowsEveryPage)
{
    const ByteVec body = realisticBody();
    start(SealedByHand(body));
    Ui_OrbiskMidi& ui = dlg->form();

    // One read of the image, nothing written.
    uint64_t read = 0;
    // Each packet must start where the one before ended, so the image is read once, in order,
    // without gaps or repeats.
    for (const SSimRequest& r : packets(CMD_READ))
    {
        EXPECT_EQ(r.type, FLASH_TYPE_SYSTEM);
        EXPECT_EQ(r.addr, BANK_ADDR + read);
        read += r.len;
    }
    EXPECT_EQ(read, IMAGE);
    EXPECT_TRUE(packets(CMD_ERASE).empty());
    EXPECT_TRUE(packets(CMD_WRITE).empty());
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_TRUE(ui.m_btnSave->isEnabled());
    EXPECT_EQ(workingCopy(), body);

    for (int p = 0; p < 7; ++p)
    {
        SCOPED_TRACE(PAGES[p]);
        const int slot = p < 5 ? 4 : 0; // the first row of the page
        EXPECT_EQ(list(p)->currentRow(), 0);
        EXPECT_EQ(combo("m_comCh", p)->currentIndex(), p);
        EXPECT_EQ(combo("m_comType", p)->currentIndex(), slot % 2);
        // Slot 4 of BIFX gives 10 + 4 + 1 = 15, and slot 0 of U1 gives 10 + 0 + 5 = 15.
        EXPECT_EQ(combo("m_comID", p)->currentIndex(), 10 + slot + p);
        EXPECT_EQ(combo("m_comVal1", p)->currentIndex(), 40 + slot);
        EXPECT_EQ(combo("m_comVal2", p)->currentIndex(), 90 + slot);
        // Slots 0 and 4 are both even, so each page opens on a "CC#" entry with the toggle off.
        EXPECT_EQ(toggle(p)->isChecked(), slot % 2 == 1);
    }
    EXPECT_EQ(ui.m_comBankStepU1->currentIndex(), 1);
    EXPECT_EQ(ui.m_comBankSwichModeU1->currentIndex(), 1);
    EXPECT_EQ(ui.m_comBankStepU2->currentIndex(), 1);
    EXPECT_EQ(ui.m_comBankSwichModeU2->currentIndex(), 0);

    // Saving what was read writes it back byte for byte.
    ui.m_btnSave->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    // The 0x40 flag and the 0xA5 and 0x5A filler have no control. They must come back all the
    // same, so a body rebuilt from the widgets alone would fail here.
    EXPECT_EQ(deviceImage(), SealedByHand(body));
}

// A failed first read must never lead to an all-zero image over the device:
// Save waits until an image was read or opened.
TEST_F(BankEditor, SaveWaitsForAnImage)
{
    ByteVec wrongSum = SealedByHand(realisticBody());
    // Byte 4 is the lowest byte of the checksum, so flipping its bit 0 moves the sum by exactly
    // one.
    wrongSum[4] ^= 1;
    struct SCase
    {
        const char* name;
        ByteVec image;
        bool updateMode;
        DWORD chip;
        bool failRead;
    };
    // clang-format off
    const SCase cases[] = {
        {"application mode",      SealedByHand(realisticBody()), false, CHIP_BANK, false},
        {"read fails",            SealedByHand(realisticBody()), true,  CHIP_BANK, true},
        {"erased bank area",      {},                            true,  CHIP_BANK, false},
        {"checksum off by one",   wrongSum,                      true,  CHIP_BANK, false},
        {"model without an area", SealedByHand(realisticBody()), true,  12345,     false},
    };
    // clang-format on
    const QString file = tmp.filePath("good.mcfg");
    WriteFileBytes(file, SealedByHand(realisticBody()));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        chip = c.chip;
        // The fault lasts for REQUEST_ATTEMPTS attempts, so a retry does not rescue the read.
        start(c.image, c.updateMode, BANK_ADDR,
              [&]
              {
                  if (c.failRead)
                      dev->injectFault({SSimFault::NO_REPLY, CMD_READ, 0, REQUEST_ATTEMPTS, 0});
              });
        EXPECT_EQ(prompts().messageCount(), 0);
        EXPECT_EQ(workingCopy(), ByteVec(BODY, 0));
        EXPECT_FALSE(dlg->form().m_btnSave->isEnabled());
        dlg->form().m_btnSave->click();
        // A disabled button ignores click(), so the slot is also called directly to test its own
        // check for an image.
        dlg->OnSave();
        EXPECT_TRUE(packets(CMD_ERASE).empty());
        EXPECT_TRUE(packets(CMD_WRITE).empty());
        EXPECT_FALSE(QFile::exists(copyPath()));
        EXPECT_EQ(prompts().messageCount(), 0);

        // An opened file is an image to save.
        openFile(file);
        // Holds in application mode and after a failed read alike: what counts is having an image,
        // not where it came from.
        EXPECT_TRUE(dlg->form().m_btnSave->isEnabled());
        EXPECT_EQ(workingCopy(), realisticBody());
    }
}

// Each control changes its own byte of the page's current entry; the device
// receives the sealed image with that one byte changed.
TEST_F(BankEditor, PageEditsReachTheDeviceOnSave)
{
    // Offsets follow 12 + 345 * page + 16 * slot + field. The BIFX Switch E ID is at 357 + 64 + 1
    // = 422 in the image and 422 - 12 = 410 in the body. A row is not always a slot: row 1 on KMPA
    // is slot 7.
    struct SCase
    {
        const char* name;
        int page;
        int row;
        const char* control; // object name without the page
        int value;           // combo index, or 0/1 for the toggle
        int offset;          // in the image
        uint8_t byte;
    };
    // clang-format off
    const SCase cases[] = {
        {"JUMP channel",                  0, 0, "m_comCh",           9,   12 + 320,                9},
        {"BIFX Switch E ID",              1, 0, "m_comID",           100, 357 + 4 * 16 + 1,        100},
        {"KMPA Expression Pedal value1",  2, 1, "m_comVal1",         5,   702 + 7 * 16 + 2,        5},
        {"AXEF Expression Pedal value2",  3, 1, "m_comVal2",         33,  1047 + 7 * 16 + 3,       33},
        {"ATOM Switch E type PC#",        4, 0, "m_comType",         1,   1392 + 4 * 16 + 0,       1},
        {"ATOM Switch E toggle on",       4, 0, "m_comToggle",       1,   1392 + 4 * 16 + 4,       0x41},
        {"U1 Switch D toggle off",        5, 3, "m_comToggle",       0,   1737 + 3 * 16 + 4,       0x40},
        {"U1 Bank - type CC#",            5, 6, "m_comType",         0,   1737 + 6 * 16 + 0,       0},
        {"U2 Switch C type Bank +/-",     6, 2, "m_comType",         2,   2082 + 2 * 16 + 0,       2},
        {"U2 Expression Pedal ID",        6, 7, "m_comID",           127, 2082 + 7 * 16 + 1,       127},
        {"U2 channel",                    6, 0, "m_comCh",           15,  2082 + 320,              15},
        {"U1 bank move step",             5, 0, "m_comBankStep",     3,   1737 + 321,              3},
        {"U1 bank switch mode",           5, 0, "m_comBankSwichMode", 0,  1737 + 322,              0},
        {"U2 bank move step",             6, 0, "m_comBankStep",     0,   2082 + 321,              0},
        {"U2 bank switch mode",           6, 0, "m_comBankSwichMode", 1,  2082 + 322,              1},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ByteVec body = realisticBody();
        start(SealedByHand(body));
        dlg->form().tabWidget->setCurrentIndex(c.page);
        // Makes the row's entry the current one, so the control below edits that entry. Channel,
        // step and mode belong to the page, and the row does not matter to them.
        list(c.page)->setCurrentRow(c.row);
        QWidget* w = dlg->findChild<QWidget*>(QString(c.control) + PAGES[c.page]);
        ASSERT_TRUE(w);
        // The toggle is the one check box among these controls; the combos take the value as an
        // index.
        if (auto* box = qobject_cast<QComboBox*>(w))
            box->setCurrentIndex(c.value);
        else
            qobject_cast<QCheckBox*>(w)->setChecked(c.value != 0);

        // Drops the editor's first read from the log, leaving the requests of this Save alone.
        dev->clearLog();
        dlg->form().m_btnSave->click();
        ByteVec expected = body;
        ASSERT_NE(expected[size_t(c.offset) - 12], c.byte) << "the case must change its byte";
        expected[size_t(c.offset) - 12] = c.byte;
        EXPECT_EQ(deviceImage(), SealedByHand(expected));
        EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
        const auto erases = packets(CMD_ERASE);
        // The 2427 bytes from 0x7E000 need a single erase; the size is asserted before the first
        // element is used.
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_EQ(erases[0].addr, BANK_ADDR);
        EXPECT_EQ(packets(CMD_CHECKSUM).size(), 1u);
        // The local copy is the same sealed image that went to the device, including the edit.
        EXPECT_EQ(ReadFileBytes(copyPath()), SealedByHand(expected));
    }
}

TEST_F(BankEditor, TheTypeDecidesWhichControlsShow)
{
    start(SealedByHand(realisticBody()));
    const int u1 = MIDI_BANK_PAGE_U1;
    // isHidden() reads the widget's own state. isVisible() would be false throughout, since the
    // dialog is not shown in this test.
    auto shown = [&](const char* prefix) { return !combo(prefix, u1)->isHidden(); };

    // Switch A: "CC#", toggle off.
    EXPECT_TRUE(shown("m_comID"));
    EXPECT_TRUE(shown("m_comVal1"));
    EXPECT_FALSE(toggle(u1)->isHidden());
    EXPECT_FALSE(shown("m_comVal2"));
    // The toggle is what brings value2 up. It stays set through the type changes below, so value2
    // shows under "PC#" as well.
    toggle(u1)->setChecked(true);
    EXPECT_TRUE(shown("m_comVal2"));

    combo("m_comType", u1)->setCurrentIndex(1); // "PC#"
    EXPECT_FALSE(shown("m_comID"));
    EXPECT_TRUE(shown("m_comVal1"));
    EXPECT_FALSE(toggle(u1)->isHidden());
    EXPECT_TRUE(shown("m_comVal2"));

    combo("m_comType", u1)->setCurrentIndex(2); // "Bank +/-"
    EXPECT_FALSE(shown("m_comID"));
    EXPECT_FALSE(shown("m_comVal1"));
    // A bank step uses none of the four controls, so even a set toggle no longer keeps value2 up.
    EXPECT_TRUE(toggle(u1)->isHidden());
    EXPECT_FALSE(shown("m_comVal2"));
    // The captions stay.
    for (const char* caption : {"label_47", "label_49"})
        EXPECT_FALSE(dlg->findChild<QLabel*>(caption)->isHidden()) << caption;

    // Stored: type 2, the other bytes as they were shown (toggle now set).
    const ByteVec copy = workingCopy();
    // U1 is page 5, so its slot 0 starts at body offset 5 * 345 = 1725. The ID byte is 10 + 0 + 5
    // = 15: hiding a control does not clear the byte behind it.
    const size_t entry = 1737 - 12;
    EXPECT_EQ(ByteVec(copy.begin() + entry, copy.begin() + entry + 5), ByteVec({2, 15, 40, 90, 0x41}));
    // Other pages keep their own view.
    EXPECT_FALSE(combo("m_comID", MIDI_BANK_PAGE_U2)->isHidden());
}

// A row chosen by keyboard shows its entry as a click does, so the next edit
// changes only that entry.
TEST_F(BankEditor, KeyboardRowChangeReloadsTheEntry)
{
    const ByteVec body = realisticBody();
    start(SealedByHand(body));
    const int u1 = MIDI_BANK_PAGE_U1;
    // Row rectangles and keyboard focus need a shown window with the right tab in front.
    dlg->show();
    dlg->form().tabWidget->setCurrentIndex(u1);
    list(u1)->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(list(u1)->currentRow(), 0);

    pressKey(list(u1), Qt::Key_Down);
    ASSERT_EQ(list(u1)->currentRow(), 1);
    // Switch B: "PC#" with the toggle set.
    EXPECT_EQ(combo("m_comType", u1)->currentIndex(), 1);
    // Slot 1 on page 5 gives 10 + 1 + 5 = 16. "PC#" hides this combo, but it is loaded all the
    // same.
    EXPECT_EQ(combo("m_comID", u1)->currentIndex(), 10 + 1 + 5);
    EXPECT_EQ(combo("m_comVal1", u1)->currentIndex(), 41);
    EXPECT_EQ(combo("m_comVal2", u1)->currentIndex(), 91);
    EXPECT_TRUE(toggle(u1)->isChecked());
    EXPECT_TRUE(combo("m_comID", u1)->isHidden());
    // Had the row change not reloaded the page, slot 0's values would still be in the controls and
    // this edit could carry them into slot 1.
    combo("m_comVal1", u1)->setCurrentIndex(77);

    // A press on a row reloads too.
    QListWidget* l = list(u1);
    const QPoint at = l->visualItemRect(l->item(4)).center();
    // Item views take mouse events on their viewport, so the point is in viewport coordinates and
    // the event is sent there.
    QMouseEvent press(QEvent::MouseButtonPress, at, l->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(l->viewport(), &press);
    ASSERT_EQ(l->currentRow(), 4);
    EXPECT_EQ(combo("m_comID", u1)->currentIndex(), 10 + 4 + 5);
    EXPECT_FALSE(toggle(u1)->isChecked());
    combo("m_comVal2", u1)->setCurrentIndex(3);

    dlg->form().m_btnSave->click();
    ByteVec expected = body;
    // Image offsets less 12: value1 of slot 1 is at 1737 + 16 + 2 - 12 = 1743, and value2 of slot
    // 4 is at 1737 + 64 + 3 - 12 = 1792.
    expected[1737 + 1 * 16 + 2 - 12] = 77;
    expected[1737 + 4 * 16 + 3 - 12] = 3;
    EXPECT_EQ(deviceImage(), SealedByHand(expected));
}

// Bytes a combo cannot show stay as they are: an image saved right after it
// was read is the image that was read, whatever its bytes.
TEST_F(BankEditor, AComboWithoutASelectionLeavesItsByte)
{
    ByteVec pattern(BODY);
    // This puts bytes outside the lists into many fields. The JUMP channel at 320 becomes 320 * 7
    // + 3 = 2243, which is 195 as a byte, while its combo ends at index 15.
    for (size_t i = 0; i < BODY; ++i)
        pattern[i] = uint8_t(i * 7 + 3);
    start(SealedByHand(pattern));
    ASSERT_TRUE(dlg->has_image());
    dlg->form().m_btnSave->click();
    EXPECT_EQ(deviceImage(), SealedByHand(pattern));
    EXPECT_EQ(workingCopy(), pattern);

    ByteVec body = realisticBody();
    body[4 * 16 + 0] = 2;      // JUMP Switch E: a bank step, which JUMP does not offer
    body[4 * 16 + 2] = 200;    // value1 beyond 127
    body[320] = 20;            // JUMP channel beyond 16
    body[1737 - 12 + 321] = 7; // U1 step index beyond "10"
    body[1737 - 12 + 322] = 9; // U1 mode beyond "No Wait"
    start(SealedByHand(body));
    // Index -1 means no selection: the combo shows nothing, and does not fall back to a valid
    // entry near the stored byte.
    EXPECT_EQ(combo("m_comType", 0)->currentIndex(), -1);
    EXPECT_EQ(combo("m_comVal1", 0)->currentIndex(), -1);
    EXPECT_EQ(combo("m_comCh", 0)->currentIndex(), -1);
    EXPECT_EQ(dlg->form().m_comBankStepU1->currentIndex(), -1);
    EXPECT_EQ(dlg->form().m_comBankSwichModeU1->currentIndex(), -1);
    // A type the page cannot show reads as "CC#".
    EXPECT_FALSE(combo("m_comID", 0)->isHidden());

    // Edits the ID while type, value1 and channel have no selection. Their bytes 2, 200 and 20
    // must survive and not turn into 0, or into 255 from a stored -1.
    combo("m_comID", 0)->setCurrentIndex(50);
    dlg->form().m_btnSave->click();
    body[4 * 16 + 1] = 50;
    EXPECT_EQ(deviceImage(), SealedByHand(body));
}

TEST_F(BankEditor, SaveReportsEachOutcome)
{
    // written says that a write request was sent, not that it succeeded, and erases counts refused
    // requests too. The copy goes with the erase: it exists in the rows whose erase went through,
    // even when the write or the verification then fails.
    struct SCase
    {
        const char* name;
        int fault; // SSimFault kind, -1 for none
        int cmd;
        bool closeLink;
        QStringList messages;
        size_t erases;
        bool written;
        bool copy;
    };
    // clang-format off
    const SCase cases[] = {
        {"device takes it",    -1,                     0,            false, {"Successful!"},               1, true,  true},
        {"erase refused",      SSimFault::NAK,         CMD_ERASE,    false, {"Erase 0x0007E000 failed!"},  1, false, false},
        {"unplugged at erase", SSimFault::DISAPPEAR,   CMD_ERASE,    false, {"Erase 0x0007E000 failed!"},  1, false, false},
        {"write refused",      SSimFault::NAK,         CMD_WRITE,    false, {"Write data failed !"},       1, true,  true},
        {"sums differ",        SSimFault::WRONG_SUM,   CMD_CHECKSUM, false, {"Verify data failed"},        1, true,  true},
        {"checksum silent",    SSimFault::NO_REPLY,    CMD_CHECKSUM, false, {"Write data timeout !"},      1, true,  true},
        {"link closed",        -1,                     0,            true,  {"Device Disconnection !"},    0, false, false},
    };
    // clang-format on
    const ByteVec body = realisticBody();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(SealedByHand(body));
        // An edit makes the image being saved differ from the one the device already holds.
        combo("m_comCh", 0)->setCurrentIndex(3);
        ByteVec expected = body;
        expected[320] = 3;
        if (c.fault >= 0)
            // A silent device stays silent at every attempt.
            dev->injectFault({SSimFault::EKind(c.fault), c.cmd, 0,
                              c.fault == SSimFault::NO_REPLY ? REQUEST_ATTEMPTS : 1, 1});
        // Closed after the editor was built, so an image is loaded and it is the lost link that
        // stops Save.
        if (c.closeLink)
            link->close();
        dlg->form().m_btnSave->click();
        EXPECT_EQ(prompts().messages(), c.messages);
        EXPECT_EQ(packets(CMD_ERASE).size(), c.erases);
        EXPECT_EQ(!packets(CMD_WRITE).empty(), c.written);
        EXPECT_EQ(QFile::exists(copyPath()), c.copy);
        if (c.copy)
        {
            EXPECT_EQ(ReadFileBytes(copyPath()), SealedByHand(expected));
        }
        // Save changes neither the working copy nor the widgets.
        EXPECT_EQ(workingCopy(), expected);
        // After a failure too, the button and the window must be usable again, so the user can try
        // once more.
        EXPECT_TRUE(dlg->form().m_btnSave->isEnabled());
        EXPECT_TRUE(dlg->isEnabled());
    }
}

// Save is a long operation: the editor is greyed from its erase to its
// verified write, and keys, a click and wheel steps that come meanwhile are
// dropped, not applied when it ends. The image is saved as it was when Save
// was clicked, the page shows it still and the focus is where it was.
TEST_F(BankEditor, InputDuringASaveIsDropped)
{
    const ByteVec body = realisticBody();
    start(SealedByHand(body));
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    // Keyboard focus belongs to the active window, so the focus checks have to wait for
    // activation.
    ASSERT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); }));
    // The page the editor opens on.
    const int page = MIDI_BANK_PAGE_ATOM;
    QComboBox* channel = combo("m_comCh", page);
    ASSERT_TRUE(channel->isVisible());
    channel->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), channel);
    QListWidget* rows = list(page);
    // Each kind of input would leave a trace if it got through: the Down keys in the channel, the
    // click in the current row, the wheel in the ID.
    TWindowInput during = CWindowInput::repeated(CWindowInput::key(channel, Qt::Key_Down), 2);
    CWindowInput::append(during,
                         CWindowInput::click(rows->viewport(), rows->visualItemRect(rows->item(1)).center()));
    CWindowInput::append(during, CWindowInput::wheel(combo("m_comID", page), 2));
    CInputDuringRequest input(*dev);
    // Tied to the erase request, a moment at which Save is certainly under way.
    input.arm(during, CMD_ERASE, BANK_ADDR);
    bool greyedDuring = false;
    // click() returns after the whole Save, so this timer has to fire while Save processes events;
    // if it does not, greyedDuring stays false and the test fails.
    QTimer::singleShot(0, dlg.get(), [&] { greyedDuring = !dlg->isEnabled(); });
    dlg->form().m_btnSave->click();
    // Without this check the test would also pass if the input had never been sent.
    ASSERT_TRUE(input.delivered());
    // Lets input still queued in the window system arrive after Save, so that late effects show in
    // the checks below.
    for (int i = 0; i < 3; ++i)
    {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(greyedDuring);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(deviceImage(), SealedByHand(body));
    EXPECT_EQ(ReadFileBytes(copyPath()), SealedByHand(body));
    EXPECT_EQ(workingCopy(), body);
    // In realisticBody() the channel index equals the page number, so ATOM still shows 4.
    EXPECT_EQ(channel->currentIndex(), page);
    EXPECT_EQ(rows->currentRow(), 0);
    EXPECT_EQ(combo("m_comID", page)->currentIndex(), 10 + 4 + page); // slot 4, the page's first row
    EXPECT_TRUE(dlg->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), channel);
}

// The image must end at or below the area's end (0x80000), counted without
// wrapping; nothing is erased otherwise.
TEST_F(BankEditor, NoEnoughSpaceBeforeAnyErase)
{
    // 2427 is 0x97B. From 0x7F685 the image ends exactly at 0x80000 and fits; one byte higher it
    // does not. From 0xFFFFFC00 a 32-bit sum gives 0x57B, which lies below the end and would look
    // like a fit.
    struct SCase
    {
        DWORD bank;
        bool fits;
        DWORD erasedSector;
    };
    // clang-format off
    const SCase cases[] = {
        {0x80000 - 2427, true,  0x7F000},
        {0x80000 - 2426, false, 0},
        {0xFFFFFC00,     false, 0}, // + 2427 wraps to 0x57B in 32 bits
    };
    // clang-format on
    const ByteVec body = realisticBody();
    const QString file = tmp.filePath("bank.mcfg");
    WriteFileBytes(file, SealedByHand(body));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.bank);
        // No image and application mode: the editor reads nothing at these addresses, and the
        // opened file supplies the image to save.
        start({}, false, c.bank);
        openFile(file);
        dev->clearLog();
        dlg->form().m_btnSave->click();
        if (c.fits)
        {
            EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
            const auto erases = packets(CMD_ERASE);
            ASSERT_EQ(erases.size(), 1u);
            // The erase begins at the start of the sector that holds the first byte: 0x7F685 lies
            // in the one from 0x7F000.
            EXPECT_EQ(erases[0].addr, c.erasedSector);
            EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, c.bank, IMAGE), SealedByHand(body));
        }
        else
        {
            EXPECT_EQ(prompts().messages(), QStringList{"No enough space!"});
            // Not a single request, so the space check comes before the device is asked for
            // anything.
            EXPECT_EQ(dev->requestCount(), 0u);
            EXPECT_FALSE(QFile::exists(copyPath()));
        }
    }
}

TEST_F(BankEditor, FactoryRestore)
{
    const QString factory = ZERE::GetAppDir() + "bin/Orbisk.bin";
    ByteVec factoryBody = realisticBody();
    // Flipping bit 0 of every fifth byte spreads differences over the body, reserved bytes
    // included. The channels are hit too: KMPA's, at body offset 1010, goes from 2 to 3.
    for (size_t i = 0; i < BODY; i += 5)
        factoryBody[i] = uint8_t(factoryBody[i] ^ 0x01);
    // Beyond the image and in the reserved word: bytes the restore leaves out.
    ByteVec longFile = SealedByHand(factoryBody, 0x01020304);
    longFile.insert(longFile.end(), 100, 0xEE);
    ByteVec wrongSum = SealedByHand(factoryBody);
    wrongSum[4] = uint8_t(wrongSum[4] + 1);
    ByteVec shortFile = SealedByHand(factoryBody);
    shortFile.pop_back();

    struct SCase
    {
        const char* name;
        bool answerYes;
        bool hasFile;
        ByteVec file;
        int writeFault; // SSimFault kind on the write, -1 for none
        QStringList messages;
        bool restored;
    };
    // clang-format off
    const SCase cases[] = {
        {"answered No",       false, true,  longFile,  -1, {},                                                                            false},
        {"file missing",      true,  false, {},        -1, {"Open file 'Orbisk.bin' failed, it may be occupied by other process"},      false},
        {"checksum off",      true,  true,  wrongSum,  -1, {"The factory file 'Orbisk.bin' is not a valid MIDI bank image."},          false},
        {"2426 bytes",        true,  true,  shortFile, -1, {"The factory file 'Orbisk.bin' is not a valid MIDI bank image."},          false},
        {"write refused",     true,  true,  longFile,  SSimFault::NAK, {"Write data failed !"},                                       false},
        {"valid, longer",     true,  true,  longFile,  -1, {"Successful!"},                                                            true},
    };
    // clang-format on
    const ByteVec body = realisticBody();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file written for the case before must not remain, or the case without a file would
        // find it.
        QFile::remove(factory);
        if (c.hasFile)
            WriteFileBytes(factory, c.file);
        start(SealedByHand(body));
        // The unsaved channel index 11 tells the outcomes apart: it stays after a refusal or a
        // failure and gives way to 3 after a restore.
        combo("m_comCh", MIDI_BANK_PAGE_KMPA)->setCurrentIndex(11);
        ByteVec edited = body;
        edited[702 - 12 + 320] = 11;
        dev->clearLog();
        if (c.writeFault >= 0)
            dev->injectFault({SSimFault::EKind(c.writeFault), CMD_WRITE, 0, 1, 1});
        // Queued before the click, because the question is asked inside it.
        c.answerYes ? prompts().answerYes() : prompts().answerNo();
        dlg->form().m_btnRevertToFactory->click();

        ASSERT_EQ(prompts().questions(), QStringList{"Continue to Reverting factory setting ?"});
        EXPECT_EQ(prompts().prompts().front().strTitle, "Revert to factory Tip");
        EXPECT_EQ(prompts().messages(), c.messages);
        // A refused write comes after the erase, so the sector was erased in that case too. The
        // other failures end before the device is touched.
        const bool wrote = c.writeFault >= 0 || c.restored;
        EXPECT_EQ(packets(CMD_ERASE).size(), wrote ? 1u : 0u);
        if (c.restored)
        {
            // SealedByHand() writes 0 as the reserved word, so equality also rules out the file's
            // 0x01020304.
            EXPECT_EQ(deviceImage(), SealedByHand(factoryBody)) << "the image alone, resealed";
        }
        else if (!wrote)
        {
            EXPECT_EQ(dev->requestCount(), 0u);
        }
        // The editor shows what the device now holds, or keeps what it had.
        EXPECT_EQ(workingCopy(), c.restored ? factoryBody : edited);
        EXPECT_EQ(combo("m_comCh", MIDI_BANK_PAGE_KMPA)->currentIndex(),
                  c.restored ? factoryBody[702 - 12 + 320] : 11);
        EXPECT_FALSE(QFile::exists(copyPath())) << "a restore leaves no copy";
    }
}

// The copy a Save leaves is a ".mcfg" image: opening it brings the saved
// image back.
TEST_F(BankEditor, ConfigFiles)
{
    const ByteVec body = realisticBody();
    start(SealedByHand(body));
    dlg->form().m_btnSave->click();
    ASSERT_EQ(ReadFileBytes(copyPath()), SealedByHand(body));
    const QString saved = tmp.filePath("saved.mcfg");
    // Copied under the extension that the open dialog filters for, and out of the folder that
    // removeOutputs() clears.
    ASSERT_TRUE(QFile::copy(copyPath(), saved));

    // One edit in an entry and one in a page field, on two pages, so opening the file has to
    // reload more than the tab in front.
    combo("m_comVal1", MIDI_BANK_PAGE_ATOM)->setCurrentIndex(1);
    combo("m_comCh", MIDI_BANK_PAGE_U2)->setCurrentIndex(0);
    ASSERT_NE(workingCopy(), body);
    prompts().reset();
    dev->clearLog();
    openFile(saved);
    EXPECT_EQ(dev->requestCount(), 0u) << "opening a file does not touch the device";
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(workingCopy(), body);
    EXPECT_EQ(combo("m_comVal1", MIDI_BANK_PAGE_ATOM)->currentIndex(), 40 + 4);
    EXPECT_EQ(combo("m_comCh", MIDI_BANK_PAGE_U2)->currentIndex(), 6);
    const ZERE::SPrompt dialog = prompts().prompts().front();
    EXPECT_EQ(dialog.eKind, ZERE::PROMPT_OPEN_FILE);
    EXPECT_EQ(dialog.strText, "Open MIDI config file");
    EXPECT_EQ(dialog.strFilter, "config Files(*.mcfg)");
    // The folder is stored as an absolute path with a closing slash, the form in which the next
    // dialog gets it as its start folder.
    EXPECT_EQ(ZERE::read_config("/Config/MidiCfgDir").toString(), QDir(tmp.path()).absolutePath() + "/");

    // A damaged file changes nothing and says nothing; its folder is remembered.
    QDir().mkpath(tmp.filePath("other"));
    const QString damaged = tmp.filePath("other/damaged.mcfg");
    ByteVec bad = SealedByHand(realisticBody());
    // Image byte 100 is body byte 88, a reserved 0xA5 in a JUMP entry. It becomes 0x5A, so the sum
    // drops by 75 and no longer matches the header.
    bad[100] ^= 0xFF;
    WriteFileBytes(damaged, bad);
    // An unsaved edit that the refused file must leave in place; the ID was 10 + 4 + 0 = 14.
    combo("m_comID", MIDI_BANK_PAGE_JUMP)->setCurrentIndex(0);
    const ByteVec before = workingCopy();
    prompts().reset();
    openFile(damaged);
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(workingCopy(), before);
    EXPECT_EQ(combo("m_comID", MIDI_BANK_PAGE_JUMP)->currentIndex(), 0);
    EXPECT_EQ(ZERE::read_config("/Config/MidiCfgDir").toString(),
              QDir(tmp.filePath("other")).absolutePath() + "/");

    // The next dialog starts there; a file that cannot be opened is reported twice.
    prompts().reset();
    openFile(tmp.filePath("other/absent.mcfg"));
    EXPECT_EQ(prompts().prompts().front().strDir, QDir(tmp.filePath("other")).absolutePath() + "/");
    // The first message comes from reading the file, the second from the editor. The damaged file
    // could be opened, so it drew neither.
    EXPECT_EQ(prompts().messages(),
              QStringList({"Open file 'absent.mcfg' failed, it may be occupied by other process",
                           "Open file failed !"}));
    EXPECT_EQ(workingCopy(), before);

    // Cancelled: nothing.
    prompts().reset();
    // No answer was queued this time, so the dialog ends without a file.
    dlg->form().m_btnOpen->click();
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(workingCopy(), before);
}

TEST_F(BankEditor, F5DumpsTheBankRegion)
{
    const ByteVec image = SealedByHand(realisticBody());
    start(image);
    // A mark far behind the image, at offset 0x50000 of the dump, shows that the region read goes
    // well past the bank itself.
    dev->setMemory(FLASH_TYPE_SYSTEM, BANK_ADDR + 0x50000, {1, 2, 3});
    dev->clearLog();
    pressKey(dlg.get(), Qt::Key_F5);

    EXPECT_EQ(prompts().messages(), QStringList{"File saved at:" + dumpPath()});
    uint64_t read = 0;
    for (const SSimRequest& r : packets(CMD_READ))
    {
        EXPECT_EQ(r.addr, BANK_ADDR + read);
        read += r.len;
    }
    // 0x5A000 is 368,640 bytes, the size the file must have below.
    EXPECT_EQ(read, 0x5A000u);
    const ByteVec dump = ReadFileBytes(dumpPath());
    ASSERT_EQ(dump.size(), size_t(368640));
    EXPECT_EQ(ByteVec(dump.begin(), dump.begin() + IMAGE), image);
    EXPECT_EQ(ByteVec(dump.begin() + 0x50000, dump.begin() + 0x50003), ByteVec({1, 2, 3}));
    // The test loads nothing at the end of the region, and the simulated flash reads 0xFF there.
    EXPECT_EQ(dump.back(), 0xFF);

    // A read that fails leaves no file.
    removeOutputs();
    prompts().reset();
    // The read gets no reply for REQUEST_ATTEMPTS attempts and gives up; a file holding part of
    // the region must not be left behind.
    dev->injectFault({SSimFault::NO_REPLY, CMD_READ, 100, REQUEST_ATTEMPTS, 0});
    pressKey(dlg.get(), Qt::Key_F5);
    EXPECT_EQ(prompts().messages(), QStringList{"Read data failed !"});
    EXPECT_FALSE(QFile::exists(dumpPath()));

    // A file that cannot be created: its message, then the editor's.
    ASSERT_TRUE(QDir().mkpath(dumpPath()));
    // A folder now has the dump's name, so opening that path for writing fails although the read
    // went well.
    prompts().reset();
    pressKey(dlg.get(), Qt::Key_F5);
    EXPECT_EQ(prompts().messages(),
              QStringList({"Open file 'MidiBankPack.bin' failed, it may be occupied by other process",
                           "Midi bank save Failed!"}));

    // A closed link: the guard's message.
    prompts().reset();
    link->close();
    pressKey(dlg.get(), Qt::Key_F5);
    EXPECT_EQ(prompts().messages(), QStringList{"Device Disconnection !"});
}

TEST_F(BankEditor, EscapeNeverClosesTheEditor)
{
    start(SealedByHand(realisticBody()));
    dlg->show();
    pressKey(dlg.get(), Qt::Key_Escape);
    // Sent to a child as well as to the dialog: a key that the list does not accept is passed up
    // to its parents.
    pressKey(list(MIDI_BANK_PAGE_ATOM), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->isVisible());

    // Not even while a Save runs.
    bool duringSave = false;
    // Fires inside the Save started below, when Save processes events.
    QTimer::singleShot(0,
                       [&]
                       {
                           // Recorded to prove that the keys were sent during the operation and
                           // not after it.
                           duringSave = dlg->is_operation_running();
                           pressKey(combo("m_comID", MIDI_BANK_PAGE_ATOM), Qt::Key_Escape);
                           pressKey(dlg.get(), Qt::Key_F5);
                       });
    dlg->form().m_btnSave->click();
    EXPECT_TRUE(duringSave);
    // The condition never holds, so this just runs the event loop for a while; a close or a dump
    // put off until after the Save would come out now.
    WaitFor([] { return false; }, 50);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"}) << "F5 during the save is dropped";
    EXPECT_FALSE(QFile::exists(dumpPath()));
}

// The whole road: the launcher finds the bank controller in update mode,
// "MIDI Bank Edit" opens the editor modally, it shows the device's image and
// saves an edit.
class BankEditorLauncher : public BankEditor
{
  protected:
    void SetUp() override
    {
        BankEditor::SetUp();
        // The flag is global; left set by an earlier test, it would end the wait for the device at
        // once.
        g_boMidiDevChanged = false;
        m_oldPeriod = CMidiDevDetectThread::default_period();
        // A short period keeps the wait for the detection thread brief. The default is shared by
        // the process, so the old value is saved first and put back in TearDown.
        CMidiDevDetectThread::set_default_period(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        // The launcher goes first, while the bus and the settings it ran under are still in place.
        launcher.reset();
        CMidiDevDetectThread::set_default_period(m_oldPeriod);
        BankEditor::TearDown();
    }
    std::unique_ptr<CMainDialog> launcher;
    std::chrono::milliseconds m_oldPeriod{0};
};

TEST_F(BankEditorLauncher, MidiBankEditOpensTheEditor)
{
    const ByteVec body = realisticBody();
    // start() is not used here: the launcher has to find the device and open its own link to it.
    CSimDevice device("Bank Controller");
    device.setName("Gizmo");
    device.setHardwareInfo(0x010000, CHIP_BANK, BANK_ADDR, 0x40000);
    device.setMode(true);
    device.setMemory(FLASH_TYPE_SYSTEM, BANK_ADDR, SealedByHand(body));

    launcher.reset(new CMainDialog());
    ASSERT_TRUE(WaitFor([] { return g_boMidiDevChanged.load(); }));
    // Hands the launcher its own timer's event, so it connects here and not at some later tick.
    QTimerEvent tick(launcher->timer_id());
    QCoreApplication::sendEvent(launcher.get(), &tick);
    ASSERT_TRUE(launcher->link()->is_open());
    QListWidgetItem* entry = nullptr;
    // Looked up by its text, so the test does not depend on the entry's place in the list.
    for (int i = 0; i < launcher->form().m_lst->count(); ++i)
        if (launcher->form().m_lst->item(i)->text() == "MIDI Bank Edit")
            entry = launcher->form().m_lst->item(i);
    ASSERT_TRUE(entry);

    bool opened = false;
    // Becomes null once the editor is deleted, which a plain pointer could not tell.
    QPointer<QDialog> gone;
    ByteVec shown;
    // The editor reads the device while it is being built, and the link
    // processes events meanwhile: act once its modal loop runs. The timer
    // that looks for it is the test's own and ends with it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         // The child can be missing, of another type or not yet shown; the timer
                         // then tries again at its next tick.
                         auto* editor = dynamic_cast<COrbiskMidiEditDlg*>(launcher->child_dialog());
                         if (!editor || !editor->isVisible())
                             return;
                         // Stopped before acting: OnSave() processes events, and another tick
                         // would run the same steps again.
                         poll.stop();
                         opened = editor->isModal();
                         gone = editor;
                         // The bytes are copied now, as the editor no longer exists when they are
                         // compared.
                         const auto* p = reinterpret_cast<const uint8_t*>(&editor->working_copy());
                         shown.assign(p, p + BODY);
                         editor->form().m_comChJUMP->setCurrentIndex(12);
                         editor->OnSave();
                         // Closing ends the modal loop and so lets OnFunctionSelected() below
                         // return.
                         editor->close();
                     });
    poll.start(5);
    // Blocks until the editor is closed; the steps above run from the timer meanwhile.
    launcher->OnFunctionSelected(entry);
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, body);
    EXPECT_EQ(launcher->child_dialog(), nullptr);
    // The deletion may need a further event, so the loop runs until the pointer clears.
    EXPECT_TRUE(WaitFor([&] { return gone.isNull(); })) << "closed means deleted";
    ByteVec expected = body;
    // JUMP is page 0, so its channel is body byte 320, and index 12 is shown as "13". The rest
    // must be the image as it was loaded.
    expected[320] = 12;
    EXPECT_EQ(device.memory(FLASH_TYPE_SYSTEM, BANK_ADDR, IMAGE), SealedByHand(expected));
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
}
