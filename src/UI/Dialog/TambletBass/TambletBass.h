#pragma once

#include "ui_TambletBass.h"

#include "UI/Dialog/IREditor/EffectPresetPanel.h"

// The editor of the bass model: eight IR slots, the USB loopback switch and
// three bass effect presets edited live.
class TambletBassDlg : public CEffectPresetEditor
{
    Q_OBJECT

  public:
    static const SIrSlotEditorConfig CONFIG;
    static const SEffectLayout LAYOUT;
    static const SEffectPreset DEFAULT_PRESETS[3];

    TambletBassDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_TambletBass& form() { return m_ui; }

  protected:
    const BYTE* default_block() const override;
    DWORD default_address() const override;

  private:
    // What Factory Reset writes: the address in the effect area and the block.
    struct SDefaultEffect
    {
        DWORD dwAddr;
        BYTE arrData[3 * sizeof(SEffectPreset)];
    } m_sDefaultEffect;

    Ui_TambletBass m_ui;
};
