// The microphone's settings editor: its view of the 6-byte block and the
// one-byte writes of every change.
#include "support/TestFixtures.h"

#include "UI/Dialog/MicPhone/MicPhone.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Drives the MicPhone editor against a simulated device and checks both directions: the six stored
// bytes appear on its dials and switches, and a change on a widget reaches the device as a
// one-byte write. The fixture stores a block, opens a link, clears the device's request log and
// only then builds the editor, so the log holds just what the editor sent. Tests change widgets
// directly or through key and mouse events, then compare the logged writes, in order, with
// expected (address, value) pairs. Reconnection and a closed link are tested through the same
// editor and log.
constexpr uint8_t CTRL = FLASH_TYPE_CTRL_PANEL;

// Qt says what it cannot use of a style sheet only as a warning, when it
// polishes the widget: the warnings given while one lives.
class CQtWarnings
{
  public:
    // The list is static and outlives each instance, so it is emptied here, or warnings caught by
    // an earlier instance would be counted again.
    CQtWarnings() : m_previous(qInstallMessageHandler(&CQtWarnings::handle)) { s_warnings.clear(); }
    ~CQtWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList& list() const { return s_warnings; }

  private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Warnings, critical and fatal messages are kept. Nothing is passed on to the previous
        // handler, so these messages do not show up elsewhere while an instance lives.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_warnings << text;
    }
    // Qt's message handler is a plain function pointer with no context argument, so the handler
    // can reach the list only if it is static. Two instances alive at once would share it.
    static QStringList s_warnings;
    QtMessageHandler m_previous;
};
QStringList CQtWarnings::s_warnings;

// Delivers the event synchronously, so its effects can be checked on the next line. The point is
// in the widget's own coordinates, and buttons is the state after the event: the left button for a
// press or a drag, none for a release.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
} // namespace

class MicPhoneEditor : public CBusTest
{
  protected:
    // The order matters: the memory is filled before the editor exists because the editor reads
    // the block while it is built. The byte 0xFD stands for -3, since 253 - 256 = -3.
    void SetUp() override
    {
        CBusTest::SetUp();
        dev.reset(new CSimDevice("Mic"));
        dev->setName("Micphone");
        // Treble -3, bass 2, monitor volume 12, byte 3, loopback on, monitor off.
        dev->setMemory(CTRL, 0, Bytes({0xFD, 0x02, 0x0C, 0x09, 0x01, 0x00}));
        link.reset(new CUSBConnect());
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        ASSERT_EQ(link->getDeviceInfo().dwChipId, 10829u);
        // Drops the requests made by opening the link, so that a test can count the editor's own
        // requests from zero.
        dev->clearLog();
        dlg.reset(new MicPhone(link.get()));
    }
    // Takes things down in the reverse order of SetUp: the editor was given a bare pointer to the
    // link, so it has to go before the link does.
    void TearDown() override
    {
        dlg.reset();
        link.reset();
        dev.reset();
        CBusTest::TearDown();
    }

    // The one-byte writes that reached the device, as (address, value).
    std::vector<std::pair<uint32_t, uint8_t>> writes() const
    {
        std::vector<std::pair<uint32_t, uint8_t>> out;
        for (const SSimRequest& r : dev->packets(0x22))
        {
            EXPECT_EQ(r.type, CTRL);
            EXPECT_EQ(r.data.size(), 1u);
            // The size expectation above does not stop the test, so an empty packet still gets
            // here and must not be indexed.
            if (!r.data.empty())
                out.push_back({r.addr, r.data[0]});
        }
        return out;
    }

    CInstantWaits instant;
    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;
    std::unique_ptr<MicPhone> dlg;
};

typedef std::vector<std::pair<uint32_t, uint8_t>> Writes;

