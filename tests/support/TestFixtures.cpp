/*
 * Ties the host's waits to the simulated devices through the ZERE sleep hook, and sets up a device
 * with a link for tests. Each hook object keeps the hook it replaced and puts it back when it
 * goes, so they must end in the reverse order of their making.
 */
#include "support/TestFixtures.h"

#include <QFile>

#include <chrono>
#include <thread>

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void WaitForSimDevices()
{
    while (CSimDevice::pendingWork() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
}

CInstantWaits::CInstantWaits()
{
    m_old = ZERE::SetSleepHook([](UINT) { WaitForSimDevices(); });
}

CPollClock::CPollClock()
{
    CSimDevice::driveClock(true);
    m_old = ZERE::SetSleepHook(
        [this](UINT ms)
        {
            // Requests already sent are taken before time moves; the second wait below lets the
            // replies that have now come due arrive before the host looks again.
            WaitForSimDevices();
            CSimDevice::advanceClock(ms);
            m_dwPolls += ms;
            WaitForSimDevices();
        });
}

CPollClock::~CPollClock()
{
    ZERE::SetSleepHook(m_old);
    CSimDevice::driveClock(false);
}

bool OpenLinkTo(CUSBConnect& link, const CSimDevice& device)
{
    // Lives until open has returned, then restores the wait.
    std::unique_ptr<CInstantWaits> instant;
    if (!ZERE::HasSleepHook())
        instant.reset(new CInstantWaits());
    return link.open(PortOf(device));
}

UINT PortOf(const CSimDevice& device)
{
    // Searched separately, since one device can have different indexes in the two lists.
    const auto ins = CVirtualMidiBus::instance().inputNames();
    const auto outs = CVirtualMidiBus::instance().outputNames();
    UINT in = 0;
    UINT out = 0;
    for (UINT i = 0; i < ins.size(); ++i)
        if (ins[i] == device.portName())
        {
            in = i;
            break;
        }
    for (UINT i = 0; i < outs.size(); ++i)
        if (outs[i] == device.portName())
        {
            out = i;
            break;
        }
    return MakePortWord(out, in);
}

void CLinkTest::SetUp()
{
    CBusTest::SetUp();
    dev.reset(new CSimDevice("Sim Device"));
    dev->setName("FootCtrl_1");
    link.reset(new CUSBConnect());
}

void CLinkTest::TearDown()
{
    // The link goes first, while its device and the bus still exist.
    link.reset();
    dev.reset();
    CBusTest::TearDown();
}

void CLinkTest::openLink()
{
    ASSERT_TRUE(OpenLinkTo(*link, *dev));
    // Drops the requests of the open, so a test sees only its own.
    dev->clearLog();
}
