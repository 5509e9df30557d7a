#include "support/TestFixtures.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

using PortWatcher = CBusTest;

namespace
{
// A link open to a device, and a fast watcher that looks after it and has
// seen the ports present at start.
struct SWatchedLink
{
    SWatchedLink() : dev("Dev A") { dev.setName("FootCtrl_1"); }
    ~SWatchedLink()
    {
        if (watcher)
            watcher->set_link(nullptr);
    }
    bool start()
    {
        if (!OpenLinkTo(link, dev))
            return false;
        watcher.reset(new CMidiDevDetectThread(&changed, &reset, std::chrono::milliseconds(2)));
        watcher->set_link(&link);
        const bool seen = WaitFor([&] { return changed.load(); });
        changed = false;
        return seen;
    }

    CSimDevice dev;
    CUSBConnect link;
    std::atomic<bool> changed{false};
    std::atomic<bool> reset{false};
    std::unique_ptr<CMidiDevDetectThread> watcher;
};

// A fast watcher without a link, over the port of an unrelated device; the
// change that port made at start has been seen.
struct SBareWatcher
{
    SBareWatcher()
    {
        CVirtualMidiBus::instance().addOutputPort("Synth", nullptr);
        watcher.reset(new CMidiDevDetectThread(&changed, &reset, std::chrono::milliseconds(2)));
    }
    bool start()
    {
        const bool seen = WaitFor([&] { return changed.load(); });
        changed = false;
        return seen;
    }

    std::atomic<bool> changed{false};
    std::atomic<bool> reset{false};
    std::unique_ptr<CMidiDevDetectThread> watcher;
};
} // namespace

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

// The watcher looks after the link's own device, not only the count: a device
// swapped for another in one step leaves the count as it was, and the link
// still learns that its device is gone (and the launcher gets its flag).
TEST_F(PortWatcher, TellsTheLinkWhenItsDevicesPortsVanish)
{
    auto& bus = CVirtualMidiBus::instance();
    CSimDevice dev("Dev A");
    dev.setName("FootCtrl_1");
    CUSBConnect link;
    ASSERT_TRUE(OpenLinkTo(link, dev));
    std::atomic<bool> changed{false};
    std::atomic<bool> reset{false};
    CMidiDevDetectThread watcher(&changed, &reset, std::chrono::milliseconds(2));
    watcher.set_link(&link);
    auto raised = [&] { return WaitFor([&] { return changed.load(); }); };
    ASSERT_TRUE(raised()); // the ports present at start
    changed = false;

    // Other ports come and go: the link's device is still there.
    const int printer = bus.addOutputPort("Printer", nullptr);
    ASSERT_TRUE(raised());
    changed = false;
    bus.removePort(printer);
    ASSERT_TRUE(raised());
    EXPECT_FALSE(link.is_device_gone());

    changed = false;
    const UINT before = watcher.change_count();
    CSimDevice other("Dev B", false);
    {
        auto still = bus.hold();
        dev.unplug();
        other.plug();
    }
    ASSERT_TRUE(raised());
    EXPECT_TRUE(link.is_device_gone());
    EXPECT_EQ(watcher.change_count(), before + 1);
    EXPECT_FALSE(link.check_connect());

    // Opened again (to the other device), the link works and is watched anew.
    changed = false;
    ASSERT_TRUE(OpenLinkTo(link, other));
    EXPECT_FALSE(link.is_device_gone());
    EXPECT_FALSE(WaitFor([&] { return changed.load(); }, 50));
    EXPECT_FALSE(link.is_device_gone());
    EXPECT_TRUE(link.check_connect());
    watcher.set_link(nullptr);
}

// The transport's own ports come and go with every connection attempt (its
// input is listed among the outputs on ALSA and JACK); they are no device.
TEST_F(PortWatcher, DoesNotCountTheProgramsOwnPorts)
{
    auto& bus = CVirtualMidiBus::instance();
    SBareWatcher w;
    ASSERT_TRUE(w.start());
    CMidiDevDetectThread& watcher = *w.watcher;
    std::atomic<bool>& changed = w.changed;
    for (const char* own : {"RtMidi Input Client:RtMidi Input 128:0", "RtMidi Input Client-01:RtMidi Input"})
    {
        const UINT passes = watcher.pass_count();
        const int id = bus.addOutputPort(own, nullptr);
        ASSERT_TRUE(WaitFor([&] { return watcher.pass_count() >= passes + 2; }));
        bus.removePort(id);
        ASSERT_TRUE(WaitFor([&] { return watcher.pass_count() >= passes + 4; }));
        EXPECT_FALSE(changed.load()) << own;
    }
    bus.addOutputPort("Printer", nullptr);
    EXPECT_TRUE(WaitFor([&] { return changed.load(); }));
}

