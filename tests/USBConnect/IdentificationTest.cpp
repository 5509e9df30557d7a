#include "support/LogCapture.h"
#include "support/TestFixtures.h"

#include "USBConnect/DeviceCatalog.h"
#include "USBConnect/USBConnect.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{
struct SBlock
{
    DWORD addr;
    DWORD version;
    DWORD chip;
};

struct SIdentifyCase
{
    const char* name;           // raw device name (up to 16 bytes)
    std::vector<SBlock> blocks; // hardware blocks present in system flash
    DWORD chip;
    UINT packet;
    DWORD version;
    const char* szName;
    int identifyMode;
    bool modeQueried;
};

bool queried(const CSimDevice& dev, uint8_t cmd)
{
    return !dev.packets(cmd).empty();
}

bool readAt(const CSimDevice& dev, DWORD addr)
{
    for (const SSimRequest& r : dev.packets(0x23))
        if (r.addr == addr)
            return true;
    return false;
}

// The box of a reply whose checksum byte was spoiled: it names the sum the
// link computed and the different one that came.
bool isChecksumBox(const QString& text)
{
    static const QRegularExpression pattern("^Checksum error,calc=([0-9A-F]{2}), got=([0-9A-F]{2})$");
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.captured(1) != match.captured(2);
}
} // namespace

class Identification : public CBusTest
{
  protected:
    std::unique_ptr<CSimDevice> dev;
    CUSBConnect link;

    void plugDevice(const std::string& name, const std::vector<SBlock>& blocks = {})
    {
        dev.reset(new CSimDevice("Sim Device"));
        dev->setName(name);
        for (const SBlock& b : blocks)
            dev->setHardwareInfo(b.version, b.chip, 0x7E000, 0x10000, b.addr);
    }
};

TEST_F(Identification, SourcesInOrderAndWhatTheyDecide)
{
    const SIdentifyCase cases[] = {
        // name patterns that fix chip and packet size
        {"CycletProX_12", {}, 10526, 4111, 12, "CycletProX", 0, true},
        {"CycletPro_V2", {}, 10525, 1024, 1, "CycletPro", 0, true},
        {"CycletPro_7", {}, 10525, 1024, 7, "CycletPro", 0, true},
        {"Micphone", {}, 10829, 1024, 1, "", 0, true},
        {"IRCAB_ 42", {}, 10827, 1024, 42, "IRCAB", 0, true},
        {"TappetV2_-3", {}, 10626, 1024, DWORD(-3), "TappetV2", 0, true},
        {"IRCAB_9999999999", {}, 10827, 1024, 1, "IRCAB", 0, true},
        // patterns that name the block's address
        {"cycletpro1", {{0x4180, 0x010203, 10021}}, 10021, 1024, 0x010203, "", 0, true},
        {"xMorvath-IR", {{0x180, 0x000105, 10725}}, 10725, 512, 0x000105, "", 0, true},
        // no pattern, no table row: the block at 0x2100 and the packet size of the chip
        {"Gizmo", {{0x2100, 0x020000, 20233}}, 20233, 128, 0x020000, "", 0, true},
        {"Gizmo", {{0x2100, 0x020000, 10035}}, 10035, 512, 0x020000, "", 0, true},
        {"Gizmo", {{0x2100, 0x020000, 10014}}, 10014, 1024, 0x020000, "", 0, true},
    };
    for (const SIdentifyCase& c : cases)
    {
        plugDevice(c.name, c.blocks);
        ASSERT_TRUE(OpenLinkTo(link, *dev)) << c.name;
        const SHardwareDevInfo info = link.getDeviceInfo();
        EXPECT_EQ(info.dwChipId, c.chip) << c.name;
        EXPECT_EQ(CUSBConnect::s_dwReadPacketSize, c.packet) << c.name;
        EXPECT_EQ(CUSBConnect::s_dwWritePacketSize, c.packet) << c.name;
        EXPECT_EQ(info.dwVersion, c.version) << c.name;
        if (c.blocks.empty())
        {
            EXPECT_STREQ(info.szName, c.szName) << c.name;
        }
        EXPECT_EQ(link.getDeviceModeOfIdentification(), c.identifyMode) << c.name;
        EXPECT_EQ(queried(*dev, 0x12), c.modeQueried) << c.name;
        for (const SBlock& b : c.blocks)
            EXPECT_TRUE(readAt(*dev, b.addr)) << c.name;
        link.close();
    }
}

