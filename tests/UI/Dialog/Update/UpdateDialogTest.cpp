/*
 * Drives the update dialog against a simulated device and checks its title, buttons, progress bar,
 * message boxes and the flash operations the device logs. A test usually plugs in a device, makes
 * the dialog, points it at a local pack, clears the logs and clicks Update, which returns only
 * when the update is over. Timer ticks, drops and progress events are sent by hand, so little
 * depends on real time. The path of the pack being written is kept in the configuration during an
 * update, and some tests plant that record to check resuming. The last test runs the dialog from
 * the launcher with its detection thread.
 */
#include "UpdateDialogFixture.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace
{
using UpdateDialog = CUpdateDialogTest;

// sendEvent delivers the key before it returns and does not take ownership, so the event can live
// on the stack.
void pressEsc(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

TEST_F(UpdateDialog, OpensInTheModeOfTheDeviceItFinds)
{
    // A device in update mode: its model and version, web mode, Update ready.
    open();
    EXPECT_EQ(dlg->windowTitle(), B + " - (Connected - Cyclet ProHN2, Ver=V1.2.3)");
    // The dialog is not shown in this test, so isVisible would be false for every widget.
    // isVisibleTo tells whether a widget would appear if the dialog did.
    EXPECT_TRUE(ui().m_comNewSoftware->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_editPath->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_btnOpen->isVisibleTo(dlg.get()));
    EXPECT_TRUE(ui().m_btnUpdate->isEnabled());
    EXPECT_FALSE(ui().progressBar->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_btnAutoUpdate->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_bmpOK->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_bmpError->isVisibleTo(dlg.get()));
    // An id of -1 means that the timer is not running; fire() relies on the same value to reject a
    // tick for a stopped timer.
    EXPECT_EQ(dlg->auto_update_timer_id(), -1);
    EXPECT_EQ(dlg->auto_action_timer_id(), -1);
    EXPECT_EQ(dlg->reconnect_timer_id(), -1);
    EXPECT_FALSE(dlg->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(dlg->size(), QSize(774, 508));
    // Already in update mode, so the dialog must not switch the device again.
    EXPECT_EQ(dev->modeChangeCount(), 0);
    // No server is set: the list says it cannot be fetched, without a box.
    EXPECT_EQ(ui().m_comNewSoftware->count(), 0);
    EXPECT_TRUE(ui().m_labelListState->isVisibleTo(dlg.get()));
    EXPECT_TRUE(ui().m_labelListState->text().contains("cannot be fetched"));
    EXPECT_EQ(prompts().messageCount(), 0);

    // The check box switches to the local pack and back.
    ui().m_btnSelLocal->click();
    EXPECT_TRUE(ui().m_editPath->isVisibleTo(dlg.get()));
    EXPECT_TRUE(ui().m_btnOpen->isVisibleTo(dlg.get()));
    EXPECT_TRUE(ui().m_labelPath->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_comNewSoftware->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_labelListState->isVisibleTo(dlg.get()));
    ui().m_btnSelLocal->click();
    EXPECT_TRUE(ui().m_comNewSoftware->isVisibleTo(dlg.get()));

    // A device in application mode is sent to update mode and the link closed.
    open(OUR_CHIP, false);
    EXPECT_EQ(dlg->windowTitle(), B + " - (Please enter update mode !)");
    EXPECT_FALSE(ui().m_btnUpdate->isEnabled());
    EXPECT_FALSE(link->is_open());
    ASSERT_TRUE(backFromModeChange());
    // One change, counted by the device itself. It stays at 1 after the reconnect below, which
    // shows that a device found again in update mode is not sent round once more.
    EXPECT_EQ(dev->modeChangeCount(), 1);
    EXPECT_TRUE(dev->inUpdateMode());
    // Back in update mode, found again: model, version, Update.
    reconnect();
    EXPECT_EQ(dlg->windowTitle(), B + " - (Connected - Cyclet ProHN2, Ver=V1.2.3)");
    EXPECT_TRUE(ui().m_btnUpdate->isEnabled());
    EXPECT_EQ(dev->modeChangeCount(), 1);

    // No device at all.
    dlg.reset();
    // The old dialog was built on this link, so it is destroyed before the link is closed.
    link->close();
    makeDialog();
    EXPECT_EQ(dlg->windowTitle(), B + " - (No device connected !)");
    EXPECT_FALSE(ui().m_btnUpdate->isEnabled());
}

// Follows one update from click to finish: 10000 bytes at 0x20000 take three sectors of 0x1000
// bytes. The expected progress, flash operations and checksums are all derived from these numbers.
TEST_F(UpdateDialog, AWholeUpdateFromALocalPack)
{
    open();
    const QByteArray data = PatternBytes(10000, 7);
    const QString path = writePack(packOf({{Layout(0, 0x20000, 0x30000, 0x1000), data}}));
    local(path);
    // Zeros over all three sectors (0x3000 bytes) make sure that the data found at the end was put
    // there by this update.
    dev->setMemory(0, 0x20000, std::vector<uint8_t>(0x3000, 0x00));
    // Drops the requests made while the dialog opened, so that the logs hold the update alone.
    dev->clearLog();
    // Needed here because the checks below use isVisible, which is false as long as the dialog
    // itself is hidden.
    dlg->show();

    // Counts the progress values seen. The checks run at the first one only, and the count proves
    // afterwards that they ran at all.
    int checks = 0;
    // The slot runs inside the update, at the moment the bar moves, which is the way this test
    // gets to look at the dialog while it is working.
    QObject::connect(ui().progressBar, &QProgressBar::valueChanged,
                     [&](int)
                     {
                         if (checks++ > 0)
                             return;
                         // While it runs: the bar shows, nothing else starts, and the
                         // pack is recorded as the update in progress.
                         EXPECT_EQ(dlg->work_state(), CUpdateDialog::WORK_STATE_UPDATE);
                         EXPECT_TRUE(ui().progressBar->isVisible());
                         EXPECT_FALSE(ui().m_btnUpdate->isEnabled());
                         EXPECT_FALSE(ui().m_editPath->isEnabled());
                         EXPECT_FALSE(ui().m_btnSelLocal->isEnabled());
                         EXPECT_EQ(unfinished(), path);
                         // Close and Esc are refused, not put off.
                         EXPECT_FALSE(dlg->close());
                         pressEsc(dlg.get());
                         // close, Esc and reject are separate ways out of a dialog, so each is
                         // tried.
                         dlg->reject();
                         // A click on a disabled button does nothing in Qt. The direct call after
                         // it goes round the button and shows that the dialog itself refuses a
                         // second update; a nested one would add values to progress and operations
                         // to the log.
                         ui().m_btnUpdate->click();
                         dlg->OnUpdateFirmware();
                     });
    // Erasing fills the bar to 80 and writing the rest, rounded down: sector 1 of 3 gives 80 * 1 /
    // 3 = 26. Each of the two write runs starts again from 80, so chunk 1 of 6 gives 80 + 20 / 6 =
    // 83 and chunk 1 of 4 gives 80 + 20 / 4 = 85.
    ui().m_btnUpdate->click();

    // Three sectors erased (the bar at 26, 53, 80), bytes 4096..9999 written
    // first in six chunks of 1024, then the first sector in four.
    EXPECT_EQ(progress, (std::vector<int>{26, 53, 80, 83, 86, 90, 93, 96, 100, 85, 90, 95, 100}));
    EXPECT_EQ(erases(), (std::vector<SFlashOp>{{0, 0x20000, 0}, {0, 0x21000, 0}, {0, 0x22000, 0}}));
    const std::vector<SFlashOp> w = writes();
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w.front(), (SFlashOp{0, 0x21000, 1024}));
    // The sixth chunk starts 5 * 1024 bytes after 0x21000, at 0x22400, and holds what is left:
    // 5904 - 5120 = 784 bytes.
    EXPECT_EQ(w[5], (SFlashOp{0, 0x22400, 784}));
    EXPECT_EQ(w[6], (SFlashOp{0, 0x20000, 1024}));
    // Each run is verified as a whole: 10000 - 4096 = 5904 bytes from the second sector on, then
    // the 4096 bytes of the first.
    EXPECT_EQ(checksums(), (std::vector<SFlashOp>{{0, 0x21000, 5904}, {0, 0x20000, 4096}}));
    EXPECT_EQ(memory(0, 0x20000, data.size()), data);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_GT(checks, 0);

    // Over: idle, the bar hidden, nothing left to resume, the dialog still open.
    EXPECT_EQ(dlg->work_state(), CUpdateDialog::WORK_STATE_IDLE);
    EXPECT_FALSE(ui().progressBar->isVisible());
    EXPECT_TRUE(ui().m_btnUpdate->isEnabled());
    EXPECT_TRUE(unfinished().isEmpty());
    // Lets queued events run. Had one of the refused attempts merely been postponed, the dialog
    // would close here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->close());
}

// The pack lists its entries as 0x10000, 0x0, 0x8000, in neither order, so both the erase order
// and the write order must come from sorting by address.
TEST_F(UpdateDialog, EntriesAreErasedUpwardsAndWrittenDownwards)
{
    open();
    // Three different lengths let the write log tell the entries apart. Each is below 1024 bytes
    // and so takes a single write.
    const QByteArray a = PatternBytes(100, 1);
    const QByteArray b = PatternBytes(200, 2);
    const QByteArray c = PatternBytes(300, 3);
    local(writePack(packOf({{Layout(0, 0x10000, 0x11000, 0x1000), a},
                            {Layout(0, 0x0, 0x1000, 0x1000), b},
                            {Layout(0, 0x8000, 0x9000, 0x1000), c}})));
    dev->clearLog();
    ui().m_btnUpdate->click();
    EXPECT_EQ(erases(), (std::vector<SFlashOp>{{0, 0x0, 0}, {0, 0x8000, 0}, {0, 0x10000, 0}}));
    EXPECT_EQ(writes(), (std::vector<SFlashOp>{{0, 0x10000, 100}, {0, 0x8000, 300}, {0, 0x0, 200}}));
    EXPECT_EQ(memory(0, 0x0, b.size()), b);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    // Without a path there is nothing to write.
    prompts().reset();
    dev->clearLog();
    ui().m_editPath->clear();
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"No update file selected !"});
    // The missing path is noticed before anything is sent to the device.
    EXPECT_EQ(dev->requestCount(), 0u);
}

