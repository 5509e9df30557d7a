/*
 * Derives a title from the link's present state; device information is read only once the link is
 * open and in update mode.
 */
#include "UI/Dialog/BaseDialog/WindowTitle.h"

#include "USBConnect/ModelInfo.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

const char* const MAIN_TITLE_BASE = "Tessaly V2.8.10";

QString UpdateModeWindowTitle(const CUSBConnect* link)
{
    const QString base = MAIN_TITLE_BASE;
    if (!link || !link->is_open())
        return base + " - (No device connected !)";
    if (!link->is_in_update_mode())
        return base + " - (Please enter update mode !)";
    const SHardwareDevInfo info = link->getDeviceInfo();
    // One arg() call fills all markers together, so inserted text is never rescanned for markers.
    return QString("%1 - (Connected - %2, Ver=V%3)")
        .arg(base, QString::fromLatin1(get_model_info(info.dwChipId)->szName),
             ZERE::convert_version_to_str(info.dwVersion));
}
