#pragma once

#include "ui_LooperDrum.h"

#include "LooperData/LooperDrumData.h"
#include "UI/Dialog/BaseDialog/LooperManagerBase.h"

// The drum-file manager of the drum looper: the song manager's flows over
// the drum-file list. The device stays in update mode when it closes.
class LooperDrumDlg : public CLooperManagerOf<Ui_LooperDrum, CLooperDrumData>
{
    Q_OBJECT

  public:
    LooperDrumDlg(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : CLooperManagerOf(usb, parent, flags)
    {
    }
};
