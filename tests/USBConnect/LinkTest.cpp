/*
 * Runs an opened CUSBConnect against a simulated device and checks both ends: what the calls
 * return or put in the caller's buffer, and which requests the device logged. Most tests use the
 * Link fixture, which opens the link in SetUp; from there they inject faults per command, make a
 * call and compare the log. Faults and the log live on the device and last through a test, so
 * loops over cases clear them where the next case needs a fresh start. One-way messages are waited
 * for before the log is read, and progress needs Qt events to be processed.
 */
#include "support/TestFixtures.h"

#include "USBConnect/USBConnect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>

// Hands each test a link that is already open. Several tests count requests from zero or look at
// the first one without clearing the log, so openLink must leave no identification requests in it.
class Link : public CLinkTest
{
  protected:
    // The base SetUp goes first, as openLink works on what the base fixture prepares.
    // LinkOpenedByATest leaves this override out because there the open itself is under test.
    void SetUp() override
    {
        CLinkTest::SetUp();
        openLink();
    }

    std::vector<SSimRequest> requestsOf(uint8_t cmd) const { return dev->packets(cmd); }
};

// The tests' own open of a link: a loaded machine may run a simulated
// device's thread later than any real wait of the open lasts (the name query
// gets a second), and the open must still get its answers. Here the device's
// thread is held on its first request for longer than that second.
class LinkOpenedByATest : public CLinkTest
{
};

TEST_F(LinkOpenedByATest, WaitsForADeviceThreadThatRunsLate)
{
    // Longer than the open's longest real wait, the name query's 1000 polls.
    constexpr std::chrono::milliseconds LATE(1500);
    // Shared with the hook, which keeps its own reference and runs on the device's thread. The
    // flag therefore stays valid for as long as either side can touch it.
    auto held = std::make_shared<std::atomic<bool>>(false);
    dev->setRequestHook(
        [held, LATE](const SSimRequest&)
        {
            // exchange returns the old value, so the first request sees false and sleeps; later
            // ones see true and are answered at once.
            if (!held->exchange(true))
                std::this_thread::sleep_for(LATE);
        });
    // Takes the hook off when the test's scope ends, also when a fatal assertion returns early, so
    // that no later request runs it.
    struct SHookGone
    {
        CSimDevice& device;
        ~SHookGone() { device.setRequestHook(nullptr); }
    } hookGone{*dev};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(openLink());
    EXPECT_TRUE(held->load());
    EXPECT_GE(std::chrono::steady_clock::now() - start, LATE) << "the open waited for the held thread";
    EXPECT_TRUE(link->is_open());
    EXPECT_EQ(link->getNameDeviceInfo().strName, QString("FootCtrl")) << "identified";
}

// One read length and the request lengths it must be split into. A chunk is the packet size less
// the reply's overhead: 1024 - 15 = 1009, so 3000 bytes go as 1009 + 1009 + 982, and 1010 needs a
// second request for a single byte.
struct SReadChunkCase
{
    UINT len;
    std::vector<UINT> chunks;
};

TEST_F(Link, ReadIsChunkedByPacketSizeWithProgress)
{
    // clang-format off
    const SReadChunkCase cases[] = {
        {1009, {1009}},
        {1010, {1009, 1}},
        {3000, {1009, 1009, 982}},
    };
    // clang-format on
    std::vector<uint8_t> content(3000);
    // The pattern repeats every 256 bytes, which does not divide 1009, so chunks put in the wrong
    // place show up: offset 0 holds 1 while offset 1009 holds 62.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + 1);
    dev->setMemory(FLASH_TYPE_DATA, 0x40000, content);
    for (const SReadChunkCase& c : cases)
    {
        dev->clearLog();
        CProgressRecorder progress;
        std::vector<BYTE> buf(c.len);
        ASSERT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x40000, buf.data(), c.len, &progress));
        // Progress still waiting in the event queue is delivered here, before the events are
        // counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(buf, std::vector<BYTE>(content.begin(), content.begin() + c.len));
        const auto reads = requestsOf(0x23);
        ASSERT_EQ(reads.size(), c.chunks.size());
        UINT addr = 0x40000;
        for (size_t i = 0; i < reads.size(); ++i)
        {
            EXPECT_EQ(reads[i].len, c.chunks[i]);
            EXPECT_EQ(reads[i].addr, addr);
            EXPECT_EQ(reads[i].type, FLASH_TYPE_DATA);
            addr += c.chunks[i];
        }
        ASSERT_EQ(progress.events.size(), c.chunks.size());
        // Progress counts chunks, not bytes, and starts at one: the 3000-byte read gives (1,3),
        // (2,3), (3,3).
        for (size_t i = 0; i < progress.events.size(); ++i)
            EXPECT_EQ(progress.events[i], std::make_pair(quint64(i + 1), quint64(c.chunks.size())));
    }
}

