#include "UI/Dialog/IREditor/EffectPresetPanel.h"

#include "ZERE/GeneralFunctions.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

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
    // The selector is still empty here, so the first preset is shown; the
    // controls are not connected yet, so showing it writes nothing back.
    initEffectList();
    init_slot_editor(widgets);
    // These editors caption their open button with a single space.
    set_icon_caption(widgets.btnOpenIR, GLYPH_AUDIO_FILE, tr(" Open IR Files"));
    set_icon_caption(m_pBtnSaveEffet, GLYPH_SAVE, tr("  Save"));
    connect_panel();
}

void CEffectPresetEditor::recordPoint()
{
    m_vecRows.clear();
    for (int i = 0; i < m_layout.nRows; ++i)
    {
        const SEffectRowLayout& row = m_layout.pRows[i];
        SRow r;
        r.pLayout = &row;
        r.slider = findChild<QSlider*>(row.pszSlider);
        r.spin = findChild<QSpinBox*>(row.pszSpin);
        if (!r.slider || !r.spin)
        {
            qWarning() << __FILE__ << __LINE__ << "effect row without its controls:" << row.pszSlider;
            continue;
        }
        setRange(r.slider, r.spin, 0, row.nMax, 1);
        m_vecRows.push_back(r);
    }
    m_vecSwitches.clear();
    for (int i = 0; i < m_layout.nSwitches; ++i)
    {
        SSwitch s;
        s.pLayout = &m_layout.pSwitches[i];
        s.box = findChild<QCheckBox*>(s.pLayout->pszCheckBox);
        if (!s.box)
        {
            qWarning() << __FILE__ << __LINE__ << "section switch missing:" << s.pLayout->pszCheckBox;
            continue;
        }
        m_vecSwitches.push_back(s);
    }
}

void CEffectPresetEditor::setRange(QSlider* slider, QSpinBox* spin, int min, int max, int step)
{
    slider->setMinimum(min);
    slider->setMaximum(max);
    slider->setSingleStep(step);
    spin->setMinimum(min);
    spin->setMaximum(max);
    if (m_layout.boPageStep)
    {
        slider->setPageStep(step);
        spin->setSingleStep(step);
    }
}

void CEffectPresetEditor::connect_panel()
{
    m_pEffectIndex->clear();
    for (int i = 0; i < m_layout.nPresets; ++i)
        m_pEffectIndex->addItem(m_layout.boLetterNames ? QString(QChar('A' + i)) : QString("%1").arg(i + 1));
    connect(m_pEffectIndex, SIGNAL(currentIndexChanged(int)), this, SLOT(onEffectTipsChange()));
    connect(m_pBtnSaveEffet, SIGNAL(clicked()), this, SLOT(OnSaveEffect()));
    for (const SSwitch& s : m_vecSwitches)
    {
        const QByteArray name = s.pLayout->pszCheckBox;
        if (name == "sw1")
            connect(s.box, SIGNAL(clicked()), this, SLOT(OnSw1()));
        else if (name == "sw2")
            connect(s.box, SIGNAL(clicked()), this, SLOT(OnSw2()));
        else if (name == "sw3")
            connect(s.box, SIGNAL(clicked()), this, SLOT(OnSw3()));
    }
    for (const SRow& r : m_vecRows)
    {
        connect(r.slider, SIGNAL(valueChanged(int)), r.spin, SLOT(setValue(int)));
        connect(r.slider, SIGNAL(valueChanged(int)), this, SLOT(onEffectValueChange(int)));
        connect(r.spin, SIGNAL(valueChanged(int)), r.slider, SLOT(setValue(int)));
    }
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
        qDebug() << __FILE__ << __LINE__ << "effect block not read";
        ZERE::AfxMessageBox(tr("Read preset data failed ! The presets cannot be saved until they have been "
                               "read from the device."));
    }
    m_pBtnSaveEffet->setEnabled(m_boBlockRead);
    onEffectTipsChange();
}

