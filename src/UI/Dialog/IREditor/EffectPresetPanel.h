#pragma once

#include "UI/Dialog/IREditor/IrSlotEditor.h"

#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;

// One effect preset of the three-preset editors: ten parameter bytes, three
// section switches and three bytes that only the speaker model uses.
#pragma pack(push, 1)
struct SEffectPreset
{
    BYTE arrParam[10];
    BYTE arrSwitch[3]; // bytes 10, 11, 12: 0 off, anything else on
    BYTE arrExtra[3];  // bytes 13, 14, 15
};
#pragma pack(pop)
static_assert(sizeof(SEffectPreset) == 16, "SEffectPreset is 16 bytes");

// A parameter row of an effect layout: which byte of a preset its slider and
// spin box edit, the highest value, and the byte of the section switch that
// enables it.
struct SEffectRowLayout
{
    static constexpr int ALWAYS = -1;

    const char* pszSlider; // object names in the editor's form
    const char* pszSpin;
    int nByte;       // byte of the preset
    int nMax;        // the range is 0 .. nMax, step 1
    int nEnableByte; // switch byte of the preset, or ALWAYS
};

// A section switch: the check box and its byte in a preset.
struct SEffectSwitchLayout
{
    const char* pszCheckBox;
    int nByte;
};

// The effect layout of one editor. Rows are listed in the form's order from
// top to bottom.
struct SEffectLayout
{
    int nPresets;
    int nPresetSize;
    bool boLetterNames; // "A", "B", "C"; otherwise "1" .. n
    const SEffectRowLayout* pRows;
    int nRows;
    const SEffectSwitchLayout* pSwitches; // may be null
    int nSwitches;
    // The ten-preset panel's sliders also page by the step.
    bool boPageStep;

    int block_size() const { return nPresets * nPresetSize; }
};

// An IR slot editor with the effect-preset panel: the device's effect block
// is mirrored, shown one preset at a time, every change goes to the device as
// a one-byte live write, and the whole block is saved or reset to defaults.
class CEffectPresetEditor : public CIrSlotEditor
{
    Q_OBJECT

  public:
    static constexpr DWORD EFFECT_BLOCK_ADDR = 0;
    // A write with this bit set changes one byte of the block live.
    static constexpr DWORD LIVE_WRITE_BASE = 0x80000000;

    CEffectPresetEditor(CUSBConnect* pUSB, const SIrSlotEditorConfig& config, const SEffectLayout& layout,
                        QWidget* parent, Qt::WindowFlags f);

    const SEffectLayout& layout() const { return m_layout; }
    const std::vector<BYTE>& mirror() const { return m_vecMirror; }
    // Whether the last read of the effect block succeeded.
    bool effect_block_read() const { return m_boBlockRead; }

  public slots:
    void OnResetSound() override;
    void OnSaveEffect();
    void onEffectTipsChange();
    void onEffectValueChange(int value);
    void OnSw1();
    void OnSw2();
    void OnSw3();

  protected:
    // Called by each member right after its form is built, in place of
    // init_slot_editor.
    void init_effect_editor(const SIrSlotEditorWidgets& widgets, QComboBox* effectIndex,
                            QAbstractButton* btnSaveEffet);

    // The default block that Factory Reset writes, block_size() bytes, and
    // where it goes.
    virtual const BYTE* default_block() const = 0;
    virtual DWORD default_address() const { return EFFECT_BLOCK_ADDR; }

    void recordPoint();
    void setRange(QSlider* slider, QSpinBox* spin, int min, int max, int step);
    void initEffectList();
    void setEffectValue();
    bool write_Effect(unsigned int address, const unsigned char* data, unsigned int length, int report);

  private:
    struct SRow
    {
        const SEffectRowLayout* pLayout = nullptr;
        QSlider* slider = nullptr;
        QSpinBox* spin = nullptr;
        int nSlot = 0;        // position of the row's byte in the mirror
        int nEnableSlot = -1; // position of its switch byte, -1 = always enabled
    };
    struct SSwitch
    {
        const SEffectSwitchLayout* pLayout = nullptr;
        QCheckBox* box = nullptr;
        int nSlot = 0;
    };

    void on_switch(const char* name);
    // Shows the mirror without writing anything back.
    void refresh_quietly();
    void connect_panel();

    SEffectLayout m_layout;
    std::vector<BYTE> m_vecMirror;
    std::vector<SRow> m_vecRows;
    std::vector<SSwitch> m_vecSwitches;
    QComboBox* m_pEffectIndex = nullptr;
    QAbstractButton* m_pBtnSaveEffet = nullptr;
    int m_nWriteEnable = 1;
    bool m_boBlockRead = false;
};
