// The two slot editors without an effect panel, the basic and the ten-slot
// one, run through one table of what each must be.
#include "support/IrEditorFixture.h"

#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{
// A slot takes one 4,096-byte erase sector although a Save writes only 2,056 bytes of it. Slot
// addresses, expected erase counts and the factory image sizes below are derived from this number.
constexpr DWORD SLOT_SIZE = 4096;
// First address past the IR area. A slot may end exactly here but not start here: the last usable
// sector begins at 0x7F000.
constexpr DWORD AREA_END = 0x80000;

// What each editor must be, written down by hand.
struct SSlotCase
{
    // Goes into SCOPED_TRACE, so a failure inside a loop over the table says which editor it
    // belongs to.
    const char* name;
    DWORD chip; // both chips speak 128-byte packets
    // Returns a raw pointer that the caller must own; open() puts it straight into the fixture's
    // unique_ptr.
    std::function<CIrSlotEditor*(CUSBConnect*)> make;
    const char* formName;
    int style;
    int nSlots;
    // Start of the live block in control-panel memory: the on/off byte at +0, the level as a float
    // at +4, the filter taps as floats from +8.
    DWORD switchAddr;
    const char* factoryFile; // in bin/
    // Where the slot image starts inside the factory file. The file must reach at least
    // factoryOffset + factoryBytes, for the basic editor 0x9000 + 32,768 = 69,632 bytes.
    UINT factoryOffset;
    // The image fills the editor's slots completely: 8 x 4,096 = 32,768 and 10 x 4,096 = 40,960.
    // Change it together with nSlots.
    UINT factoryBytes;
    // The bytes a settings reset must leave at 0x30000: 48 for the basic editor, 100 for the
    // ten-slot one.
    std::vector<uint8_t> settings;
};

// Turns a concrete dialog class into a factory returning the common base, so one table can hold
// both editors. The parent is null, so no Qt parent deletes the dialog and the unique_ptr stays
// its only owner.
template <class T> std::function<CIrSlotEditor*(CUSBConnect*)> maker()
{
    return [](CUSBConnect* link) -> CIrSlotEditor* { return new T(link, nullptr, Qt::WindowFlags()); };
}

// The order of the rows matters: TenSlotGroupFrame takes the ten-slot editor by index 1.
const std::vector<SSlotCase>& Cases()
{
    // Built on first use and kept until the program ends, so the references to a row that the
    // tests' lambdas capture stay valid.
    static const std::vector<SSlotCase> s_cases = {
        // clang-format off
        {"basic", 10030, maker<CTambletIREditDlg>(), "Tamblet", 1, 8, 0x764, "WUK.bin", 0x9000, 32768,
         {7, 7, 9, 5, 52, 65,  20, 30, 7, 4, 1, 1, 1, 0, 0, 0,
          4, 2, 5, 5, 44, 70,  23, 30, 7, 5, 1, 1, 1, 0, 0, 0,
          1, 7, 7, 5, 52, 111, 20, 12, 5, 2, 1, 1, 1, 0, 0, 0}},
        {"ten-slot", 10031, maker<CZellIREditDlg>(), "Zell", 2, 10, 0x774, "Zell.bin", 0xA000, 40960,
         {1,  2,  4, 4, 0, 0, 0, 2, 1,  10,
          2,  3,  8, 5, 7, 4, 2, 4, 10, 6,
          3,  2,  8, 6, 7, 3, 1, 3, 5,  8,
          4,  6,  7, 5, 8, 3, 2, 2, 3,  5,
          5,  7,  7, 2, 8, 5, 1, 3, 8,  8,
          6,  9,  7, 5, 8, 4, 1, 3, 4,  7,
          7,  10, 6, 5, 0, 0, 0, 3, 9,  6,
          8,  7,  5, 5, 9, 5, 2, 2, 4,  7,
          9,  9,  5, 5, 8, 5, 4, 5, 2,  8,
          10, 8,  8, 2, 8, 3, 1, 2, 7,  10}},
        // clang-format on
    };
    return s_cases;
}

} // namespace