TEST_F(Identification, ReadChunksFollowThePacketSize)
{
    plugDevice("Gizmo", {{0x2100, 0x010000, 20233}});
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    dev->clearLog();
    std::vector<BYTE> buf(200);
    ASSERT_TRUE(link.flash_read(FLASH_TYPE_SYSTEM, 0, buf.data(), 200));
    ASSERT_EQ(dev->requestCount(), 2u);
    EXPECT_EQ(dev->requests()[0].len, 113u); // 128 - 15
    EXPECT_EQ(dev->requests()[1].len, 87u);
}

struct SNameTableCase
{
    std::string name;
    const char* strName;
    const char* strVersion;
    const char* display;
};

TEST_F(Identification, NameTableDevicesNeedNoModeQuery)
{
    // clang-format off
    const SNameTableCase cases[] = {
        {"FOOTCTRL_1", "FOOTCTRL", "unknow", "Foot Ctrl"},
        {"FootCtrl_1_2", "FootCtrl", "1", "Foot Ctrl"},
        {std::string("\x01" "FootCtrl", 9), "FootCtrl", "unknow", "Foot Ctrl"},
        {"FootCtrlPlus_3", "FootCtrlPlus", "unknow", "FootCtrlPlus"},
        {"kt40-bass", "kt40-bass", "unknow", "KT40 - BASS"},
        {"TORNEL-FX_2_0", "TORNEL-FX", "2", "TORNEL-FX"},
    };
    // clang-format on
    for (const SNameTableCase& c : cases)
    {
        plugDevice(c.name);
        ASSERT_TRUE(OpenLinkTo(link, *dev)) << c.name;
        EXPECT_EQ(link.getDeviceModeOfIdentification(), 1) << c.name;
        const SNameDeviceInfo info = link.getNameDeviceInfo();
        EXPECT_EQ(info.strName, c.strName);
        EXPECT_EQ(info.strVersion, c.strVersion);
        EXPECT_EQ(info.strDisplayName, c.display);
        EXPECT_EQ(info.nPacketSize, 1024);
        EXPECT_FALSE(queried(*dev, 0x12)) << c.name;
        EXPECT_FALSE(queried(*dev, 0x23)) << c.name;
        EXPECT_TRUE(link.is_in_app_mode()) << c.name;
        link.close();
    }
}

TEST_F(Identification, NothingOfThePreviousDeviceSurvives)
{
    // An update-mode looper first...
    plugDevice("CycletProX_12");
    dev->setMode(true);
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    ASSERT_TRUE(link.is_in_update_mode());
    link.close();

    // ...then a device whose hardware block cannot be read: it must not pass
    // for the looper.
    CInstantWaits instant;
    plugDevice("Gizmo");
    dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, -1, 0});
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    SHardwareDevInfo info = link.getDeviceInfo();
    EXPECT_EQ(info.dwChipId, 0xFFFFFFFFu);
    EXPECT_EQ(info.dwVersion, 0xFFFFFFFFu);
    EXPECT_EQ(get_model_info(info.dwChipId), &g_arrModelInfo[0]);
    EXPECT_EQ(CUSBConnect::s_dwReadPacketSize, 1024u) << "the looper's packet size stayed";
    EXPECT_EQ(CUSBConnect::s_dwWritePacketSize, 1024u);
    EXPECT_TRUE(link.is_in_app_mode());
    link.close();

    // ...and a name-table device after an update-mode device is in application mode.
    plugDevice("CycletPro_1");
    dev->setMode(true);
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    ASSERT_TRUE(link.is_in_update_mode());
    link.close();
    plugDevice("FootCtrl_1");
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    EXPECT_FALSE(link.is_in_update_mode());
    EXPECT_EQ(link.getDeviceInfo().dwChipId, 0xFFFFFFFFu);
}

// A block reply that names an area this program does not know (with a valid
// checksum) is a failed read like any other: the record stays clean.
TEST_F(Identification, BlockReplyOfAnUnknownAreaIsAFailedRead)
{
    plugDevice("CycletProX_12");
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    link.close();

    plugDevice("cycletpro1", {{0x4180, 0x010203, 10525}});
    dev->setHandler(
        [](CSimDevice& d, const SSimRequest& r)
        {
            if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != 0x23)
                return false;
            d.reply(CSimDevice::makeReadReply(0x41, r.addr, d.memory(r.type, r.addr, r.len)), r.cmd);
            return true;
        });
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    EXPECT_TRUE(readAt(*dev, 0x4180));
    EXPECT_EQ(link.getDeviceInfo().dwChipId, 0xFFFFFFFFu);
    EXPECT_EQ(CUSBConnect::s_dwReadPacketSize, 1024u);
    EXPECT_EQ(prompts().messageCount(), 0);

    // The same device echoing its area reads its block.
    dev->setHandler(nullptr);
    link.close();
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    EXPECT_EQ(link.getDeviceInfo().dwChipId, 10525u);
}

