#pragma once

#include <jack/jack.h>

#include <functional>
#include <memory>
#include <string>

// One client of a JACK server, kept to the rules under which libjack does not
// crash the process that uses it:
// - Every call that takes a client, and every open and close of a client,
//   runs under one lock of the process. libjack frees every client of a
//   server that went away inside the next jack_client_open of the process,
//   whichever thread makes it; under the lock no other call can be using one
//   of those clients at that moment, and the open learns which it freed.
// - A client is closed whole: deactivated, then closed. Its ports are never
//   unregistered one by one, which on an active client races libjack's
//   notification thread walking the client's port list.
// - Once its server has gone away (the shutdown callback said so, or libjack
//   freed the client), nothing touches the client again, not even to close
//   it: libjack closes and frees it itself at the next open of any client.
//   Until then it is held in libjack's own client table, and what its
//   callbacks reach is held here, so nothing of it is lost to a leak check.
// Ports are registered before jack_activate (see call()).
class CJackClient
{
  public:
    // Opens a client of this name on the server the environment names
    // (JACK_DEFAULT_SERVER), never starting one; JACK suffixes a name that a
    // client has already. Null when no client could be made: err is then
    // empty when no server answered, or one starting or stopping (no server
    // means no ports, not an error for the user), else libjack's reason.
    static std::unique_ptr<CJackClient> open(const std::string& name, std::string& err);
    // Deactivates and closes the client, or leaves it to libjack when its
    // server has gone away.
    ~CJackClient();

    CJackClient(const CJackClient&) = delete;
    CJackClient& operator=(const CJackClient&) = delete;

    // The server went away: the client is dead, and a new one is needed to
    // reach a server again.
    bool isGone() const;

    // Asks the server itself, not the graph libjack keeps of it (which it
    // goes on showing after the server has gone, until the client hears of
    // that). False, and the client dead from then on, when the server does
    // not answer.
    bool answers();

    // Runs f with the client under the process's JACK lock. False, with f
    // not run, once the server has gone away. f must not open or close a
    // client. Callbacks of the client are set and ports registered inside
    // such a call, before the one that activates the client.
    bool call(const std::function<void(jack_client_t*)>& f);

    // Keeps data that the client's callbacks reach alive for as long as
    // libjack's threads of the client may run, which is past this object
    // when the server went away while one of them was inside a callback.
    void keepAlive(std::shared_ptr<void> data);

    struct SCore;

  private:
    explicit CJackClient(std::shared_ptr<SCore> core);

    std::shared_ptr<SCore> m_pCore;
};