// Runs both editors through the same checks. A test loops over Cases() and calls open() for each
// row, which gives it a new simulated device and a new dialog; it then calls the dialog's handlers
// directly and compares the device's request log, its memory and the recorded prompts.
class SlotEditors : public CIrEditorTest
{
  protected:
    void TearDown() override
    {
        // The dialog was built on the fixture's raw link pointer, so it goes before the base class
        // tears its own things down.
        dlg.reset();
        CIrEditorTest::TearDown();
    }

    void open(const SSlotCase& c, DWORD irBase = 0x40000)
    {
        // The old dialog is destroyed before the device and link it was built on are set up anew.
        // Clearing the prompts keeps a message of the previous case from satisfying a check in
        // this one.
        dlg.reset();
        prompts().reset();
        openDevice(c.chip, irBase);
        dlg.reset(c.make(link.get()));
    }

    // findChild matches both object name and type and gives null when either differs, so the names
    // used here are tied to the forms.
    template <class W> W* child(const char* name) const { return dlg->findChild<W*>(name); }
    QListWidget* list() const { return child<QListWidget>("m_lstPath"); }
    QComboBox* slotBox() const { return child<QComboBox>("m_comIR"); }
    QParamDail* dial() const { return child<QParamDail>("m_dialVol"); }
    QProgressBar* bar() const { return child<QProgressBar>("progressBar"); }

    // Opens one file through the dialog and clicks it.
    void loadAndClick(const QString& path)
    {
        // The answer is laid ready first, because OnOpenIRFile asks for the file before it
        // returns.
        prompts().answerFile(path);
        dlg->OnOpenIRFile();
        // A failed ASSERT leaves only this helper, not the calling test. The count of one also
        // means the list was empty before, so call this once per open().
        ASSERT_EQ(list()->count(), 1);
        dlg->OnIrFileSelected(list()->item(0));
    }

    // The writes the log holds as (address, bytes written).
    std::vector<std::pair<DWORD, size_t>> writes() const
    {
        std::vector<std::pair<DWORD, size_t>> out;
        // 0x22 is the write command. Keeping the size next to the address tells a 4-byte level
        // update from a 128-byte chunk sent to the same address.
        for (const SSimRequest& r : packets(0x22))
            out.push_back({r.addr, r.data.size()});
        return out;
    }

    std::unique_ptr<CIrSlotEditor> dlg;
};

TEST_F(SlotEditors, FormAfterConstruction)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        EXPECT_EQ(dlg->objectName(), c.formName);
        // Both forms share one window size; only the style number differs between the rows.
        ExpectIrEditorWindow(*dlg, QSize(674, 509), c.style);
        EXPECT_EQ(dial()->value(), 50);
        EXPECT_EQ(dial()->minimum(), 1);
        EXPECT_EQ(dial()->maximum(), 100);
        // The tooltip must already match the starting value of 50, before the dial has been moved.
        EXPECT_EQ(dial()->toolTip(), "50%");
        EXPECT_EQ(dial()->styleSheet(), "background-color:rgb(51, 224, 184);color:rgb(255, 255, 255);");
        ASSERT_EQ(slotBox()->count(), c.nSlots);
        EXPECT_EQ(slotBox()->itemText(0), "1");
        // Slot names count from 1 while combo box indexes count from 0, so the last index, nSlots
        // - 1, shows nSlots.
        EXPECT_EQ(slotBox()->itemText(c.nSlots - 1), QString::number(c.nSlots));
        // The dialog is never shown here, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the bar would appear if the dialog were shown.
        EXPECT_FALSE(bar()->isVisibleTo(dlg.get()));
        // The first character is an icon glyph from Unicode's private use range, so it is written
        // as a number.
        EXPECT_EQ(child<QAbstractButton>("m_btnOpenIR")->text(), QString(QChar(0xF1C7)) + "  Open IR Files");
        EXPECT_EQ(child<QAbstractButton>("m_btnOpenIR")->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(child<QAbstractButton>("m_btnSave")->text(), QString(QChar(0xF0C7)) + "  Save");
        // pixelSize() gives -1 for a font sized in points, so this also checks that the size is
        // set in pixels.
        EXPECT_EQ(child<QAbstractButton>("m_btnSave")->font().pixelSize(), 22);
        EXPECT_EQ(child<QAbstractButton>("m_btnFactoryIR")->text(), QString(QChar(0xF021)) + "  Factory IR");
        auto* reset = child<QToolButton>("m_btnResetSound");
        EXPECT_EQ(reset->text(), QString(QChar(0xF021)) + "  Factory Reset");
        EXPECT_EQ(reset->font().pixelSize(), 22);
        EXPECT_FALSE(list()->acceptDrops());
        EXPECT_EQ(dev->requestCount(), 0u) << "nothing is sent at construction";
    }
}