struct SSpoiledBlockCase
{
    const char* what;
    const char* name;
    DWORD addr; // where the device keeps its block
    DWORD chip;
    SSimFault::EKind fault;
    int times;    // block replies spoiled, -1 = every one
    size_t reads; // block requests that reach the device
    bool known;   // the block was read in the end
    UINT packet;
    int boxes; // the protocol's message boxes: none when a retry recovered, one at most
};

// The block is the only source of the model: a spoiled reply is asked for
// again, a bounded number of times, before the link goes on without it. The
// devices are in update mode, as a looper is after its manager's mode change.
TEST_F(Identification, SpoiledBlockReplyIsAskedForAgain)
{
    CInstantWaits instant;
    const DWORD version = 0x020103;
    // clang-format off
    const SSpoiledBlockCase cases[] = {
        {"looper, one reply lost",      "Gizmo",       0x2100, 10014, SSimFault::NO_REPLY,     1,  2, true,  1024, 0},
        {"small packets, one lost",     "Gizmo",       0x2100, 20233, SSimFault::NO_REPLY,     1,  2, true,  128,  0},
        {"two replies lost",            "xMorvath-IR", 0x180,  10725, SSimFault::NO_REPLY,     2,  3, true,  512,  0},
        {"one reply with a bad sum",    "cycletpro1",  0x4180, 10526, SSimFault::BAD_CHECKSUM, 1,  2, true,  1024, 0},
        {"every reply lost",            "Gizmo",       0x2100, 20233, SSimFault::NO_REPLY,     -1, 3, false, 1024, 0},
        {"every reply of another area", "Gizmo",       0x2100, 20233, SSimFault::WRONG_AREA,   -1, 3, false, 1024, 0},
        {"every reply with a bad sum",  "Gizmo",       0x2100, 20233, SSimFault::BAD_CHECKSUM, -1, 3, false, 1024, 1},
    };
    // clang-format on
    for (const SSpoiledBlockCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        prompts().reset();
        plugDevice(c.name, {{c.addr, version, c.chip}});
        dev->setMode(true);
        dev->injectFault({c.fault, 0x23, 0, c.times, 0});
        ASSERT_TRUE(OpenLinkTo(link, *dev));

        const std::vector<SSimRequest> reads = dev->packets(0x23);
        EXPECT_EQ(reads.size(), c.reads);
        for (const SSimRequest& r : reads)
        {
            EXPECT_EQ(r.type, FLASH_TYPE_SYSTEM);
            EXPECT_EQ(r.addr, c.addr);
            EXPECT_EQ(r.len, HARDWARE_INFO_BLOCK_LEN);
        }
        const SHardwareDevInfo info = link.getDeviceInfo();
        EXPECT_EQ(info.dwChipId, c.known ? c.chip : 0xFFFFFFFFu);
        EXPECT_EQ(info.dwVersion, c.known ? version : 0xFFFFFFFFu);
        EXPECT_EQ(get_model_info(info.dwChipId) != &g_arrModelInfo[0], c.known);
        EXPECT_EQ(CUSBConnect::s_dwReadPacketSize, c.packet);
        EXPECT_EQ(CUSBConnect::s_dwWritePacketSize, c.packet);
        // The mode query follows either way, after the last block request.
        ASSERT_FALSE(dev->requests().empty());
        EXPECT_EQ(dev->requests().back().cmd, 0x12);
        EXPECT_TRUE(link.is_in_update_mode());
        EXPECT_EQ(prompts().messageCount(), c.boxes);
        for (const QString& box : prompts().messages())
            EXPECT_TRUE(isChecksumBox(box)) << box.toStdString();
        link.close();
    }
}

// An error a retry recovered from, and one the box budget holds back, go to
// the log at info level: shown without turning debug on.
TEST_F(Identification, ErrorsWithoutABoxAreLoggedAsInformation)
{
    CInstantWaits instant;
    plugDevice("Gizmo", {{0x2100, 0x010000, 20233}});
    {
        CLogCapture log;
        dev->injectFault({SSimFault::BAD_CHECKSUM, 0x23, 0, 1, 0});
        ASSERT_TRUE(link.open(PortOf(*dev)));
        EXPECT_EQ(link.getDeviceInfo().dwChipId, 20233u);
        EXPECT_EQ(prompts().messageCount(), 0);
        EXPECT_EQ(CLogCapture::count(QtInfoMsg, "tessaly.link", "Checksum error,calc="), 1);
    }
    link.close();
    {
        // Every block reply spoiled, then the mode reply: the attempts' errors
        // are held, the last one shown, and the mode reply's error after the
        // box is logged.
        CLogCapture log;
        dev->injectFault({SSimFault::BAD_CHECKSUM, 0x23, 0, -1, 0});
        dev->injectFault({SSimFault::BAD_CHECKSUM, 0x12, 0, 1, 0});
        EXPECT_FALSE(link.open(PortOf(*dev)));
        EXPECT_EQ(prompts().messageCount(), 1);
        EXPECT_EQ(CLogCapture::count(QtInfoMsg, "tessaly.link", "Checksum error,calc="),
                  REQUEST_ATTEMPTS + 1);
    }
}

