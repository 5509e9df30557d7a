#pragma once

#include "ui_Speaker.h"

#include "UI/Dialog/IREditor/EffectPresetPanel.h"

// The editor of the speaker model: eight IR slots, the USB loopback switch
// and three effect presets of thirteen parameters edited live.
class CSpeakerIREditDlg : public CEffectPresetEditor
{
    Q_OBJECT

  public:
    static const SIrSlotEditorConfig CONFIG;
    static const SEffectLayout LAYOUT;
    static const SEffectPreset DEFAULT_PRESETS[3];

    CSpeakerIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_Speaker& form() { return m_ui; }

  protected:
    const BYTE* default_block() const override;

  private:
    Ui_Speaker m_ui;
};