// The ten-slot form frames its import group in grey.
TEST_F(SlotEditors, TenSlotGroupFrame)
{
    open(Cases()[1]);
    auto* group = child<QGroupBox>("groupBox_2");
    // The style sheet is compared as one exact string, including its spaces and the line break
    // between the two rules.
    EXPECT_EQ(
        group->styleSheet(),
        "QGroupBox{color: rgba(255, 255, 255, 200);border: 2px solid gray; margin-top: 10px;border-radius: "
        "10px;}\n"
        "QGroupBox::title{left:15px;top:+5px;subcontrol-origin: margin;subcontrol-position: top left;}");
    EXPECT_EQ(group->title(), "Import IR");
    EXPECT_EQ(child<QToolButton>("m_btnResetSound")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// The road of one request: open a WAV, click it (audition), save it to the
// last slot.
TEST_F(SlotEditors, AuditionThenSaveToTheLastSlot)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const DWORD irBase = 0x40000;
        open(c, irBase);
        // 300 samples are fewer than the 512 taps of a block, so the checks below can see both the
        // last real tap, index 299, and the zero padding after it.
        const QString wav = makeWav(QString("cab-%1.wav").arg(c.nSlots), 300);
        prompts().answerFile(wav);
        dlg->OnOpenIRFile();
        EXPECT_EQ(ZERE::readConfig("/Config/ConvIRDir"), tmp.path() + "/");
        ASSERT_EQ(list()->count(), 1);
        EXPECT_EQ(list()->item(0)->text(), wav);
        EXPECT_EQ(prompts().prompts().back().strText, "Open IR wav sample files");
        EXPECT_EQ(prompts().prompts().back().strFilter, "Wav Files(*.wav)");

        dlg->OnIrFileSelected(list()->item(0));
        // Switch off, the 2,052-byte block, switch on; each write checked by a checksum request.
        const auto sums = packets(0x24);
        // ASSERT rather than EXPECT, because the next lines index into the vector.
        ASSERT_EQ(sums.size(), 3u);
        EXPECT_EQ(sums[0].addr, c.switchAddr);
        EXPECT_EQ(sums[0].len, 1u);
        EXPECT_EQ(sums[1].addr, c.switchAddr + 4);
        // 4 bytes of level plus 512 taps of 4 bytes: 4 + 2,048 = 2,052.
        EXPECT_EQ(sums[1].len, 2052u);
        EXPECT_EQ(sums[2].addr, c.switchAddr);
        const auto live = packets(0x22);
        // 16 full chunks carry 2,048 bytes and a seventeenth the last 4; the two switch writes
        // make 19.
        ASSERT_EQ(live.size(), 1u + 17u + 1u); // 2,052 bytes in chunks of 128
        // The block is rewritten while the switch is off, and the switch goes back on only as the
        // last write.
        EXPECT_EQ(live.front().data, Bytes({0}));
        EXPECT_EQ(live.back().data, Bytes({1}));
        // The dial still stands at its initial 50, sent as 50 / 100.
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 4), 0.5f);
        const std::vector<double> taps = FileTaps(wav);
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 8), taps[0]);
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 8 + 4 * 299), taps[299]);
        EXPECT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 8 + 4 * 300), 0.0f); // then zeros
        EXPECT_EQ(prompts().messageCount(), 0);

        slotBox()->setCurrentIndex(c.nSlots - 1);
        // With a file loaded, moving the dial sends a level update of its own. The log is
        // therefore cleared after this line, so that only the Save's requests are counted.
        dial()->setValue(80);
        dev->clearLog();
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        // For the basic editor 0x40000 + 7 x 4,096 = 0x47000, for the ten-slot one 0x40000 + 9 x
        // 4,096 = 0x49000.
        const DWORD slot = irBase + DWORD(c.nSlots - 1) * SLOT_SIZE;
        const auto erases = packets(0x21);
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_EQ(erases[0].addr, slot);
        EXPECT_EQ(erases[0].type, FLASH_TYPE_SYSTEM);
        const auto saved = packets(0x22);
        // A saved slot has 4 bytes more than the live block's 2,052, which leaves 8 bytes for the
        // seventeenth chunk.
        ASSERT_EQ(saved.size(), 17u); // 2,056 bytes in 128-byte chunks
        EXPECT_EQ(saved[0].addr, slot);
        EXPECT_EQ(saved[16].addr, slot + 16 * 128);
        // 18 x 113 = 2,034, so a nineteenth read fetches the remaining 22 of the 2,056 bytes.
        EXPECT_EQ(packets(0x23).size(), 19u); // read back in 113-byte chunks
        const std::vector<uint8_t> head = dev->memory(FLASH_TYPE_SYSTEM, slot, 4);
        // Four zero bytes stand where the live block has its switch, so level and taps keep the
        // same offsets, +4 and +8, in both layouts.
        EXPECT_EQ(head, Bytes({0, 0, 0, 0}));
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 4), 0.8f);
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 8), taps[0]);
        // Tap 511 is the last one: it starts at offset 2,052 and ends the 2,056 bytes. Reading
        // zero there shows the padding was written over the erased flash.
        EXPECT_EQ(floatAt(FLASH_TYPE_SYSTEM, slot + 8 + 4 * 511), 0.0f);
        // The bar keeps its final value after the Save and is only hidden.
        EXPECT_EQ(bar()->value(), 100);
        EXPECT_FALSE(bar()->isVisibleTo(dlg.get()));
        EXPECT_TRUE(dlg->isEnabled());
    }
}