// The firmware written may change what the device reports about itself: the
// title follows, and the device stays the dialog's own.
TEST_F(UpdateDialog, AnUpdateThatRewritesTheHardwareBlock)
{
    open();
    QByteArray sector = PatternBytes(0x1000, 2);
    // The hardware block at 0x2100: version 2.0.0, chip 10028.
    const QByteArray block = QByteArray::fromHex("00000200"
                                                 "2c270000");
    // The entry starts at 0x2000, so offset 0x100 lands on 0x2100. The values are little-endian:
    // 2c 27 00 00 is 0x272C, which is 10028. The replacement has the length of what it replaces,
    // so the sector keeps its 0x1000 bytes.
    sector.replace(0x100, block.size(), block);
    local(writePack(packOf({{Layout(0, 0x2000, 0x3000, 0x1000), sector}})));
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(dlg->windowTitle(), B + " - (Connected - Cyclet Mini MTP128, Ver=V2.0.0)0xffff");

    prompts().reset();
    shift = true; // the pack names the chip the device had
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
}

// The pack's product id is compared with the device's chip before anything is erased. Holding
// Shift overrides a mismatch, and a device that reports 0xFFFFFFFF as its chip takes any pack.
TEST_F(UpdateDialog, TheProductCheckAndShift)
{
    struct SCase
    {
        const char* name;
        UINT chip;
        QByteArray product;
        bool shift;
        QStringList messages;
    };
    const QString mismatch = "File not match the connected device,please confirm";
    // clang-format off
    const SCase cases[] = {
        {"pack for this device",        OUR_CHIP,   "10029", false, {"Successful!"}},
        {"pack for another device",     OUR_CHIP,   "10027", false, {mismatch, "Failed!"}},
        {"another device, Shift held",  OUR_CHIP,   "10027", true,  {"Successful!"}},
        {"device without a chip id",    0xFFFFFFFF, "10027", false, {"Successful!"}},
    };
    // clang-format on
    const QByteArray data = PatternBytes(500, 4);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(c.chip);
        local(writePack(packOf({{Layout(0, 0x4000, 0x5000, 0x1000), data}}, c.product)));
        dev->clearLog();
        prompts().reset();
        // The function installed in SetUp reads this member at each call, so setting it after the
        // dialog was made still takes effect.
        shift = c.shift;
        ui().m_btnUpdate->click();
        EXPECT_EQ(prompts().messages(), c.messages);
        // The expected messages also decide the flash checks: a refused pack must leave the erase
        // log empty.
        const bool written = c.messages == QStringList{"Successful!"};
        EXPECT_EQ(erases().empty(), !written);
        if (written)
        {
            EXPECT_EQ(memory(0, 0x4000, data.size()), data);
        }
        // The record of an unfinished update is gone after a refusal as well as after a success.
        EXPECT_TRUE(unfinished().isEmpty());
    }
}