struct SRejectedChunkCase
{
    const char* name;
    SSimFault::EKind fault;
    int nParam;
};

// A reply that fails any check leaves nothing of itself in the caller's
// buffer: only the chunks read before it are there, the rest is as the caller
// left it.
TEST_F(Link, RejectedChunkLeavesNothingInTheCallersBuffer)
{
    // clang-format off
    const SRejectedChunkCase cases[] = {
        {"reply for another address", SSimFault::WRONG_ECHO, 0},
        {"reply for another area", SSimFault::WRONG_AREA, 0},
        {"reply for another length", SSimFault::WRONG_ECHO_LEN, 0},
        {"bad checksum", SSimFault::BAD_CHECKSUM, 0},
        {"short reply", SSimFault::SHORT_REPLY, 1},
    };
    // clang-format on
    const UINT LEN = 3000; // chunks of 1009, 1009 and 982 bytes
    const UINT CHUNK = DEFAULT_PACKET_SIZE - READ_REPLY_OVERHEAD;
    const BYTE UNTOUCHED = 0xEE;
    std::vector<uint8_t> content(LEN);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i % 200); // never the untouched pattern
    dev->setMemory(FLASH_TYPE_DATA, 0x8000, content);
    // The panel area gets the same content, so one expected buffer serves both kinds of read
    // below.
    dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0x100, content);
    CInstantWaits instant;
    for (const SRejectedChunkCase& c : cases)
    {
        // The index of the spoiled chunk is also the number of read requests the fault lets
        // through before it starts.
        for (int badChunk : {0, 1})
        {
            SCOPED_TRACE(std::string(c.name) + (badChunk == 0 ? ", first chunk" : ", middle chunk"));
            dev->clearFaults();
            dev->clearLog();
            // Every attempt at the chunk gets the bad reply.
            dev->injectFault({c.fault, 0x23, badChunk, -1, c.nParam});
            std::vector<BYTE> buf(LEN, UNTOUCHED);
            EXPECT_FALSE(link->flash_read(FLASH_TYPE_DATA, 0x8000, buf.data(), LEN));
            // Each good chunk is asked for once and the bad one REQUEST_ATTEMPTS times; the chunks
            // after it are never requested.
            EXPECT_EQ(requestsOf(0x23).size(), size_t(badChunk + REQUEST_ATTEMPTS));
            const size_t good = size_t(badChunk) * CHUNK;
            // With badChunk 1 this is 1009 bytes of content followed by 1991 bytes of 0xEE.
            std::vector<BYTE> expected(content.begin(), content.begin() + good);
            expected.resize(LEN, UNTOUCHED);
            EXPECT_EQ(buf, expected);

            // The live panel's read goes the same way.
            dev->clearFaults();
            // Injected anew so that the count of requests let through starts again at badChunk,
            // and the same expected buffer holds for this read.
            dev->injectFault({c.fault, 0x23, badChunk, -1, c.nParam});
            // Without the refill, good bytes left by the first read could hide a panel read that
            // delivered nothing.
            std::fill(buf.begin(), buf.end(), UNTOUCHED);
            EXPECT_FALSE(link->fx_ctrl_panel_read(0x100, buf.data(), LEN));
            EXPECT_EQ(buf, expected);
        }
    }
    // With the faults gone the same link reads everything: a failed transfer does not spoil the
    // ones after it.
    dev->clearFaults();
    std::vector<BYTE> buf(LEN, UNTOUCHED);
    EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x8000, buf.data(), LEN));
    EXPECT_EQ(buf, content);
}

