#include "USBConnect/MidiDriver.h"

#include "USBConnect/RtMidiDriver.h"

#include <mutex>

namespace
{
std::mutex& factoryMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

MidiDriverFactory& factory()
{
    static MidiDriverFactory s_factory;
    return s_factory;
}
} // namespace

MidiDriverFactory SetMidiDriverFactory(MidiDriverFactory f)
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    MidiDriverFactory old = factory();
    factory() = std::move(f);
    return old;
}

std::unique_ptr<CMidiDriver> CreateMidiDriver(const std::string& clientName)
{
    MidiDriverFactory f;
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        f = factory();
    }
    if (f)
        return f(clientName);
    return std::unique_ptr<CMidiDriver>(new CRtMidiDriver(clientName));
}
