// The amp-model importer: its window, its file list and the slot store.
#include "support/AmpUnitFixture.h"
#include "support/WidgetTestUtil.h"
#include "support/WindowInput.h"

#include "UI/Dialog/Tornel/Tornel.h"

#include <QApplication>
#include <QListWidgetItem>
#include <QTimer>

#include <gtest/gtest.h>

class TornelEditor : public CAmpUnitTest
{
  protected:
    void SetUp() override
    {
        CAmpUnitTest::SetUp();
        openUnit("TORNEL");
        dlg.reset(new Tornel(link.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        CAmpUnitTest::TearDown();
    }

    // Lists files through the open dialog.
    void open(const QStringList& paths)
    {
        prompts().answerFiles(paths);
        dlg->onOpenAmpFile();
    }
    QString ampFile(const QString& name)
    {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(WriteBytes(path, AmpFileBytes({100, 0, 0, 0, 0, 0})));
        return path;
    }
    void click(int row) { dlg->onListenAmpFile(dlg->form().m_lstPath->item(row)); }

    std::unique_ptr<Tornel> dlg;
};

TEST_F(TornelEditor, FormAfterConstruction)
{
    Ui_Tornel& ui = dlg->form();
    ExpectUnitWindow(*dlg, "Tornel", "Tornel", QSize(750, 500), false);
    EXPECT_EQ(ui.m_openAmpFile->text(), "Open Amp File");
    EXPECT_EQ(ui.label->text(), "Select a file to listen to");
    EXPECT_EQ(ui.m_importAmpData->text(), "Import Amp Data To Device");
    EXPECT_EQ(ui.m_resetFactory->text(), "Restore factory Amp Data");
    EXPECT_EQ(ui.m_importAmpData->font().family(), "Arial");
    EXPECT_TRUE(ui.m_importAmpData->font().bold());
    EXPECT_EQ(ui.m_importAmpData->geometry(), QRect(150, 390, 291, 32));
    ASSERT_EQ(ui.m_selectIndex->count(), 9);
    EXPECT_EQ(ui.m_selectIndex->itemText(0), "1");
    EXPECT_EQ(ui.m_selectIndex->itemText(8), "9");
    EXPECT_TRUE(ui.progressBar->isHidden());
    EXPECT_EQ(ui.progressBar->value(), 24);

    // Restoring factory data is not offered by this unit.
    ui.m_resetFactory->click();
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(prompts().messageCount(), 0);
}

TEST_F(TornelEditor, OpeningFilesListsThemAndRemembersTheirFolder)
{
    ZERE::write_config("/Config/OpenTornelFileDir", "/start/here/");
    const QString a = ampFile("a.ampNGData");
    const QString b = ampFile("b.ampNGData");
    open({b, a});
    ASSERT_EQ(prompts().prompts().size(), 1u);
    const ZERE::SPrompt& asked = prompts().prompts()[0];
    EXPECT_EQ(asked.eKind, ZERE::PROMPT_OPEN_FILES);
    EXPECT_EQ(asked.strText, "Open Amp Data File");
    EXPECT_EQ(asked.strFilter, "File(*.ampNGData)");
    EXPECT_EQ(asked.strDir, "/start/here/");
    EXPECT_EQ(dlg->form().m_lstPath->count(), 2);
    EXPECT_EQ(dlg->form().m_lstPath->item(0)->text(), b);
    EXPECT_EQ(ZERE::read_config("/Config/OpenTornelFileDir").toString(), tmp.path() + "/");
    EXPECT_EQ(dlg->opened_files(), QStringList({b, a}));

    // A cancelled dialog empties the opened files but not the list: a listed
    // file is still sent on a click, yet a store asks for a file first.
    CInstantWaits instant;
    open({});
    EXPECT_TRUE(dlg->opened_files().isEmpty());
    EXPECT_EQ(dlg->form().m_lstPath->count(), 2);
    EXPECT_EQ(ZERE::read_config("/Config/OpenTornelFileDir").toString(), tmp.path() + "/");
    click(1);
    EXPECT_EQ(editBufferWrites().size(), 16384);
    dev->clearLog();
    dlg->form().m_importAmpData->click();
    EXPECT_EQ(prompts().lastMessage(), "Please select an AMP data first!");
    EXPECT_TRUE(dev->requests().empty());
}

TEST_F(TornelEditor, StoringBeforeAnyFileWasOpenedSendsNothing)
{
    dlg->form().m_importAmpData->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Please select an AMP data first!"});
    EXPECT_TRUE(dev->requests().empty());
}

// The store command, then a pause of 500 ms and up to ten status reads, each
// after another 500 ms: the first read at 1,000 ms, the last at 5,500 ms.
TEST_F(TornelEditor, SlotStorePollsTheStatusUpToTenTimes)
{
    const struct
    {
        int storeReads; // the read at which the unit confirms (0: never)
        int slotIndex;
        size_t reads;
        const char* message;
        // clang-format off
    } cases[] = {
        {1,  0, 1,  "Save successfully!"},
        {3,  4, 3,  "Save successfully!"},
        {10, 8, 10, "Save successfully!"},
        {11, 2, 10, "Save fail!"},
        {0,  1, 10, "Save fail!"},
    };
    // clang-format on
    open({ampFile("a.ampNGData")});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.storeReads);
        CPauseClock clock;
        dev->setSlotStoreReads(c.storeReads);
        dev->clearLog();
        noteStatusReads(clock);
        prompts().reset();
        dlg->form().m_selectIndex->setCurrentIndex(c.slotIndex);
        dlg->form().m_importAmpData->click();
        EXPECT_EQ(prompts().messages(), QStringList{c.message});
        EXPECT_EQ(commands(), (std::vector<std::pair<uint32_t, uint8_t>>{{0xF0000000u + c.slotIndex, 0}}));
        EXPECT_EQ(statusReads(), c.reads);
        std::vector<UINT> times;
        for (size_t i = 0; i < c.reads; ++i)
            times.push_back(UINT(1000 + 500 * i));
        EXPECT_EQ(statusReadTimes(), times);
        EXPECT_EQ(clock.now(), UINT(500 + 500 * c.reads)) << "no pause after the last read";
        EXPECT_TRUE(editBufferWrites().isEmpty()) << "a store sends no data";
        dev->setHandler(nullptr);
    }
}

