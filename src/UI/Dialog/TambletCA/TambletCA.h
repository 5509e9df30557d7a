#pragma once

#include "ui_TambletCA.h"

#include "UI/Dialog/IREditor/EffectPresetPanel.h"

// The editor of the acoustic model: eight IR slots, the USB loopback switch
// and three effect presets edited live.
class CTambletCAIREditDlg : public CEffectPresetEditor
{
    Q_OBJECT

  public:
    static const SIrSlotEditorConfig CONFIG;
    static const SEffectLayout LAYOUT;
    static const SEffectPreset DEFAULT_PRESETS[3];

    CTambletCAIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_TambletCA& form() { return m_ui; }

  protected:
    const BYTE* default_block() const override;

  private:
    Ui_TambletCA m_ui;
};
