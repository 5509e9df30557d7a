#include "support/LogCapture.h"
#include "support/TestFixtures.h"

#include "USBConnect/USBConnect.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <numeric>

// The link against lost messages and slow devices: which requests it asks
// again and on what evidence, which it never repeats, what a slow or a
// silent device costs, and which replies it skips. Device time is counted in
// the host's polls (CPollClock), so no case rests on the machine's speed.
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

    // A link of its own for each case: what the link learnt of the device's
    // round trip in the case before does not carry over.
    void openFresh()
    {
        link.reset(new CUSBConnect());
        openLink();
        dev->clearLog();
        prompts().reset();
        bus().countMessages();
        clock.reset();
    }

    static CVirtualMidiBus& bus() { return CVirtualMidiBus::instance(); }
    std::vector<SSimRequest> requestsOf(uint8_t cmd) const { return dev->packets(cmd); }
    // The host's messages that are no question of its name (those it asks
    // while a reply is late).
    size_t requestsSent() const
    {
        return bus().messageCount(CVirtualMidiBus::TO_DEVICE) - requestsOf(QUERY_DEVICE_NAME).size();
    }

    CPollClock clock;
};

namespace
{
const std::vector<uint8_t> CONTENT = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr DWORD AT = 0x3000;
// A round trip and the questions around it, in polls: far below any wait.
constexpr UINT ROUND_TRIPS = 100;

// A request the link repeats, with what the device holds once it went
// through (nothing to check for a read: its bytes are checked).
struct SRepeatedCase
{
    const char* name;
    uint8_t cmd;
    UINT wait;     // the wait the request always had
    unsigned slow; // how long a slow device of this kind works on it
    std::function<bool(CUSBConnect&)> run;
    std::function<void(CSimDevice&)> check;
};

std::vector<SRepeatedCase> RepeatedCases()
{
    return {
        {"read", 0x23, POLLS_READ, 700,
         [](CUSBConnect& l)
         {
             std::vector<BYTE> buf(CONTENT.size());
             return l.flash_read(FLASH_TYPE_DATA, AT, buf.data(), UINT(buf.size())) &&
                    std::vector<uint8_t>(buf.begin(), buf.end()) == CONTENT;
         },
         nullptr},
        {"checksum", 0x24, POLLS_CHECKSUM, 12000,
         [](CUSBConnect& l)
         {
             UINT sum = 0;
             return l.flash_checksum(FLASH_TYPE_DATA, AT, UINT(CONTENT.size()), sum) &&
                    sum == UINT(std::accumulate(CONTENT.begin(), CONTENT.end(), 0));
         },
         nullptr},
        {"write", 0x22, POLLS_WRITE, 4000,
         [](CUSBConnect& l)
         {
             const std::vector<BYTE> data(CONTENT.size(), 0x5A);
             return l.flash_write(FLASH_TYPE_DATA, AT, data.data(), UINT(data.size()));
         },
         [](CSimDevice& d)
         { EXPECT_EQ(d.memory(FLASH_TYPE_DATA, AT, UINT(CONTENT.size())), std::vector<uint8_t>(10, 0x5A)); }},
        {"erase", 0x21, POLLS_ERASE, 12000, [](CUSBConnect& l) { return l.flash_erase(FLASH_TYPE_DATA, AT); },
         [](CSimDevice& d)
         { EXPECT_EQ(d.memory(FLASH_TYPE_DATA, AT, UINT(CONTENT.size())), std::vector<uint8_t>(10, 0xFF)); }},
        {"store", 0x22, POLLS_WRITE, 4000, [](CUSBConnect& l) { return l.flash_save_0(FLASH_TYPE_DATA, 7); },
         nullptr},
    };
}

// What a request may meet next; each must work right after the one before.
struct SNextCase
{
    const char* name;
    std::function<bool(CUSBConnect&)> run;
};

std::vector<SNextCase> NextCases()
{
    return {
        {"write",
         [](CUSBConnect& l)
         {
             const BYTE b = 0x42;
             return l.flash_write(FLASH_TYPE_DATA, AT + 0x2000, &b, 1);
         }},
        {"connection check", [](CUSBConnect& l) { return l.check_connect(); }},
        {"erase", [](CUSBConnect& l) { return l.flash_erase(FLASH_TYPE_DATA, AT + 0x1000); }},
        {"four-byte status",
         [](CUSBConnect& l)
         {
             BYTE status = 0;
             return l.get_mic_core_status(1, status) && status == 0x21;
         }},
    };
}
} // namespace