// A store polls its status for seconds and leaves the form as it is: the
// busy cursor shows meanwhile, and a click on another file (which would play
// it), a second store and a key that would change the slot, all made while
// it polls, are dropped rather than acted on when it ends.
TEST_F(TornelEditor, InputDuringAStoreIsDropped)
{
    CPauseClock clock;
    open({ampFile("a.ampNGData"), ampFile("b.ampNGData")});
    QListWidget* list = dlg->form().m_lstPath;
    list->setCurrentRow(0);
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(WaitFor([this] { return dlg->isActiveWindow(); }));
    dlg->form().m_selectIndex->setFocus();
    const int slot = dlg->form().m_selectIndex->currentIndex();
    dev->setSlotStoreReads(2);
    dev->clearLog();
    prompts().reset();

    TWindowInput during = CWindowInput::click(list->viewport(), list->visualItemRect(list->item(1)).center());
    CWindowInput::append(during, CWindowInput::click(dlg->form().m_importAmpData));
    CWindowInput::append(during, CWindowInput::key(dlg->form().m_selectIndex, Qt::Key_Down));
    CInputDuringRequest input(*dev);
    input.arm(during, PACKET_CMD_FLASH_READ, 0xF0000000);
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
    QTimer::singleShot(0, dlg.get(),
                       [&]
                       {
                           if (QApplication::overrideCursor())
                               cursorDuring = QApplication::overrideCursor()->shape();
                       });
    dlg->form().m_importAmpData->click();
    ASSERT_TRUE(input.delivered());
    // Whatever the window system still holds is delivered now.
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(cursorDuring, Qt::BusyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(prompts().messages(), QStringList{"Save successfully!"});
    EXPECT_EQ(commands().size(), 1u) << "one store";
    EXPECT_TRUE(editBufferWrites().isEmpty()) << "no file played";
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dlg->form().m_selectIndex->currentIndex(), slot);
}

TEST_F(TornelEditor, AFailedStoreCommandReadsNoStatus)
{
    CInstantWaits instant;
    open({ampFile("a.ampNGData")});
    dev->injectFault({SSimFault::NAK, 0x22});
    dlg->form().m_importAmpData->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});
    EXPECT_EQ(statusReads(), 0u);
}

