/*
 * Turns preset numbers into table indexes and flash addresses.
 */
#include "UI/Dialog/DrxMixer/Data/SurfaceImage.h"

int surface_current_preset(BYTE presetByte)
{
    return clamp_table_index(presetByte, SURFACE_PRESET_COUNT);
}

DWORD surface_preset_address(int p)
{
    // For p = 12 the index is 10, giving 30980.
    return DWORD(clamp_table_index(p, SURFACE_PRESET_COUNT)) * SURFACE_PRESET_SIZE;
}