// A lost request costs a question and its answer before it goes out again;
// a lost reply costs that and the device's work a second time. Neither costs
// a share of the request's long wait, and neither shows a box; the log says
// it in one line.
TEST_F(Retry, ALostMessageCostsARoundTripAndTheDevicesWork)
{
    for (const SRepeatedCase& c : RepeatedCases())
        for (unsigned work : {0u, c.slow})
            for (auto direction : {CVirtualMidiBus::TO_DEVICE, CVirtualMidiBus::TO_HOST})
            {
                const bool requestLost = direction == CVirtualMidiBus::TO_DEVICE;
                SCOPED_TRACE(std::string(c.name) + (requestLost ? ", request lost" : ", reply lost") +
                             ", device works " + std::to_string(work));
                dev->setWorkPolls(c.cmd, work);
                dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
                openFresh();
                bus().dropMessage(direction, 0);
                CLogCapture log;
                EXPECT_TRUE(c.run(*link));
                // One line says what was recovered.
                EXPECT_EQ(CLogCapture::count(QtInfoMsg, "tessaly.link", ""), 1);
                EXPECT_EQ(CLogCapture::count(QtInfoMsg, "tessaly.link", "was lost on the way; sent again"),
                          1);
                if (c.check)
                    c.check(*dev);
                EXPECT_EQ(bus().droppedCount(), 1u);
                // A lost request never reached the device; a lost reply's did.
                EXPECT_EQ(requestsOf(c.cmd).size(), requestLost ? 1u : 2u);
                EXPECT_EQ(requestsSent(), 2u);
                EXPECT_LE(clock.polls(), (requestLost ? 1 : 2) * work + ROUND_TRIPS);
                EXPECT_TRUE(prompts().messages().isEmpty());
                dev->setWorkPolls(c.cmd, 0);
            }
}

// A busy server loses messages in spells: the request, or its reply, and
// the first questions asked after it. The link asks on while the reply is
// late, and the first answer after the spell tells the loss; waiting out the
// request's wait, and failing it, would not.
TEST_F(Retry, ASpellOfLostMessagesCostsTheQuestionsNotTheWait)
{
    // The request or its reply, and the answers of two questions after it.
    constexpr size_t SPELL = 3;
    for (const SRepeatedCase& c : RepeatedCases())
        for (auto direction : {CVirtualMidiBus::TO_DEVICE, CVirtualMidiBus::TO_HOST})
        {
            const bool requestLost = direction == CVirtualMidiBus::TO_DEVICE;
            SCOPED_TRACE(std::string(c.name) + (requestLost ? ", request" : ", reply") + " and " +
                         std::to_string(SPELL - 1) + " questions lost");
            dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
            openFresh();
            for (size_t n = 0; n < SPELL; ++n)
                bus().dropMessage(direction, n);
            CLogCapture log;
            EXPECT_TRUE(c.run(*link));
            EXPECT_EQ(CLogCapture::count(QtInfoMsg, "tessaly.link", "was lost on the way; sent again"), 1);
            if (c.check)
                c.check(*dev);
            EXPECT_EQ(bus().droppedCount(), SPELL);
            EXPECT_EQ(requestsOf(c.cmd).size(), requestLost ? 1u : 2u);
            EXPECT_LE(clock.polls(), 4 * ROUND_TRIPS);
            EXPECT_TRUE(prompts().messages().isEmpty());
            // The questions lost on the way are no answer to what follows.
            EXPECT_TRUE(link->check_connect());
            EXPECT_TRUE(link->flash_erase(FLASH_TYPE_DATA, AT + 0x1000));
        }
}

