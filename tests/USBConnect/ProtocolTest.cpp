/*
 * Pins the link's byte protocol from both sides: the packets it builds, byte for byte, and its
 * verdict on what a device sends back. The first two tests call the packet makers and the checksum
 * test directly. The others use a fixture with an open link to a simulated device: they set up a
 * fault, a handler or a device request, call a link method, then look at its result and at the
 * recorded message boxes. A fault armed with -1 stays until clearFaults and boxes add up until
 * reset, so the order of these calls within a test matters.
 */
#include "support/TestFixtures.h"

#include "USBConnect/USBConnect.h"
#include "USBConnect/USBConnectProtocol.h"

#include <gtest/gtest.h>

#include <functional>

// Pairs one maker call with the whole packet it must give, header and checksum byte included.
struct SMakerCase
{
    const char* name;
    // Writes the packet into the buffer and returns its length. A std::function, because some
    // cases capture the local data bytes, which a plain function pointer could not hold.
    std::function<UINT(BYTE*)> make;
    std::vector<uint8_t> expected;
};

// Each expected packet is 00 59, the command, the payload's length and two zero bytes, the
// payload, then the complement of the payload's byte sum. Numbers go low byte first. For the write
// at 0x764 the payload is area 04, address 64 07 00 00, length 03 00 00 and data 01 02 03: 11
// bytes (0B) with the sum 0x78, so the last byte is 0x87.
TEST(Protocol, PacketMakersGiveTheWireBytes)
{
    const BYTE three[] = {1, 2, 3};
    // clang-format off
    const SMakerCase cases[] = {
        {"name query", [](BYTE* b) { return make_query_packet(b, QUERY_DEVICE_NAME); },
         Bytes({0x00, 0x59, 0x11, 0x00, 0x00, 0x00, 0xFF})},
        {"write 01 02 03 at 0x764 of the control panel",
         [&](BYTE* b) { return make_flash_write_packet(b, FLASH_TYPE_CTRL_PANEL, 0x764, three, 3); },
         Bytes({0x00, 0x59, 0x22, 0x0B, 0x00, 0x00, 0x04, 0x64, 0x07, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x02,
                0x03, 0x87})},
        {"read 1009 bytes at 0 of system flash",
         [](BYTE* b) { return make_flash_read_packet(b, FLASH_TYPE_SYSTEM, 0, 1009); },
         Bytes({0x00, 0x59, 0x23, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF1, 0x03, 0x00, 0x0B})},
        {"store at 0 of the control panel", [](BYTE* b) { return make_falsh_save_0(b, FLASH_TYPE_CTRL_PANEL, 0); },
         Bytes({0x00, 0x59, 0x22, 0x08, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFB})},
        {"mode change", [](BYTE* b) { return make_mode_change_packet(b); },
         Bytes({0x00, 0x59, 0x50, 0x02, 0x00, 0x00, 0x7F, 0x7F, 0x01})},
        {"erase 0x1000 of system flash", [](BYTE* b) { return make_flash_erase_packet(b, FLASH_TYPE_SYSTEM, 0x1000); },
         Bytes({0x00, 0x59, 0x21, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0xEF})},
        {"checksum of 0x10000 bytes at 0x20 of NAND",
         [](BYTE* b) { return make_flash_checksum_packet(b, FLASH_TYPE_NAND, 0x20, 0x10000); },
         Bytes({0x00, 0x59, 0x24, 0x09, 0x00, 0x00, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xDD})},
        {"device request answer", [&](BYTE* b) { return make_flash_update_packet(b, FLASH_TYPE_DATA, 1, three, 3); },
         Bytes({0x00, 0x59, 0x30, 0x0B, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x02,
                0x03, 0xF0})},
        {"effect debug on", [](BYTE* b) { return make_fx_debug_on_off_packet(b, true); },
         Bytes({0x00, 0x59, 0x31, 0x01, 0x00, 0x00, 0x02, 0xFD})},
        {"effect debug off", [](BYTE* b) { return make_fx_debug_on_off_packet(b, false); },
         Bytes({0x00, 0x59, 0x31, 0x01, 0x00, 0x00, 0x01, 0xFE})},
        {"play effect sound", [](BYTE* b) { return make_eff_play_packet(b, 1, 2, 3); },
         Bytes({0x00, 0x59, 0x51, 0x03, 0x00, 0x00, 0x01, 0x02, 0x03, 0xF9})},
        {"codec write", [](BYTE* b) { return make_codec_write_packet(b, 0x0102, 0x0304); },
         Bytes({0x00, 0x59, 0x52, 0x04, 0x00, 0x00, 0x02, 0x01, 0x04, 0x03, 0xF5})},
        {"codec read", [](BYTE* b) { return make_codec_read_packet(b); },
         Bytes({0x00, 0x59, 0x53, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF})},
        {"host acknowledgement", [](BYTE* b) { return make_responds_packet(b, true); },
         Bytes({0x00, 0x59, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF})},
    };
    // clang-format on
    for (const SMakerCase& c : cases)
    {
        // The makers are given no buffer size, so the buffer must hold the longest packet of the
        // table, 18 bytes here. A new case with more data has to stay within 64.
        BYTE buf[64] = {};
        const UINT n = c.make(buf);
        // Comparing exactly n bytes also catches a maker that returns a wrong length, not just
        // wrong contents.
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), c.expected) << c.name;
    }
}