// Each fault names the command it hits: 0x21 erases, 0x22 writes, 0x24 asks for a checksum. The
// number after it is how many such commands pass first, so {NAK, 0x21, 1} lets sector 0x0000
// through and fails at 0x1000, the address in the message.
TEST_F(UpdateDialog, AFailingDeviceIsNeverReportedAsSuccessful)
{
    struct SCase
    {
        const char* name;
        SSimFault fault;
        QString message;
    };
    // clang-format off
    const SCase cases[] = {
        {"second erase refused",  {SSimFault::NAK, 0x21, 1},       "Erase sector failed,address=0x00001000"},
        {"an erase unanswered",   {SSimFault::NO_REPLY, 0x21, 2, -1}, "Erase sector failed,address=0x00002000"},
        {"write refused",         {SSimFault::NAK, 0x22, 1},       "Write data failed !"},
        {"device gone mid-write", {SSimFault::DISAPPEAR, 0x22, 2}, "Write data failed !"},
        {"verification differs",  {SSimFault::WRONG_SUM, 0x24},    "Verify data failed"},
        {"checksum unanswered",   {SSimFault::NO_REPLY, 0x24, 0, -1}, "Write data timeout !"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        open();
        local(writePack(packOf({{Layout(0, 0x0, 0x4000, 0x1000), PatternBytes(9000, 5)}})));
        dev->clearLog();
        // Injected only after the dialog has opened, so the fault meets the update and not the
        // requests made on opening.
        dev->injectFault(c.fault);
        prompts().reset();
        ui().m_btnUpdate->click();
        // Two boxes: the first gives the reason, the second the result. A success message in the
        // list would fail the comparison.
        EXPECT_EQ(prompts().messages(), (QStringList{c.message, "Failed!"}));
        EXPECT_EQ(dlg->work_state(), CUpdateDialog::WORK_STATE_IDLE);
        EXPECT_FALSE(ui().progressBar->isVisibleTo(dlg.get()));
        // A reported failure also clears the record. It remains only when the update never came to
        // an end, the case the next test sets up.
        EXPECT_TRUE(unfinished().isEmpty());
    }
}

TEST_F(UpdateDialog, TheUnfinishedUpdateIsOfferedAgain)
{
    // The program ended in the middle of an update of a pack made for another
    // chip (taken with Shift): the record and a half-written device remain.
    plug();
    const QByteArray data = PatternBytes(6000, 8);
    const QString path = writePack(packOf({{Layout(0, 0x2000, 0x4000, 0x1000), data}}, "10027"));
    // Makes the first of the two sectors read as erased, so the resumed update has to fill it for
    // the comparison below to hold.
    dev->setMemory(0, 0x2000, std::vector<uint8_t>(0x1000, 0xFF));
    // An update writes this record itself while it runs. Planting it by hand imitates a program
    // that ended before it could be cleared.
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, path);

    // Opened as the launcher opens it, nothing resumes by itself.
    makeDialog();
    EXPECT_EQ(dlg->auto_action_timer_id(), -1);
    EXPECT_EQ(unfinished(), path);

    // Opened to continue: once its timer comes, the recorded pack goes in, forced.
    makeDialog(false, AUTO_ACTION_CONTINUE_NOT_FINISHED);
    dev->clearLog();
    EXPECT_EQ(prompts().messageCount(), 0);
    // The tick starts the resume and runs it to the end. The pack is made for 10027 and Shift is
    // not held, so without the forcing this would end in the product mismatch.
    fire(dlg->auto_action_timer_id());
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x2000, data.size()), data);
    EXPECT_TRUE(unfinished().isEmpty());
    // The timer is stopped once it has done its work, so the update is not repeated.
    EXPECT_EQ(dlg->auto_action_timer_id(), -1);
    EXPECT_EQ(dlg->work_state(), CUpdateDialog::WORK_STATE_IDLE);

    // A record of a pack that is gone.
    prompts().reset();
    dev->clearLog();
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, packs.filePath("gone.dat"));
    makeDialog(false, AUTO_ACTION_CONTINUE_NOT_FINISHED);
    fire(dlg->auto_action_timer_id());
    EXPECT_EQ(
        prompts().messages(),
        QStringList{"The last updating file is inexist, you need select a local update file, if you do not "
                    "have, please contact the sales!"});
    // The pack is looked for before the device is touched.
    EXPECT_EQ(dev->requestCount(), 0u);

    // A device that is still in application mode is switched first; the
    // resume waits until it is back in update mode.
    dlg.reset();
    plug(OUR_CHIP, false);
    prompts().reset();
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, path);
    makeDialog(false, AUTO_ACTION_CONTINUE_NOT_FINISHED);
    // The link is closed while the device changes its mode. The tick must neither report an error
    // nor drop the record, or there would be nothing to resume afterwards.
    fire(dlg->auto_action_timer_id());
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(unfinished(), path);
    reconnect();
    // fire() fails on an id of -1, so this also shows that the early tick left the timer running.
    fire(dlg->auto_action_timer_id());
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x2000, data.size()), data);
    EXPECT_TRUE(unfinished().isEmpty());
}

