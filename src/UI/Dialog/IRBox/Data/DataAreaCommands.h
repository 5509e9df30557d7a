#pragma once

#include "ZERE/BaseType.h"

// The amp and cab units and the IR and EQ box share one command scheme in the
// data area (FLASH_TYPE_DATA): the edit buffer from address 0, a refresh byte
// after new data went into it, and store commands that copy the edit buffer
// into a slot. Addresses with a non-zero top nibble are commands, not memory.

constexpr DWORD EDIT_BUFFER_ADDR = 0x00000000;
constexpr DWORD REFRESH_CMD_ADDR = 0xA0000000;    // one byte: the refresh code
constexpr DWORD AMP_SLOT_STORE_BASE = 0xF0000000; // + slot: store into an amp slot (write 0)
constexpr DWORD CAB_SLOT_STORE_BASE = 0xF0000100; // + slot: store into a cab or preset slot (write 0)
constexpr DWORD STORE_STATUS_ADDR = 0xF0000000;   // read: 0xFF once the slot is stored
constexpr BYTE STORE_STATUS_DONE = 0xFF;
constexpr BYTE STORE_CMD_VALUE = 0;

// The store-and-poll of the amp and cab units: a first pause, then up to ten
// reads of the status, each after a pause; storing can take seconds on the
// device's flash.
constexpr UINT STORE_FIRST_WAIT_MS = 500;
constexpr UINT STORE_POLL_WAIT_MS = 500;
constexpr int STORE_STATUS_POLLS = 10;

constexpr DWORD AmpSlotStoreAddr(int slot)
{
    return AMP_SLOT_STORE_BASE + DWORD(slot);
}
constexpr DWORD CabSlotStoreAddr(int slot)
{
    return CAB_SLOT_STORE_BASE + DWORD(slot);
}
