#pragma once

#include "USBConnect/MidiDriver.h"

#include <memory>
#include <mutex>
#include <string>

class CJackClient;

// The driver on JACK, speaking libjack itself. It shows the program what
// RtMidi's JACK backend showed it: each side is a client of the driver's
// name (JACK suffixes "-NN" to a repeated one) with one port of the given
// name; the inputs are the MIDI ports that output to JACK and the outputs
// the MIDI ports that take input from it, listed by their full
// "client:port" names.
//
// Each open port has a client of its own, made with the port registered
// before it is activated and closed whole (deactivated, then closed), so no
// port is ever unregistered on an active client; the listings of every
// driver go through one client of the process that has no ports. A client
// whose server went away is never touched again; the next listing or open
// makes a new one, on whatever server answers then. Received messages go from the process
// callback through a lock-free ring to the driver's own thread, which hands
// each whole message to the callback; sent messages go through another ring
// to the process callback, which writes each whole, in the cycle it fits.
// The process callbacks neither allocate nor lock. Nothing is thrown: every
// failure becomes an error text.
class CJackMidiDriver : public CMidiDriver
{
  public:
    explicit CJackMidiDriver(const std::string& clientName);
    ~CJackMidiDriver() override;

    CJackMidiDriver(const CJackMidiDriver&) = delete;
    CJackMidiDriver& operator=(const CJackMidiDriver&) = delete;

    std::vector<std::string> inputPortNames(std::string* err = nullptr, bool* failed = nullptr) override;
    std::vector<std::string> outputPortNames(std::string* err = nullptr, bool* failed = nullptr) override;
    bool openOutput(unsigned index, const std::string& portName, std::string& err) override;
    bool openInput(unsigned index, const std::string& portName, unsigned queueLimit, InputCallback cb,
                   void* user, std::string& err) override;
    void closeOutput(std::string& err) override;
    void closeInput(std::string& err) override;
    bool isOutputOpen() const override;
    bool isInputOpen() const override;
    // Queues the message for the next cycle; false when the queue has no room
    // for it, when it can never fit a cycle's buffer, or when the server went
    // away.
    bool send(const unsigned char* data, size_t len, std::string& err) override;
    // Every input and output is a client of its own.
    EMidiPortNaming portNaming() const override { return MIDI_PORT_NAMING_PER_CLIENT; }

    // A port that other clients connect to (a device's ports in the tests).
    bool openVirtualOutput(const std::string& portName, std::string& err);
    bool openVirtualInput(const std::string& portName, InputCallback cb, void* user, std::string& err);

    // The port's full name while it is open ("client:port"), else empty.
    std::string outputPortName() const;
    std::string inputPortName() const;

    struct SOutPort;
    struct SInPort;

  private:
    std::unique_ptr<CJackClient> portClient(std::string& err) const;
    bool openOutputLocked(const std::string* target, const std::string& portName, std::string& err);
    bool openInputLocked(const std::string* source, const std::string& portName, InputCallback cb, void* user,
                         std::string& err);

    const std::string m_strClient;
    // The driver may be used from several threads (the transport's and a
    // device's).
    mutable std::mutex m_mx;
    std::shared_ptr<SOutPort> m_pOut;
    std::shared_ptr<SInPort> m_pIn;
};