TEST_F(MicPhoneEditor, OpensShowingTheBlockWithoutWritingIt)
{
    Ui_MicPhone& ui = dlg->form();
    EXPECT_EQ(dlg->objectName(), "MicPhone");
    EXPECT_EQ(dlg->windowTitle(), "MicPhone");
    EXPECT_EQ(dlg->size(), QSize(479, 220));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(ui.label_4->text(), "USB Loopback");
    EXPECT_EQ(ui.label_5->text(), "Monitor");
    EXPECT_EQ(ui.label->text(), "Treble");
    EXPECT_EQ(ui.label_2->text(), "Bass");
    EXPECT_EQ(ui.label_3->text(), "Monitor vol");
    EXPECT_EQ(ui.m_hpvol->geometry(), QRect(340, 80, 100, 100));
    EXPECT_TRUE(dlg->styleSheet().contains("Microsoft YaHei"));

    const struct
    {
        QDial* dial;
        int min, max, value;
        // clang-format off
    } dials[] = {
        {ui.m_treble, -8, 8,  -3},
        {ui.m_bass,   -8, 8,  2},
        {ui.m_hpvol,  0,  16, 12},
    };
    // clang-format on
    for (const auto& d : dials)
    {
        SCOPED_TRACE(d.dial->objectName().toStdString());
        EXPECT_EQ(d.dial->minimum(), d.min);
        EXPECT_EQ(d.dial->maximum(), d.max);
        EXPECT_EQ(d.dial->value(), d.value);
        EXPECT_EQ(d.dial->singleStep(), 1);
        EXPECT_EQ(d.dial->pageStep(), 1);
        // With tracking off, a plain QDial holds its new value back until the mouse is released.
        // The drag test below nevertheless expects the value to follow the movement.
        EXPECT_FALSE(d.dial->hasTracking());
        EXPECT_FALSE(d.dial->wrapping());
        EXPECT_FALSE(d.dial->notchesVisible());
    }
    EXPECT_TRUE(ui.m_switchNeilu->isToggled());
    EXPECT_FALSE(ui.m_switchDirect->isToggled());

    // A single request, the read of six bytes from address 0, also proves that setting the dials
    // and switches from the block wrote nothing back.
    const std::vector<SSimRequest> log = dev->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cmd, 0x23);
    EXPECT_EQ(log[0].type, CTRL);
    EXPECT_EQ(log[0].addr, 0u);
    EXPECT_EQ(log[0].len, 6u);
}

// The dials' style sheet parses: Qt reads it while it builds and polishes
// the editor and warns of nothing, and the dials get the accent as their
// background.
TEST_F(MicPhoneEditor, DialStyleSheetsParse)
{
    // The fixture's editor was built before any warnings were being caught, so it is replaced by
    // one built while the handler is installed.
    dlg.reset();
    CQtWarnings warnings;
    dlg.reset(new MicPhone(link.get()));
    // Rendering the editor to a pixmap makes Qt polish the widgets without showing a window; style
    // sheet complaints may come only then.
    dlg->grab();
    EXPECT_EQ(warnings.list(), QStringList());
    Ui_MicPhone& ui = dlg->form();
    for (QDial* dial :
         {static_cast<QDial*>(ui.m_treble), static_cast<QDial*>(ui.m_bass), static_cast<QDial*>(ui.m_hpvol)})
    {
        SCOPED_TRACE(dial->objectName().toStdString());
        EXPECT_EQ(dial->palette().color(QPalette::Window), QColor(51, 224, 184));
    }
}

