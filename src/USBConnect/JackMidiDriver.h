#pragma once

#include "USBConnect/MidiDriver.h"

#include <atomic>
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
// Each open port has a client of its own (see CJackClient for how clients
// are kept, let go and taken back); the listings of every driver go through
// one client of the process that has no ports (through another client of its
// server while that one gets no answers). Every call that reaches the
// server runs on the process's JACK thread (see RunOnJackThread): a server
// that stops answering fails the listing or the open after
// JACK_ANSWER_LIMIT, and at once after that, instead of holding the caller
// for good. A client whose server went away
// is never used again; the next listing or open takes a new one, on
// whatever server answers then. Received messages go from the process
// callback through a lock-free queue to the driver's own thread, which hands
// each whole message to the callback; sent messages go through a ring to the
// process callback, which writes each whole, in the cycle it fits. The
// process callbacks neither allocate nor lock. Nothing is thrown: every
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
    // Every driver of the process lists through one client: this counts the
    // times that client was replaced after its server went away.
    unsigned systemGeneration() const override;
    // Every input and output is a client of its own.
    EMidiPortNaming portNaming() const override { return MIDI_PORT_NAMING_PER_CLIENT; }
    // The server of an open port went away.
    bool isPortDead() const override;

    // A port that other clients connect to (a device's ports in the tests).
    bool openVirtualOutput(const std::string& portName, std::string& err);
    bool openVirtualInput(const std::string& portName, InputCallback cb, void* user, std::string& err);

    // The port's full name while it is open ("client:port"), else empty.
    std::string outputPortName() const;
    std::string inputPortName() const;

    // The room of the queue between an input's process callback and the
    // driver's thread, for inputs opened from now on (tests make it small).
    void setInputQueueBytes(size_t bytes);

    struct SOutPort;
    struct SInPort;

  private:
    bool openOutputPort(const std::string& target, const std::string& portName, std::string& err);
    bool openInputPort(const std::string& source, const std::string& portName, InputCallback cb, void* user,
                       std::string& err);

    const std::string m_strClient;
    std::atomic<size_t> m_nInQueueBytes;
    // Opens run one at a time; they may wait for the server, so not under
    // m_mx.
    std::mutex m_mxOpen;
    // The driver may be used from several threads (the transport's and a
    // device's, the port watcher's).
    mutable std::mutex m_mx;
    std::shared_ptr<SOutPort> m_pOut;
    std::shared_ptr<SInPort> m_pIn;
};
