#include "LauncherFixture.h"

#include <gtest/gtest.h>

// A MIDI system that goes away and comes back (a JACK server restarted)
// while no link is open: the attempts of a burst fail for the system, not for
// the device, and the listings afterwards may show as many ports as before.
// The launcher must not forget a device whose ports are listed.

namespace
{
// A name-table device: one query identifies it.
void makeDevice(CSimDevice& dev)
{
    dev.setName("FootCtrl_1");
}
} // namespace

// The burst ends while every listing fails (an attempt's own listing fails
// too, so it never reaches the device); the first listing that works shows
// the same ports as the last one before, and is news all the same.
TEST_F(Launcher, DeviceIsFoundWhenListingsWorkAgainAfterAFailedBurst)
{
    CInstantWaits instant;
    auto& bus = CVirtualMidiBus::instance();
    CSimDevice dev("Dev");
    makeDevice(dev);
    start();
    ASSERT_TRUE(watcherRaisesFlag());
    // The system goes away before the launcher's first attempt.
    CMidiDevDetectThread& watcher = *dlg->detect_thread();
    bus.setListingsFail(true);
    UINT passes = watcher.pass_count();
    ASSERT_TRUE(WaitFor([&] { return watcher.pass_count() >= passes + 2; }));
    for (int attempt = 0; attempt < 3; ++attempt)
        tick();
    EXPECT_FALSE(dlg->link()->is_open());
    EXPECT_EQ(dev.packets(0x11).size(), 0u) << "the attempts failed at their listings";
    EXPECT_FALSE(g_boMidiDevChanged.load()) << "the burst is over";

    bus.setListingsFail(false);
    ASSERT_TRUE(watcherRaisesFlag()) << "the first listing that works is news";
    tick();
    EXPECT_TRUE(dlg->link()->is_open());
    EXPECT_EQ(dev.packets(0x11).size(), 1u);

    // Once told, the same ports are no news again.
    passes = watcher.pass_count();
    ASSERT_TRUE(WaitFor([&] { return watcher.pass_count() >= passes + 2; }));
    EXPECT_FALSE(g_boMidiDevChanged.load());
}

// The system went away and came back between two listings, so no listing
// failed; the attempts of the burst failed meanwhile (here the device did not
// answer them, as a device whose new server's ports are not wired yet). The
// next listing reaches a system anew: news.
TEST_F(Launcher, DeviceIsFoundOnASystemReachedAnewBetweenTwoListings)
{
    CInstantWaits instant;
    auto& bus = CVirtualMidiBus::instance();
    CSimDevice dev("Dev");
    makeDevice(dev);
    SSimFault silent;
    silent.eKind = SSimFault::NO_REPLY;
    silent.nTimes = 3;
    dev.injectFault(silent);
    start();
    ASSERT_TRUE(watcherRaisesFlag());
    CMidiDevDetectThread& watcher = *dlg->detect_thread();
    for (int attempt = 0; attempt < 3; ++attempt)
        tick();
    ASSERT_FALSE(dlg->link()->is_open());
    ASSERT_EQ(dev.packets(0x11).size(), 3u);
    UINT passes = watcher.pass_count();
    ASSERT_TRUE(WaitFor([&] { return watcher.pass_count() >= passes + 2; }));
    ASSERT_FALSE(g_boMidiDevChanged.load()) << "the burst is over";

    {
        const auto held = watcher.hold();
        bus.reachSystemAnew();
    }
    ASSERT_TRUE(watcherRaisesFlag());
    tick();
    EXPECT_TRUE(dlg->link()->is_open());
    EXPECT_EQ(dev.packets(0x11).size(), 4u);
}
