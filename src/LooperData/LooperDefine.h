#pragma once

#include "USBConnect/USBConnect.h"
#include "ZERE/BaseType.h"

#include <bitset>

// Result of every song and drum file operation; the managers show one fixed
// message per value.
enum ELooperActionResult
{
    LOOPER_ACTION_SUCCESS = 0,
    LOOPER_ACTION_DEVICE_NOT_OPEN = 1,
    LOOPER_ACTION_DEVICE_NOT_SUPPORT = 2,
    LOOPER_ACTION_READ_FAILED = 3,
    LOOPER_ACTION_WRITE_FAILED = 4,
    LOOPER_ACTION_CHECKSUM_ERROR = 5,
    LOOPER_ACTION_SPACE_NOT_ENOUGH = 6,
    LOOPER_ACTION_FILE_TOO_LARGE = 7,
    LOOPER_ACTION_BAD_INDEX = 8,
    LOOPER_ACTION_ERASE_FAILED = 9,
    LOOPER_ACTION_INFO_ERASE_FAILED = 10,
    LOOPER_ACTION_WRITE_FLAG_FAILED = 11,
    LOOPER_ACTION_FAILED = 12,
};

// Data blocks the in-memory block map can describe: no block at or above it
// is ever marked or allocated.
constexpr DWORD NAND_FLASH_MAX_BLOCK = 8000;

typedef std::bitset<NAND_FLASH_MAX_BLOCK> CNandBlockBits;

// Page of the info block that holds no record ("none").
constexpr DWORD LOOPER_NO_PAGE = 0xFFFFFFFF;

// The looper result of a device-link write result (a plain write that
// returned false counts as RESULT_FAILED).
ELooperActionResult usb_result_to_looper_result(EResult result);
