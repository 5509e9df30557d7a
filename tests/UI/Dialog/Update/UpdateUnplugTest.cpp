// A firmware update whose device is unplugged during the erase fails at
// once, and the update runs once the device is back.
#include "UpdateDialogFixture.h"

#include "support/UnplugHarness.h"

#include <gtest/gtest.h>

using UpdateUnplug = CUpdateDialogTest;

TEST_F(UpdateUnplug, EraseFailsAtOnceAndTheUpdateRunsWhenTheDeviceIsBack)
{
    dev.reset(new CSimDevice("Updater"));
    dev->setName("Updater");
    dev->setHardwareInfo(0x010203, OUR_CHIP, 0, 0);
    dev->setMode(true);
    CUnplugHarness h;
    ASSERT_TRUE(h.start());
    // 9,000 bytes: three sectors of 4 KiB to erase.
    const QByteArray data = PatternBytes(9000, 5);
    // The data starts at address 0, so the erased sectors are 0x0000, 0x1000 and 0x2000; 9,000
    // bytes end inside the third.
    const QString pack = writePack(packOf({{Layout(0, 0x0, 0x4000, 0x1000), data}}));

    std::chrono::milliseconds took{0};
    QStringList failed;
    QStringList updatedAgain;
    bool back = false;
    auto* update = new CUpdateDialog(false, h.link(), AUTO_ACTION_NONE);
    h.runAsOpenEditor(update,
                      [&]
                      {
                          Ui_UpdateFirmware& form = update->form();
                          form.m_btnSelLocal->click();
                          form.m_editPath->setText(pack);
                          prompts().reset();
                          // The second sector's erase is never answered: the device leaves.
                          dev->injectFault({SSimFault::DISAPPEAR, 0x21, 1, 1, 0});
                          took = h.endedAfterUnplug(*dev, [&] { form.m_btnUpdate->click(); });
                          // Copied now because the prompts are reset before the second update, and
                          // checked only after the editor's run has ended.
                          failed = prompts().messages();
                          h.expectLauncherShowsTheLoss();

                          back = h.deviceBack(*dev);
                          // The packet size is static state of CUSBConnect rather than of one
                          // link, so it is set explicitly before the second update.
                          CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
                          prompts().reset();
                          form.m_btnUpdate->click();
                          updatedAgain = prompts().messages();
                      });
    EXPECT_LT(took.count(), CUnplugHarness::LIMIT.count()) << "ms the transfer waited on a device gone";
    // One erase is let through before the fault, so 0x0000 succeeds and the message must name
    // 0x1000. Exactly two messages also means that no further sector was reported.
    EXPECT_EQ(failed, (QStringList{"Erase sector failed,address=0x00001000", "Failed!"}));
    EXPECT_TRUE(back);
    EXPECT_EQ(updatedAgain, QStringList{"Successful!"});
    // Compares all 9,000 bytes, so the sector whose erase was interrupted must have been erased
    // and written by the second run.
    EXPECT_EQ(memory(0, 0x0, data.size()), data);
}
