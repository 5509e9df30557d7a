#pragma once

#include "USBConnect/MidiDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An in-memory MIDI system for tests: named input and output ports that
// simulated devices (or nothing) stand behind. Host-side drivers made by
// CTestMidiDriver list and open these ports by index, exactly as the
// production driver does with the operating system's ports.
class CVirtualMidiBus
{
  public:
    // The device side of an output port: receives what the host sends.
    class IEndpoint
    {
      public:
        virtual ~IEndpoint() = default;
        virtual void receiveFromHost(const uint8_t* data, size_t len) = 0;
    };

    static CVirtualMidiBus& instance();

    // Adds a port at the end of its list (or at position index); returns its id.
    int addInputPort(const std::string& name, int index = -1);
    int addOutputPort(const std::string& name, IEndpoint* endpoint, int index = -1);
    void removePort(int id);
    // Removes every port (between tests).
    void reset();

    std::vector<std::string> inputNames() const;
    std::vector<std::string> outputNames() const;

    // Delivers one message from a device to every host that opened the port.
    // Returns false when the port is gone.
    bool deliverToHost(int inputPortId, const uint8_t* data, size_t len);

    // Host side.
    int resolveInput(unsigned index) const;
    int resolveOutput(unsigned index) const;
    bool sendToDevice(int outputPortId, const uint8_t* data, size_t len);
    void listen(int inputPortId, void* key, CMidiDriver::InputCallback cb, void* user);
    void unlisten(void* key);

    // Holds the bus still: while the lock lives no other thread lists or
    // reaches a port, so a test can swap ports in one step (the same thread
    // may still change them).
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock<std::recursive_mutex>(m_mutex); }

    // Messages lost on the way, as a busy MIDI system or a USB MIDI link
    // loses one now and then. Each direction counts the messages that travel
    // it from countMessages() on (numbers from 0); a message whose number was
    // named by dropMessage() is lost there, unseen by the other side.
    enum EDirection
    {
        TO_DEVICE, // requests of a host
        TO_HOST,   // replies and whatever a device sends on its own
    };
    void countMessages();
    size_t messageCount(EDirection direction) const;
    void dropMessage(EDirection direction, size_t number);
    // Loses every nth message of each direction (0: none) until the next
    // countMessages().
    void loseEvery(size_t n);
    size_t droppedCount() const;

    // Counts of host sends and of listeners, for assertions.
    size_t listenerCount() const;

    // When set, host drivers list no ports and fail to open (a MIDI system
    // that cannot be reached).
    void setUnavailable(bool unavailable);
    bool isUnavailable() const;
    // When set, listing ports fails with this text (a MIDI service error).
    void setFailure(const std::string& text);
    std::string failure() const;

    // How the next listing of one direction that a host driver takes
    // glitches, as a MIDI system's listing does: it shows no ports at all,
    // or every port but those of one name, or it fails and the driver says
    // so (without a text). One listing each, in the order given.
    enum EListingGlitch
    {
        LISTING_EMPTY,
        LISTING_WITHOUT_NAME,
        LISTING_FAILED,
    };
    void glitchNextListing(bool inputs, EListingGlitch glitch, const std::string& name = std::string());
    // While set, every listing of a host driver says that it failed (ports
    // came and went while it was taken, as under steady churn) yet lists the
    // ports that are there.
    void setListingsFail(bool on);
    // The MIDI system goes away and is back before any host driver lists the
    // ports again (a JACK server stopped and started between two listings):
    // host drivers' systemGeneration() moves on.
    void reachSystemAnew();
    unsigned systemGeneration() const;
    // The names a host driver lists (the next glitch applied); failed when
    // the listing failed.
    std::vector<std::string> hostListing(bool inputs, bool& failed);

    // A host driver is about to open or close one of its ports: the hook
    // runs on that driver's thread first, so a test can act at exactly that
    // point (list the ports while a pair is made, for instance). reset()
    // removes it.
    enum EHostPortStep
    {
        HOST_OPENS_OUTPUT,
        HOST_OPENS_INPUT,
        HOST_CLOSES_OUTPUT,
        HOST_CLOSES_INPUT,
    };
    typedef std::function<void(EHostPortStep)> HostPortHook;
    void setHostPortHook(HostPortHook hook);
    void runHostPortHook(EHostPortStep step);

  private:
    struct SPort
    {
        int nId;
        std::string strName;
        IEndpoint* pEndpoint;
    };
    struct SListener
    {
        int nPortId;
        void* pKey;
        CMidiDriver::InputCallback cb;
        void* pUser;
    };

    mutable std::recursive_mutex m_mutex;
    std::vector<SPort> m_vecIn;
    std::vector<SPort> m_vecOut;
    std::vector<SListener> m_vecListeners;
    int m_nNextId = 1;
    bool m_boUnavailable = false;
    bool m_boListingsFail = false;
    unsigned m_nSystemGeneration = 0;
    std::string m_strFailure;
    struct SGlitch
    {
        bool boInputs;
        EListingGlitch eGlitch;
        std::string strName;
    };
    std::vector<SGlitch> m_vecGlitches;
    HostPortHook m_hostPortHook;
    size_t m_arrCount[2] = {0, 0};
    std::vector<size_t> m_vecDrops[2];
    size_t m_dwDropped = 0;
    size_t m_dwLoseEvery = 0;
    // Counts one more message of direction; true when it is to be lost.
    bool lose(EDirection direction);
};

// The host-side driver over the virtual bus.
class CTestMidiDriver : public CMidiDriver
{
  public:
    CTestMidiDriver() = default;
    ~CTestMidiDriver() override;

    std::vector<std::string> inputPortNames(std::string* err = nullptr, bool* failed = nullptr) override;
    std::vector<std::string> outputPortNames(std::string* err = nullptr, bool* failed = nullptr) override;
    bool openOutput(unsigned index, const std::string& portName, std::string& err) override;
    bool openInput(unsigned index, const std::string& portName, unsigned queueLimit, InputCallback cb,
                   void* user, std::string& err) override;
    void closeOutput(std::string& err) override;
    void closeInput(std::string& err) override;
    bool isOutputOpen() const override { return m_nOutId != 0; }
    bool isInputOpen() const override { return m_nInId != 0; }
    bool send(const unsigned char* data, size_t len, std::string& err) override;
    unsigned systemGeneration() const override;

  private:
    std::vector<std::string> list(bool inputs, std::string* err, bool* failed);

    int m_nOutId = 0;
    int m_nInId = 0;
};

// Installs the bus driver as the factory of every new transport.
void InstallTestMidiDriver();