// Adds the looper's packs to the fixture. They are written in SetUp because the update runs while
// the dialog is being constructed and must find them there.
class LooperAtOpening : public UpdateDialog
{
  protected:
    void SetUp() override
    {
        UpdateDialog::SetUp();
        ASSERT_TRUE(writeLooperPacks());
    }
};

// The looper waiting in update mode is updated while the dialog is being made,
// with the pack that its NAND chip asks for.
TEST_F(LooperAtOpening, ThePackFollowsTheNandChip)
{
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> id;
        QStringList messages;
        // Points at the data expected in flash; null means that the device must stay untouched.
        const QByteArray* written;
    };
    // The marker fills bytes 4 to 7 of the id block. The first bytes select the pack, and the last
    // case flips one bit of the final marker byte, which must stop the update although the chip
    // itself is the 64 MiB one.
    const BYTE* m = CUpdateEngine::LOOPER_NAND_MARKER;
    // clang-format off
    const SCase cases[] = {
        {"64 MiB chip",  {0x1C, 0xD5, 0x90, 0x95, m[0], m[1], m[2], m[3]},                 {"Successful!"}, &data64},
        {"other chip",   {0xDA, 0xEC, 0x90, 0x95, m[0], m[1], m[2], m[3]},                 {"Successful!"}, &data128},
        {"wrong marker", {0x1C, 0xD5, 0x90, 0x95, m[0], m[1], m[2], uint8_t(m[3] ^ 1)},    {"NAND ID check failed!"}, nullptr},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        dlg.reset();
        plug(CUpdateEngine::LOOPER_SPECIAL_CHIP_ID);
        // The id has to be in place before makeDialog, since the dialog reads it and updates
        // during construction.
        dev->setMemory(1, 0xFFFFFFF0, c.id);
        dev->clearLog();
        prompts().reset();
        makeDialog();
        EXPECT_EQ(prompts().messages(), c.messages);
        // Where no pack is expected, the check has to fail before the first erase.
        EXPECT_EQ(erases().empty(), c.written == nullptr);
        if (c.written)
        {
            EXPECT_EQ(memory(0, 0x0, 300), *c.written);
        }
        EXPECT_EQ(dlg->windowTitle(), B + " - (Connected - Cyclet Mini MTPm, Ver=V1.2.3)");
        EXPECT_EQ(dlg->work_state(), CUpdateDialog::WORK_STATE_IDLE);
        EXPECT_FALSE(ui().progressBar->isVisibleTo(dlg.get()));
    }

    dlg.reset();
    plug(CUpdateEngine::LOOPER_SPECIAL_CHIP_ID);
    // 0x23 is the command that reads the id. An unanswered read is reported with its own message
    // and, like a wrong marker, erases nothing.
    dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, -1});
    prompts().reset();
    makeDialog();
    EXPECT_EQ(prompts().messages(), QStringList{"Read NAND ID failed!"});
    EXPECT_TRUE(erases().empty());
}