TEST_F(SlotEditors, DialSendsTheLevelAloneBetweenSwitchWrites)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        dial()->setValue(60);
        EXPECT_EQ(dial()->toolTip(), "60%");
        EXPECT_EQ(dev->requestCount(), 0u) << "no file: the dial only updates its tooltip";

        loadAndClick(makeWav("cab.wav"));
        dev->clearLog();
        // The handler is called directly, so the dial itself still reads 60. The 0.51 found below
        // shows that the level comes from the argument, not from the widget.
        dlg->OnDialMoved(51);
        const auto w = packets(0x22);
        // Off, level, on: unlike an audition, a dial move does not send the taps again.
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(w[0].addr, c.switchAddr);
        EXPECT_EQ(w[0].data, Bytes({0}));
        EXPECT_EQ(w[1].addr, c.switchAddr + 4);
        EXPECT_EQ(w[1].data.size(), 4u);
        EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 4), 0.51f);
        EXPECT_EQ(w[2].data, Bytes({1}));
    }
}

// Dial values that arrive while an audition or a save runs wait for it: the
// operation's requests stay together and the device ends at the last value.
TEST_F(SlotEditors, DialDuringAnOperationWaitsAndTheLastValueWins)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        prompts().answerFile(makeWav("cab.wav"));
        dlg->OnOpenIRFile();
        // The order matters: the audition loads the taps without which the Save would be refused.
        const std::vector<std::function<void()>> operations = {
            [&] { dlg->OnIrFileSelected(list()->item(0)); },
            [&] { dlg->OnSave(); },
        };
        int value = 60;
        for (const auto& operation : operations)
        {
            dev->clearLog();
            const int last = value + 10;
            // A zero timer fires the next time events are processed, which here happens inside the
            // running operation. The value is captured by copy because the loop changes it
            // afterwards.
            QTimer::singleShot(0, [&, value] { dial()->setValue(value); });
            QTimer::singleShot(0, [&, last] { dial()->setValue(last); });
            operation();
            // The operation's own requests first, then one level update.
            const auto w = writes();
            // Guards the n - 3 below, which would wrap around for a shorter log.
            ASSERT_GE(w.size(), 3u);
            const size_t n = w.size();
            EXPECT_EQ(w[n - 3], std::make_pair(c.switchAddr, size_t(1)));
            EXPECT_EQ(w[n - 2], std::make_pair(c.switchAddr + 4, size_t(4)));
            EXPECT_EQ(w[n - 1], std::make_pair(c.switchAddr, size_t(1)));
            // Leaves out the final three writes. An audition's first chunk also goes to switchAddr
            // + 4, but with 128 bytes, and its 4-byte last chunk goes 2,048 bytes further on, so
            // neither is taken for a level update.
            for (size_t i = 0; i + 3 < n; ++i)
                EXPECT_NE(w[i], std::make_pair(c.switchAddr + 4, size_t(4)))
                    << "no level update inside, write " << i;
            // Audition: 60 then 70, so 0.70 stays. Save: 75 then 85, so 0.85 stays. The first
            // value of each pair must not be the one left.
            EXPECT_FLOAT_EQ(floatAt(FLASH_TYPE_CTRL_PANEL, c.switchAddr + 4), last / 100.0f);
            // The next round starts at a value the dial does not already hold, since setting an
            // unchanged value emits no change signal.
            value = last + 5;
        }
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
    }
}

