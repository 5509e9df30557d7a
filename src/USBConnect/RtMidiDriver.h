#pragma once

#include "USBConnect/MidiDriver.h"

#include <RtMidi.h>

#include <memory>

// The production driver. On Linux it uses the ALSA sequencer and falls back
// to JACK when ALSA cannot be opened; with neither it lists no ports. No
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
    EMidiPortNaming portNaming() const override;

    // The MIDI system of this process: ALSA when its sequencer opens, else
    // JACK, else whatever else the library offers; RtMidi::UNSPECIFIED when
    // none. Decided by the first call, from any thread, and kept: a failed
    // ALSA attempt prints two lines every time, and the answer does not
    // change while the program runs.
    static RtMidi::Api process_api();

    // Opens a port that other clients connect to (used by the JACK test peer).
    bool openVirtualOutput(const std::string& portName, std::string& err);
    bool openVirtualInput(const std::string& portName, InputCallback cb, void* user, std::string& err);

  private:
    bool ensureOut(std::string& err);
    bool ensureIn(unsigned queueLimit, std::string& err);

    std::string m_strClient;
    RtMidi::Api m_eApi;
    std::unique_ptr<RtMidiOut> m_pOut;
    std::unique_ptr<RtMidiIn> m_pIn;
    // RtMidi reports a virtual port as not open; these remember it.
    bool m_boVirtualOut = false;
    bool m_boVirtualIn = false;
};