// For two models the title ends with the first two id bytes as a little-endian hex number: 2C DA
// becomes 0xda2c. A value of one digit is padded with a blank, so 05 00 gives "0x 5". Other models
// get no suffix even if the id can be read.
TEST_F(UpdateDialog, TheTitleShowsTheNandChipOfTwoModels)
{
    struct SCase
    {
        const char* name;
        UINT chip;
        std::vector<uint8_t> id; // empty: the read is not answered
        QString title;
    };
    // clang-format off
    const SCase cases[] = {
        {"MTP64",              10027,    {0x2C, 0xDA}, B + " - (Connected - Cyclet Mini MTP64, Ver=V1.2.3)0xda2c"},
        {"MTP128, one digit",  10028,    {0x05, 0x00}, B + " - (Connected - Cyclet Mini MTP128, Ver=V1.2.3)0x 5"},
        {"MTP128, no answer",  10028,    {},           B + " - (Connected - Cyclet Mini MTP128, Ver=V1.2.3)"},
        {"another model",      OUR_CHIP, {0x2C, 0xDA}, B + " - (Connected - Cyclet ProHN2, Ver=V1.2.3)"},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        dlg.reset();
        plug(c.chip);
        if (c.id.empty())
            dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, -1});
        else
            dev->setMemory(1, 0xFFFFFFF0, c.id);
        makeDialog();
        EXPECT_EQ(dlg->windowTitle(), c.title);
        // An unanswered read only leaves the suffix out; unlike for the looper, no box appears.
        EXPECT_EQ(prompts().messageCount(), 0);
    }
}