TEST(Protocol, ChecksumTestOfPayloads)
{
    // The sum is 0x30 and its complement 0xCF. The cast to BYTE below is needed because ~0x30 is
    // an int with all its upper bits set.
    const BYTE payload[] = {0x10, 0x20};
    EXPECT_TRUE(CUSBConnect::verify_checksum(payload, 2, BYTE(~0x30)));
    EXPECT_TRUE(CUSBConnect::verify_checksum(payload, 0, 0x12)); // an empty payload passes whatever the byte
    CPromptRecorder::instance().reset();
    EXPECT_FALSE(CUSBConnect::verify_checksum(payload, 2, 0x00));
    EXPECT_EQ(CPromptRecorder::instance().lastMessage(), "Checksum error,calc=CF, got=00");
}

// ---- reply checks, driven through the simulated device's faults -------------

class ProtocolReplies : public CLinkTest
{
  protected:
    // The reset comes last, so that boxes shown while the link was opened do not enter a test's
    // counts.
    void SetUp() override
    {
        CLinkTest::SetUp();
        openLink();
        prompts().reset();
    }
    // Being a member, it is constructed before SetUp runs and destroyed after TearDown, so it also
    // covers the opening of the link.
    CInstantWaits instant;
};

TEST_F(ProtocolReplies, AcknowledgementChecks)
{
    // Success.
    EXPECT_TRUE(link->flash_erase(FLASH_TYPE_SYSTEM, 0x1000));
    // Code 1: failure without a message.
    dev->injectFault({SSimFault::NAK, 0x21, 0, 1, 1});
    // The fault is armed for one reply only, yet the erase fails: a refusal is an answer, and the
    // request is not tried again.
    EXPECT_FALSE(link->flash_erase(FLASH_TYPE_SYSTEM, 0x1000));
    EXPECT_EQ(prompts().messageCount(), 0);
    // A wrong checksum byte on an acknowledgement is not checked.
    dev->injectFault({SSimFault::BAD_CHECKSUM, 0x21, 0, 1, 0});
    EXPECT_TRUE(link->flash_erase(FLASH_TYPE_SYSTEM, 0x1000));
    // Seven bytes where eight are due, at every attempt: one box.
    dev->injectFault({SSimFault::SHORT_REPLY, 0x21, 0, -1, 1});
    EXPECT_FALSE(link->flash_erase(FLASH_TYPE_SYSTEM, 0x1000));
    // An acknowledgement is eight bytes long. The prompts were not reset since the test began, so
    // comparing the whole list also proves that the erase with the wrong checksum byte showed no
    // box.
    EXPECT_EQ(prompts().messages(), QStringList{QString::fromUtf8("读取回复码长度错误,需要8字节,收到7字节")});
    // Nothing at all: silent failure.
    prompts().reset();
    // The short-reply fault was armed for every attempt and would otherwise still be in force
    // beside the next one.
    dev->clearFaults();
    dev->injectFault({SSimFault::NO_REPLY, 0x21, 0, -1, 0});
    EXPECT_FALSE(link->flash_erase(FLASH_TYPE_SYSTEM, 0x1000));
    EXPECT_EQ(prompts().messageCount(), 0);
}

TEST_F(ProtocolReplies, QueryReplyChecks)
{
    EXPECT_TRUE(link->check_connect());
    // The last value is the command byte put into the reply. One such reply is enough to fail the
    // check, unlike the short, absent or corrupt ones below, which are recovered when they happen
    // once.
    dev->injectFault({SSimFault::WRONG_COMMAND, 0x11, 0, 1, 0x12});
    EXPECT_FALSE(link->check_connect());
    EXPECT_EQ(prompts().lastMessage(), "Cmd type error");

    // A reply spoiled on the way is asked for again: only one spoiled at
    // every attempt fails the check.
    dev->clearFaults();
    dev->injectFault({SSimFault::BAD_CHECKSUM, 0x11, 0, -1, 0});
    EXPECT_FALSE(link->check_connect());
    EXPECT_TRUE(prompts().lastMessage().startsWith("Checksum error,calc="));

    // From here to the count after the loop no box may appear, whether the check recovers or
    // fails.
    prompts().reset();
    for (SSimFault::EKind kind : {SSimFault::SHORT_REPLY, SSimFault::NO_REPLY, SSimFault::CORRUPT_LENGTH})
    {
        dev->clearFaults();
        // This fault is used up by the first attempt, so the next attempt succeeds; the one armed
        // after it stays and spoils them all.
        dev->injectFault({kind, 0x11, 0, 1, 1});
        EXPECT_TRUE(link->check_connect()) << kind << " once";
        dev->injectFault({kind, 0x11, 0, -1, 1});
        EXPECT_FALSE(link->check_connect()) << kind << " every time";
    }
    EXPECT_EQ(prompts().messageCount(), 0);
    dev->clearFaults();
    EXPECT_TRUE(link->check_connect());
}

