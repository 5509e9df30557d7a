#include "Orvandel.h"

#include "ZERE/GeneralFunctions.h"

CLooperEditDlg::CLooperEditDlg(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CLooperManagerOf(usb, parent, flags)
{
    // The models whose song manager returns them to application mode when
    // it goes away; the others stay in update mode.
    set_app_mode_chips({10014, 10015});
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
