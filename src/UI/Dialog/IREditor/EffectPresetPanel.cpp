#include "UI/Dialog/IREditor/EffectPresetPanel.h"

#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDebug>
#include <QSlider>
#include <QSpinBox>

namespace
{
constexpr ushort GLYPH_AUDIO_FILE = 0xF1C7;
constexpr ushort GLYPH_SAVE = 0xF0C7;
} // namespace

CEffectPresetEditor::CEffectPresetEditor(CUSBConnect* pUSB, const SIrSlotEditorConfig& config,
                                         const SEffectLayout& layout, QWidget* parent, Qt::WindowFlags f)
    : CIrSlotEditor(pUSB, config, parent, f), m_layout(layout), m_vecMirror(size_t(layout.block_size()), 0)
{
}

void CEffectPresetEditor::init_effect_editor(const SIrSlotEditorWidgets& widgets, QComboBox* effectIndex,
                                             QAbstractButton* btnSaveEffet)
{
    m_pEffectIndex = effectIndex;
    m_pBtnSaveEffet = btnSaveEffet;
    recordPoint();
    // The selector is still empty here, so the first preset is shown.
    initEffectList();
    init_slot_editor(widgets);
    // These editors caption their open button with a single space.
    set_icon_caption(widgets.btnOpenIR, GLYPH_AUDIO_FILE, tr(" Open IR Files"));
    set_icon_caption(m_pBtnSaveEffet, GLYPH_SAVE, tr("  Save"));
    connect_panel();
}

void CEffectPresetEditor::recordPoint()
{
    m_pTable = new CBindingTable(this, m_layout.pRows, m_layout.nRows, this);
    m_pTable->set_image(m_vecMirror.data(), int(m_vecMirror.size()));
    m_pTable->set_writer([this](int offset, int) { write_live(offset); });
    if (!m_layout.boPageStep)
        return;
    for (int i = 0; i < m_pTable->count(); ++i)
    {
        const SBinding& b = m_pTable->row(i);
        if (b.eKind != BIND_SLIDER_SPIN || !m_pTable->is_bound(i))
            continue;
        setRange(findChild<QSlider*>(b.pszName), findChild<QSpinBox*>(b.pszPartner), b.nMin, b.nMax, 1);
    }
}

void CEffectPresetEditor::setRange(QSlider* slider, QSpinBox* spin, int min, int max, int step)
{
    if (!slider || !spin)
        return;
    slider->setMinimum(min);
    slider->setMaximum(max);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    spin->setMinimum(min);
    spin->setMaximum(max);
    spin->setSingleStep(step);
}

void CEffectPresetEditor::connect_panel()
{
    m_pEffectIndex->clear();
    for (int i = 0; i < m_layout.nPresets; ++i)
        m_pEffectIndex->addItem(m_layout.boLetterNames ? QString(QChar('A' + i)) : QString("%1").arg(i + 1));
    connect(m_pEffectIndex, SIGNAL(currentIndexChanged(int)), this, SLOT(onEffectTipsChange()));
    connect(m_pBtnSaveEffet, SIGNAL(clicked()), this, SLOT(OnSaveEffect()));
}

void CEffectPresetEditor::initEffectList()
{
    std::vector<BYTE> buffer(m_vecMirror.size(), 0);
    m_boBlockRead =
        m_pUSB->flash_read(FLASH_TYPE_DATA, EFFECT_BLOCK_ADDR, buffer.data(), UINT(buffer.size()), nullptr);
    if (m_boBlockRead)
    {
        m_vecMirror = buffer;
    }
    else
    {
        // The mirror keeps what it held: the controls never show bytes the
        // device did not send, and the block is not saved until a read has
        // succeeded, so zeros never overwrite the device's presets.
        qCDebug(lcEditor) << __FILE__ << __LINE__ << "effect block not read";
        ZERE::AfxMessageBox(tr("Read preset data failed ! The presets cannot be saved until they have been "
                               "read from the device."));
    }
    m_pBtnSaveEffet->setEnabled(m_boBlockRead);
    onEffectTipsChange();
}

void CEffectPresetEditor::onEffectTipsChange()
{
    const int index = qBound(0, m_pEffectIndex ? m_pEffectIndex->currentIndex() : 0, m_layout.nPresets - 1);
    m_pTable->set_base(index * m_layout.nPresetSize);
    setEffectValue();
}

void CEffectPresetEditor::setEffectValue()
{
    // A byte above a row's range shows as the maximum; the mirror keeps it
    // and nothing is written back.
    m_pTable->refill(CBindingTable::REFILL_QUIET);
}

void CEffectPresetEditor::write_live(int slot)
{
    // A value that arrives during another exchange goes out once afterwards;
    // a later value of the same byte replaces it. The exchange may read the
    // block back meanwhile, so the byte is put back into the mirror and the
    // panel shown again before it is sent.
    const BYTE value = m_vecMirror[size_t(slot)];
    const bool waits = is_operation_running() || m_pUSB->is_busy();
    run_operation(
        OP_LIVE_EDIT,
        [this, slot, value, waits]()
        {
            m_vecMirror[size_t(slot)] = value;
            if (waits)
                setEffectValue();
            write_Effect(LIVE_WRITE_BASE + DWORD(slot), &value, 1, 0);
        },
        QString("effect byte %1").arg(slot));
}

// Not a store(): the data area takes writes without an erase (the live
// single-byte writes go there too), and instead of comparing a read-back the
// reporting form reads the whole block again, so that the panel shows what
// the device kept before "Successful!" is said. A block that could not be
// read back (the device went away meanwhile, say) is no success: the read's
// own message is the one box.
bool CEffectPresetEditor::write_Effect(unsigned int address, const unsigned char* data, unsigned int length,
                                       int report)
{
    const bool ok = m_pUSB->flash_write(FLASH_TYPE_DATA, address, data, length, this);
    if (!report)
        return ok;
    if (!ok)
    {
        ZERE::AfxMessageBox(tr("Write data failed !"));
        return false;
    }
    initEffectList();
    if (!m_boBlockRead)
        return false;
    ZERE::AfxMessageBox(tr("Successful!"));
    return true;
}

void CEffectPresetEditor::OnSaveEffect()
{
    // The button stays disabled until the block has been read; a mirror that
    // was never filled from the device must not replace its presets.
    if (!m_boBlockRead)
        return;
    // A save like the slot's: greyed while it runs, and what is typed or
    // clicked meanwhile is dropped, not applied once it is over.
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    const std::vector<BYTE> block = m_vecMirror;
    write_Effect(EFFECT_BLOCK_ADDR, block.data(), UINT(block.size()), 1);
}

void CEffectPresetEditor::OnResetSound()
{
    // Greyed and deaf to input as the panel's Save is.
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    const BYTE* defaults = default_block();
    const std::vector<BYTE> block(defaults, defaults + m_layout.block_size());
    write_Effect(default_address(), block.data(), UINT(block.size()), 1);
}
