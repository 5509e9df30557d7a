// Any bytes as a device's replies: the link identifies the device and runs
// every kind of exchange against what comes back, through the real transport
// (framing, unpacking, the receive ring) and the real reply parsers. Nothing
// a device says may make it read or write outside its buffers, hold a device
// byte in an enum unchecked, or hang.
//
// The input is a script of the device's messages, one entry each:
//   flags (1 byte), length (2 bytes, little-endian), that many body bytes.
// flags bits 0-1: 0 the body is a packet, packed and framed as the device
//                   does; 1 the body goes out as raw MIDI bytes; 2 a packet
//                   after a SysEx that is no packet; 3 nothing is said
//       bit 2:     a packet's length field is set to fit its body
//       bit 3:     a packet's checksum byte is set to fit its payload
//       bit 4:     said while the link waits, not in answer to a request
// Every request the link sends takes the next entry unless that one is to be
// said while waiting; each wait takes it then.
#include "USBConnect/MidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "USBConnect/USBPort.h"
#include "ZERE/GeneralFunctions.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string PORT_NAME = "Fuzz Device";

enum
{
    KIND_MASK = 0x03,
    KIND_PACKET = 0,
    KIND_RAW = 1,
    KIND_AFTER_FOREIGN = 2,
    KIND_SILENCE = 3,
    FIX_LENGTH = 0x04,
    FIX_CHECKSUM = 0x08,
    SAID_WHILE_WAITING = 0x10,
};

// A universal identity reply: SysEx of the device that is no packet.
const std::vector<uint8_t> FOREIGN_SYSEX = {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x20, 0x33, 0xF7};

class CScript
{
  public:
    void reset(const uint8_t* data, size_t size)
    {
        m_p = data;
        m_left = size;
    }

    bool ended() const { return m_left < 3; }
    bool nextSaidWhileWaiting() const { return m_left >= 3 && (m_p[0] & SAID_WHILE_WAITING); }

    // The next entry as MIDI messages; false when the script has ended.
    bool take(std::vector<std::vector<uint8_t>>& messages)
    {
        messages.clear();
        if (m_left < 3)
            return false;
        const uint8_t flags = m_p[0];
        size_t len = size_t(m_p[1]) | (size_t(m_p[2]) << 8);
        m_p += 3;
        m_left -= 3;
        if (len > m_left)
            len = m_left;
        std::vector<uint8_t> body(m_p, m_p + len);
        m_p += len;
        m_left -= len;

        switch (flags & KIND_MASK)
        {
        case KIND_RAW:
            messages.push_back(body);
            break;
        case KIND_AFTER_FOREIGN:
            messages.push_back(FOREIGN_SYSEX);
            messages.push_back(packed(body, flags));
            break;
        case KIND_PACKET:
            messages.push_back(packed(body, flags));
            break;
        default:
            break;
        }
        return true;
    }

  private:
    static std::vector<uint8_t> packed(std::vector<uint8_t> body, uint8_t flags)
    {
        if (body.size() >= PACKET_OVERHEAD && (flags & FIX_LENGTH))
        {
            const size_t n = body.size() - PACKET_OVERHEAD;
            body[3] = uint8_t(n);
            body[4] = uint8_t(n >> 8);
            body[5] = uint8_t(n >> 16);
        }
        if (body.size() >= PACKET_OVERHEAD && (flags & FIX_CHECKSUM))
        {
            const uint64_t n = get_u24(&body[3]);
            if (n + PACKET_OVERHEAD <= body.size())
                body[6 + n] = packet_checksum(&body[6], UINT(n));
        }
        std::vector<uint8_t> out(body.size() * 8 / 7 + 3);
        out.resize(u8ToMidi(body.data(), UINT(body.size()), out.data()));
        return out;
    }

    const uint8_t* m_p = nullptr;
    size_t m_left = 0;
};

// The device behind the one port: it says the script's entries.
struct SScriptedDevice
{
    CMidiDriver::InputCallback cb = nullptr;
    void* user = nullptr;
    CScript script;

