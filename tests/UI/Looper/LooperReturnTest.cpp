// Every way a looper manager goes away returns the models that ask for it
// to application mode, exactly once, and none of them does while a step
// runs.
#include "UI/Looper/LooperUiFixture.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{
struct SReturnCase
{
    const char* name;
    DWORD chip;
    std::function<CLooperManagerBase*(CUSBConnect*)> make;
    bool returns;
};

template <class T> std::function<CLooperManagerBase*(CUSBConnect*)> maker()
{
    return [](CUSBConnect* link) -> CLooperManagerBase* { return new T(link, nullptr, Qt::WindowFlags()); };
}

// clang-format off
const SReturnCase RETURN_CASES[] = {
    {"Fennic 10014",      10014, maker<CLooperEditDlg>(), true},
    {"Fennic 10015",      10015, maker<CLooperEditDlg>(), true},
    {"Cyclet Auto 10625", 10625, maker<CLooperEditDlg>(), false},
    {"drum looper",       10626, maker<LooperDrumDlg>(),  false},
};
// clang-format on

void PressEsc(QWidget* w)
{
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &esc);
}

// The ways a manager goes away; deletion takes the manager and clears the
// pointer.
struct SAwayPath
{
    const char* name;
    std::function<void(QPointer<CLooperManagerBase>&)> go;
};

// clang-format off
const SAwayPath AWAY_PATHS[] = {
    {"close button", [](QPointer<CLooperManagerBase>& d) { d->close(); }},
    {"Esc",          [](QPointer<CLooperManagerBase>& d) { PressEsc(d); }},
    {"done",         [](QPointer<CLooperManagerBase>& d) { d->done(QDialog::Accepted); }},
    {"reject",       [](QPointer<CLooperManagerBase>& d) { d->reject(); }},
    {"delete",       [](QPointer<CLooperManagerBase>& d) { delete d.data(); }},
    {"deleteLater",  [](QPointer<CLooperManagerBase>& d)
                     {
                         d->deleteLater();
                         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                     }},
};
// clang-format on
} // namespace

class LooperReturn : public CLooperUiTest
{
  protected:
    // The mode changes the device has taken once nothing is on its way.
    int settledModeChanges()
    {
        WaitFor([] { return CSimDevice::pendingWork() == 0; });
        return dev->modeChangeCount();
    }
};

TEST_F(LooperReturn, EveryWayOutReturnsTheDeviceOnce)
{
    for (const SReturnCase& c : RETURN_CASES)
    {
        for (const SAwayPath& p : AWAY_PATHS)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + p.name);
            openLooper(c.chip);
            QPointer<CLooperManagerBase> dlg(c.make(link.get()));
            dlg->show();
            ASSERT_EQ(dev->modeChangeCount(), 0);
            p.go(dlg);
            if (dlg)
            {
                EXPECT_FALSE(dlg->isVisible());
            }
            const int expected = c.returns ? 1 : 0;
            if (c.returns)
            {
                EXPECT_TRUE(WaitFor([&] { return dev->modeChangeCount() == 1; }));
            }
            EXPECT_EQ(settledModeChanges(), expected);
            EXPECT_EQ(dev->inUpdateMode(), !c.returns);
            // Whatever follows (close, Esc, done and deletion after the
            // first way out) sends nothing more.
            if (dlg)
            {
                dlg->close();
                PressEsc(dlg);
                dlg->done(QDialog::Rejected);
                delete dlg.data();
            }
            EXPECT_EQ(settledModeChanges(), expected);
            TearDown();
            SetUp();
        }
    }
}

// During an export every way out is refused and nothing is sent; none of
// them is made up for when the export ends. A deletion waits for the end of
// the step and returns the device then.
TEST_F(LooperReturn, NothingIsReturnedWhileAStepRuns)
{
    openLooper(10014);
    QPointer<CLooperManagerBase> dlg(new CLooperEditDlg(link.get()));
    dlg->show();
    importInto(*dlg, 0, soxWav("a.wav", int(cfg.sampleRate), 1, 24, 0.5));
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});

    struct
    {
        int changes = -1;
        bool visible = false;
        int state = -1;
    } during[std::size(AWAY_PATHS)];
    QTimer::singleShot(0, dlg.data(),
                       [&]
                       {
                           for (size_t i = 0; i < std::size(AWAY_PATHS); ++i)
                           {
                               const SAwayPath& p = AWAY_PATHS[i];
                               // Deletion is asked for without taking the
                               // object away under the running step.
                               if (std::string(p.name) == "delete")
                                   continue;
                               p.go(dlg);
                               during[i].state = dlg ? dlg->work_state() : -1;
                               during[i].visible = dlg && dlg->isVisible();
                               during[i].changes = settledModeChanges();
                           }
                       });
    prompts().reset();
    exportTo(*dlg, 0, tmp.filePath("x.wav"));
    EXPECT_EQ(prompts().messages(), QStringList{"Successful !"});
    for (size_t i = 0; i < std::size(AWAY_PATHS); ++i)
    {
        if (std::string(AWAY_PATHS[i].name) == "delete")
            continue;
        SCOPED_TRACE(AWAY_PATHS[i].name);
        EXPECT_EQ(during[i].state, CLooperManagerBase::WORK_STATE_UPLOAD);
        EXPECT_TRUE(during[i].visible);
        EXPECT_EQ(during[i].changes, 0);
    }
    // The deletion asked for during the export comes after it, and with it
    // the return; the refused closes are not made.
    EXPECT_TRUE(WaitFor([&] { return dlg.isNull(); }));
    EXPECT_TRUE(WaitFor([&] { return dev->modeChangeCount() == 1; }));
    EXPECT_EQ(settledModeChanges(), 1);
    EXPECT_FALSE(dev->inUpdateMode());
}

// Refused while a step runs, a close made afterwards returns the device.
TEST_F(LooperReturn, CloseAfterARefusedOneReturnsTheDevice)
{
    openLooper(10015);
    CLooperEditDlg dlg(link.get());
    dlg.show();
    bool visibleDuring = false;
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           PressEsc(&dlg);
                           dlg.reject();
                           visibleDuring = dlg.isVisible();
                       });
    importInto(dlg, 0, soxWav("a.wav", int(cfg.sampleRate), 1, 24, 0.5));
    ASSERT_EQ(prompts().messages(), QStringList{"Successful !"});
    EXPECT_TRUE(visibleDuring);
    EXPECT_EQ(settledModeChanges(), 0);
    EXPECT_TRUE(dlg.isVisible());

    PressEsc(&dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(WaitFor([&] { return dev->modeChangeCount() == 1; }));
    EXPECT_EQ(settledModeChanges(), 1);
}
