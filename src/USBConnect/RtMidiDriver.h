#pragma once

#include "USBConnect/MidiDriver.h"

#include <RtMidi.h>

#include <memory>

// The production driver on the ALSA sequencer (and on whatever other MIDI
// system RtMidi offers elsewhere); JACK is CJackMidiDriver's, and this driver
// lists no ports and opens none there, nor without any MIDI system. No
// RtMidiError leaves this class: every one becomes an error text.
class CRtMidiDriver : public CMidiDriver
{
  public:
    // api = RtMidi::UNSPECIFIED takes the API of the process (process_api).
    explicit CRtMidiDriver(const std::string& clientName, RtMidi::Api api = RtMidi::UNSPECIFIED);
    ~CRtMidiDriver() override;

    std::vector<std::string> inputPortNames(std::string* err = nullptr, bool* failed = nullptr) override;
    std::vector<std::string> outputPortNames(std::string* err = nullptr, bool* failed = nullptr) override;
    bool openOutput(unsigned index, const std::string& portName, std::string& err) override;
    bool openInput(unsigned index, const std::string& portName, unsigned queueLimit, InputCallback cb,
                   void* user, std::string& err) override;
    void closeOutput(std::string& err) override;
    void closeInput(std::string& err) override;
    bool isOutputOpen() const override;
    bool isInputOpen() const override;
    bool send(const unsigned char* data, size_t len, std::string& err) override;

    // The MIDI system of this process: ALSA when its sequencer opens, else
    // JACK (spoken by CJackMidiDriver), else whatever else the library
    // offers; RtMidi::UNSPECIFIED when none. Decided by the first call,
    // from any thread, and kept: a failed ALSA attempt prints two lines
    // every time, and the answer does not change while the program runs.
    static RtMidi::Api process_api();

  private:
    bool ensureOut(std::string& err);
    bool ensureIn(unsigned queueLimit, std::string& err);

    std::string m_strClient;
    RtMidi::Api m_eApi;
    std::unique_ptr<RtMidiOut> m_pOut;
    std::unique_ptr<RtMidiIn> m_pIn;
};
