#pragma once

#include "support/PromptRecorder.h"
#include "support/SimDevice.h"
#include "support/TestBudget.h"
#include "support/VirtualMidiBus.h"

#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <gtest/gtest.h>

#include <memory>

// Writes a whole file; false when it cannot be written completely.
bool WriteBytes(const QString& path, const QByteArray& bytes);

// Returns once no simulated device has work left: every request sent so far
// has been taken and answered.
void WaitForSimDevices();

// Makes every wait end as soon as no simulated device has work left: a reply
// that is on its way still arrives, and a time-out of thousands of polls with
// nothing coming takes no time. Restores the real wait when it goes.
class CInstantWaits
{
  public:
    CInstantWaits();
    ~CInstantWaits() { ZERE::SetSleepHook(m_old); }

  private:
    ZERE::SleepHook m_old;
};

// Counts the host's waits in polls and moves the simulated devices' time by
// them: a device that works N polls on a request answers once the host has
// waited N polls, however fast or slow the machine runs. Restores the wait
// before it when it goes, and lets any device still at work go on.
class CPollClock
{
  public:
    CPollClock();
    ~CPollClock();
    CPollClock(const CPollClock&) = delete;
    CPollClock& operator=(const CPollClock&) = delete;

    // Polls waited since it was made (or since the last reset).
    UINT polls() const { return m_dwPolls; }
    void reset() { m_dwPolls = 0; }

  private:
    ZERE::SleepHook m_old;
    UINT m_dwPolls = 0;
};

// Opens link to device's ports. The open's waits end once no simulated device
// has work, unless a hook of the test already answers them: a loaded machine
// may run the device's thread late, longer than a real wait (the name query
// gets a second), and the request would still be queued when the open gives
// up. However late the device runs, it answers this open.
bool OpenLinkTo(CUSBConnect& link, const CSimDevice& device);

// A clean bus, a clean prompt log and the default packet size for each test,
// whose waits end once the simulated devices have answered (CInstantWaits,
// unless the fixture installed waits of its own before): however late a
// loaded machine runs a device's thread, its reply is not taken for a late
// one. A test that wants other waits installs its own hook, or none, for as
// long as it needs them.
class CBusTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CVirtualMidiBus::instance().reset();
        CPromptRecorder::instance().reset();
        CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
        if (!ZERE::HasSleepHook())
            m_pInstant.reset(new CInstantWaits());
    }
    void TearDown() override
    {
        m_pInstant.reset();
        CVirtualMidiBus::instance().reset();
        CPromptRecorder::instance().reset();
    }

    CPromptRecorder& prompts() { return CPromptRecorder::instance(); }

  private:
    std::unique_ptr<CInstantWaits> m_pInstant;
};

// Port number of the first input and output ports named like the device.
UINT PortOf(const CSimDevice& device);

// A link opened to a simulated device with the given name (a name-table
// device by default, so identification needs one query).
class CLinkTest : public CBusTest
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the link to dev; asserts success.
    void openLink();

    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;
};

#include "ZERE/EventBase.h"

#include <QCoreApplication>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

// Receives the progress events a flash operation posts.
class CProgressRecorder : public QObject
{
  public:
    std::vector<std::pair<quint64, quint64>> events;
    // Runs inside each delivery (e.g. to look at the link mid-transfer).
    std::function<void()> onEvent;

  protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != QEvent::Type(EVENT_TYPE_PROGRESS))
            return;
        auto* p = static_cast<CEventBase*>(e);
        events.emplace_back(p->m_uParam1, p->m_uParam2);
        if (onEvent)
            onEvent();
    }
};

// Bytes as a vector, for comparisons with the device's log.
inline std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(uint8_t(b));
    return v;
}
