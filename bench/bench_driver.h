#pragma once

#include "USBConnect/MidiDriver.h"
#include "ZERE/BaseType.h"

#include <string>
#include <vector>

// A MIDI driver whose device answers inside send(), through the input
// callback, so that a benchmark sees the link's own cost per request.
// Subclasses implement send() and answer with answer().
class CInstantDriver : public CMidiDriver
{
  public:
    std::vector<std::string> inputPortNames(std::string* = nullptr, bool* = nullptr) override
    {
        return {"instant"};
    }
    std::vector<std::string> outputPortNames(std::string* = nullptr, bool* = nullptr) override
    {
        return {"instant"};
    }
    bool openOutput(unsigned, const std::string&, std::string&) override { return m_boOut = true; }
    bool openInput(unsigned, const std::string&, unsigned, InputCallback cb, void* user,
                   std::string&) override
    {
        s_cb = cb;
        s_pUser = user;
        return m_boIn = true;
    }
    void closeOutput(std::string&) override { m_boOut = false; }
    void closeInput(std::string&) override { m_boIn = false; }
    bool isOutputOpen() const override { return m_boOut; }
    bool isInputOpen() const override { return m_boIn; }

  protected:
    // The transport opens its input and output through two driver objects;
    // the output side answers through the input side's callback.
    static void answer(std::vector<unsigned char>* message) { s_cb(0, message, s_pUser); }

    // Unpacks the body of a SysEx message (8-to-7 bits) into at most max
    // bytes of out; returns how many. Into the caller's buffer rather than a
    // new vector (SimUnpack): it runs on the measuring thread, whose
    // allocations are counted.
    static size_t unpack(const unsigned char* data, size_t len, BYTE* out, size_t max)
    {
        UINT acc = 0, bits = 0;
        size_t n = 0;
        for (size_t i = 1; i + 1 < len && n < max; ++i)
        {
            acc |= UINT(data[i] & 0x7F) << bits;
            bits += 7;
            if (bits >= 8)
            {
                out[n++] = BYTE(acc);
                acc >>= 8;
                bits -= 8;
            }
        }
        return n;
    }

  private:
    bool m_boOut = false;
    bool m_boIn = false;
    static inline InputCallback s_cb = nullptr;
    static inline void* s_pUser = nullptr;
};