// An identification shows one box at most, whatever else fails in it (here
// every block reply and then the mode reply); the errors after it, and
// those of the link's own operations, each show their box as before.
TEST_F(Identification, OneBoxPerIdentificationOthersShowEach)
{
    CInstantWaits instant;
    plugDevice("Gizmo", {{0x2100, 0x010000, 20233}});
    dev->injectFault({SSimFault::BAD_CHECKSUM, 0x23, 0, -1, 0});
    dev->injectFault({SSimFault::WRONG_COMMAND, 0x12, 0, 1, 0x11});
    EXPECT_FALSE(link.open(PortOf(*dev))) << "the mode reply was of another command";
    EXPECT_EQ(dev->packets(0x23).size(), 3u);
    EXPECT_EQ(dev->packets(0x12).size(), 1u);
    ASSERT_EQ(prompts().messageCount(), 1);
    EXPECT_TRUE(isChecksumBox(prompts().lastMessage())) << prompts().lastMessage().toStdString();

    // A failed identification leaves no budget behind: the next one shows its own box.
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    EXPECT_EQ(dev->packets(0x23).size(), 6u);
    EXPECT_EQ(prompts().messageCount(), 2);

    // Reads and queries of the open link show every error.
    BYTE buf[HARDWARE_INFO_BLOCK_LEN];
    EXPECT_FALSE(link.flash_read(FLASH_TYPE_SYSTEM, 0x2100, buf, sizeof(buf)));
    EXPECT_FALSE(link.flash_read(FLASH_TYPE_SYSTEM, 0x2100, buf, sizeof(buf)));
    dev->injectFault({SSimFault::WRONG_COMMAND, 0x11, 0, 1, 0x12});
    EXPECT_FALSE(link.check_connect());
    const QStringList boxes = prompts().messages();
    ASSERT_EQ(boxes.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(isChecksumBox(boxes.at(i))) << i << ' ' << boxes.at(i).toStdString();
    EXPECT_EQ(boxes.at(4), "Cmd type error");
}

// A device whose ports left while its block was asked for gets nothing more:
// no second block request and no mode query reach it, and the open fails.
TEST_F(Identification, BlockOfADeviceGoneIsNotAskedAgain)
{
    CInstantWaits instant;
    plugDevice("Gizmo", {{0x2100, 0x010000, 20233}});
    dev->injectFault({SSimFault::NO_REPLY, 0x23, 0, -1, 0});
    dev->setRequestHook(
        [this](const SSimRequest& r)
        {
            if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == 0x23)
                link.signal_device_gone();
        });
    EXPECT_FALSE(link.open(PortOf(*dev)));
    EXPECT_EQ(dev->packets(0x23).size(), 1u);
    EXPECT_TRUE(dev->packets(0x12).empty());
    EXPECT_FALSE(link.is_open());
}

TEST_F(Identification, FailedNameOrModeReplyClosesTheLink)
{
    CInstantWaits instant;
    const UINT before = link.get_identification_count();
    plugDevice("CycletPro_1");
    dev->injectFault({SSimFault::NO_REPLY, 0x11, 0, 1, 0});
    EXPECT_FALSE(link.open(PortOf(*dev)));
    EXPECT_FALSE(link.is_open());

    dev->injectFault({SSimFault::NO_REPLY, 0x12, 0, 1, 0});
    EXPECT_FALSE(link.open(PortOf(*dev)));
    EXPECT_FALSE(link.is_open());
    EXPECT_EQ(link.get_identification_count(), before);

    ASSERT_TRUE(OpenLinkTo(link, *dev));
    EXPECT_EQ(link.get_identification_count(), before + 1);
    EXPECT_TRUE(link.is_in_app_mode());
}

TEST_F(Identification, ClosingKeepsTheLastIdentification)
{
    plugDevice("CycletProX_5");
    ASSERT_TRUE(OpenLinkTo(link, *dev));
    link.close();
    EXPECT_EQ(link.getDeviceInfo().dwChipId, 10526u);
    EXPECT_EQ(CUSBConnect::s_dwReadPacketSize, 4111u);
    EXPECT_EQ(link.get_system_mode(), SYSTEM_MODE_NONE);
}