// Writes fill the whole packet size with data, unlike reads, which leave room for the reply's
// overhead: 2052 bytes go as 1024 + 1024 + 4.
TEST_F(Link, WriteIsChunkedByPacketSize)
{
    std::vector<BYTE> data(2052);
    std::iota(data.begin(), data.end(), 0);
    CProgressRecorder progress;
    ASSERT_TRUE(link->flash_write(FLASH_TYPE_CTRL_PANEL, 0x1000, data.data(), 2052, &progress));
    QCoreApplication::processEvents();
    const auto writes = requestsOf(0x22);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].addr, 0x1000u);
    EXPECT_EQ(writes[1].addr, 0x1000u + 1024);
    EXPECT_EQ(writes[2].addr, 0x1000u + 2048);
    EXPECT_EQ(writes[0].data.size(), 1024u);
    EXPECT_EQ(writes[2].data.size(), 4u);
    EXPECT_EQ(dev->memory(FLASH_TYPE_CTRL_PANEL, 0x1000, 2052),
              std::vector<uint8_t>(data.begin(), data.end()));
    EXPECT_EQ(progress.events.back(), std::make_pair(quint64(3), quint64(3)));
}

// On an open link a length of zero is a success without any traffic, for the panel calls too,
// whose write would otherwise be followed by a checksum request.
TEST_F(Link, ZeroLengthsSendNothing)
{
    BYTE b = 0;
    EXPECT_TRUE(link->flash_read(FLASH_TYPE_SYSTEM, 0, &b, 0));
    EXPECT_TRUE(link->flash_write(FLASH_TYPE_SYSTEM, 0, &b, 0));
    EXPECT_TRUE(link->fx_ctrl_panel_write(0x10, &b, 0));
    EXPECT_TRUE(link->fx_ctrl_panel_read(0x10, &b, 0));
    EXPECT_EQ(dev->requestCount(), 0u);
}

TEST_F(Link, FailedChunkEndsTheWriteAndKeepsEarlierChunks)
{
    CInstantWaits instant;
    std::vector<BYTE> data(3000, 0x77);
    // Lets the first write through and refuses the second. Of the three chunks, two requests reach
    // the device: a refused write is not sent again, and the first chunk stays in its memory.
    dev->injectFault({SSimFault::NAK, 0x22, 1, 1, 3});
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_SYSTEM, 0, data.data(), 3000));
    EXPECT_EQ(requestsOf(0x22).size(), 2u); // nothing after the refused chunk
    EXPECT_EQ(dev->memory(FLASH_TYPE_SYSTEM, 0, 1), Bytes({0x77}));
}

// One verified write and its result. The fault is used only when inject is set; the NO_REPLY in
// the first two rows has no effect.
struct SVerifyCase
{
    const char* name;
    UINT len;
    SSimFault::EKind fault;
    bool inject;
    EResult expected;
};