// A fault on the read reply and what the user gets to see of it. What param means depends on the
// kind: the false command byte for WRONG_COMMAND, the number of bytes cut off for SHORT_REPLY.
struct SReadFaultCase
{
    SSimFault::EKind kind;
    int param;
    // Compared as a prefix, so the checksum case can leave out the computed values.
    const char* message; // expected box, or "" for a silent failure
};

// A reply to a read of 100 bytes is 115 bytes long, 15 of them framing, hence "need 115, got 114"
// with one byte cut. A wrong command byte is silent here, though the name query shows a box for
// it.
TEST_F(ProtocolReplies, ReadReplyChecks)
{
    // clang-format off
    const SReadFaultCase cases[] = {
        {SSimFault::WRONG_COMMAND, 0x22, ""},
        {SSimFault::SHORT_REPLY, 1, "Data length error,need 115 bytes,got 114 bytes"},
        {SSimFault::BAD_CHECKSUM, 0, "Checksum error,calc="},
        {SSimFault::WRONG_ECHO_LEN, 0, ""},
        {SSimFault::WRONG_ECHO, 0, ""},
        {SSimFault::CORRUPT_LENGTH, 0, ""},
        {SSimFault::NO_REPLY, 0, ""},
    };
    // clang-format on
    dev->setMemory(FLASH_TYPE_SYSTEM, 0x300, std::vector<uint8_t>(100, 0x5A));
    for (const SReadFaultCase& c : cases)
    {
        // Every attempt at the read gets the fault; the exchange shows one
        // box at most.
        prompts().reset();
        dev->clearFaults();
        dev->injectFault({c.kind, 0x23, 0, -1, c.param});
        // Starts as zeros while the device holds 0x5A throughout, so bytes that were copied can be
        // told from bytes that were not.
        std::vector<BYTE> buf(100, 0);
        EXPECT_FALSE(link->flash_read(FLASH_TYPE_SYSTEM, 0x300, buf.data(), 100)) << c.kind;
        if (*c.message)
        {
            EXPECT_EQ(prompts().messageCount(), 1) << c.kind;
            EXPECT_TRUE(prompts().lastMessage().startsWith(c.message)) << c.kind;
        }
        else
        {
            EXPECT_EQ(prompts().messageCount(), 0) << c.kind;
        }
        if (c.kind == SSimFault::WRONG_ECHO_LEN)
        {
            EXPECT_EQ(buf, std::vector<BYTE>(100, 0)) << "a wrong echoed length copies nothing";
        }
    }
    // Replies split over several messages, or after stray bytes, still read.
    dev->clearFaults();
    for (SSimFault::EKind kind : {SSimFault::SPLIT_REPLY, SSimFault::STRAY_BYTES})
    {
        dev->injectFault({kind, 0x23, 0, 1, 4});
        std::vector<BYTE> buf(100, 0);
        EXPECT_TRUE(link->flash_read(FLASH_TYPE_SYSTEM, 0x300, buf.data(), 100)) << kind;
        EXPECT_EQ(buf, std::vector<BYTE>(100, 0x5A));
    }
}

TEST_F(ProtocolReplies, ChecksumReplyChecks)
{
    // The expected sum is 1 + 2 + 3 = 6; the calls that must fail reuse the variable, and its
    // value is not looked at again.
    UINT sum = 0;
    dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0, Bytes({1, 2, 3}));
    ASSERT_TRUE(link->flash_checksum(FLASH_TYPE_CTRL_PANEL, 0, 3, sum));
    EXPECT_EQ(sum, 6u);

    // Exactly 18 bytes or nothing: a shorter reply would leave the sum unread.
    // Every attempt at the checksum gets the fault.
    for (SSimFault::EKind kind :
         {SSimFault::SHORT_REPLY, SSimFault::WRONG_COMMAND, SSimFault::NO_REPLY, SSimFault::CORRUPT_LENGTH})
    {
        prompts().reset();
        dev->clearFaults();
        dev->injectFault({kind, 0x24, 0, -1, 2});
        EXPECT_FALSE(link->flash_checksum(FLASH_TYPE_CTRL_PANEL, 0, 3, sum)) << kind;
        EXPECT_EQ(prompts().messageCount(), 0) << kind;
    }
    dev->clearFaults();
    dev->injectFault({SSimFault::BAD_CHECKSUM, 0x24, 0, -1, 0});
    EXPECT_FALSE(link->flash_checksum(FLASH_TYPE_CTRL_PANEL, 0, 3, sum));
    // The loop's last pass ended with no box, so this one comes from the bad checksum alone, and
    // just once although every attempt failed.
    EXPECT_EQ(prompts().messageCount(), 1);
    EXPECT_TRUE(prompts().lastMessage().startsWith("Checksum error,calc="));
}