// The dialog belongs to the device it was opened for. A stranger is refused, but a device that
// changes its chip id because the dialog switched its mode stays accepted, and a dialog opened
// without a device adopts the first that comes.
TEST_F(UpdateDialog, AnotherDeviceIsRefusedTheDialogsOwnIsNot)
{
    // Opened for one device; another one is found in its place.
    open();
    const QString path = writePack(packOf({{Layout(0, 0x4000, 0x5000, 0x1000), PatternBytes(100)}}));
    local(path);
    link->close();
    dev.reset(new CSimDevice("Other"));
    dev->setName("Other");
    dev->setHardwareInfo(0x010000, 10026, 0, 0);
    dev->setMode(true);
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    dlg->OnDeviceConnectStatusChanged(1);
    // Cleared after the dialog has been told of the device, so the count of 0 below speaks for the
    // refused update alone.
    dev->clearLog();
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{NOT_MINE});
    EXPECT_EQ(dev->requestCount(), 0u);

    // A device whose updater reports another chip than its application is
    // still the dialog's own once the dialog itself switched it.
    prompts().reset();
    open(OUR_CHIP, false);
    local(path);
    ASSERT_TRUE(backFromModeChange());
    EXPECT_EQ(dev->modeChangeCount(), 1);
    // Changed while the device is back on the bus but not yet linked again, so the dialog first
    // sees the new chip on reconnecting.
    dev->setHardwareInfo(0x000100, 10028, 0, 0);
    reconnect();
    EXPECT_EQ(dlg->windowTitle(), B + " - (Connected - Cyclet Mini MTP128, Ver=V0.1.0)0xffff");
    shift = true; // the pack is made for the application's chip
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});

    // Opened with no device: the first one that comes is the dialog's.
    prompts().reset();
    dlg.reset();
    link->close();
    makeDialog();
    local(path);
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    dlg->OnDeviceConnectStatusChanged(1);
    // Shift is still held from the step above. The device now reports 10028, so the pack would
    // otherwise fail the product check.
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
}

TEST_F(UpdateDialog, APackDroppedOnTheDialog)
{
    open();
    const QByteArray data = PatternBytes(700, 9);
    // Both packs write to the same address with different patterns, so the flash contents tell
    // which of them was used.
    const QString first =
        writePack(packOf({{Layout(0, 0x6000, 0x7000, 0x1000), PatternBytes(700, 1)}}), "a.dat");
    const QString second = writePack(packOf({{Layout(0, 0x6000, 0x7000, 0x1000), data}}), "b.dat");

    // A drag that carries text without a file must be turned down on entering.
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &drop);
    // The last file stays; web mode keeps showing the list.
    EXPECT_EQ(ui().m_editPath->text(), second);
    EXPECT_FALSE(ui().m_editPath->isVisibleTo(dlg.get()));

    // The dropped path was stored while its field was hidden. Switching to local mode is enough to
    // use it.
    ui().m_btnSelLocal->click();
    dev->clearLog();
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
}

TEST_F(UpdateDialog, AChosenPackAndItsFolderAreRemembered)
{
    open();
    const QString path = writePack(packOf({{Layout(0, 0x6000, 0x7000, 0x1000), PatternBytes(10)}}), "c.dat");
    ZERE::writeConfig(CUpdateDialog::FIRMWARE_DIR_KEY, "/start/here/");
    // Provides an answer for one file box. The second click below finds none left and counts as
    // cancelled.
    prompts().answerFile(path);
    ui().m_btnSelLocal->click();
    ui().m_btnOpen->click();
    // Must be an ASSERT, because the lines below index the first prompt.
    ASSERT_EQ(prompts().prompts().size(), 1u);
    EXPECT_EQ(prompts().prompts()[0].strText, "Open firmware file");
    EXPECT_EQ(prompts().prompts()[0].strDir, "/start/here/");
    EXPECT_EQ(prompts().prompts()[0].strFilter, "DAT Files(*.dat)");
    EXPECT_EQ(ui().m_editPath->text(), path);
    // The folder of the chosen pack replaces the starting one, stored with its closing slash.
    EXPECT_EQ(ZERE::readConfig(CUpdateDialog::FIRMWARE_DIR_KEY), packs.path() + "/");
    // Cancelled: nothing changes.
    ui().m_btnOpen->click();
    EXPECT_EQ(ui().m_editPath->text(), path);
}

