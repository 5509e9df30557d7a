#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The one seam between the transport and a MIDI system: list port names, open
// and close one input and one output by index, send one message, and deliver
// every received message to a callback on the driver's own thread. The
// program's driver is RtMidi; tests put an in-memory bus with a simulated
// device behind the same interface.
class CMidiDriver
{
  public:
    // Same shape as RtMidi's input callback.
    typedef void (*InputCallback)(double timestamp, std::vector<unsigned char>* message, void* user);

    virtual ~CMidiDriver() = default;

    // An empty list when the MIDI system cannot be reached; err, when given,
    // receives the reason of a failure.
    virtual std::vector<std::string> inputPortNames(std::string* err = nullptr) = 0;
    virtual std::vector<std::string> outputPortNames(std::string* err = nullptr) = 0;

    // False with the reason in err; nothing is thrown.
    virtual bool openOutput(unsigned index, const std::string& portName, std::string& err) = 0;
    virtual bool openInput(unsigned index, const std::string& portName, unsigned queueLimit, InputCallback cb,
                           void* user, std::string& err) = 0;
    virtual void closeOutput(std::string& err) = 0;
    virtual void closeInput(std::string& err) = 0;
    virtual bool isOutputOpen() const = 0;
    virtual bool isInputOpen() const = 0;

    virtual bool send(const unsigned char* data, size_t len, std::string& err) = 0;
};

// Which driver new transports and port watchers get. The program keeps the
// default (RtMidi); a test installs a factory of its own in-memory driver.
typedef std::function<std::unique_ptr<CMidiDriver>(const std::string& clientName)> MidiDriverFactory;

MidiDriverFactory SetMidiDriverFactory(MidiDriverFactory factory);
std::unique_ptr<CMidiDriver> CreateMidiDriver(const std::string& clientName);
