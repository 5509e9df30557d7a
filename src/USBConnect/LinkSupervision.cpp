#include "USBConnect/LinkSupervision.h"

#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>

std::atomic<bool> g_boMidiDevChanged{false};
std::atomic<UINT> g_dwThreadMidiOutDevCnt{0};

namespace
{
// Settle time after closing a lost link.
constexpr UINT CLOSE_SETTLE_MS = 10;
} // namespace

bool DropLinkIfLost(CUSBConnect* link)
{
    g_boMidiDevChanged = false;
    if (link->check_connect())
        return false;
    // The watcher says when the device's ports are listed again, so the
    // device gets a new attempt even when the number of ports is the same.
    link->close_lost();
    ZERE::Sleep(CLOSE_SETTLE_MS);
    // Kept for code that looks at it; the watcher counts on its own.
    g_dwThreadMidiOutDevCnt = 0;
    qCDebug(lcWatcher) << __FILE__ << __LINE__ << "CDevBaseDlg::connected=FALSE\n";
    return true;
}

void ChangeModeAndClose(CUSBConnect* link, ESystemMode mode)
{
    // A request that cannot be sent is followed by the same search: the
    // device is found again in its old mode, and the editor asks again.
    link->set_system_mode(mode);
    link->close_for_mode_change();
    g_dwThreadMidiOutDevCnt = 0;
}
