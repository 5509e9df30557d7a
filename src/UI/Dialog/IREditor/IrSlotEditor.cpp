#include "UI/Dialog/IREditor/IrSlotEditor.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "UI/IconFont.h"
#include "USBConnect/DeviceCatalog.h"
#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>

#include <cstring>

namespace
{
constexpr ushort GLYPH_AUDIO_FILE = 0xF1C7;
constexpr ushort GLYPH_SAVE = 0xF0C7;
constexpr ushort GLYPH_REFRESH = 0xF021;
constexpr int CAPTION_PIXELS = 22;
const QColor ACCENT(51, 234, 184);
} // namespace

static_assert(sizeof(float) * 513 == CIrSlotEditor::AUDITION_BLOCK_LEN, "audition block is 2,052 bytes");

CIrSlotEditor::CIrSlotEditor(CUSBConnect* pUSB, const SIrSlotEditorConfig& config, QWidget* parent,
                             Qt::WindowFlags f)
    : CIrEditorBase(pUSB, parent, f), m_cfg(config)
{
    std::memset(&m_sAudition, 0, sizeof(m_sAudition));
}

void CIrSlotEditor::init_slot_editor(const SIrSlotEditorWidgets& widgets)
{
    m_w = widgets;
    m_pProgress = m_w.progressBar;
    setIconFont();
    apply_window_conventions(m_cfg.nStyleVersion);
    init_event_slot();
    if (m_cfg.boLoopback && m_w.switchLoopback)
    {
        m_w.switchLoopback->setColor(ACCENT);
        BYTE loopback = 0;
        // The state shown when the byte cannot be read is "off".
        if (m_pUSB->flash_read(FLASH_TYPE_SYSTEM, LOOPBACK_ADDR, &loopback, 1, this) && loopback != 0)
            m_w.switchLoopback->setToggle(true);
        connect(m_w.switchLoopback, SIGNAL(toggled(bool)), this, SLOT(OnUSBLoopBack(bool)));
    }
    m_w.lstPath->setAcceptDrops(false);
    init_dial(m_w.dialVol, m_cfg.nDialMin, m_cfg.nDialMax, m_cfg.nDialStart, m_cfg.nStyleVersion);
}

void CIrSlotEditor::setIconFont()
{
    iconFont.setPixelSize(CAPTION_PIXELS);
    set_icon_caption(m_w.btnOpenIR, GLYPH_AUDIO_FILE, tr("  Open IR Files"));
    set_icon_caption(m_w.btnSave, GLYPH_SAVE, tr("  Save"));
    set_icon_caption(m_w.btnFactoryIR, GLYPH_REFRESH, tr("  Factory IR"));
    if (m_w.btnResetSound)
        set_icon_caption(m_w.btnResetSound, GLYPH_REFRESH, tr("  Factory Reset"));
}

void CIrSlotEditor::init_event_slot()
{
    if (m_w.progressBar)
        m_w.progressBar->hide();
    m_w.comIR->clear();
    for (int i = 1; i <= m_cfg.nSlots; ++i)
        m_w.comIR->addItem(QString::number(i));
    connect(m_w.btnOpenIR, SIGNAL(clicked()), this, SLOT(OnOpenIRFile()));
    connect(m_w.btnSave, SIGNAL(clicked()), this, SLOT(OnSave()));
    if (m_w.btnResetSound)
        connect(m_w.btnResetSound, SIGNAL(clicked()), this, SLOT(OnResetSound()));
    connect(m_w.btnFactoryIR, SIGNAL(clicked()), this, SLOT(OnFactoryIR()));
    connect(m_w.lstPath, SIGNAL(itemClicked(QListWidgetItem*)), this,
            SLOT(OnIrFileSelected(QListWidgetItem*)));
    connect(m_w.dialVol, SIGNAL(valueChanged(int)), this, SLOT(OnDialChanged(int)));
    connect(m_w.dialVol, SIGNAL(sliderMoved(int)), this, SLOT(OnDialMoved(int)));
}

QString CIrSlotEditor::factory_file() const
{
    return QString::fromLatin1(m_cfg.pszFactoryFile);
}

float CIrSlotEditor::level() const
{
    return float(m_w.dialVol->value() / 100.0);
}

// ---- files and audition ---------------------------------------------------------

void CIrSlotEditor::OnOpenIRFile()
{
    open_ir_files(m_w.lstPath);
}

void CIrSlotEditor::OnIrFileSelected(QListWidgetItem* pcItem)
{
    if (!pcItem || !load_taps(pcItem->text()))
        return;
    send_core_data();
}

void CIrSlotEditor::send_core_data()
{
    if (!m_pUSB->is_open())
        return;
    m_sAudition.fLevel = level();
    for (UINT i = 0; i < IR_TAPS; ++i)
        m_sAudition.arrTaps[i] = float(m_vecTaps[i]);
    send_live(reinterpret_cast<const BYTE*>(&m_sAudition), AUDITION_BLOCK_LEN);
}

