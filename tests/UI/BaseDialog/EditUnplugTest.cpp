// An edit whose device is unplugged while the device answers late, as a user
// meets it with the launcher looking after the link: a write whose outcome
// the editor reports says its failure once; a write whose outcome it does not
// look at (the IR box's refresh code after a field) says nothing; either way
// the editor then shows that the device is disconnected.
#include "support/SimIRBox.h"
#include "support/TestFixtures.h"
#include "support/UnplugHarness.h"
#include "support/WindowInput.h"

#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "UI/Dialog/IRBox/IRBox.h"

#include <QApplication>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The device answers every write this late.
constexpr unsigned LATE_MS = 600;
// The editor's poll waits: only the edit talks to the device.
constexpr int POLL_OFF_MS = 3600 * 1000;
// Peak 1's frequency in the preset image, and the refresh code's address.
constexpr uint32_t PEAK1_FREQ_AT = 7190;
constexpr uint32_t REFRESH_AT = CSimIRBox::REFRESH_ADDR;
} // namespace

TEST(EditUnplug, AnEditUnpluggedWhileTheDeviceAnswersLateSaysWhatItsEditorReports)
{
    const struct
    {
        const char* name;
        uint32_t unplugAt; // the write during which the device leaves
        QStringList said;
    } cases[] = {
        {"at the field's write", PEAK1_FREQ_AT, {"Write data failed !"}},
        {"at the refresh code after it", REFRESH_AT, {}},
    };
    IRBox::set_poll_period(POLL_OFF_MS);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPromptRecorder::instance().reset();
        CSimDevice dev("Late Device");
        dev.setName("ZENTRA-R");
        // The EQ at its defaults: peak 1 at 100 Hz.
        SIRBoxPreset preset;
        std::memset(&preset, 0, sizeof(preset));
        InitCabHeader(preset.cab, CAB_LENGTH_CODE_2048);
        ResetEqBlock(preset.eq);
        const BYTE* b = reinterpret_cast<const BYTE*>(&preset);
        CSimIRBox box(dev);
        box.setLive(std::vector<uint8_t>(b, b + sizeof(preset)));
        CUnplugHarness h;
        ASSERT_TRUE(h.start());
        auto* dlg = new IRBox(h.link());
        QStringList said;
        bool masked = false;
        h.runAsOpenEditor(dlg,
                          [&]
                          {
                              CPromptRecorder::instance().reset();
                              dev.setWorkPolls(PACKET_CMD_FLASH_WRITE, LATE_MS);
                              const uint32_t at = c.unplugAt;
                              dev.setRequestHook(
                                  [&dev, at](const SSimRequest& r)
                                  {
                                      if (r.cmd == PACKET_CMD_FLASH_WRITE && r.addr == at)
                                          dev.unplug();
                                  });
                              QSpinBox* freq = dlg->findChild<QSpinBox*>("m_eq1Hz");
                              dlg->activateWindow();
                              QApplication::setActiveWindow(dlg);
                              EXPECT_TRUE(WaitFor([dlg] { return dlg->isActiveWindow(); }));
                              freq->setFocus(Qt::TabFocusReason);
                              EXPECT_EQ(QApplication::focusWidget(), freq);
                              CWindowInput::send(CWindowInput::key(freq, Qt::Key_Up));
                              EXPECT_TRUE(WaitFor([&dev] { return !dev.isPlugged(); }));
                              EXPECT_TRUE(WaitFor([&h] { return !h.link()->is_busy(); }));
                              said = CPromptRecorder::instance().messages();
                              h.expectLauncherShowsTheLoss();
                              masked = dlg->findChild<QLabel*>("m_connectMask")->isVisible();
                              dev.setRequestHook(nullptr);
                          });
        // The device finishes what it was at before its box goes.
        WaitForSimDevices();
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(masked) << "the editor shows the device disconnected";
    }
    IRBox::set_poll_period(0);
}