// A status read that fails leaves the status as it was.
TEST_F(TornelEditor, AFailedStatusReadCountsAsNotStoredYet)
{
    CInstantWaits instant;
    open({ampFile("a.ampNGData")});
    dev->setSlotStoreReads(2);
    SSimFault lost;
    lost.eKind = SSimFault::NO_REPLY;
    lost.nCmd = 0x23;
    lost.nSkip = 1;                 // the second read, the one that would say "stored", is lost
    lost.nTimes = REQUEST_ATTEMPTS; // at every attempt
    dev->injectFault(lost);
    dlg->form().m_importAmpData->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Save successfully!"});
    EXPECT_EQ(statusReads(), size_t(2 + REQUEST_ATTEMPTS));
}

// The store command is sent once: a second one arriving while the unit
// stores would start the store again, and the status polled afterwards
// belongs to one command. When its reply is lost, the status tells whether
// the unit stores: a store it did is reported done, one it did not failed.
TEST_F(TornelEditor, AStoreCommandWhoseReplyIsLostIsSentOnceAndItsStatusTells)
{
    CInstantWaits instant;
    struct
    {
        const char* name;
        CVirtualMidiBus::EDirection lost;
        const char* said;
        size_t commands;
        size_t statusReads;
    } cases[] = {
        {"acknowledgement lost", CVirtualMidiBus::TO_HOST, "Save successfully!", 1, 1},
        {"command lost", CVirtualMidiBus::TO_DEVICE, "Save fail!", 0, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A unit that has stored nothing yet: its status reads 0 until a
        // store is done.
        dlg.reset();
        openUnit("TORNEL");
        dlg.reset(new Tornel(link.get()));
        open({ampFile("a.ampNGData")});
        dev->clearLog();
        prompts().reset();
        auto& bus = CVirtualMidiBus::instance();
        bus.countMessages();
        bus.dropMessage(c.lost, 0);
        dlg->form().m_importAmpData->click();
        EXPECT_EQ(bus.droppedCount(), 1u);
        EXPECT_EQ(prompts().messages(), QStringList{c.said});
        EXPECT_EQ(commands().size(), c.commands);
        EXPECT_EQ(statusReads(), c.statusReads);
    }
}

TEST_F(TornelEditor, AListenWritesTheImageThenTheRefreshByte)
{
    CInstantWaits instant;
    open({ampFile("a.ampNGData")});
    click(0);
    const std::vector<SSimRequest> writes = packets(0x22);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().addr, REFRESH);
    EXPECT_EQ(writes.back().data, Bytes({1}));
    EXPECT_EQ(editBufferWrites().size(), 16384);

    // A failed image write is reported and no refresh follows; a failed
    // refresh is not reported.
    dev->clearLog();
    dev->injectFault({SSimFault::NAK, 0x22});
    click(0);
    EXPECT_EQ(prompts().messages(), QStringList{"Data write failure!"});
    EXPECT_TRUE(commands().empty());
    prompts().reset();
    SSimFault refresh;
    refresh.eKind = SSimFault::NAK;
    refresh.nCmd = 0x22;
    refresh.nSkip = 16; // the image goes out in 16 chunks of 1,024 bytes
    dev->injectFault(refresh);
    click(0);
    EXPECT_EQ(prompts().messageCount(), 0);
}

TEST_F(TornelEditor, ALinkToAnotherDeviceIsRefusedAndAClosedOneFails)
{
    CInstantWaits instant;
    open({ampFile("a.ampNGData")});
    link->close();
    click(0);
    dlg->form().m_importAmpData->click();
    EXPECT_EQ(prompts().messages(), QStringList({"Data write failure!", "Data write failure!"}));

    prompts().reset();
    CSimDevice other("Other Unit");
    other.setName("TORNEL-FX");
    ASSERT_TRUE(OpenLinkTo(*link, other));
    other.clearLog();
    click(0);
    dlg->form().m_importAmpData->click();
    EXPECT_EQ(prompts().messageCount(), 2);
    EXPECT_TRUE(prompts().lastMessage().startsWith("The connected device is not the one"));
    EXPECT_TRUE(other.requests().empty());
}
