#pragma once

#include "ui_ZellVey.h"

#include "UI/Dialog/IREditor/EffectPresetPanel.h"

// The editor of the ten-slot variant models: ten IR slots and ten presets of
// ten parameters edited live.
class CZellVeyIREditDlg : public CEffectPresetEditor
{
    Q_OBJECT

  public:
    static constexpr int PRESET_COUNT = 10;
    static constexpr int PANEL_SIZE = 10; // parameters, bytes and rows of a preset

    static const SIrSlotEditorConfig CONFIG;
    static const SEffectLayout LAYOUT;
    static const BYTE DEFAULT_PRESETS[PRESET_COUNT][PANEL_SIZE];

    CZellVeyIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_ZellVey& form() { return m_ui; }

  protected:
    const BYTE* default_block() const override;

  private:
    Ui_ZellVey m_ui;
};