// Sends progress events from 1 of 10 to 10 of 10 in each state. A download uses the whole bar, so
// 1 of 10 gives 10. In an update these events cover the last fifth, so 1 of 10 gives 80 + 20 / 10
// = 82.
TEST_F(UpdateDialog, ProgressOfTheWorkStates)
{
    open();
    struct SCase
    {
        CUpdateDialog::EWorkState state;
        std::vector<int> values;
    };
    const SCase cases[] = {
        {CUpdateDialog::WORK_STATE_UPDATE, {82, 84, 86, 88, 90, 92, 94, 96, 98, 100}},
        {CUpdateDialog::WORK_STATE_DOWNLOAD, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(int(c.state));
        dlg->begin_work_state(c.state);
        // Cleared after the state has begun, so a value set by beginning it does not count.
        progress.clear();
        for (UINT i = 1; i <= 10; ++i)
        {
            CEventBase e(EVENT_TYPE_PROGRESS, i, 10);
            QCoreApplication::sendEvent(dlg.get(), &e);
        }
        EXPECT_EQ(progress, c.values);
        dlg->end_work_state();
    }
    // Idle: the bar stays where it is.
    CEventBase e(EVENT_TYPE_PROGRESS, 1, 10);
    QCoreApplication::sendEvent(dlg.get(), &e);
    // 100 is left over from the last download event. An idle dialog that still took the event
    // would have moved the bar back.
    EXPECT_EQ(ui().progressBar->value(), 100);
}

// In auto mode a timer tick starts the update, and the result appears as a picture. The update is
// due once for each connection, and a product mismatch does not stop it.
TEST_F(UpdateDialog, AutoModeShowsPicturesInsteadOfBoxes)
{
    // Written before the dialog is made, as the check box takes its state from this setting. SetUp
    // has just emptied it.
    ZERE::write_config(CUpdateDialog::AUTO_UPDATE_KEY, true);
    open(OUR_CHIP, true, true);
    EXPECT_TRUE(ui().m_btnAutoUpdate->isVisibleTo(dlg.get()));
    EXPECT_TRUE(ui().m_btnAutoUpdate->isChecked());
    const QByteArray data = PatternBytes(800, 3);
    // The device was found in update mode: the update is due at the next tick.
    local(writePack(packOf({{Layout(0, 0x6000, 0x7000, 0x1000), data}}, "10027")));
    fire(dlg->auto_update_timer_id());
    EXPECT_EQ(memory(0, 0x6000, data.size()), data) << "auto update passes the product check";
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_TRUE(ui().m_bmpOK->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_bmpError->isVisibleTo(dlg.get()));
    // Once done, the next tick starts nothing.
    dev->clearLog();
    // Nothing was unplugged in between, so a repeat here would write the same device again at
    // every tick.
    fire(dlg->auto_update_timer_id());
    EXPECT_EQ(dev->requestCount(), 0u);

    // A failure shows the other picture; the engine's own box remains.
    dlg->OnDeviceConnectStatusChanged(1);
    // The dialog has just been told of a connection again, which makes the next update due. The
    // path leads to no pack, so that update has to fail.
    local(packs.filePath("gone.dat"));
    fire(dlg->auto_update_timer_id());
    // Just the reason is shown; the usual "Failed!" box is replaced by the picture.
    EXPECT_EQ(prompts().messages(), QStringList{"Open file failed"});
    EXPECT_TRUE(ui().m_bmpError->isVisibleTo(dlg.get()));
    EXPECT_FALSE(ui().m_bmpOK->isVisibleTo(dlg.get()));
    // A lost device hides both.
    dlg->OnDeviceConnectStatusChanged(0);
    EXPECT_FALSE(ui().m_bmpError->isVisibleTo(dlg.get()));

    // Unticked, the choice is remembered and nothing starts by itself.
    ui().m_btnAutoUpdate->click();
    // The default passed is true, so false can only come from a value that was really stored.
    EXPECT_FALSE(ZERE::read_config(CUpdateDialog::AUTO_UPDATE_KEY, true).toBool());
    dlg->OnDeviceConnectStatusChanged(1);
    // Leaves out whatever the dialog asked on being told of the connection, so the count covers
    // the tick alone.
    dev->clearLog();
    fire(dlg->auto_update_timer_id());
    EXPECT_EQ(dev->requestCount(), 0u);
}

// Each part of the version takes one byte, the last part the lowest: 1.2.3 becomes 0x010203 and
// 2.0.15 becomes 0x02000F. With two parts the top byte stays zero, so 3.1 is 0x000301. Text after
// the number is ignored, and a name without a "v" works too.
TEST_F(UpdateDialog, VersionFromAFileName)
{
    struct SCase
    {
        const char* name;
        UINT version;
    };
    // clang-format off
    const SCase cases[] = {
        {"Pack_V1.2.3_beta.dat",  0x010203},
        {"pack-v2.0.15-rc.dat",   0x02000F},
        {"Loop_v3.1",             0x000301},
        {"1.4-final.dat",         0x000104},
        {"a-v1.0_v2.0",           0x000200}, // "_v" is looked for first
    };
    // clang-format on
    for (const SCase& c : cases)
        EXPECT_EQ(CUpdateDialog::get_verion_from_file_name(c.name), c.version) << c.name;
}

// The launcher's row opens the dialog; the device it switches comes back
// through the launcher's detection.
TEST_F(UpdateDialog, TheLauncherOpensItAndFindsTheDeviceAgain)
{
    const std::chrono::milliseconds oldPeriod = CMidiDevDetectThread::default_period();
    // Set before the launcher exists, so that its detection looks for devices every 5 ms and the
    // test need not wait long.
    CMidiDevDetectThread::set_default_period(std::chrono::milliseconds(5));
    dev.reset(new CSimDevice("Looper"));
    dev->setName("Looper");
    dev->setHardwareInfo(0x010203, OUR_CHIP, 0, 0);
    std::unique_ptr<CMainDialog> launcher(new CMainDialog());
    // Stands for one tick of the launcher's timer. The flag raised by the detection thread is
    // acted on here, in the test's own thread.
    auto tick = [&]
    {
        QTimerEvent e(launcher->timer_id());
        QCoreApplication::sendEvent(launcher.get(), &e);
    };
    ASSERT_TRUE(WaitFor([&] { return g_boMidiDevChanged.load(); }));
    tick();
    ASSERT_TRUE(launcher->link()->is_open());

    const QByteArray data = PatternBytes(2000, 6);
    const QString path = writePack(packOf({{Layout(0, 0x6000, 0x7000, 0x1000), data}}));
    QStringList titles;
    bool isUpdateDialog = false;
    // Becomes null by itself when the dialog is deleted, so it can be asked later without touching
    // a dead object.
    QPointer<QObject> opened;
    // OnFunctionSelected does not return while the modal dialog is open, so the steps inside it
    // are queued beforehand and run from the dialog's event loop.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* open = dynamic_cast<CUpdateDialog*>(launcher->child_dialog());
                           isUpdateDialog = open && open->isModal();
                           if (!open)
                               return;
                           opened = open;
                           // Taken before the first tick, while the device is still changing its
                           // mode; the second title is taken after the launcher has linked it
                           // again.
                           titles << open->windowTitle();
                           // The launcher's detection opens the device again, now in update mode.
                           WaitFor(
                               [&]
                               {
                                   tick();
                                   return launcher->link()->is_in_update_mode();
                               });
                           titles << open->windowTitle();
                           CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
                           open->form().m_btnSelLocal->click();
                           open->form().m_editPath->setText(path);
                           open->form().m_btnUpdate->click();
                           // Ends the modal loop, which lets OnFunctionSelected return to the
                           // test.
                           open->close();
                       });
    QListWidgetItem item("Firmware Update");
    launcher->OnFunctionSelected(&item);

    EXPECT_TRUE(isUpdateDialog);
    EXPECT_EQ(titles, (QStringList{B + " - (Please enter update mode !)",
                                   B + " - (Connected - Cyclet ProHN2, Ver=V1.2.3)"}));
    EXPECT_EQ(dev->modeChangeCount(), 1);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
    EXPECT_EQ(launcher->child_dialog(), nullptr);
    // The deletion may come only when events are handled, so it is waited for rather than expected
    // at once.
    EXPECT_TRUE(WaitFor([&] { return opened.isNull(); })) << "closed, the dialog deletes itself";
    // The launcher goes first, then the shared default period is put back for the tests that
    // follow.
    launcher.reset();
    CMidiDevDetectThread::set_default_period(oldPeriod);
}
} // namespace