// A listing that fails says nothing about the ports: however long the MIDI
// system fails, while its listings still show the device, the count stands
// and the link's device is not gone; what the listings show once they work
// again is what counts.
TEST_F(PortWatcher, ListingsThatFailButShowTheDeviceChangeNothing)
{
    auto& bus = CVirtualMidiBus::instance();
    SWatchedLink w;
    ASSERT_TRUE(w.start());
    CSimDevice& dev = w.dev;
    CUSBConnect& link = w.link;
    CMidiDevDetectThread& watcher = *w.watcher;
    std::atomic<bool>& changed = w.changed;

    // Steady churn: every listing fails, for longer than a run of failures
    // that could tell a device gone, but each still shows the device. Ports
    // that come and go meanwhile change no count either.
    QElapsedTimer failing;
    failing.start();
    bus.setListingsFail(true);
    const int printer = bus.addOutputPort("Printer", nullptr);
    UINT passes = watcher.pass_count();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return watcher.pass_count() >= passes + 3 &&
                   failing.elapsed() > 2 * PORTS_GONE_WHILE_LISTINGS_FAIL.count();
        }));
    bus.removePort(printer);
    bus.setListingsFail(false);
    // Single failures, without any name, between listings that work.
    for (int i = 0; i < 3; ++i)
    {
        bus.glitchNextListing(false, CVirtualMidiBus::LISTING_FAILED);
        bus.glitchNextListing(true, CVirtualMidiBus::LISTING_FAILED);
    }
    passes = watcher.pass_count();
    ASSERT_TRUE(WaitFor([&] { return watcher.pass_count() >= passes + 5; }));
    EXPECT_FALSE(changed.load());
    EXPECT_FALSE(link.is_device_gone());
    EXPECT_TRUE(link.check_connect());

    // Once they work, a device gone is seen as before.
    dev.unplug();
    EXPECT_TRUE(WaitFor([&] { return link.is_device_gone(); }));
    EXPECT_TRUE(changed.load());
}

// Listings that keep failing and no longer show the device (the MIDI system
// died, or churns while the device was unplugged) tell it gone once they have
// done so for a while, never after a shorter run.
TEST_F(PortWatcher, ListingsThatKeepFailingWithoutTheDeviceTellItGone)
{
    auto& bus = CVirtualMidiBus::instance();
    struct
    {
        const char* what;
        std::function<void()> fail;
    } rows[] = {
        {"a MIDI system that fails with a text",
         [&] { bus.setFailure("MidiInJack::getPortCount: no server"); }},
        {"listings that fail while the device is away", [&] { bus.setListingsFail(true); }},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        bus.reset();
        SWatchedLink w;
        ASSERT_TRUE(w.start());
        CSimDevice& dev = w.dev;
        CUSBConnect& link = w.link;
        std::atomic<bool>& changed = w.changed;

        QElapsedTimer failing;
        {
            auto still = bus.hold();
            r.fail();
            dev.unplug();
            failing.start();
        }
        ASSERT_TRUE(WaitFor([&] { return link.is_device_gone(); }));
        EXPECT_GE(failing.elapsed(), PORTS_GONE_WHILE_LISTINGS_FAIL.count());
        EXPECT_TRUE(WaitFor([&] { return changed.load(); })) << "the launcher is told";
        EXPECT_FALSE(link.check_connect());
        bus.setFailure(std::string());
        bus.setListingsFail(false);
    }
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

// A watcher without a link has no pair open: a listing that works after
// listings failed, or after the MIDI system was reached anew, raises the
// flag even with the same count, once.
TEST_F(PortWatcher, ListingAfterAGapRaisesTheFlagWithTheSameCount)
{
    auto& bus = CVirtualMidiBus::instance();
    SBareWatcher w;
    ASSERT_TRUE(w.start());
    CMidiDevDetectThread& watcher = *w.watcher;
    std::atomic<bool>& changed = w.changed;
    const auto twoPasses = [&]
    {
        const UINT passes = watcher.pass_count();
        return WaitFor([&] { return watcher.pass_count() >= passes + 2; });
    };

    bus.setListingsFail(true);
    ASSERT_TRUE(twoPasses());
    EXPECT_FALSE(changed.load()) << "no news while listings fail";
    bus.setListingsFail(false);
    EXPECT_TRUE(WaitFor([&] { return changed.load(); })) << "after listings failed";
    changed = false;
    ASSERT_TRUE(twoPasses());
    EXPECT_FALSE(changed.load()) << "told once";

    {
        const auto held = watcher.hold();
        bus.reachSystemAnew();
    }
    EXPECT_TRUE(WaitFor([&] { return changed.load(); })) << "after the system was reached anew";
    changed = false;
    ASSERT_TRUE(twoPasses());
    EXPECT_FALSE(changed.load()) << "told once";
}