// The launcher drops a link whose check fails: one lost question or answer
// must not cost the user a device that is there. The check asks the name
// again once the answer is late, within its 50 polls, shows no box, and
// after a silent spell it is the question that finds the device back.
TEST_F(Retry, TheConnectionCheckSurvivesOneLostMessage)
{
    for (auto direction : {CVirtualMidiBus::TO_DEVICE, CVirtualMidiBus::TO_HOST})
    {
        const bool requestLost = direction == CVirtualMidiBus::TO_DEVICE;
        SCOPED_TRACE(requestLost ? "question lost" : "answer lost");
        openFresh();
        bus().dropMessage(direction, 0);
        EXPECT_TRUE(link->check_connect());
        EXPECT_EQ(bus().droppedCount(), 1u);
        EXPECT_EQ(requestsOf(QUERY_DEVICE_NAME).size(), requestLost ? 1u : 2u);
        EXPECT_LE(clock.polls(), POLLS_CHECK_CONNECT);
        EXPECT_TRUE(prompts().messages().isEmpty());
        // The answer to the question asked twice is no answer to the next.
        EXPECT_TRUE(link->check_connect());
        EXPECT_TRUE(link->flash_erase(FLASH_TYPE_DATA, AT));
    }

    openFresh();
    dev->injectFault({SSimFault::NO_REPLY, -1, 0, -1, 0});
    EXPECT_FALSE(link->check_connect());
    EXPECT_GE(clock.polls(), POLLS_CHECK_CONNECT);
    EXPECT_LE(clock.polls(), POLLS_CHECK_CONNECT + 1);
    dev->clearFaults();
    EXPECT_TRUE(link->check_connect()) << "the device answers again";
    EXPECT_TRUE(link->flash_erase(FLASH_TYPE_DATA, AT));
}
// A device that is slow, but answers within the wait the request always
// had, gets the request once, and whatever the link asks next works.
TEST_F(Retry, ASlowDeviceGetsEachRequestOnceAndTheNextRequestWorks)
{
    dev->setMicStatus(0x21);
    for (const SRepeatedCase& c : RepeatedCases())
        for (unsigned work : {c.slow, c.wait - 100})
            for (const SNextCase& next : NextCases())
            {
                SCOPED_TRACE(std::string(c.name) + " taking " + std::to_string(work) + " polls, then a " +
                             next.name);
                dev->setWorkPolls(c.cmd, work);
                dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
                openFresh();
                EXPECT_TRUE(c.run(*link));
                if (c.check)
                    c.check(*dev);
                EXPECT_EQ(requestsOf(c.cmd).size(), 1u);
                EXPECT_GE(clock.polls(), work);
                dev->setWorkPolls(c.cmd, 0);
                EXPECT_TRUE(next.run(*link));
                EXPECT_TRUE(prompts().messages().isEmpty());
            }
}

// Every chunk of a long export that the device answers 700 ms late, the
// questions included, is read once.
TEST_F(Retry, AnExportAnsweredLateReadsEveryChunkOnce)
{
    const UINT chunk = DEFAULT_PACKET_SIZE - READ_REPLY_OVERHEAD;
    std::vector<uint8_t> content(20 * chunk);
    std::iota(content.begin(), content.end(), 0);
    dev->setMemory(FLASH_TYPE_DATA, 0x8000, content);
    for (int cmd : {int(PACKET_CMD_FLASH_READ), -1})
    {
        SCOPED_TRACE(cmd == -1 ? "every reply late" : "read replies late");
        openFresh();
        dev->setWorkPolls(cmd, 700);
        std::vector<BYTE> buf(content.size());
        EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x8000, buf.data(), UINT(buf.size())));
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), content);
        EXPECT_EQ(requestsOf(PACKET_CMD_FLASH_READ).size(), 20u);
        EXPECT_TRUE(prompts().messages().isEmpty());
        dev->setWorkPolls(cmd, 0);
    }
}

// A device that answers nothing fails the request after the wait it always
// had, sent once and without a box; what the link asks next fails within
// about a second in all, and once the device answers again, so does the link.
TEST_F(Retry, ASilentDeviceFailsAfterTheRequestsWait)
{
    for (const SRepeatedCase& c : RepeatedCases())
    {
        SCOPED_TRACE(c.name);
        dev->clearFaults();
        openFresh();
        dev->injectFault({SSimFault::NO_REPLY, -1, 0, -1, 0});
        EXPECT_FALSE(c.run(*link));
        EXPECT_GE(clock.polls(), c.wait);
        EXPECT_LE(clock.polls(), c.wait + 1);
        EXPECT_EQ(requestsOf(c.cmd).size(), 1u);
        EXPECT_TRUE(link->last_failure_was_lost());

        // A store that writes its pages again and again, say.
        clock.reset();
        dev->clearLog();
        for (const SRepeatedCase& again : RepeatedCases())
            EXPECT_FALSE(again.run(*link)) << again.name;
        EXPECT_LE(clock.polls(), 1000u + 1);
        EXPECT_EQ(dev->requests().size(), 1u) << "one question, no request";
        EXPECT_TRUE(prompts().messages().isEmpty());

        dev->clearFaults();
        dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
        EXPECT_TRUE(link->check_connect());
        EXPECT_TRUE(c.run(*link));
    }
}