TEST_F(SlotEditors, SaveReportsEachFailureAndIsDisabledMeanwhile)
{
    CInstantWaits instant;
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const DWORD irBase = 0x40000;
        open(c, irBase);
        loadAndClick(makeWav("cab.wav"));
        slotBox()->setCurrentIndex(c.nSlots - 1);
        // The message names the slot's address in eight upper-case hex digits, for example
        // 0x00047000 for slot 8 at base 0x40000.
        const QString eraseFailed =
            QString::asprintf("Erase 0x%.8X failed!", unsigned(irBase + (c.nSlots - 1) * SLOT_SIZE));
        // The number after the command is how many such requests pass first: the very first erase
        // is refused, the sixth write is refused, and the second read goes unanswered for
        // REQUEST_ATTEMPTS tries so that repeating it does not help. The row without a fault comes
        // last and shows that the same dialog still saves after the three failures.
        const struct
        {
            const char* name;
            bool boFault;
            SSimFault fault;
            QString message;
        } faults[] = {
            {"erase refused", true, {SSimFault::NAK, 0x21, 0, 1, 1}, eraseFailed},
            {"write refused", true, {SSimFault::NAK, 0x22, 5, 1, 1}, "Write data failed !"},
            {"read-back lost",
             true,
             {SSimFault::NO_REPLY, 0x23, 1, REQUEST_ATTEMPTS, 0},
             "Read verify data failed !"},
            {"no fault", false, {}, "Successful!"},
        };
        for (const auto& f : faults)
        {
            SCOPED_TRACE(f.name);
            // Removes what the previous row may have left, so each row runs with its own fault
            // only.
            dev->clearFaults();
            if (f.boFault)
                dev->injectFault(f.fault);
            // -1 means the timer has not fired, which keeps that case apart from 0 for disabled
            // and 1 for enabled.
            int enabledDuring = -1;
            QTimer::singleShot(0, [&] { enabledDuring = dlg->isEnabled() ? 1 : 0; });
            dlg->OnSave();
            EXPECT_EQ(prompts().lastMessage(), f.message);
            EXPECT_TRUE(dlg->isEnabled());
            EXPECT_FALSE(bar()->isVisibleTo(dlg.get()));
            if (std::string(f.name) != "erase refused") // the erase alone processes no events
            {
                EXPECT_EQ(enabledDuring, 0) << "the dialog is disabled while it writes";
            }
            // After a refused erase the timer is still pending and holds a reference to
            // enabledDuring. It has to run here, before that variable goes out of scope.
            QCoreApplication::processEvents();
        }

        // The device returns other bytes than were written.
        dev->clearFaults();
        dev->setHandler(
            [](CSimDevice& d, const SSimRequest& r)
            {
                // Returning false leaves the request to the simulator's normal handling, so erase
                // and writes go through and only the read-back is falsified.
                if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != 0x23)
                    return false;
                // The reply has the right type, address and length and differs only in content.
                // That leads to the verify message rather than to the one for a failed read.
                d.reply(CSimDevice::makeReadReply(r.type, r.addr, std::vector<uint8_t>(r.len, 0x42)), r.cmd);
                return true;
            });
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Verify data failed !");
        dev->setHandler(nullptr);
    }
}

