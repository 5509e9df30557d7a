#include "support/IrEditorFixture.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/Tamblet/Tamblet.h"

#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
constexpr DWORD CHIP = 10030; // speaks 128-byte packets
constexpr DWORD IR_BASE = 0x40000;

// The base with its store routine and guard reachable from the tests.
class CProbeEditor : public CDeviceEditorBase
{
  public:
    explicit CProbeEditor(CUSBConnect* link) : CDeviceEditorBase(link, nullptr, Qt::WindowFlags()) {}
    using CDeviceEditorBase::run_operation;
    using CDeviceEditorBase::store;
};
} // namespace

class DeviceEditorBase : public CIrEditorTest
{
  protected:
    void SetUp() override
    {
        CIrEditorTest::SetUp();
        openDevice(CHIP, IR_BASE);
    }
};

// A store erases every unit its range touches, also when the range starts
// or ends inside a unit, then writes and verifies.
TEST_F(DeviceEditorBase, StoreErasesEveryUnitTheRangeTouches)
{
    CProbeEditor ed(link.get());
    const struct
    {
        const char* name;
        DWORD addr;
        UINT len;
        std::vector<DWORD> erased;
    } cases[] = {
        {"aligned, one unit", 0x1000, 0x1000, {0x1000}},
        {"aligned, a byte more", 0x1000, 0x1001, {0x1000, 0x2000}},
        {"starts inside a unit", 0x1800, 0x1000, {0x1000, 0x2000}},
        {"inside one unit", 0x1804, 8, {0x1000}},
        {"ends on a boundary", 0x0FFF, 1, {0x0000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        const std::vector<uint8_t> data(c.len, 0x5A);
        SStoreRequest r;
        r.eType = FLASH_TYPE_SYSTEM;
        r.dwAddr = c.addr;
        r.pData = data.data();
        r.dwLen = c.len;
        r.qwAreaEnd = 0x80000;
        r.dwEraseUnit = 0x1000;
        EXPECT_EQ(ed.store(r), STORE_OK);
        std::vector<DWORD> erased;
        for (const SSimRequest& q : packets(0x21))
            erased.push_back(q.addr);
        EXPECT_EQ(erased, c.erased);
        EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, c.addr, c.len), data);
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
    }
}

