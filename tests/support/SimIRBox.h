#pragma once

#include "support/SimDevice.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The IR and EQ box behind a simulated device: 32 preset slots in its store,
// an edit buffer (the live preset), the current preset number and the
// commands the editor sends. The store is the truth: selecting a preset
// loads its slot into the edit buffer, the store command copies the edit
// buffer into a slot, and the names are read from the slots' first bytes.
// Addresses and sizes are written out here as the device has them, not
// taken from the editor's code.
class CSimIRBox
{
  public:
    static constexpr uint8_t AREA_CTRL = 4;
    static constexpr uint8_t AREA_DATA = 5;
    static constexpr uint32_t PRESET_SIZE = 7208;
    static constexpr uint32_t SLOT_SIZE = 8192;
    static constexpr uint32_t SLOTS = 32;
    static constexpr uint32_t STORE_ADDR = 0x70000000;
    static constexpr uint32_t STORE_SIZE = SLOTS * SLOT_SIZE;
    static constexpr uint32_t NAMES_ADDR = 0x80000000;
    static constexpr uint32_t NAME_LEN = 17;
    static constexpr uint32_t REFRESH_ADDR = 0xA0000000;
    static constexpr uint32_t STORE_CMD = 0xF0000100;
    static constexpr uint32_t CURRENT_ADDR = 0x20000000;
    static constexpr uint32_t SELECT_CMD = 0xE0000000;

    // Answers the box's commands on dev from now on (dev's handler).
    explicit CSimIRBox(CSimDevice& dev);
    ~CSimIRBox();
    CSimIRBox(const CSimIRBox&) = delete;
    CSimIRBox& operator=(const CSimIRBox&) = delete;

    // Test set-up and inspection (between link operations).
    void setSlot(int slot, const std::vector<uint8_t>& preset);
    std::vector<uint8_t> slot(int slot) const;
    void setLive(const std::vector<uint8_t>& preset);
    std::vector<uint8_t> live() const;
    std::vector<uint8_t> store() const;
    // The player turns to another preset on the device itself: the number
    // and the edit buffer change, as a select command would do. A number
    // outside 0..31 changes only the number.
    void changePreset(int slot);
    int currentPreset() const;

    // Refresh codes and store commands received, in order.
    std::vector<uint8_t> refreshCodes() const;
    std::vector<int> storedSlots() const;

  private:
    bool handle(CSimDevice& d, const SSimRequest& r);
    void select(int slot);

    CSimDevice& m_dev;
    mutable std::mutex m_mx;
    std::vector<uint8_t> m_vecRefresh;
    std::vector<int> m_vecStored;
};