void CIrSlotEditor::send_live(const BYTE* data, UINT len)
{
    // The device plays the live IR while its switch is on: it is switched
    // off around every change so that no half-written IR is heard.
    const BYTE off = 0;
    const BYTE on = 1;
    if (!m_pUSB->fx_ctrl_panel_write(m_cfg.dwSwitchAddr, &off, 1))
    {
        ZERE::AfxMessageBox("Close IR failed");
        return;
    }
    if (!m_pUSB->fx_ctrl_panel_write(m_cfg.dwDataAddr, data, len))
        ZERE::AfxMessageBox("Write parameters failed");
    if (!m_pUSB->fx_ctrl_panel_write(m_cfg.dwSwitchAddr, &on, 1))
        ZERE::AfxMessageBox("Close IR failed");
}

void CIrSlotEditor::OnDialMoved(int value)
{
    m_w.dialVol->setValue(value);
}

void CIrSlotEditor::OnDialChanged(int value)
{
    m_w.dialVol->setToolTip(QString::asprintf("%d%%", value));
    if (!m_vecTaps.empty())
        send_distance();
}

void CIrSlotEditor::send_distance()
{
    if (!m_pUSB->is_open())
        return;
    m_sAudition.fLevel = level();
    send_live(reinterpret_cast<const BYTE*>(&m_sAudition.fLevel), sizeof(m_sAudition.fLevel));
}

// ---- save and restore -------------------------------------------------------------

bool CIrSlotEditor::get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len)
{
    if (m_vecTaps.empty())
        return false;
    len = sizeof(SIrSlotRecord);
    data.reset(new unsigned char[len]);
    SIrSlotRecord record;
    std::memset(&record, 0, sizeof(record));
    record.fLevel = level();
    for (UINT i = 0; i < IR_TAPS; ++i)
        record.arrTaps[i] = i < m_vecTaps.size() ? float(m_vecTaps[i]) : 0.0f;
    std::memcpy(data.get(), &record, len);
    return true;
}

void CIrSlotEditor::OnSave()
{
    if (m_vecTaps.empty())
    {
        ZERE::AfxMessageBox("Please select a IR wav sample file");
        return;
    }
    if (!check_device())
        return;
    const SFxBankFlash* area = ir_area();
    if (!area)
        return;
    boost::shared_array<unsigned char> record;
    unsigned int len = 0;
    get_packed_data(record, len);
    const DWORD addr = ir_base() + DWORD(m_w.comIR->currentIndex()) * IR_SLOT_STRIDE;
    if (quint64(addr) + len > area->get_end_addr())
    {
        ZERE::AfxMessageBox(tr("No enough space!"));
        return;
    }
    set_busy(true);
    if (erase_range(*area, addr, len, ERASE_PAUSE_MS))
        write_and_verify(EFlashType(area->dwFlashType), addr, record.get(), len);
    set_busy(false);
}

void CIrSlotEditor::OnFactoryIR()
{
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Revert IR Tip",
                         "Continue to Revert IR to factory setting ?",
                         ZERE::BUTTON_YES | ZERE::BUTTON_NO) != ZERE::BUTTON_YES)
        return;
    if (!check_device())
        return;
    const SFxBankFlash* area = ir_area();
    if (!area)
        return;
    QByteArray image;
    if (!read_factory_file(tr(factory_file().toLatin1().constData()), m_cfg.dwFactoryOffset,
                           m_cfg.dwFactoryBytes, image))
        return;
    const DWORD base = ir_base();
    if (quint64(base) + m_cfg.dwFactoryBytes > area->get_end_addr())
    {
        ZERE::AfxMessageBox(tr("No enough space!"));
        return;
    }
    set_busy(true);
    if (erase_range(*area, base, m_cfg.dwFactoryBytes, 0))
        write_and_verify(EFlashType(area->dwFlashType), base,
                         reinterpret_cast<const unsigned char*>(image.constData()), m_cfg.dwFactoryBytes);
    set_busy(false);
}

void CIrSlotEditor::OnResetSound()
{
    if (!m_cfg.pSettings)
        return;
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Warning!",
                         "Restore the equipment to factory Settings?",
                         ZERE::BUTTON_YES | ZERE::BUTTON_NO) != ZERE::BUTTON_YES)
        return;
    if (!check_device())
        return;
    write_and_verify(FLASH_TYPE_SYSTEM, SETTINGS_ADDR, m_cfg.pSettings, m_cfg.dwSettingsLen);
}

void CIrSlotEditor::OnUSBLoopBack(bool on)
{
    const BYTE value = on ? 1 : 0;
    m_pUSB->flash_write(FLASH_TYPE_SYSTEM, LOOPBACK_ADDR, &value, 1, this);
}