TEST_F(ProtocolReplies, DeviceRequestChecks)
{
    // The start values differ from those the device sends, so the checks below prove that all
    // three were written. 0x12345 and 300 (0x12C) each need more than one byte, which would show a
    // wrong byte order.
    EFlashType type = FLASH_TYPE_SYSTEM;
    DWORD addr = 0;
    UINT len = 0;
    dev->sendDeviceRequest(FLASH_TYPE_DATA, 0x12345, 300);
    ASSERT_TRUE(link->getLRequest(type, addr, len));
    EXPECT_EQ(type, FLASH_TYPE_DATA);
    EXPECT_EQ(addr, 0x12345u);
    EXPECT_EQ(len, 300u);
    EXPECT_EQ(dev->requestCount(), 0u) << "waiting for a request sends nothing";

    EXPECT_FALSE(link->getLRequest(type, addr, len)); // nothing came
}

// The area byte of a reply comes from the device: it is compared as a byte
// and never held as an area before it is known to name one.
TEST_F(ProtocolReplies, AreaBytesOfRepliesAreCheckedBeforeUse)
{
    dev->setMemory(FLASH_TYPE_DATA, 0x40, Bytes({1, 2, 3, 4}));
    // The last entry is a real area, just not the one asked for: a read must compare the area with
    // its own request, not merely find it known.
    for (int area : {0x41, 0x02, 0x07, 0xFF, int(FLASH_TYPE_CTRL_PANEL)})
    {
        SCOPED_TRACE(area);
        // The area is captured by value because the handler stays installed after the loop
        // variable is gone, until it is replaced or removed.
        dev->setHandler(
            [area](CSimDevice& d, const SSimRequest& r)
            {
                if (r.eKind != SSimRequest::KIND_PACKET || (r.cmd != 0x23 && r.cmd != 0x24))
                    return false;
                std::vector<uint8_t> payload = {uint8_t(area), uint8_t(r.addr), uint8_t(r.addr >> 8),
                                                uint8_t(r.addr >> 16), uint8_t(r.addr >> 24)};
                if (r.cmd == 0x23)
                {
                    // Address, length and data are right, so the area byte alone can make the read
                    // fail. The payload built above serves only the checksum reply.
                    d.reply(CSimDevice::makeReadReply(uint8_t(area), r.addr, d.memory(r.type, r.addr, r.len)),
                            r.cmd);
                    return true;
                }
                // The length takes four bytes here, against three in a read or write packet. With
                // area, address and the two-byte sum the payload is 11 bytes, which makes the
                // 18-byte reply the link insists on.
                for (int i = 0; i < 4; ++i)
                    payload.push_back(uint8_t(r.len >> (8 * i)));
                payload.push_back(10); // the sum 1 + 2 + 3 + 4
                payload.push_back(0);
                d.reply(CSimDevice::makePacket(0x24, payload), r.cmd);
                return true;
            });
        // A read must echo the area it asked for.
        BYTE buf[4] = {};
        EXPECT_FALSE(link->flash_read(FLASH_TYPE_DATA, 0x40, buf, 4));
        // A checksum reply's area byte is not compared: its sum counts.
        UINT sum = 0;
        EXPECT_TRUE(link->flash_checksum(FLASH_TYPE_DATA, 0x40, 4, sum));
        EXPECT_EQ(sum, 10u);
        EXPECT_EQ(prompts().messageCount(), 0);
    }

    // A device request for an area this program does not know cannot be served.
    dev->setHandler(nullptr);
    EFlashType type = FLASH_TYPE_SYSTEM;
    DWORD addr = 0;
    UINT len = 0;
    for (int area : {0x41, 0x02, 0x07, 0x80})
    {
        SCOPED_TRACE(area);
        dev->sendDeviceRequest(uint8_t(area), 0x100, 16);
        EXPECT_FALSE(link->getLRequest(type, addr, len));
    }
    // A known area right after the refused ones: the refused requests must not stay in the way of
    // the next.
    dev->sendDeviceRequest(FLASH_TYPE_DRUM, 0x100, 16);
    ASSERT_TRUE(link->getLRequest(type, addr, len));
    EXPECT_EQ(type, FLASH_TYPE_DRUM);
}