// The data is all 0xFF, so 256 bytes add up to 65280, which still fits 16 bits, while 300 bytes
// add up to 76500 and must be compared as 76500 - 65536 = 10964.
TEST_F(Link, VerifiedWriteResults)
{
    CInstantWaits instant;
    // clang-format off
    const SVerifyCase cases[] = {
        {"sums agree", 256, SSimFault::NO_REPLY, false, RESULT_OK},
        {"sum of 65536 or more compared modulo 65536", 300, SSimFault::NO_REPLY, false, RESULT_OK},
        {"device sum differs", 256, SSimFault::WRONG_SUM, true, RESULT_VERIFY_MISMATCH},
        {"no checksum reply", 256, SSimFault::NO_REPLY, true, RESULT_CHECKSUM_TIMEOUT},
    };
    // clang-format on
    for (const SVerifyCase& c : cases)
    {
        // Every attempt at the checksum gets the fault.
        if (c.inject)
            dev->injectFault({c.fault, 0x24, 0, -1, 0});
        std::vector<BYTE> data(c.len, 0xFF);
        EXPECT_EQ(link->flash_write_and_verify(FLASH_TYPE_CTRL_PANEL, 0x200, data.data(), c.len), c.expected)
            << c.name;
        // The log is not cleared between cases, so the last checksum request is the one that
        // belongs to this case.
        const auto sums = requestsOf(0x24);
        ASSERT_FALSE(sums.empty());
        EXPECT_EQ(sums.back().addr, 0x200u);
        EXPECT_EQ(sums.back().len, c.len);
        // A fault with a count of -1 never runs out and would spoil the next case as well.
        dev->clearFaults();
    }
    // Here the write itself is refused, which gives RESULT_FAILED and neither of the checksum
    // results.
    dev->injectFault({SSimFault::NAK, 0x22, 0, 1, 1});
    BYTE one = 1;
    EXPECT_EQ(link->flash_write_and_verify(FLASH_TYPE_CTRL_PANEL, 0, &one, 1), RESULT_FAILED);
}

// A panel write returns true after a differing device sum and after a checksum request that got no
// answer once; a refused write is what makes it false.
TEST_F(Link, LivePanelWriteCountsAMismatchAsWritten)
{
    CInstantWaits instant;
    const BYTE value[] = {0x3C};
    dev->injectFault({SSimFault::WRONG_SUM, 0x24, 0, 1, 0});
    EXPECT_TRUE(link->fx_ctrl_panel_write(0x764, value, 1));
    dev->injectFault({SSimFault::NO_REPLY, 0x24, 0, 1, 0});
    EXPECT_TRUE(link->fx_ctrl_panel_write(0x764, value, 1));
    dev->injectFault({SSimFault::NAK, 0x22, 0, 1, 1});
    EXPECT_FALSE(link->fx_ctrl_panel_write(0x764, value, 1));
}

// The log is cleared after the close, so the final count covers the refused calls alone. The panel
// write of length zero fails here although it succeeds on an open link: being closed is decided
// before the length is looked at.
TEST_F(Link, ClosedLinkRefusesAtOnce)
{
    link->close();
    dev->clearLog();
    BYTE buf[4] = {};
    UINT sum = 0;
    EXPECT_FALSE(link->flash_read(FLASH_TYPE_SYSTEM, 0, buf, 4));
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_SYSTEM, 0, buf, 4));
    EXPECT_FALSE(link->flash_erase(FLASH_TYPE_SYSTEM, 0));
    EXPECT_FALSE(link->flash_checksum(FLASH_TYPE_SYSTEM, 0, 4, sum));
    EXPECT_FALSE(link->fx_ctrl_panel_write(0, buf, 0));
    EXPECT_FALSE(link->check_connect());
    EXPECT_FALSE(link->set_system_mode(SYSTEM_MODE_UPDATE));
    EXPECT_EQ(link->get_system_mode(), SYSTEM_MODE_NONE);
    EXPECT_FALSE(link->is_in_app_mode());
    EXPECT_EQ(dev->requestCount(), 0u);
    EXPECT_EQ(prompts().messageCount(), 0);
}

// Any length above zero fails and leaves the buffer alone; a length of zero succeeds, as with the
// ordinary read.
TEST_F(Link, ReadWithoutWaitingFails)
{
    BYTE buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(link->readNotWait(FLASH_TYPE_SYSTEM, 0, buf, 4));
    EXPECT_EQ(std::vector<BYTE>(buf, buf + 4), std::vector<BYTE>(4, 0xEE));
    EXPECT_TRUE(link->readNotWait(FLASH_TYPE_SYSTEM, 0, buf, 0));
}