// A file the WAV reader refuses clears the taps of the file before it, and
// a Save needs a file.
TEST_F(SlotEditors, RefusedWavClearsTheTaps)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");

        loadAndClick(makeWav("good.wav"));
        const QString bad = makeRefusedWav("bad.wav");
        dev->clearLog();
        // The item belongs to no list; its text alone gives the handler the path.
        QListWidgetItem item(bad);
        dlg->OnIrFileSelected(&item);
        EXPECT_TRUE(prompts().lastMessage().contains("bad.wav"));
        EXPECT_EQ(dev->requestCount(), 0u);
        // The refusal shows that the taps of good.wav are gone: had they been kept, this Save
        // would have written them to the device.
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");
        EXPECT_EQ(dev->requestCount(), 0u);
    }
}

// A file whose format chunk states 0 Hz is refused in one box, the loader's,
// which says what is wrong; the taps of the file before are gone all the same.
TEST_F(SlotEditors, AFileOfNoRateIsRefusedInOneBox)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        loadAndClick(makeWav("good.wav"));
        // The last argument is the sample rate stated in the format chunk, here 0 Hz.
        const QString zero = makeWav("zero.wav", 600, 0);
        prompts().reset();
        dev->clearLog();
        QListWidgetItem item(zero);
        dlg->OnIrFileSelected(&item);
        // The whole list is compared, not just the last message, so a second box would fail the
        // test.
        EXPECT_EQ(prompts().messages(),
                  QStringList{QString("Wave file '%1' has an invalid format chunk").arg(zero)});
        EXPECT_EQ(dev->requestCount(), 0u);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Please select a IR wav sample file");
        EXPECT_EQ(dev->requestCount(), 0u);
    }
}

// Slot "n" lies at IR base + (n - 1) x 4,096; a slot at or past the area's
// end is refused before any erase, the last sector of the area is fine.
TEST_F(SlotEditors, SlotPastTheAreaEndIsRefused)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // The base is 0x79000 for eight slots and 0x77000 for ten, which puts the last slot at
        // 0x80000.
        open(c, AREA_END - DWORD(c.nSlots - 1) * SLOT_SIZE); // the last slot would start at the end
        loadAndClick(makeWav("cab.wav"));
        dev->clearLog();
        slotBox()->setCurrentIndex(c.nSlots - 1);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "No enough space!");
        EXPECT_TRUE(packets(0x21).empty());

        // One slot lower starts at 0x7F000 and ends exactly at the area's end.
        slotBox()->setCurrentIndex(c.nSlots - 2);
        dlg->OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        // The log was not cleared after the refused Save, so a count of one also shows that the
        // refusal erased nothing.
        ASSERT_EQ(packets(0x21).size(), 1u);
        EXPECT_EQ(packets(0x21)[0].addr, AREA_END - SLOT_SIZE);
    }
}

TEST_F(SlotEditors, FactoryIrRestore)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const DWORD irBase = 0x40000;
        open(c, irBase);
        // The 100 bytes after the image show that a longer file is accepted and that the surplus
        // is not written to the device.
        const QByteArray file = pattern(int(c.factoryOffset + c.factoryBytes + 100), 3);
        makeFactoryFile(c.factoryFile, file);

        expectFactoryIrDeclined([&] { dlg->OnFactoryIR(); });

        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        const auto erases = packets(0x21);
        // One erase per slot, 8 or 10. The log still covers the declined attempt, so that one must
        // not have erased anything either.
        ASSERT_EQ(erases.size(), size_t(c.factoryBytes / SLOT_SIZE));
        for (size_t i = 0; i < erases.size(); ++i)
            EXPECT_EQ(erases[i].addr, irBase + i * SLOT_SIZE);
        const std::vector<uint8_t> image = dev->memory(FLASH_TYPE_SYSTEM, irBase, c.factoryBytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())),
                  file.mid(int(c.factoryOffset), int(c.factoryBytes)));
        // The byte right after the image still reads as erased flash, so the restore stopped at
        // its end.
        EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, irBase + c.factoryBytes, 1), Bytes({0xFF}));
        prompts().reset();
    }
}