TEST_F(MicPhoneEditor, EachChangeWritesItsByteAtItsAddress)
{
    Ui_MicPhone& ui = dlg->form();
    ui.m_treble->setValue(-8);
    ui.m_hpvol->setValue(16);
    ui.m_bass->setValue(5);
    SendMouse(ui.m_switchNeilu, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    SendMouse(ui.m_switchNeilu, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
    SendMouse(ui.m_switchDirect, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    SendMouse(ui.m_switchDirect, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
    // The pairs stand in the order of the changes, not of the addresses. -8 becomes 0xF8 and 16
    // becomes 0x10; loopback was on, so its click writes 0 at address 4, while monitor was off and
    // writes 1 at address 5.
    EXPECT_EQ(writes(), (Writes{{0, 0xF8}, {2, 0x10}, {1, 0x05}, {4, 0x00}, {5, 0x01}}));
    EXPECT_EQ(dlg->settings().treble, -8);
    EXPECT_EQ(dlg->settings().monitor, 1);
    EXPECT_EQ(prompts().messageCount(), 0);

    // Nothing reaches byte 3.
    dlg->btnClick();
    // The log was not cleared, so five writes are still those made above and btnClick added none.
    EXPECT_EQ(writes().size(), 5u);
}

TEST_F(MicPhoneEditor, KeysAndMouseWriteEachNewPositionOnce)
{
    QDial* dial = dlg->form().m_hpvol;
    // From 12, one step up gives 13; the two page-downs then give 12 and 11, because the page step
    // is 1.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(dial, &up);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(dial, &pageDown);
    QCoreApplication::sendEvent(dial, &pageDown);
    EXPECT_EQ(writes(), (Writes{{2, 13}, {2, 12}, {2, 11}}));

    // A drag writes every position it reports; the release adds nothing.
    dev->clearLog();
    const QPoint centre(50, 50);
    SendMouse(dial, QEvent::MouseButtonPress, centre + QPoint(-40, 0), Qt::LeftButton);
    std::vector<int> seen;
    // The point straight above the centre comes twice: the second move brings no new position and
    // must bring no second write.
    for (const QPoint to : {QPoint(-30, -30), QPoint(0, -40), QPoint(0, -40), QPoint(30, -30)})
    {
        SendMouse(dial, QEvent::MouseMove, centre + to, Qt::LeftButton);
        if (seen.empty() || seen.back() != dial->value())
            seen.push_back(dial->value());
    }
    SendMouse(dial, QEvent::MouseButtonRelease, centre + QPoint(30, -30), Qt::NoButton);
    Writes expected;
    for (int v : seen)
        expected.push_back({2, uint8_t(v)});
    // Without at least three distinct positions the comparison below could pass on a drag that
    // hardly moved the dial.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(writes(), expected);

    // A plain click writes the clicked position once, on release.
    dev->clearLog();
    // The click lands to the right of the centre, away from where the drag ended, so the dial has
    // to move for the last check to hold.
    SendMouse(dial, QEvent::MouseButtonPress, centre + QPoint(40, 0), Qt::LeftButton);
    EXPECT_TRUE(writes().empty());
    SendMouse(dial, QEvent::MouseButtonRelease, centre + QPoint(40, 0), Qt::NoButton);
    EXPECT_EQ(writes(), (Writes{{2, uint8_t(dial->value())}}));
    EXPECT_NE(dial->value(), seen.back());
}

// On reconnection the block is read again: the switches follow silently and
// only a dial whose value changes writes, the value just read.
TEST_F(MicPhoneEditor, ReconnectionReloadsTheView)
{
    // Against the block of SetUp, only the bass (2 to 7) and both switches differ. Treble and
    // volume stay the same, so their dials have nothing to write.
    dev->setMemory(CTRL, 0, Bytes({0xFD, 0x07, 0x0C, 0x09, 0x00, 0x01}));
    dev->clearLog();
    dlg->OnDeviceConnectStatusChanged(0);
    EXPECT_TRUE(dev->requests().empty());
    EXPECT_EQ(prompts().messageCount(), 0);

    dlg->OnDeviceConnectStatusChanged(1);
    Ui_MicPhone& ui = dlg->form();
    EXPECT_EQ(ui.m_bass->value(), 7);
    EXPECT_FALSE(ui.m_switchNeilu->isToggled());
    EXPECT_TRUE(ui.m_switchDirect->isToggled());
    const std::vector<SSimRequest> log = dev->requests();
    // The two requests are the read and the bass write; both switches changed as well, yet sent
    // nothing.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].cmd, 0x23) << "the read comes first";
    EXPECT_EQ(writes(), (Writes{{1, 0x07}}));
}

TEST_F(MicPhoneEditor, AWriteThatFailsIsReportedAndTheValueStays)
{
    // With the link closed the write cannot reach the device, but neither the setting nor the dial
    // goes back to the old value 2.
    link->close();
    dlg->form().m_bass->setValue(-2);
    EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
    EXPECT_EQ(dlg->settings().bass, -2);
    EXPECT_EQ(dlg->form().m_bass->value(), -2);

    // A failed read leaves what was shown.
    prompts().reset();
    // The link is still closed, so this read fails. The dials must keep -2 and 12 and not fall to
    // zeros or to the block first read.
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_EQ(dlg->form().m_bass->value(), -2);
    EXPECT_EQ(dlg->form().m_hpvol->value(), 12);
}