TEST_F(Link, SystemModeChangeIsRefusedWhenAlreadyThere)
{
    ASSERT_TRUE(link->is_in_app_mode());
    EXPECT_FALSE(link->set_system_mode(SYSTEM_MODE_APP));
    EXPECT_EQ(dev->requestCount(), 0u);

    EXPECT_TRUE(link->set_system_mode(SYSTEM_MODE_UPDATE));
    // The device logs requests on its own thread, so the log is read only after the request has
    // arrived there.
    ASSERT_TRUE(dev->waitForRequests(1, TEST_BUDGET_MS));
    EXPECT_EQ(dev->requests()[0].bytes, Bytes({0x00, 0x59, 0x50, 0x02, 0x00, 0x00, 0x7F, 0x7F, 0x01}));
    EXPECT_TRUE(link->is_in_update_mode());
    EXPECT_FALSE(link->set_system_mode(SYSTEM_MODE_UPDATE));
    // The count is still one: asking for the mode the link is already in fails without sending
    // anything.
    EXPECT_EQ(dev->requestCount(), 1u);
}

// flash_write with length zero sends nothing, so the store command needs its own call. The whole
// message is compared byte by byte.
TEST_F(Link, StoreCommandIsAWriteOfLengthZero)
{
    EXPECT_TRUE(link->flash_save_0(FLASH_TYPE_CTRL_PANEL, 0));
    const auto writes = requestsOf(0x22);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, Bytes({0x00, 0x59, 0x22, 0x08, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0xFB}));
}

TEST_F(Link, RawMidiIsTakenAtMost512BytesPerCall)
{
    // Twelve messages of 50 bytes: 600 bytes waiting.
    for (int i = 0; i < 12; ++i)
        dev->sendRaw(std::vector<uint8_t>(50, uint8_t(0x10 + i)));
    // Larger than one call may fill. The first 512 bytes are ten whole messages and 12 bytes of
    // the eleventh, hence 0x10 + 10 at index 511; the cut falls inside a message. The second call
    // gets the other 38 bytes and the last message, 88 in all.
    BYTE dst[MIDI_DATA_BUFFER_SIZE + 16];
    UINT n = 0;
    ASSERT_TRUE(link->getMidiData(dst, n));
    EXPECT_EQ(n, 512u);
    EXPECT_EQ(dst[0], 0x10);
    EXPECT_EQ(dst[511], 0x10 + 10);
    ASSERT_TRUE(link->getMidiData(dst, n));
    EXPECT_EQ(n, 88u);
    EXPECT_FALSE(link->getMidiData(dst, n));
    EXPECT_EQ(n, 0u);
}

TEST_F(Link, FreeSysexGoesOutUnchanged)
{
    const std::vector<uint8_t> msg = Bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    ASSERT_TRUE(link->send_free_sysex(msg.data(), UINT(msg.size())));
    ASSERT_TRUE(dev->waitForRequests(1, TEST_BUDGET_MS));
    EXPECT_EQ(dev->requests()[0].message, msg);
    EXPECT_EQ(dev->requests()[0].eKind, SSimRequest::KIND_FREE_SYSEX);
}

// The answer goes out as one message whatever the packet size: 4000 bytes make a single request,
// where flash_write would split them. The limit lies somewhere between 4000 and 45000 bytes.
TEST_F(Link, DeviceRequestAnswerAndItsLimit)
{
    std::vector<BYTE> data(4000, 0x21);
    ASSERT_TRUE(link->sendDataToLDevice(FLASH_TYPE_DATA, data.data(), 0x8000, 4000));
    ASSERT_TRUE(dev->waitForRequests(1, TEST_BUDGET_MS));
    const SSimRequest r = dev->requests()[0];
    EXPECT_EQ(r.cmd, 0x30);
    EXPECT_EQ(r.addr, 0x8000u);
    EXPECT_EQ(r.len, 4000u);
    EXPECT_EQ(r.data, std::vector<uint8_t>(data.begin(), data.end()));

    // Longer than one message can carry: refused, nothing sent.
    std::vector<BYTE> big(60000, 0);
    EXPECT_FALSE(link->sendDataToLDevice(FLASH_TYPE_DATA, big.data(), 0, 60000));
    EXPECT_FALSE(link->sendDataToLDevice(FLASH_TYPE_DATA, big.data(), 0, 45000));
    EXPECT_EQ(dev->requestCount(), 1u);
}

