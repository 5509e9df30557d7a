// An IR Save whose device is unplugged half-way fails at once, and the
// editor saves again once the device is back. The effect panel's saves,
// unplugged at their read-back, say that failure and claim no success.
#include "UI/EffectEditors/EffectEditorCases.h"
#include "support/IrEditorFixture.h"
#include "support/UnplugHarness.h"

#include "UI/Dialog/Tamblet/Tamblet.h"

#include <QAbstractButton>
#include <QListWidget>

#include <iterator>
#include <vector>

#include <gtest/gtest.h>

using IrSaveUnplug = CIrEditorTest;

TEST_F(IrSaveUnplug, FailsAtOnceAndSavesAgainWhenTheDeviceIsBack)
{
    // The basic IR editor's device: 128-byte packets, IR slots from 0x40000;
    // a Save writes its 2,056 bytes in 17 chunks.
    dev.reset(new CSimDevice("IR Device"));
    dev->setName("Gizmo");
    dev->setHardwareInfo(0x010000, 10030, 0x7E000, 0x40000);
    CUnplugHarness h;
    ASSERT_TRUE(h.start());
    const QString wav = makeWav("ir.wav");

    std::chrono::milliseconds took{0};
    QStringList failed;
    QStringList savedAgain;
    bool back = false;
    auto* dlg = new CTambletIREditDlg(h.link(), nullptr, Qt::WindowFlags());
    h.runAsOpenEditor(dlg,
                      [&]
                      {
                          prompts().answerFile(wav);
                          dlg->OnOpenIRFile();
                          dlg->OnIrFileSelected(dlg->findChild<QListWidget*>("m_lstPath")->item(0));
                          prompts().reset();
                          // The fifth chunk never arrives: the device leaves.
                          dev->injectFault({SSimFault::DISAPPEAR, 0x22, 4, 1, 0});
                          took = h.endedAfterUnplug(*dev, [&] { dlg->OnSave(); });
                          failed = prompts().messages();
                          h.expectLauncherShowsTheLoss();

                          back = h.deviceBack(*dev);
                          prompts().reset();
                          dlg->OnSave();
                          savedAgain = prompts().messages();
                      });
    EXPECT_LT(took.count(), CUnplugHarness::LIMIT.count()) << "ms the transfer waited on a device gone";
    EXPECT_EQ(failed, QStringList{"Write data failed !"}) << "the failure, once, and no success";
    EXPECT_TRUE(back);
    EXPECT_EQ(savedAgain, QStringList{"Successful!"});
}

// The effect panel's Save and Factory Reset read the block back to show what
// the device kept. Unplugged during that read, the editor says the read
// failed, once, and never "Successful!" after it; with the device back, a
// Factory Reset and then a Save succeed again.
TEST_F(IrSaveUnplug, PanelSaveLosingTheDeviceAtItsReadBackSaysOnlyTheFailure)
{
    const SEditorCase& c = EditorCases().front();
    dev.reset(new CSimDevice("IR Device"));
    dev->setName("Gizmo");
    dev->setHardwareInfo(0x010000, c.chip, 0x7E000, 0x40000);
    dev->setMemory(FLASH_TYPE_DATA, 0, SampleBlock(c));
    CUnplugHarness h;
    ASSERT_TRUE(h.start());

    const char* const buttons[] = {"btnSaveEffet", "m_btnResetSound"};
    std::vector<std::chrono::milliseconds> took;
    std::vector<QStringList> failed;
    std::vector<bool> back;
    QStringList savedAgain;
    CEffectPresetEditor* dlg = c.make(h.link());
    auto click = [dlg](const char* name) { dlg->findChild<QAbstractButton*>(name)->click(); };
    h.runAsOpenEditor(dlg,
                      [&]
                      {
                          for (const char* b : buttons)
                          {
                              prompts().reset();
                              dev->injectFault({SSimFault::DISAPPEAR, PACKET_CMD_FLASH_READ, 0, 1, 0});
                              took.push_back(h.endedAfterUnplug(*dev, [&] { click(b); }));
                              failed.push_back(prompts().messages());
                              h.expectLauncherShowsTheLoss();
                              back.push_back(h.deviceBack(*dev));
                          }
                          prompts().reset();
                          click("m_btnResetSound");
                          click("btnSaveEffet");
                          savedAgain = prompts().messages();
                      });
    const QStringList readFailed = {
        "Read preset data failed ! The presets cannot be saved until they have been read from the device."};
    ASSERT_EQ(failed.size(), std::size(buttons));
    for (size_t i = 0; i < failed.size(); ++i)
    {
        SCOPED_TRACE(buttons[i]);
        EXPECT_LT(took[i].count(), CUnplugHarness::LIMIT.count())
            << "ms the transfer waited on a device gone";
        EXPECT_EQ(failed[i], readFailed) << "the failure, once, and no success";
        EXPECT_TRUE(back[i]);
    }
    EXPECT_EQ(savedAgain, QStringList({"Successful!", "Successful!"}));
}
