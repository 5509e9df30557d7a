#pragma once

#include "USBConnect/ModelInfo.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <string>

constexpr int NAME_DEVICE_COUNT = 16;
extern const SNameDeviceInfo NAME_DEVICE[NAME_DEVICE_COUNT];

// ---- identification tables

// A device-name pattern: either it fixes chip and packet size, or it names
// the address of the hardware-information block (dwInfoAddr not 0).
struct SNamePattern
{
    const char* pszPattern;
    DWORD dwInfoAddr;
    DWORD dwChipId;
    DWORD dwPacketSize;
};

// The first pattern, in table order, that occurs anywhere in the raw name.
const SNamePattern* find_name_pattern(const std::string& rawName);
// The first row of NAME_DEVICE whose name equals text, ignoring case.
const SNameDeviceInfo* find_name_device(const QString& text);
// The packet size a chip speaks once its hardware block is known.
UINT packet_size_of_chip(DWORD chipId);
