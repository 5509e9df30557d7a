// A looper import or export whose device is unplugged half-way fails at
// once (no page is tried again on a device that is gone), the manager goes
// with the device, and one opened when it is back does the work.
#include "UI/Looper/LooperUiFixture.h"

#include "support/UnplugHarness.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace
{
// 2000 blocks of 256 KiB, 48000 Hz mono, three songs.
constexpr DWORD AUTO_CHIP = 10625;
} // namespace

class LooperUnplug : public CLooperUiTest
{
  protected:
    void TearDown() override
    {
        h.launcher.reset();
        CLooperUiTest::TearDown();
    }

    // The looper on the bus, found by the launcher instead of the fixture's
    // own link.
    void startWithLauncher()
    {
        openLooper(AUTO_CHIP);
        link.reset();
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(h.link()->is_in_update_mode());
    }

    // Runs the step in a manager that the launcher holds as its open editor;
    // the device leaves on the request the fault names. Afterwards the
    // launcher shows the loss, the manager has closed, and the device is
    // back.
    void unplugDuring(const SSimFault& fault, const std::function<void(CLooperEditDlg&)>& prepare,
                      const std::function<void(CLooperEditDlg&)>& step)
    {
        auto* dlg = new CLooperEditDlg(h.link());
        QPointer<CLooperEditDlg> manager(dlg);
        h.runAsOpenEditor(dlg,
                          [&]
                          {
                              prepare(*dlg);
                              prompts().reset();
                              dev->injectFault(fault);
                              took = h.endedAfterUnplug(*dev, [&] { step(*dlg); });
                              failed = prompts().messages();
                              h.expectLauncherShowsTheLoss();
                              // A loss that the launcher's own timer saw during the
                              // step reaches the manager once the step has ended.
                              closedWithTheDevice =
                                  WaitFor([&] { return manager.isNull() || !manager->isVisible(); });
                              back = h.deviceBack(*dev);
                          });
    }

    CUnplugHarness h;
    std::chrono::milliseconds took{0};
    QStringList failed;
    bool closedWithTheDevice = false;
    bool back = false;
};

TEST_F(LooperUnplug, ImportFailsAtOnceAndWorksWhenTheDeviceIsBack)
{
    startWithLauncher();
    const QString wav = soxWav("song.wav", 48000, 1, 24, 1.1);
    // The third page write is never answered: the device leaves.
    unplugDuring(
        {SSimFault::DISAPPEAR, 0x22, 2, 1, 0}, [](CLooperEditDlg&) {},
        [&](CLooperEditDlg& dlg) { importInto(dlg, 1, wav); });
    EXPECT_LT(took.count(), CUnplugHarness::LIMIT.count()) << "ms the transfer waited on a device gone";
    EXPECT_EQ(failed, QStringList{"Write data failed!"}) << "the failure, once, and no success";
    EXPECT_TRUE(closedWithTheDevice);
    ASSERT_TRUE(back);

    CLooperEditDlg again(h.link());
    prompts().reset();
    importInto(again, 1, wav);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
    EXPECT_EQ(list(again)->item(1)->text(), "Song 002 -- 00:01");
}

TEST_F(LooperUnplug, ExportFailsAtOnceLeavesNoFileAndWorksWhenTheDeviceIsBack)
{
    startWithLauncher();
    const QString wav = soxWav("song.wav", 48000, 1, 24, 1.1);
    QDir out(tmp.filePath("out"));
    ASSERT_TRUE(QDir().mkpath(out.path()));
    // The fourth read of the export is never answered: the device leaves.
    unplugDuring(
        {SSimFault::DISAPPEAR, 0x23, 3, 1, 0},
        [&](CLooperEditDlg& dlg)
        {
            importInto(dlg, 0, wav);
            ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
        },
        [&](CLooperEditDlg& dlg) { exportTo(dlg, 0, out.filePath("song.wav")); });
    EXPECT_LT(took.count(), CUnplugHarness::LIMIT.count()) << "ms the transfer waited on a device gone";
    EXPECT_EQ(failed, QStringList{"Read data failed!"}) << "the failure, once, and no success";
    EXPECT_TRUE(out.entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no file, complete or partial";
    EXPECT_TRUE(closedWithTheDevice);
    ASSERT_TRUE(back);

    CLooperEditDlg again(h.link());
    prompts().reset();
    exportTo(again, 0, out.filePath("song.wav"));
    EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
    EXPECT_EQ(wavetest::Soxi("-r", out.filePath("song.wav")), "48000");
}
