#pragma once

#include "ui_Tamblet.h"

#include "UI/Dialog/IREditor/IrSlotEditor.h"

// The editor of the basic IR loader: eight slots, audition, save, factory
// IRs and a reset of the device's settings.
class CTambletIREditDlg : public CIrSlotEditor
{
    Q_OBJECT

  public:
    static const SIrSlotEditorConfig CONFIG;
    static const BYTE SETTINGS_TABLE[48];

    CTambletIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_Tamblet& form() { return m_ui; }

  private:
    Ui_Tamblet m_ui;
};