TEST_F(Link, BusyWhileATransferProcessesEvents)
{
    std::vector<BYTE> data(3000, 1);
    CProgressRecorder progress;
    std::vector<bool> busy;
    // Runs when progress is delivered and notes the busy state of that moment. The test processes
    // no events itself, so an entry in the list proves that delivery happened inside the write.
    progress.onEvent = [&] { busy.push_back(link->is_busy()); };
    // Progress is delivered while the write still runs (events are processed
    // between chunks): a supervisor must see the link busy then.
    ASSERT_TRUE(link->flash_write(FLASH_TYPE_SYSTEM, 0, data.data(), 3000, &progress));
    ASSERT_FALSE(busy.empty());
    EXPECT_TRUE(busy.front());
    EXPECT_FALSE(link->is_busy());
}

// A device may send SysEx of its own (not packets) at any time; one that
// comes between a request and its reply is not the reply.
TEST_F(Link, OtherSysexOfTheDeviceDoesNotEndATransfer)
{
    // Set after the open, because identification sets the packet size itself. Small packets make
    // many requests, and so many chances for a foreign message to come in between.
    CUSBConnect::set_packet_size(128);
    for (uint8_t cmd : {0x11, 0x22, 0x23, 0x24})
        dev->injectFault({SSimFault::FOREIGN_SYSEX, cmd, 0, -1, 0});
    std::vector<BYTE> data(20000);
    std::iota(data.begin(), data.end(), BYTE(7));

    EXPECT_EQ(link->flash_write_and_verify(FLASH_TYPE_DATA, 0x1000, data.data(), UINT(data.size())),
              RESULT_OK);
    std::vector<BYTE> back(data.size(), 0);
    EXPECT_TRUE(link->flash_read(FLASH_TYPE_DATA, 0x1000, back.data(), UINT(back.size())));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(link->check_connect());
    EXPECT_EQ(prompts().messageCount(), 0) << prompts().lastMessage().toStdString();
    // Rounds up to whole chunks of 128 - 15 = 113 bytes: 177 requests for 20000 bytes. An exact
    // match means that no chunk was asked for twice.
    EXPECT_EQ(requestsOf(0x23).size(), (data.size() + 112) / 113);
}

TEST_F(Link, DeviceGoneMidTransfer)
{
    CInstantWaits instant;
    std::vector<BYTE> data(5000, 3);
    // Two chunks are written, then the device vanishes at the third of five. The link stays open,
    // yet check_connect fails because nobody answers its query.
    dev->injectFault({SSimFault::DISAPPEAR, 0x22, 2, 1, 0});
    EXPECT_FALSE(link->flash_write(FLASH_TYPE_SYSTEM, 0, data.data(), 5000));
    EXPECT_TRUE(link->is_open()); // only the supervision closes a link
    EXPECT_FALSE(link->check_connect());
}

// The argument is sent as the third byte of the request, and the status comes from the reply. A
// short reply makes the call fail instead of passing for a status.
TEST_F(Link, MicrophoneStatusCountsOnlyFourBytes)
{
    dev->setMicStatus(0x42);
    BYTE status = 0;
    ASSERT_TRUE(link->get_mic_core_status(3, status));
    EXPECT_EQ(status, 0x42);
    ASSERT_TRUE(dev->waitForRequests(1, TEST_BUDGET_MS));
    EXPECT_EQ(dev->requests()[0].bytes, Bytes({0x59, 0x31, 0x03, 0x00}));
    CInstantWaits instant;
    dev->injectFault({SSimFault::SHORT_REPLY, 0x41, 0, 1, 1});
    EXPECT_FALSE(link->get_mic_app_status(7, status));
}
