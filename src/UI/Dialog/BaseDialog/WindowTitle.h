#pragma once

#include <QString>

class CUSBConnect;

// The product name and version shown in every title.
extern const char* const MAIN_TITLE_BASE;

// The title of an editor that works on a device in update mode: no device,
// a device still to be put in update mode, or the model and version found.
QString UpdateModeWindowTitle(const CUSBConnect* link);
