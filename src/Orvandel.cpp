#include "Orvandel.h"

#include "ZERE/GeneralFunctions.h"

#include <algorithm>
#include <iterator>

namespace
{
// The models whose song manager returns them to application mode when it
// closes; the others stay in update mode.
const DWORD APP_MODE_ON_CLOSE_CHIPS[] = {10014, 10015};
} // namespace

bool CLooperEditDlg::returns_to_app_mode_on_close() const
{
    if (!m_pUSB)
        return false;
    const DWORD chip = m_pUSB->getDeviceInfo().dwChipId;
    return std::find(std::begin(APP_MODE_ON_CLOSE_CHIPS), std::end(APP_MODE_ON_CLOSE_CHIPS), chip) !=
           std::end(APP_MODE_ON_CLOSE_CHIPS);
}

void CLooperEditDlg::OnFormatting()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    if (!ZERE::AskYesNo(nullptr, tr("Delete"),
                        tr("Are you sure you want to format the data? This is irrevocable")))
        return;
    report(m_list.formatting());
    // The list would otherwise go on naming songs that are gone.
    reload_list(m_nSelectIndex);
}
