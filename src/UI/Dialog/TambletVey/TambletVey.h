#pragma once

#include "ui_TambletVey.h"

#include "UI/Dialog/IREditor/EffectPresetPanel.h"

// The editor of the variant models: eight IR slots, the USB loopback switch
// and three effect presets; the chip id chooses the factory IR image and the
// default presets, and a mask covers the window while the device is away.
class CTambletVeyIREditDlg : public CEffectPresetEditor
{
    Q_OBJECT

  public:
    // The chip whose factory data differs from the rest of the family.
    static constexpr DWORD CHIP_PELLANTO = 0x4F09;

    static const SIrSlotEditorConfig CONFIG;
    static const SEffectLayout LAYOUT;
    static const SEffectPreset DEFAULT_PRESETS_PELLANTO[3];
    static const SEffectPreset DEFAULT_PRESETS_OTHER[3];

    CTambletVeyIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    Ui_TambletVey& form() { return m_ui; }

    void OnDeviceConnectStatusChanged(int status) override;

  protected:
    const BYTE* default_block() const override;
    QString factory_file() const override;

  private:
    bool is_pellanto() const;

    Ui_TambletVey m_ui;
};
