#pragma once

#include "ui_Orvandel.h"

#include "LooperData/LooperSongData.h"
#include "UI/Dialog/BaseDialog/LooperManagerBase.h"

// The song manager of a looper: lists the song slots of the connected
// model and imports, exports and deletes songs on its NAND.
class CLooperEditDlg : public CLooperManagerOf<Ui_LooperEdit, CLooperSongData>
{
    Q_OBJECT

  public:
    CLooperEditDlg(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    CLooperSongData& song_data() { return m_list; }

  public slots:
    // Empties every slot of the device; no control starts it.
    void OnFormatting();
};
