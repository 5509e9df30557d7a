#include "support/TestFixtures.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>

using PortWatcher = CBusTest;

TEST_F(PortWatcher, RaisesTheFlagWhenTheOutputCountChangesAndRestartsOnRequest)
{
    auto& bus = CVirtualMidiBus::instance();
    bus.addInputPort("In only");
    bus.addOutputPort("Synth", nullptr);
    std::atomic<bool> changed{false};
    std::atomic<bool> reset{false};
    CMidiDevDetectThread watcher(&changed, &reset, std::chrono::milliseconds(2));
    auto raised = [&] { return WaitFor([&] { return changed.load(); }); };

    // The count starts at 0: a port present at start is a change.
    ASSERT_TRUE(raised());
    EXPECT_EQ(watcher.change_count(), 1u);

    // Nothing changes: the flag stays down.
    changed = false;
    EXPECT_FALSE(WaitFor([&] { return changed.load(); }, 50));

    // Input ports are not counted.
    bus.addInputPort("Another input");
    EXPECT_FALSE(WaitFor([&] { return changed.load(); }, 50));

    const int id = bus.addOutputPort("Printer", nullptr);
    ASSERT_TRUE(raised());
    EXPECT_EQ(watcher.change_count(), 2u);
    changed = false;
    bus.removePort(id);
    ASSERT_TRUE(raised());
    EXPECT_EQ(watcher.change_count(), 3u);

    // A reset request makes the same ports count as new.
    changed = false;
    reset = true;
    ASSERT_TRUE(raised());
    EXPECT_FALSE(reset.load());
    EXPECT_EQ(watcher.change_count(), 4u);
}

TEST_F(PortWatcher, StopsWithoutWaitingForItsPeriod)
{
    std::atomic<bool> changed{false};
    std::atomic<bool> reset{false};
    QElapsedTimer t;
    t.start();
    {
        CMidiDevDetectThread watcher(&changed, &reset, std::chrono::seconds(30));
        EXPECT_EQ(watcher.period(), std::chrono::seconds(30));
    }
    EXPECT_LT(t.elapsed(), 15000) << "well short of the 30 s period";
}