void CEffectPresetEditor::onEffectTipsChange()
{
    int index = m_pEffectIndex ? m_pEffectIndex->currentIndex() : -1;
    index = qBound(0, index, m_layout.nPresets - 1);
    const int offset = index * m_layout.nPresetSize;
    for (SRow& r : m_vecRows)
    {
        r.nSlot = offset + r.pLayout->nByte;
        r.nEnableSlot =
            r.pLayout->nEnableByte == SEffectRowLayout::ALWAYS ? -1 : offset + r.pLayout->nEnableByte;
    }
    for (SSwitch& s : m_vecSwitches)
        s.nSlot = offset + s.pLayout->nByte;
    refresh_quietly();
}

void CEffectPresetEditor::refresh_quietly()
{
    const int old = m_nWriteEnable;
    m_nWriteEnable = 0;
    setEffectValue();
    m_nWriteEnable = old;
}

void CEffectPresetEditor::setEffectValue()
{
    for (const SSwitch& s : m_vecSwitches)
        s.box->setChecked(m_vecMirror[size_t(s.nSlot)] != 0);
    for (const SRow& r : m_vecRows)
    {
        // A byte above the row's range shows as the maximum; the mirror keeps it.
        const int value = m_vecMirror[size_t(r.nSlot)];
        r.slider->setValue(value);
        r.spin->setValue(value);
        if (r.nEnableSlot >= 0)
        {
            const bool on = m_vecMirror[size_t(r.nEnableSlot)] != 0;
            r.slider->setEnabled(on);
            r.spin->setEnabled(on);
        }
    }
}

void CEffectPresetEditor::onEffectValueChange(int value)
{
    if (!m_nWriteEnable)
        return;
    const QObject* from = sender();
    for (const SRow& r : m_vecRows)
    {
        if (r.slider != from)
            continue;
        const BYTE byte = BYTE(value & 0xFF);
        m_vecMirror[size_t(r.nSlot)] = byte;
        write_Effect(LIVE_WRITE_BASE + DWORD(r.nSlot), &byte, 1, 0);
        return;
    }
}

void CEffectPresetEditor::OnSw1()
{
    on_switch("sw1");
}

void CEffectPresetEditor::OnSw2()
{
    on_switch("sw2");
}

void CEffectPresetEditor::OnSw3()
{
    on_switch("sw3");
}

void CEffectPresetEditor::on_switch(const char* name)
{
    auto it = std::find_if(m_vecSwitches.begin(), m_vecSwitches.end(),
                           [name](const SSwitch& s) { return qstrcmp(s.pLayout->pszCheckBox, name) == 0; });
    if (it == m_vecSwitches.end())
        return;
    const SSwitch& s = *it;
    const BYTE byte = s.box->isChecked() ? 1 : 0;
    m_vecMirror[size_t(s.nSlot)] = byte;
    if (!m_nWriteEnable)
        return;
    write_Effect(LIVE_WRITE_BASE + DWORD(s.nSlot), &byte, 1, 0);
    refresh_quietly();
}

bool CEffectPresetEditor::write_Effect(unsigned int address, const unsigned char* data, unsigned int length,
                                       int report)
{
    const bool ok = m_pUSB->flash_write(FLASH_TYPE_DATA, address, data, length, this);
    if (!report)
        return ok;
    if (ok)
    {
        initEffectList();
        ZERE::AfxMessageBox(tr("Successful!"));
    }
    else
    {
        ZERE::AfxMessageBox(tr("Write data failed !"));
    }
    return ok;
}

void CEffectPresetEditor::OnSaveEffect()
{
    // The button stays disabled until the block has been read; a mirror that
    // was never filled from the device must not replace its presets.
    if (!m_boBlockRead)
        return;
    if (!check_device())
        return;
    const std::vector<BYTE> block = m_vecMirror;
    write_Effect(EFFECT_BLOCK_ADDR, block.data(), UINT(block.size()), 1);
}

void CEffectPresetEditor::OnResetSound()
{
    if (!check_device())
        return;
    const BYTE* defaults = default_block();
    const std::vector<BYTE> block(defaults, defaults + m_layout.block_size());
    write_Effect(default_address(), block.data(), UINT(block.size()), 1);
}
