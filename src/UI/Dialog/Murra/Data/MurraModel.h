#pragma once

#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/IRBox/Data/DataAreaCommands.h"

#include <cstddef>

// The cab IR unit: one cab IR record in its edit buffer (data area from 0),
// twenty cab slots, and the record's name written alone before a store.
constexpr BYTE MURRA_LENGTH_CODE = CAB_LENGTH_CODE_2048;
constexpr BYTE MURRA_REFRESH_VALUE = 0xFF; // written after a preview
constexpr DWORD MURRA_NAME_ADDR = EDIT_BUFFER_ADDR + offsetof(SCabHeader, name);
constexpr UINT MURRA_NAME_LEN = sizeof(SCabHeader::name);

static_assert(MURRA_NAME_ADDR == 4 && MURRA_NAME_LEN == 14, "the name field of the record at 4");
