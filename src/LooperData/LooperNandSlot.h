#pragma once

#include "LooperData/LooperDefine.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

class CUSBConnect;

// Where a looper file lives: the info block of its slot, a copy of the
// model's geometry and the device link (borrowed), with the NAND addresses
// that every file format computes alike.
class CLooperNandSlot
{
  public:
    DWORD get_block_begin_addr(DWORD block) const;
    DWORD get_block_page_begin_addr(DWORD block, DWORD page) const;
    static ELooperActionResult usb_result_to_looper_result(EResult result);

  protected:
    void bind(DWORD infoBlock, const SNandFlashConfig& cfg, CUSBConnect* link);

    DWORD m_dwInfoBlock = 0;
    SNandFlashConfig m_sNandConfig{};
    CUSBConnect* m_pUSBConnect = nullptr;
};