TEST_F(SlotEditors, FactoryIrRestoreRefusals)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        // One byte short of offset + image: refused before any erase.
        makeFactoryFile(c.factoryFile, pattern(int(c.factoryOffset + c.factoryBytes - 1)));
        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_TRUE(prompts().lastMessage().contains("too short"));
        EXPECT_EQ(dev->requestCount(), 0u);

        // A missing file: the open-failure box.
        QFile::remove(ZERE::GetAppDir() + "bin/" + c.factoryFile);
        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_EQ(prompts().lastMessage(),
                  QString("Open file '%1' failed, it may be occupied by other process").arg(c.factoryFile));

        // From one sector below the last fitting base: past the end.
        makeFactoryFile(c.factoryFile, pattern(int(c.factoryOffset + c.factoryBytes)));
        // The base is 0x79000 or 0x77000, so the image would end at 0x81000, one sector too far.
        // The file is complete this time, which leaves the range as the only reason to refuse.
        open(c, AREA_END - c.factoryBytes + SLOT_SIZE);
        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_EQ(prompts().lastMessage(), "No enough space!");
        EXPECT_EQ(dev->requestCount(), 0u);

        // Ending exactly at the area's end is fine.
        open(c, AREA_END - c.factoryBytes);
        prompts().answerYes();
        dlg->OnFactoryIR();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
    }
}

TEST_F(SlotEditors, SettingsResetWritesTheTable)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        // Declining comes first, so the request count of zero shows that nothing is sent before
        // the user has agreed.
        prompts().answerNo();
        dlg->OnResetSound();
        EXPECT_EQ(prompts().questions().last(), "Restore the equipment to factory Settings?");
        EXPECT_EQ(prompts().prompts().back().strTitle, "Warning!");
        EXPECT_EQ(dev->requestCount(), 0u);

        prompts().answerYes();
        dlg->OnResetSound();
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        EXPECT_TRUE(packets(0x21).empty()) << "the settings are not erased first";
        std::vector<uint8_t> expected = c.settings;
        // One extra byte lets a single comparison check both the table and the untouched byte
        // behind it: 49 bytes for the basic editor, 101 for the ten-slot one.
        expected.push_back(0xFF); // nothing beyond the table
        EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, 0x30000, UINT(expected.size())), expected);
    }
}

// Save, factory restore and settings reset never touch another device than
// the one the editor was opened for; a closed link says so.
TEST_F(SlotEditors, DeviceOperationsNeedTheSameDevice)
{
    for (const SSlotCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        open(c);
        loadAndClick(makeWav("cab.wav"));
        // Taps are loaded and the factory file is long enough, so the changed device is the only
        // thing left for the operations to refuse.
        makeFactoryFile(c.factoryFile, pattern(int(c.factoryOffset + c.factoryBytes)));
        // The second device has the other editor's chip but the same IR base, so the slot
        // addresses alone would not tell the two apart.
        ASSERT_TRUE(openOtherDevice(c.chip == 10030 ? 10031 : 10030, 0x40000));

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
            [&] { dlg->OnIrFileSelected(list()->item(0)); },
        };
        for (const auto& op : operations)
        {
            op();
            EXPECT_TRUE(prompts().lastMessage().contains("not the one this editor was opened for"));
        }
        // Counted after the four operations, so none of them, the audition included, sent the
        // second device even a single request.
        EXPECT_EQ(other->requestCount(), 0u);

        // A click meanwhile only loads the file.
        expectLossSaidByTheNextSave(*dlg, [&] { dlg->OnIrFileSelected(list()->item(0)); });
    }
}
