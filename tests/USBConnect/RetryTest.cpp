#include "support/TestFixtures.h"

#include "USBConnect/USBConnect.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <numeric>

// The link against messages lost on their way: which requests it asks
// again, which it never repeats, and what a device that stays silent or
// spoils every reply costs.
class Retry : public CLinkTest
{
  protected:
    void SetUp() override
    {
        CLinkTest::SetUp();
        openLink();
        dev->clearLog();
        bus().countMessages();
    }
    void TearDown() override
    {
        dev->setHandler(nullptr);
        CLinkTest::TearDown();
    }

    static CVirtualMidiBus& bus() { return CVirtualMidiBus::instance(); }
    std::vector<SSimRequest> requestsOf(uint8_t cmd) const { return dev->packets(cmd); }

    CInstantWaits instant;
};

namespace
{
const std::vector<uint8_t> CONTENT = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr DWORD AT = 0x3000;

// A request the link repeats, with what the device holds once it went
// through (nothing to check for a read: its bytes are checked).
struct SRepeatedCase
{
    const char* name;
    uint8_t cmd;
    std::function<bool(CUSBConnect&)> run;
    std::function<void(CSimDevice&)> check;
};

std::vector<SRepeatedCase> RepeatedCases()
{
    return {
        {"read", 0x23,
         [](CUSBConnect& l)
         {
             std::vector<BYTE> buf(CONTENT.size());
             return l.flash_read(FLASH_TYPE_DATA, AT, buf.data(), UINT(buf.size())) &&
                    std::vector<uint8_t>(buf.begin(), buf.end()) == CONTENT;
         },
         nullptr},
        {"checksum", 0x24,
         [](CUSBConnect& l)
         {
             UINT sum = 0;
             return l.flash_checksum(FLASH_TYPE_DATA, AT, UINT(CONTENT.size()), sum) &&
                    sum == UINT(std::accumulate(CONTENT.begin(), CONTENT.end(), 0));
         },
         nullptr},
        {"write", 0x22,
         [](CUSBConnect& l)
         {
             const std::vector<BYTE> data(CONTENT.size(), 0x5A);
             return l.flash_write(FLASH_TYPE_DATA, AT, data.data(), UINT(data.size()));
         },
         [](CSimDevice& d)
         { EXPECT_EQ(d.memory(FLASH_TYPE_DATA, AT, UINT(CONTENT.size())), std::vector<uint8_t>(10, 0x5A)); }},
        {"erase", 0x21, [](CUSBConnect& l) { return l.flash_erase(FLASH_TYPE_DATA, AT); },
         [](CSimDevice& d)
         { EXPECT_EQ(d.memory(FLASH_TYPE_DATA, AT, UINT(CONTENT.size())), std::vector<uint8_t>(10, 0xFF)); }},
        {"store", 0x22, [](CUSBConnect& l) { return l.flash_save_0(FLASH_TYPE_DATA, 7); }, nullptr},
    };
}
} // namespace

TEST_F(Retry, OneLostRequestOrReplyCostsOneMoreAttempt)
{
    for (const SRepeatedCase& c : RepeatedCases())
    {
        for (auto direction : {CVirtualMidiBus::TO_DEVICE, CVirtualMidiBus::TO_HOST})
        {
            SCOPED_TRACE(std::string(c.name) +
                         (direction == CVirtualMidiBus::TO_DEVICE ? ", request lost" : ", reply lost"));
            dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
            // An acknowledgement lost in the case before is settled before
            // the count starts.
            const BYTE scratch = 0;
            ASSERT_TRUE(link->flash_write(FLASH_TYPE_DATA, AT + 0x1000, &scratch, 1));
            dev->clearLog();
            prompts().reset();
            bus().countMessages();
            bus().dropMessage(direction, 0);
            EXPECT_TRUE(c.run(*link));
            if (c.check)
                c.check(*dev);
            EXPECT_EQ(bus().droppedCount(), 1u);
            // A lost request never reached the device; a lost reply's request did.
            EXPECT_EQ(requestsOf(c.cmd).size(), direction == CVirtualMidiBus::TO_DEVICE ? 1u : 2u);
            EXPECT_EQ(bus().messageCount(CVirtualMidiBus::TO_DEVICE), 2u);
            EXPECT_TRUE(prompts().messages().isEmpty());
        }
    }
}

