#pragma once

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/IREditor/IrSlotEditor.h"

#include <vector>

class QAbstractButton;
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

// The effect layout of one editor: its binding table over one preset (a
// slider and spin box per parameter byte, a check box per section switch,
// each parameter row enabled by its switch byte).
struct SEffectLayout
{
    int nPresets;
    int nPresetSize;
    bool boLetterNames; // "A", "B", "C"; otherwise "1" .. n
    const SBinding* pRows;
    int nRows;
    // The ten-preset panel's sliders also page by the step.
    bool boPageStep;

    int block_size() const { return nPresets * nPresetSize; }
};

// The layout of the three-preset panels: presets "A" to "C" of one
// SEffectPreset each, edited by rows.
template <size_t N> constexpr SEffectLayout ThreePresetLayout(const SBinding (&rows)[N])
{
    return {3, int(sizeof(SEffectPreset)), true, rows, int(N), false};
}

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

    const std::vector<BYTE>& mirror() const { return m_vecMirror; }
    // Whether the last read of the effect block succeeded.
    bool effect_block_read() const { return m_boBlockRead; }

  public slots:
    void OnResetSound() override;
    void OnSaveEffect();
    void onEffectTipsChange();

  protected:
    // Called by each member right after its form is built, in place of
    // init_slot_editor.
    void init_effect_editor(const SIrSlotEditorWidgets& widgets, QComboBox* effectIndex,
                            QAbstractButton* btnSaveEffet);
    // The same for the forms of the family, which name the panel's selector
    // and Save button alike; loopback is the form's switch, or null.
    template <typename Form> void init_effect_form(Form& ui, SwitchControl* loopback)
    {
        SIrSlotEditorWidgets w = SlotEditorWidgets(ui);
        w.switchLoopback = loopback;
        init_effect_editor(w, ui.effectIndex, ui.btnSaveEffet);
    }

    // The default block that Factory Reset writes, block_size() bytes, and
    // where it goes.
    virtual const BYTE* default_block() const = 0;
    virtual DWORD default_address() const { return EFFECT_BLOCK_ADDR; }

    void recordPoint();
    void setRange(QSlider* slider, QSpinBox* spin, int min, int max, int step);
    void initEffectList();
    // Shows the current preset without writing anything back.
    void setEffectValue();
    // Writes to the data area: silently when report is 0; otherwise the
    // block is read back and shown, and the outcome said in one box. True
    // when the write (and, reporting, the read-back) succeeded.
    bool write_Effect(unsigned int address, const unsigned char* data, unsigned int length, int report);

  private:
    // Sends one edited byte of the mirror live.
    void write_live(int slot);
    void connect_panel();

    SEffectLayout m_layout;
    std::vector<BYTE> m_vecMirror;
    CBindingTable* m_pTable = nullptr;
    QComboBox* m_pEffectIndex = nullptr;
    QAbstractButton* m_pBtnSaveEffet = nullptr;
    bool m_boBlockRead = false;
};
