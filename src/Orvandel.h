#pragma once

#include "ui_Orvandel.h"

#include "LooperData/LooperSongData.h"
#include "UI/Dialog/BaseDialog/LooperManagerBase.h"

// The song manager of a looper: lists the song slots of the connected
// model and imports, exports and deletes songs on its NAND.
class CLooperEditDlg : public CLooperManagerBase
{
    Q_OBJECT

  public:
    CLooperEditDlg(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    Ui_LooperEdit& form() { return m_ui; }
    CLooperSongData& song_data() { return m_songData; }

  public slots:
    // Empties every slot of the device; no control starts it.
    void OnFormatting();

  protected:
    bool returns_to_app_mode_on_close() const override;

  private:
    Ui_LooperEdit m_ui;
    CLooperSongData m_songData;
    CLooperFileStore<CLooperSongBase> m_store;
};
