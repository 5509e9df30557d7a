// An IR Save whose device is unplugged half-way fails at once, and the
// editor saves again once the device is back.
#include "support/IrEditorFixture.h"
#include "support/UnplugHarness.h"

#include "UI/Dialog/Tamblet/Tamblet.h"

#include <QListWidget>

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
                          took = CUnplugHarness::endedAfterUnplug(*dev, [&] { dlg->OnSave(); });
                          failed = prompts().messages();
                          h.expectLauncherShowsTheLoss();

                          back = h.deviceBack(*dev);
                          prompts().reset();
                          dlg->OnSave();
                          savedAgain = prompts().messages();
                      });
    EXPECT_LT(took.count(), CUnplugHarness::LIMIT.count()) << "ms from the unplug to the failure";
    EXPECT_EQ(failed, QStringList{"Write data failed !"}) << "the failure, once, and no success";
    EXPECT_TRUE(back);
    EXPECT_EQ(savedAgain, QStringList{"Successful!"});
}
