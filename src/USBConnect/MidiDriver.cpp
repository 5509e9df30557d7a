#include "USBConnect/MidiDriver.h"

#include "USBConnect/JackMidiDriver.h"
#include "USBConnect/RtMidiDriver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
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
    if (CRtMidiDriver::process_api() == RtMidi::UNIX_JACK)
        return std::unique_ptr<CMidiDriver>(new CJackMidiDriver(clientName));
    return std::unique_ptr<CMidiDriver>(new CRtMidiDriver(clientName));
}

namespace
{
// JACK numbers a repeated client name "name-01", "name-02", ...
constexpr size_t JACK_SUFFIX_MIN_DIGITS = 2;
// a2jmidid's marks of the two directions of a bridged ALSA port.
const char* const A2J_MARKERS[] = {" (capture)", " (playback)"};

// The client name without the "-NN" JACK may have added.
std::string without_jack_suffix(const std::string& client)
{
    size_t digits = 0;
    while (digits < client.size() &&
           std::isdigit(static_cast<unsigned char>(client[client.size() - 1 - digits])))
        ++digits;
    if (digits < JACK_SUFFIX_MIN_DIGITS || digits + 1 >= client.size() ||
        client[client.size() - 1 - digits] != '-')
        return client;
    return client.substr(0, client.size() - 1 - digits);
}

// A JACK port name split into its client and its port part, the port part
// without a2jmidid's direction mark. The client ends at the first colon:
// a2jmidid's port part holds colons of its own ("Dev [20] (capture): Dev MIDI 1").
std::pair<std::string, std::string> split_jack_name(const std::string& name)
{
    const size_t colon = std::min(name.find(':'), name.size());
    std::string port = name.substr(colon);
    for (const char* marker : A2J_MARKERS)
    {
        const size_t at = port.find(marker);
        if (at != std::string::npos)
        {
            port.erase(at, std::strlen(marker));
            break;
        }
    }
    return {name.substr(0, colon), port};
}

// JACK renames at most one client of the two, and a device's own client name
// may end in "-NN" already, so either side may carry one suffix of JACK's.
bool clients_agree(const std::string& a, const std::string& b)
{
    const std::string bareA = without_jack_suffix(a);
    const std::string bareB = without_jack_suffix(b);
    return a == b || bareA == b || a == bareB || bareA == bareB;
}
} // namespace

namespace
{
// ALSA puts the port's address after its name: " 128:0".
bool is_alsa_address(const std::string& text)
{
    if (text.size() < 4 || text[0] != ' ')
        return false;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || colon + 1 >= text.size())
        return false;
    for (size_t i = 1; i < text.size(); ++i)
        if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}
} // namespace

bool IsOwnMidiPort(const std::string& name)
{
    const size_t colon = name.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string client = without_jack_suffix(name.substr(0, colon));
    const std::string port = name.substr(colon + 1);
    const auto is = [&](const char* ownClient, const char* ownPort)
    {
        const size_t n = std::strlen(ownPort);
        return client == ownClient && port.compare(0, n, ownPort) == 0 &&
               (port.size() == n || is_alsa_address(port.substr(n)));
    };
    return is(MIDI_IN_CLIENT_NAME, MIDI_IN_PORT_NAME) || is(MIDI_OUT_CLIENT_NAME, MIDI_OUT_PORT_NAME);
}

bool MidiPortsPair(const std::string& inName, const std::string& outName, EMidiPortNaming naming)
{
    if (naming == MIDI_PORT_NAMING_SHARED)
        return inName == outName;
    const auto in = split_jack_name(inName);
    const auto out = split_jack_name(outName);
    return in.second == out.second && clients_agree(in.first, out.first);
}

std::vector<unsigned> PairedPortWords(const std::vector<std::string>& inNames,
                                      const std::vector<std::string>& outNames, EMidiPortNaming naming)
{
    std::vector<unsigned> words;
    for (unsigned i = 0; i < inNames.size(); ++i)
        for (unsigned j = 0; j < outNames.size(); ++j)
            if (MidiPortsPair(inNames[i], outNames[j], naming))
                words.push_back(MakePortWord(j, i));
    return words;
}