// Requests whose second arrival would mean more than the first, or that
// change the device's mode: one message goes out whatever comes back.
TEST_F(Retry, RequestsThatMustNotRepeatAreSentOnce)
{
    dev->setMicStatus(0x21);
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
             EXPECT_TRUE(l.last_failure_was_lost());
         }},
        {"store into a slot, lost on its way", CVirtualMidiBus::TO_DEVICE,
         [](CUSBConnect& l)
         {
             const BYTE command = 0;
             EXPECT_FALSE(l.flash_write(FLASH_TYPE_DATA, 0xF0000103, &command, 1, nullptr, SEND_ONCE));
             EXPECT_TRUE(l.last_failure_was_lost());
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
        EXPECT_EQ(requestsSent(), 1u);
        EXPECT_EQ(bus().droppedCount(), 1u);
    }
    EXPECT_EQ(dev->modeChangeCount(), 0);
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

// A device that answers its name but never the request: every send is lost
// on evidence, and the request fails after its attempts, not after its wait.
TEST_F(Retry, ARequestTheDeviceIgnoresFailsAfterItsAttempts)
{
    for (const SRepeatedCase& c : RepeatedCases())
    {
        SCOPED_TRACE(c.name);
        dev->clearFaults();
        openFresh();
        dev->injectFault({SSimFault::NO_REPLY, c.cmd, 0, -1, 0});
        EXPECT_FALSE(c.run(*link));
        EXPECT_EQ(requestsOf(c.cmd).size(), size_t(REQUEST_ATTEMPTS));
        EXPECT_LE(clock.polls(), REQUEST_ATTEMPTS * ROUND_TRIPS);
        EXPECT_TRUE(prompts().messages().isEmpty());
    }
}

TEST_F(Retry, RefusalsAndAGoneDeviceGetNoMoreAttempts)
{
    const std::vector<BYTE> data(10, 1);
    dev->injectFault({SSimFault::NAK, 0x22, 0, 1, 3});
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_DATA, AT, data.data(), UINT(data.size())));
    EXPECT_FALSE(link->last_failure_was_lost());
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

// Whatever a request awaits, a late reply to an earlier request that comes
// first is passed over, and its own reply is taken. Here the reply comes
// late because the device worked on the request a little past its wait.
TEST_F(Retry, ALateReplyToAnEarlierRequestIsSkippedWhateverIsAwaited)
{
    dev->setMicStatus(0x21);
    dev->setMemory(FLASH_TYPE_DATA, AT, CONTENT);
    struct SLate
    {
        const char* name;
        uint8_t cmd;
        UINT wait;
        std::function<bool(CUSBConnect&)> run;
    };
    const SLate earlier[] = {
        {"write", 0x22, POLLS_WRITE,
         [](CUSBConnect& l)
         {
             const BYTE b = 0x11;
             return l.flash_write(FLASH_TYPE_DATA, AT + 0x100, &b, 1);
         }},
        {"read", 0x23, POLLS_READ,
         [](CUSBConnect& l)
         {
             BYTE b = 0;
             return l.flash_read(FLASH_TYPE_DATA, AT, &b, 1);
         }},
        {"checksum", 0x24, POLLS_CHECKSUM,
         [](CUSBConnect& l)
         {
             UINT sum = 0;
             return l.flash_checksum(FLASH_TYPE_DATA, AT, 4, sum);
         }},
    };
    const std::vector<SNextCase> awaited = {
        {"connection check", [](CUSBConnect& l) { return l.check_connect(); }},
        {"name query",
         [](CUSBConnect& l)
         {
             std::string name, version;
             return l.get_device_name_and_version(name, version, 1000) && name.rfind("FootCtrl_1", 0) == 0;
         }},
        {"four-byte status",
         [](CUSBConnect& l)
         {
             BYTE status = 0;
             return l.get_mic_app_status(2, status) && status == 0x21;
         }},
        {"codec query",
         [](CUSBConnect& l)
         {
             WORD value = 0;
             return l.read_codec(value) && value == 0x1234;
         }},
        {"read",
         [](CUSBConnect& l)
         {
             std::vector<BYTE> buf(CONTENT.size());
             return l.flash_read(FLASH_TYPE_DATA, AT, buf.data(), UINT(buf.size())) &&
                    std::vector<uint8_t>(buf.begin(), buf.end()) == CONTENT;
         }},
        {"checksum",
         [](CUSBConnect& l)
         {
             UINT sum = 0;
             return l.flash_checksum(FLASH_TYPE_DATA, AT, 10, sum) && sum == 55;
         }},
        {"write",
         [](CUSBConnect& l)
         {
             const BYTE b = 0x22;
             return l.flash_write(FLASH_TYPE_DATA, AT + 0x200, &b, 1);
         }},
    };
    for (const SLate& e : earlier)
        for (const SNextCase& next : awaited)
        {
            SCOPED_TRACE(std::string(e.name) + " answered late, then a " + next.name);
            openFresh();
            dev->setWorkPolls(e.cmd, e.wait + 20);
            EXPECT_FALSE(e.run(*link));
            dev->setWorkPolls(e.cmd, 0);
            EXPECT_TRUE(next.run(*link));
            EXPECT_TRUE(prompts().messages().isEmpty());
            WaitForSimDevices();
        }
    EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, AT + 0x200, 1), std::vector<uint8_t>{0x22});
}