TEST_F(Retry, ASilentDeviceFailsWithinThePresentWaitWithoutABox)
{
    struct
    {
        const char* name;
        uint8_t cmd;
        UINT polls; // the wait the request had when it was sent once
    } bounds[] = {
        {"read", 0x23, POLLS_READ},   {"checksum", 0x24, POLLS_CHECKSUM}, {"write", 0x22, POLLS_WRITE},
        {"erase", 0x21, POLLS_ERASE}, {"store", 0x22, POLLS_WRITE},
    };
    const std::vector<SRepeatedCase> cases = RepeatedCases();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const SRepeatedCase& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(bounds[i].name, c.name);
        // The link is opened afresh: an acknowledgement missed before would
        // add the question that settles it.
        link->close();
        dev->clearFaults();
        openLink();
        dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
        dev->clearLog();
        prompts().reset();
        dev->injectFault({SSimFault::NO_REPLY, c.cmd, 0, -1, 0});
        UINT polls = 0;
        const ZERE::SleepHook before = ZERE::SetSleepHook(
            [&polls](UINT ms)
            {
                WaitForSimDevices();
                polls += ms;
            });
        EXPECT_FALSE(c.run(*link));
        ZERE::SetSleepHook(before);
        EXPECT_LE(polls, bounds[i].polls);
        EXPECT_GE(polls, bounds[i].polls - REQUEST_ATTEMPTS);
        EXPECT_EQ(requestsOf(c.cmd).size(), size_t(REQUEST_ATTEMPTS));
        EXPECT_TRUE(prompts().messages().isEmpty());
    }
}

TEST_F(Retry, ASpoiledReplyShowsNoBoxOnceRecoveredAndOneBoxWhenEveryAttemptFails)
{
    dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
    std::vector<BYTE> buf(CONTENT.size());
    for (int times : {1, REQUEST_ATTEMPTS - 1})
    {
        SCOPED_TRACE(times);
        dev->clearLog();
        prompts().reset();
        dev->injectFault({SSimFault::BAD_CHECKSUM, 0x23, 0, times, 0});
        EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, AT, buf.data(), UINT(buf.size())));
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), CONTENT);
        EXPECT_EQ(requestsOf(0x23).size(), size_t(times + 1));
        EXPECT_TRUE(prompts().messages().isEmpty());
    }
    dev->clearLog();
    prompts().reset();
    dev->injectFault({SSimFault::BAD_CHECKSUM, 0x23, 0, -1, 0});
    EXPECT_FALSE(link->flash_read(FLASH_TYPE_DATA, AT, buf.data(), UINT(buf.size())));
    EXPECT_EQ(requestsOf(0x23).size(), size_t(REQUEST_ATTEMPTS));
    ASSERT_EQ(prompts().messages().size(), 1);
    EXPECT_TRUE(prompts().messages()[0].startsWith("Checksum error"));
}

TEST_F(Retry, RefusalsAndAGoneDeviceGetNoMoreAttempts)
{
    const std::vector<BYTE> data(10, 1);
    dev->injectFault({SSimFault::NAK, 0x22, 0, 1, 3});
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_DATA, AT, data.data(), UINT(data.size())));
    EXPECT_EQ(requestsOf(0x22).size(), 1u);

    dev->clearLog();
    dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, -1, 0});
    // The watcher saw the device's ports go while the first attempt waited.
    dev->setRequestHook([this](const SSimRequest&) { link->signal_device_gone(); });
    std::vector<BYTE> buf(10);
    EXPECT_FALSE(link->flash_read(FLASH_TYPE_DATA, AT, buf.data(), UINT(buf.size())));
    dev->setRequestHook(nullptr);
    EXPECT_EQ(requestsOf(0x23).size(), 1u);
}