    void sayNext()
    {
        std::vector<std::vector<uint8_t>> messages;
        if (!script.take(messages) || !cb)
            return;
        for (std::vector<uint8_t>& m : messages)
            cb(0.0, &m, user);
    }
};

SScriptedDevice& device()
{
    static SScriptedDevice s_device;
    return s_device;
}

// One input and one output port; what the link sends is answered at once,
// on the link's own thread, so that a run does not depend on timing.
class CScriptedDriver : public CMidiDriver
{
  public:
    std::vector<std::string> inputPortNames(std::string*, bool*) override { return {PORT_NAME}; }
    std::vector<std::string> outputPortNames(std::string*, bool*) override { return {PORT_NAME}; }
    bool openOutput(unsigned index, const std::string&, std::string& err) override
    {
        m_boOut = index == 0;
        if (!m_boOut)
            err = "no such port";
        return m_boOut;
    }
    bool openInput(unsigned index, const std::string&, unsigned, InputCallback cb, void* user,
                   std::string& err) override
    {
        m_boIn = index == 0;
        if (!m_boIn)
        {
            err = "no such port";
            return false;
        }
        device().cb = cb;
        device().user = user;
        return true;
    }
    void closeOutput(std::string&) override { m_boOut = false; }
    void closeInput(std::string&) override
    {
        m_boIn = false;
        device().cb = nullptr;
    }
    bool isOutputOpen() const override { return m_boOut; }
    bool isInputOpen() const override { return m_boIn; }
    bool send(const unsigned char*, size_t, std::string&) override
    {
        if (!device().script.nextSaidWhileWaiting())
            device().sayNext();
        return true;
    }

  private:
    bool m_boOut = false;
    bool m_boIn = false;
};

void run_exchanges(CUSBConnect& link)
{
    std::vector<BYTE> buf(4096, 0);
    std::vector<BYTE> data(4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i * 7);
    UINT sum = 0;
    EFlashType type = FLASH_TYPE_SYSTEM;
    DWORD addr = 0;
    UINT len = 0;
    WORD codec = 0;
    BYTE status = 0;
    const std::function<void()> exchanges[] = {
        [&] { link.flash_read(FLASH_TYPE_SYSTEM, 0x100, buf.data(), 300); },
        [&] { link.flash_write(FLASH_TYPE_CTRL_PANEL, 0x764, data.data(), 300); },
        [&] { link.flash_write_and_verify(FLASH_TYPE_DATA, 0x40, data.data(), 40); },
        [&] { link.flash_checksum(FLASH_TYPE_NAND, 0, 1000, sum); },
        [&] { link.flash_erase(FLASH_TYPE_SYSTEM, 0x1000); },
        [&]
        {
            if (link.getLRequest(type, addr, len))
                link.sendDataToLDevice(type, data.data(), addr, len < 64 ? len : 64);
        },
        [&] { link.check_connect(); },
        [&] { link.read_codec(codec); },
        [&] { link.get_mic_core_status(1, status); },
        [&] { link.set_system_mode(link.is_in_update_mode() ? SYSTEM_MODE_APP : SYSTEM_MODE_UPDATE); },
    };
    // Once the device has nothing left to say every exchange would only time
    // out; the waits cost nothing, but their thousands of polls do.
    for (const std::function<void()>& exchange : exchanges)
    {
        if (device().script.ended())
            break;
        exchange();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Diagnostics would only slow the fuzzing down; failed assertions still abort.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Protocol errors are reported in message boxes; here nobody reads them.
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
    SetMidiDriverFactory([](const std::string&)
                         { return std::unique_ptr<CMidiDriver>(new CScriptedDriver()); });
    // A wait is one poll and takes no time; a message due while waiting is said then.
    ZERE::SetSleepHook(
        [](UINT)
        {
            if (device().script.nextSaidWhileWaiting())
                device().sayNext();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    device().script.reset(data, size);
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
    std::unique_ptr<CUSBConnect> link(new CUSBConnect());
    if (link->open(0))
    {
        link->getDeviceInfo();
        link->getNameDeviceInfo();
        run_exchanges(*link);
    }
    link->close();
    return 0;
}