// An acknowledgement carries no echo. One that comes late must never pass
// for the acknowledgement of a later write that was lost on its way.
TEST_F(Retry, ALateAcknowledgementIsNeverTakenForTheNextRequest)
{
    const DWORD first = 0x4000;
    const DWORD second = 0x5000;
    const std::vector<BYTE> a(8, 0xA1);
    const std::vector<BYTE> b(8, 0xB2);
    // The first write's acknowledgement comes after its wait.
    dev->setWorkPolls(0x22, POLLS_WRITE + 20);
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_DATA, first, a.data(), UINT(a.size())));
    dev->setWorkPolls(0x22, 0);
    // The second write is lost on its way, while the first's acknowledgement
    // is still to come.
    bus().countMessages();
    bus().dropMessage(CVirtualMidiBus::TO_DEVICE, 1);
    EXPECT_TRUE(link->flash_write(FLASH_TYPE_DATA, second, b.data(), UINT(b.size())));
    EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, first, 8), std::vector<uint8_t>(a.begin(), a.end()));
    EXPECT_EQ(dev->memory(FLASH_TYPE_DATA, second, 8), std::vector<uint8_t>(b.begin(), b.end()));
    EXPECT_EQ(bus().droppedCount(), 1u);
    EXPECT_EQ(requestsOf(0x22).size(), 2u) << "the first write, then the second's second send";
}

// A reply to a command that has no request out is no late reply: the
// request fails at once, without a second send.
TEST_F(Retry, AReplyToNoRequestOutFailsAtOnce)
{
    struct
    {
        const char* name;
        uint8_t cmd;
        std::function<bool(CUSBConnect&)> run;
    } cases[] = {
        {"read", 0x23,
         [](CUSBConnect& l)
         {
             BYTE b = 0;
             return l.flash_read(FLASH_TYPE_DATA, AT, &b, 1);
         }},
        {"checksum", 0x24,
         [](CUSBConnect& l)
         {
             UINT sum = 0;
             return l.flash_checksum(FLASH_TYPE_DATA, AT, 4, sum);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        openFresh();
        const uint8_t cmd = c.cmd;
        dev->setHandler(
            [cmd](CSimDevice& d, const SSimRequest& r)
            {
                if (r.cmd != cmd)
                    return false;
                d.reply(CSimDevice::makeAck(0), r.cmd);
                return true;
            });
        EXPECT_FALSE(c.run(*link));
        EXPECT_EQ(requestsOf(c.cmd).size(), 1u);
        EXPECT_FALSE(link->last_failure_was_lost());
        EXPECT_LE(clock.polls(), 1u);
        EXPECT_TRUE(prompts().messages().isEmpty());
        dev->setHandler(nullptr);
    }
}

// A read reply that answers no request out (the device repeats the reply
// to the chunk before) is not taken for the chunk's own: the chunk is read
// again, and every byte lands where it belongs.
TEST_F(Retry, ARepeatedReplyToAnEarlierChunkIsNeverTakenForTheNext)
{
    std::vector<uint8_t> content(3 * (DEFAULT_PACKET_SIZE - READ_REPLY_OVERHEAD));
    std::iota(content.begin(), content.end(), 0);
    dev->setMemory(FLASH_TYPE_DATA, 0x8000, content);
    std::mutex mx;
    std::vector<uint8_t> previous;
    int reads = 0;
    dev->setHandler(
        [&](CSimDevice& d, const SSimRequest& r)
        {
            if (r.cmd != 0x23)
                return false;
            std::lock_guard<std::mutex> lock(mx);
            ++reads;
            const std::vector<uint8_t> own =
                CSimDevice::makeReadReply(r.type, r.addr, d.memory(r.type, r.addr, r.len));
            if (!previous.empty() && previous != own)
                d.reply(previous, r.cmd);
            previous = own;
            d.reply(own, r.cmd);
            return true;
        });
    std::vector<BYTE> buf(content.size());
    EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x8000, buf.data(), UINT(buf.size())));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), content);
    EXPECT_EQ(reads, 5); // the first chunk once, the others twice
    EXPECT_TRUE(prompts().messages().isEmpty());
}