// Requests whose second arrival would mean more than the first, or that
// change the device's mode: one message goes out whatever comes back.
TEST_F(Retry, RequestsThatMustNotRepeatAreSentOnce)
{
    struct
    {
        const char* name;
        CVirtualMidiBus::EDirection lost;
        std::function<void(CUSBConnect&)> run;
    } cases[] = {
        {"mode change", CVirtualMidiBus::TO_DEVICE,
         [](CUSBConnect& l) { EXPECT_TRUE(l.set_system_mode(SYSTEM_MODE_UPDATE)); }},
        {"store into a slot", CVirtualMidiBus::TO_HOST,
         [](CUSBConnect& l)
         {
             const BYTE command = 0;
             EXPECT_FALSE(l.flash_write(FLASH_TYPE_DATA, 0xF0000103, &command, 1, nullptr, SEND_ONCE));
         }},
        {"answer to a device request", CVirtualMidiBus::TO_DEVICE,
         [](CUSBConnect& l)
         {
             const BYTE answer[4] = {1, 2, 3, 4};
             EXPECT_TRUE(l.sendDataToLDevice(FLASH_TYPE_DATA, answer, 0x10, 4));
         }},
        {"free SysEx", CVirtualMidiBus::TO_DEVICE,
         [](CUSBConnect& l)
         {
             const BYTE sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
             EXPECT_TRUE(l.send_free_sysex(sysex, sizeof(sysex)));
         }},
        {"four-byte command", CVirtualMidiBus::TO_DEVICE,
         [](CUSBConnect& l) { EXPECT_TRUE(l.send_free_cmd(0x40, 1, 2)); }},
        {"four-byte status", CVirtualMidiBus::TO_HOST,
         [](CUSBConnect& l)
         {
             BYTE status = 0;
             EXPECT_FALSE(l.get_mic_core_status(1, status));
         }},
        {"effect debug start", CVirtualMidiBus::TO_DEVICE,
         [](CUSBConnect& l) { EXPECT_TRUE(l.fx_start_stop(true)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dev->clearLog();
        bus().countMessages();
        bus().dropMessage(c.lost, 0);
        c.run(*link);
        WaitForSimDevices();
        EXPECT_EQ(bus().messageCount(CVirtualMidiBus::TO_DEVICE), 1u);
        EXPECT_EQ(bus().droppedCount(), 1u);
    }
    EXPECT_EQ(dev->modeChangeCount(), 0);
}

// A reply that comes after its attempt's wait is as good as the next one's
// when it answers the same read; a reply to another read is skipped, and the
// chunk's own reply right behind it is taken without asking again.
TEST_F(Retry, LateRepliesToTheSameReadCountAndThoseToAnotherAreSkipped)
{
    // Three whole chunks: a reply to an earlier chunk is as long as the one
    // awaited.
    std::vector<uint8_t> content(3 * (DEFAULT_PACKET_SIZE - READ_REPLY_OVERHEAD));
    std::iota(content.begin(), content.end(), 0);
    dev->setMemory(FLASH_TYPE_DATA, 0x8000, content);
    const UINT chunk = DEFAULT_PACKET_SIZE - READ_REPLY_OVERHEAD;

    // The first request's reply is held and comes right before the second's
    // request is answered (which says nothing).
    std::mutex mx;
    std::vector<uint8_t> held;
    int reads = 0;
    dev->setHandler(
        [&](CSimDevice& d, const SSimRequest& r)
        {
            if (r.cmd != 0x23)
                return false;
            std::lock_guard<std::mutex> lock(mx);
            const std::vector<uint8_t> reply =
                CSimDevice::makeReadReply(r.type, r.addr, d.memory(r.type, r.addr, r.len));
            if (++reads == 1)
            {
                held = reply;
                return true;
            }
            if (reads == 2)
            {
                d.reply(held, r.cmd);
                return true;
            }
            return false;
        });
    std::vector<BYTE> buf(content.size());
    EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x8000, buf.data(), UINT(buf.size())));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), content);
    EXPECT_EQ(reads, 4); // twice the first chunk, once each of the others

    // Each chunk after the first gets the previous chunk's reply again
    // before its own.
    dev->clearLog();
    reads = 0;
    std::vector<uint8_t> previous;
    dev->setHandler(
        [&](CSimDevice& d, const SSimRequest& r)
        {
            if (r.cmd != 0x23)
                return false;
            std::lock_guard<std::mutex> lock(mx);
            ++reads;
            if (!previous.empty())
                d.reply(previous, r.cmd);
            previous = CSimDevice::makeReadReply(r.type, r.addr, d.memory(r.type, r.addr, r.len));
            d.reply(previous, r.cmd);
            return true;
        });
    std::fill(buf.begin(), buf.end(), 0);
    prompts().reset();
    EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x8000, buf.data(), UINT(buf.size())));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), content);
    EXPECT_EQ(reads, int((content.size() + chunk - 1) / chunk));
    EXPECT_TRUE(prompts().messages().isEmpty());
}

