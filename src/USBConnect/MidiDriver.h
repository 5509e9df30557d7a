#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Names of the program's own MIDI clients and ports, the library's defaults:
// the transport, the launcher's connection attempts and its port watcher all
// show under these.
constexpr const char* MIDI_OUT_CLIENT_NAME = "RtMidi Output Client";
constexpr const char* MIDI_IN_CLIENT_NAME = "RtMidi Input Client";
constexpr const char* MIDI_OUT_PORT_NAME = "RtMidi Output";
constexpr const char* MIDI_IN_PORT_NAME = "RtMidi Input";
// RtMidi's input queue holds this many messages before it drops any.
constexpr unsigned MIDI_IN_QUEUE_LIMIT = 100;

// How a MIDI system names the two ports of one device.
enum EMidiPortNaming
{
    // One two-way port listed under one name as input and as output (ALSA,
    // CoreMIDI).
    MIDI_PORT_NAMING_SHARED,
    // Input and output are ports of separate clients, so their names differ
    // by what the system adds (JACK, and ALSA ports bridged into it).
    MIDI_PORT_NAMING_PER_CLIENT,
};

// The one seam between the transport and a MIDI system: list port names, open
// and close one input and one output by index, send one message, and deliver
// every received message to a callback on the driver's own thread. The
// program's drivers are RtMidi on ALSA and libjack on JACK; tests put an
// in-memory bus with a simulated device behind the same interface.
class CMidiDriver
{
  public:
    // Same shape as RtMidi's input callback.
    typedef void (*InputCallback)(double timestamp, std::vector<unsigned char>* message, void* user);

    virtual ~CMidiDriver() = default;

    // The port names in index order; an empty list when the MIDI system
    // cannot be reached. err, when given, receives the reason of a failure
    // of the MIDI system (a text for the user). failed, when given, says
    // whether the list cannot be trusted to tell which ports exist: the MIDI
    // system failed, or ports came or went while the list was taken (a
    // system that names its ports one index at a time then shifts the rest
    // or leaves a name out). Such a list is no news of a port that left.
    virtual std::vector<std::string> inputPortNames(std::string* err = nullptr, bool* failed = nullptr) = 0;
    virtual std::vector<std::string> outputPortNames(std::string* err = nullptr, bool* failed = nullptr) = 0;

    // False with the reason in err; nothing is thrown.
    virtual bool openOutput(unsigned index, const std::string& portName, std::string& err) = 0;
    virtual bool openInput(unsigned index, const std::string& portName, unsigned queueLimit, InputCallback cb,
                           void* user, std::string& err) = 0;
    virtual void closeOutput(std::string& err) = 0;
    virtual void closeInput(std::string& err) = 0;
    virtual bool isOutputOpen() const = 0;
    virtual bool isInputOpen() const = 0;

    virtual bool send(const unsigned char* data, size_t len, std::string& err) = 0;

    // True once an open port can never carry a message again: the MIDI
    // system went away under it (a JACK server that stopped), whether or not
    // a port of the same name is listed again. It stays so until the port is
    // closed. Any thread.
    virtual bool isPortDead() const { return false; }

    // Counts the times the MIDI system that this driver lists was reached
    // anew after it had gone away (a JACK server stopped, another started).
    // Listings of two counts may show the same names, yet no port of the
    // first is among the second's: what happened between them is not known.
    // Any thread.
    virtual unsigned systemGeneration() const { return 0; }

    // How this driver's MIDI system names a device's input and output.
    virtual EMidiPortNaming portNaming() const { return MIDI_PORT_NAMING_SHARED; }
};

// A port pair travels as one word: output index high, input index low.
constexpr unsigned MakePortWord(unsigned outIdx, unsigned inIdx)
{
    return (outIdx << 16) | (inIdx & 0xFFFF);
}
constexpr unsigned PortWordOutput(unsigned word)
{
    return word >> 16;
}
constexpr unsigned PortWordInput(unsigned word)
{
    return word & 0xFFFF;
}

// True when an input port and an output port of these names belong to one
// device: equal names on a shared-port system; on a per-client one, names
// that agree once what JACK and a2jmidid add is taken away: the "-NN" that
// JACK gives a repeated client name, and the " (capture)" / " (playback)"
// that a2jmidid puts on the two directions of a bridged ALSA port.
bool MidiPortsPair(const std::string& inName, const std::string& outName, EMidiPortNaming naming);

// The port words of every input and output that pair, in the order a
// connection attempt tries them: inputs in index order, for each its outputs
// in index order.
std::vector<unsigned> PairedPortWords(const std::vector<std::string>& inNames,
                                      const std::vector<std::string>& outNames, EMidiPortNaming naming);

// True for a port that the program's own transport opens (its input is
// listed among the MIDI system's outputs and its output among the inputs, on
// ALSA and on JACK alike): it is no device, and its coming and going is no
// change of what is plugged in.
bool IsOwnMidiPort(const std::string& name);

// Which driver new transports and port watchers get. The program keeps the
// default (RtMidi on ALSA, the JACK driver when the process's MIDI system is
// JACK); a test installs a factory of its own in-memory driver, or an empty
// factory for the default.
typedef std::function<std::unique_ptr<CMidiDriver>(const std::string& clientName)> MidiDriverFactory;

MidiDriverFactory SetMidiDriverFactory(MidiDriverFactory factory);
std::unique_ptr<CMidiDriver> CreateMidiDriver(const std::string& clientName);
