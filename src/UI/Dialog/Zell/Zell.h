#pragma once

#include "ui_Zell.h"

#include "UI/Dialog/IREditor/IrSlotEditor.h"

// The editor of the ten-slot IR loader: ten slots, audition, save, factory
// IRs and a reset of the device's settings.
class CZellIREditDlg : public CIrSlotEditor
{
    Q_OBJECT

  public:
    static const SIrSlotEditorConfig CONFIG;
    static const BYTE SETTINGS_TABLE[100];

    CZellIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_Zell& form() { return m_ui; }

  private:
    Ui_Zell m_ui;
};