TEST_F(DeviceEditorBase, StoreReportsEachOutcome)
{
    CInstantWaits instant;
    CProbeEditor ed(link.get());
    const std::vector<uint8_t> data(300, 0x11);
    const struct
    {
        const char* name;
        EVerifyMode verify;
        DWORD addr;
        bool boFault;
        SSimFault fault;
        EStoreResult result;
        const char* message;
    } cases[] = {
        {"past the area end", VERIFY_READ_BACK, 0x7FF00, false, {}, STORE_NO_SPACE, "No enough space!"},
        {"erase refused",
         VERIFY_READ_BACK,
         0x2000,
         true,
         {SSimFault::NAK, 0x21, 0, 1, 1},
         STORE_ERASE_FAILED,
         "Erase 0x00002000 failed!"},
        {"write refused",
         VERIFY_READ_BACK,
         0x2000,
         true,
         {SSimFault::NAK, 0x22, 1, 1, 1},
         STORE_WRITE_FAILED,
         "Write data failed !"},
        {"read-back lost",
         VERIFY_READ_BACK,
         0x2000,
         true,
         {SSimFault::NO_REPLY, 0x23, 0, -1, 0},
         STORE_READ_FAILED,
         "Read verify data failed !"},
        {"checksum differs",
         VERIFY_CHECKSUM,
         0x2000,
         true,
         {SSimFault::WRONG_SUM, 0x24, 0, 1, 0},
         STORE_VERIFY_FAILED,
         "Verify data failed"},
        {"no verification", VERIFY_NONE, 0x2000, false, {}, STORE_OK, "Successful!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearFaults();
        dev->clearLog();
        if (c.boFault)
            dev->injectFault(c.fault);
        SStoreRequest r;
        r.dwAddr = c.addr;
        r.pData = data.data();
        r.dwLen = UINT(data.size());
        r.qwAreaEnd = 0x80000;
        r.dwEraseUnit = 0x1000;
        r.eVerify = c.verify;
        EXPECT_EQ(ed.store(r, c.verify == VERIFY_CHECKSUM ? CDeviceEditorBase::CHECKSUM_TEXTS
                                                          : CDeviceEditorBase::READ_BACK_TEXTS),
                  c.result);
        EXPECT_EQ(prompts().lastMessage(), c.message);
        if (c.result == STORE_NO_SPACE)
        {
            EXPECT_EQ(dev->requestCount(), 0u) << "nothing is erased";
        }
        if (c.verify == VERIFY_NONE)
        {
            EXPECT_TRUE(packets(0x23).empty() && packets(0x24).empty());
        }
    }
}

// Operations do not nest: an action without a key is dropped while another
// runs, one with a key waits and the last one of its key runs afterwards.
TEST_F(DeviceEditorBase, OperationsDoNotNestAndKeyedActionsWait)
{
    CProbeEditor ed(link.get());
    std::vector<std::string> ran;
    ed.run_operation(0,
                     [&]
                     {
                         ran.push_back("outer");
                         ed.run_operation(0, [&] { ran.push_back("button"); });
                         ed.run_operation(
                             0, [&] { ran.push_back("level 1"); }, "level");
                         ed.run_operation(
                             0, [&] { ran.push_back("level 2"); }, "level");
                         ed.run_operation(
                             0, [&] { ran.push_back("file"); }, "file");
                         EXPECT_TRUE(ed.is_operation_running());
                     });
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "level 2", "file"}));
    EXPECT_FALSE(ed.is_operation_running());

    // A closed link refuses a live operation silently and a checked one with
    // its message.
    link->close();
    ran.clear();
    ed.run_operation(OP_LIVE, [&] { ran.push_back("live"); });
    EXPECT_EQ(prompts().messageCount(), 0);
    ed.run_operation(OP_CHECK_DEVICE, [&] { ran.push_back("checked"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(prompts().lastMessage(), "Device Disconnection !");

    // A handler that reports a closed link's failure in its own words runs.
    prompts().reset();
    ed.run_operation(OP_CHECK_DEVICE | OP_RUN_IF_CLOSED, [&] { ran.push_back("own words"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"own words"}));
    EXPECT_EQ(prompts().messageCount(), 0);
}

// Between the watcher seeing the device's ports go and the launcher closing
// the link, the link is still open: the guard treats it as closed, so nothing
// is sent and each kind of operation says what it says for a closed link.
TEST_F(DeviceEditorBase, ADeviceThatIsGoneCountsAsDisconnected)
{
    CProbeEditor ed(link.get());
    link->signal_device_gone();
    ASSERT_TRUE(link->is_open());
    dev->clearLog();
    const struct
    {
        const char* name;
        int flags;
        const char* message; // null: refused without a word
        bool runs;
    } cases[] = {
        {"poll", OP_LIVE, nullptr, false},
        {"live edit", OP_LIVE_EDIT, "Write data failed !", false},
        {"save", OP_LONG, "Device Disconnection !", false},
        {"own words", OP_CHECK_DEVICE | OP_RUN_IF_CLOSED, nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        bool ran = false;
        ed.run_operation(c.flags, [&] { ran = true; });
        EXPECT_EQ(ran, c.runs);
        if (c.message)
            EXPECT_EQ(prompts().messages(), QStringList{c.message});
        else
            EXPECT_EQ(prompts().messageCount(), 0);
    }
    EXPECT_TRUE(dev->requests().empty());
}

// Closing the editor from inside a Save (close button, reject() as the
// launcher or a dialog's code calls it, or a deletion) waits for the Save:
// its result is reported, and the window goes afterwards. (An Esc typed
// meanwhile is the Save's input and is dropped: see the effect editors.)
TEST_F(DeviceEditorBase, CloseRejectOrDeletionDuringASaveWaitForIt)
{
    const QString wav = makeWav("cab.wav");
    const struct
    {
        const char* name;
        std::function<void(QDialog*)> close;
    } cases[] = {
        {"close button", [](QDialog* d) { d->close(); }},
        {"reject", [](QDialog* d) { d->reject(); }},
        {"deleteLater", [](QDialog* d) { d->deleteLater(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        auto* dlg = new CTambletIREditDlg(link.get());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->show();
        QPointer<CTambletIREditDlg> alive(dlg);
        prompts().answerFile(wav);
        dlg->OnOpenIRFile();
        dlg->OnIrFileSelected(dlg->form().m_lstPath->item(0));
        dev->clearLog();

        bool closedInside = false;
        QTimer::singleShot(0,
                           [&]
                           {
                               c.close(dlg);
                               closedInside = true;
                           });
        dlg->OnSave();
        EXPECT_TRUE(closedInside);
        ASSERT_FALSE(alive.isNull()) << "the dialog lives until its Save has ended";
        EXPECT_EQ(prompts().lastMessage(), "Successful!");
        EXPECT_EQ(packets(0x21).size(), 1u);
        EXPECT_EQ(packets(0x22).size(), 17u);
        EXPECT_TRUE(WaitFor([&] { return alive.isNull(); })) << "the window goes once the Save has ended";
    }
}