// An acknowledgement carries no echo. One that comes late, after the link
// has sent its next request, must not pass for that request's.
TEST_F(Retry, ALateAcknowledgementIsNeverTakenForTheNextRequest)
{
    const DWORD first = 0x4000;
    const DWORD second = 0x5000;
    std::mutex mx;
    // Acknowledgements of writes to the first address, each with the number
    // of host messages sent when it was held: it comes once the host has
    // sent another message (late on the way), or before the device's next
    // reply (a device answers in order).
    std::vector<std::pair<size_t, std::vector<uint8_t>>> held;
    auto releaseAll = [&](CSimDevice& d)
    {
        for (const auto& h : held)
            d.reply(h.second, 0x22);
        held.clear();
    };
    dev->setHandler(
        [&](CSimDevice& d, const SSimRequest& r)
        {
            std::lock_guard<std::mutex> lock(mx);
            // The second write's requests are lost on the way.
            if (r.cmd == 0x22 && r.addr == second)
                return true;
            releaseAll(d);
            if (r.cmd != 0x22 || r.addr != first)
                return false;
            d.setMemory(r.type, r.addr, r.data);
            held.emplace_back(bus().messageCount(CVirtualMidiBus::TO_DEVICE), CSimDevice::makeAck(0));
            return true;
        });
    const ZERE::SleepHook before = ZERE::SetSleepHook(
        [&](UINT)
        {
            WaitForSimDevices();
            std::lock_guard<std::mutex> lock(mx);
            const size_t sent = bus().messageCount(CVirtualMidiBus::TO_DEVICE);
            if (!held.empty() && held.front().first < sent)
            {
                dev->reply(held.front().second, 0x22);
                held.erase(held.begin());
            }
        });
    const std::vector<BYTE> a(8, 0xA1);
    const std::vector<BYTE> b(8, 0xB2);
    EXPECT_TRUE(link->flash_write(FLASH_TYPE_DATA, first, a.data(), UINT(a.size())));
    EXPECT_EQ(requestsOf(0x22).size(), 2u);
    EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, first, 8), std::vector<uint8_t>(a.begin(), a.end()));
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_DATA, second, b.data(), UINT(b.size())));
    ZERE::SetSleepHook(before);
    EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, second, 8), std::vector<uint8_t>(8, 0xFF));
    // Once the device answers again, so does the link.
    dev->setHandler(nullptr);
    EXPECT_TRUE(link->flash_write(FLASH_TYPE_DATA, second, b.data(), UINT(b.size())));
    EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, second, 8), std::vector<uint8_t>(b.begin(), b.end()));
}
