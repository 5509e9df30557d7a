#pragma once

#include "support/IrEditorFixture.h"
#include "support/TestBudget.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Answers the transport's 1 ms polls at once, like CInstantWaits, and adds
// every longer pause to a clock, so a test sees when each step of a store or
// an upgrade happens without waiting for it.
class CPauseClock
{
  public:
    CPauseClock()
    {
        m_old = ZERE::SetSleepHook(
            [this](UINT ms)
            {
                if (ms > 1)
                {
                    m_ms += ms;
                    std::lock_guard<std::mutex> lock(m_mx);
                    m_pauses.push_back(ms);
                }
                WaitForSimDevices();
            });
    }
    ~CPauseClock() { ZERE::SetSleepHook(m_old); }

    UINT now() const { return m_ms.load(); }
    std::vector<UINT> pauses() const
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_pauses;
    }

  private:
    std::atomic<UINT> m_ms{0};
    mutable std::mutex m_mx;
    std::vector<UINT> m_pauses;
    ZERE::SleepHook m_old;
};

// Main part, then parts 1 to 5.
typedef std::array<int32_t, 6> AmpLengths;

// An amp-model file written from its layout: a 60-byte header of 0xC0,
// 0xC1..., each length at its place (60, then 20,064 + 5,004 × (k − 1)), each
// part's room filled with a letter of its own ('M', then 'a' to 'e') and the
// gate part 0xA0, 0xA1...; the whole 45,104 bytes, or its first fileSize.
inline QByteArray AmpFileBytes(const AmpLengths& lengths, int fileSize = 45104)
{
    QByteArray f(45104, '\0');
    for (int i = 0; i < 60; ++i)
        f[i] = char(0xC0 + i);
    for (int k = 0; k < 6; ++k)
    {
        const int at = k == 0 ? 60 : 20064 + 5004 * (k - 1);
        const int room = k == 0 ? 20000 : 5000;
        std::memcpy(f.data() + at, &lengths[size_t(k)], 4);
        f.replace(at + 4, room, QByteArray(room, k == 0 ? 'M' : char('a' + k - 1)));
    }
    for (int i = 0; i < 20; ++i)
        f[45084 + i] = char(0xA0 + i);
    return f.left(fileSize);
}

// What a loader sends for such a file: the header with "AMP\0", then each
// part's first bytes by its length (nothing for a length of 0 or less).
inline QByteArray ExpectedAmpPacket(const QByteArray& file)
{
    QByteArray whole = file;
    whole.append(QByteArray(45104 - file.size(), '\0'));
    QByteArray out = whole.left(60);
    out.replace(0, 4, QByteArray("AMP\0", 4));
    for (int k = 0; k < 6; ++k)
    {
        const int at = k == 0 ? 60 : 20064 + 5004 * (k - 1);
        int32_t n = 0;
        std::memcpy(&n, whole.constData() + at, 4);
        if (n > 0)
            out.append(whole.mid(at + 4, n));
    }
    return out;
}

// What the importer sends: 16,384 bytes, the loader's bytes at the start,
// zeros, and the file's 20 gate bytes with "GATE\0" at 0x3C00.
inline QByteArray ExpectedAmpImage(const QByteArray& file)
{
    QByteArray whole = file;
    whole.append(QByteArray(45104 - file.size(), '\0'));
    QByteArray image = ExpectedAmpPacket(file);
    image.append(QByteArray(16384 - image.size(), '\0'));
    QByteArray gate = whole.mid(45084, 20);
    gate.replace(0, 5, QByteArray("GATE\0", 5));
    image.replace(0x3C00, 20, gate);
    return image;
}

// The window conventions of the amp and cab units' editors: object name,
// title, fixed size without maximise or help button, no size grip, the dark
// style (with bold 16-pixel text where asked).
inline void ExpectUnitWindow(const QDialog& dlg, const QString& name, const QString& title, const QSize& size,
                             bool boldText)
{
    EXPECT_EQ(dlg.objectName(), name);
    EXPECT_EQ(dlg.windowTitle(), title);
    EXPECT_EQ(dlg.size(), size);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(dlg.isSizeGripEnabled());
    EXPECT_TRUE(dlg.styleSheet().contains("background3.png"));
    EXPECT_EQ(dlg.styleSheet().endsWith("*{font-size:16px;font-weight:bold;}\n"), boldText);
}

// A link opened to a simulated amp or cab unit that a name identifies, with
// its slot store, and readers of what reached the unit.
class CAmpUnitTest : public CIrEditorTest
{
  protected:
    static constexpr uint8_t DATA = FLASH_TYPE_DATA;
    static constexpr uint32_t REFRESH = 0xA0000000;
    static constexpr uint32_t STATUS = 0xF0000000;

    // The unit confirms a store at the status read storeReads (0: never).
    void openUnit(const char* name, int storeReads = 1)
    {
        dev.reset(new CSimDevice("Amp Unit"));
        dev->setName(name);
        dev->setSlotStoreReads(storeReads);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        dev->clearLog();
    }

    // The bytes written into the data area below the command addresses, in
    // order; the writes must follow one another from address 0.
    QByteArray editBufferWrites() const
    {
        QByteArray out;
        for (const SSimRequest& r : packets(0x22))
        {
            if (r.type != DATA || r.addr >= 0x80000000u)
                continue;
            EXPECT_EQ(r.addr, uint32_t(out.size())) << "the edit buffer is written in one run";
            out.append(reinterpret_cast<const char*>(r.data.data()), int(r.data.size()));
        }
        return out;
    }

    // Each one-byte write at a command address, as (address, value).
    std::vector<std::pair<uint32_t, uint8_t>> commands() const
    {
        std::vector<std::pair<uint32_t, uint8_t>> out;
        for (const SSimRequest& r : packets(0x22))
            if (r.type == DATA && r.addr >= 0x80000000u && r.data.size() == 1)
                out.push_back({r.addr, r.data[0]});
        return out;
    }

    // Reads of the store status.
    size_t statusReads() const
    {
        size_t n = 0;
        for (const SSimRequest& r : packets(0x23))
            n += (r.type == DATA && r.addr == STATUS);
        return n;
    }

    // Waits until the unit has taken up everything sent to it (the last
    // message of an exchange may need no reply).
    static bool unitIdle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TEST_BUDGET_MS);
        while (CSimDevice::pendingWork() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        return CSimDevice::pendingWork() == 0;
    }

    // Notes the pause clock at every status read the unit answers.
    void noteStatusReads(const CPauseClock& clock)
    {
        {
            std::lock_guard<std::mutex> lock(m_mxReads);
            m_vecReadTimes.clear();
        }
        dev->setHandler(
            [this, &clock](CSimDevice&, const SSimRequest& r)
            {
                if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == 0x23 && r.type == DATA &&
                    r.addr == STATUS)
                {
                    std::lock_guard<std::mutex> lock(m_mxReads);
                    m_vecReadTimes.push_back(clock.now());
                }
                return false;
            });
    }
    std::vector<UINT> statusReadTimes() const
    {
        std::lock_guard<std::mutex> lock(m_mxReads);
        return m_vecReadTimes;
    }

  private:
    mutable std::mutex m_mxReads;
    std::vector<UINT> m_vecReadTimes;
};
