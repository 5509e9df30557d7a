#include "UI/Dialog/FennicIREdit/FennicIREdit.h"

#include "UI/IconFont.h"
#include "USBConnect/DeviceCatalog.h"
#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>

#include <cstring>

namespace
{
constexpr ushort GLYPH_AUDIO_FILE = 0xF1C7;
constexpr ushort GLYPH_SAVE = 0xF0C7;
constexpr ushort GLYPH_REFRESH = 0xF021;
// The open button sits above the narrow file list and takes a smaller glyph.
constexpr int OPEN_CAPTION_PIXELS = 14;
constexpr int CAPTION_PIXELS = 22;
} // namespace

const char* const CFennicIREditDlg::FACTORY_FILE = "bin/Synth.bin";

CFennicIREditDlg::CFennicIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CIrEditorBase(pUSB, parent, f)
{
    std::memset(m_arrPreview, 0, sizeof(m_arrPreview));
    m_ui.setupUi(this);
    setIconFont();
    apply_window_conventions(STYLE_VERSION);
    init_event_slot();
    m_ui.m_lstPath->setAcceptDrops(false);
    init_dial(m_ui.m_dialVol, DIAL_MIN, DIAL_MAX, DIAL_START, STYLE_VERSION);
}

DWORD CFennicIREditDlg::slot_address(DWORD irBase, int bank, int slot)
{
    return irBase + DWORD(bank) * BANK_STRIDE + DWORD(slot) * IR_SLOT_STRIDE;
}

void CFennicIREditDlg::OnDeviceConnectStatusChanged(int)
{
    // The editor stays open without a device; its next save or restore says so.
}

void CFennicIREditDlg::setIconFont()
{
    iconFont.setPixelSize(OPEN_CAPTION_PIXELS);
    set_icon_caption(m_ui.m_btnOpen, GLYPH_AUDIO_FILE, tr("  Open IR Files"));
    iconFont.setPixelSize(CAPTION_PIXELS);
    set_icon_caption(m_ui.m_btnSave, GLYPH_SAVE, tr("  Save IR"));
    set_icon_caption(m_ui.m_btnRevertToFactory, GLYPH_REFRESH, tr("  Revert Factory IR"));
}

void CFennicIREditDlg::init_event_slot()
{
    connect(m_ui.m_btnOpen, SIGNAL(clicked()), this, SLOT(OnOpenFile()));
    connect(m_ui.m_btnSave, SIGNAL(clicked()), this, SLOT(OnSave()));
    connect(m_ui.m_btnRevertToFactory, SIGNAL(clicked()), this, SLOT(OnRevertToFactory()));
    connect(m_ui.m_lstPath, SIGNAL(itemClicked(QListWidgetItem*)), this,
            SLOT(OnIrFileSelected(QListWidgetItem*)));
    connect(m_ui.m_dialVol, SIGNAL(valueChanged(int)), this, SLOT(OnDialChanged(int)));
    connect(m_ui.m_dialVol, SIGNAL(sliderMoved(int)), this, SLOT(OnDialMoved(int)));
}

float CFennicIREditDlg::gain() const
{
    return float(m_ui.m_dialVol->value() / 100.0);
}

// ---- files and preview --------------------------------------------------------------

void CFennicIREditDlg::OnOpenFile()
{
    open_ir_files(m_ui.m_lstPath);
}

void CFennicIREditDlg::OnIrFileSelected(QListWidgetItem* pcItem)
{
    if (!pcItem || !load_taps(pcItem->text()))
        return;
    send_core_data();
}

void CFennicIREditDlg::send_core_data()
{
    // The device takes a preview only while it runs its application.
    if (!m_pUSB->is_open() || m_pUSB->get_system_mode() != SYSTEM_MODE_APP)
        return;
    const double g = gain();
    for (UINT i = 0; i < IR_TAPS; ++i)
        m_arrPreview[i] = float(m_vecTaps[i] * g);
    if (!m_pUSB->fx_ctrl_panel_write(PREVIEW_ADDR, reinterpret_cast<const BYTE*>(m_arrPreview), PREVIEW_LEN))
        ZERE::AfxMessageBox("Send parameters failed");
}

void CFennicIREditDlg::OnDialMoved(int value)
{
    m_ui.m_dialVol->setValue(value);
}

void CFennicIREditDlg::OnDialChanged(int value)
{
    m_ui.m_dialVol->setToolTip(QString::asprintf("%d%%", value));
    if (!m_vecTaps.empty())
        send_core_data();
}

// ---- save and restore -------------------------------------------------------------

bool CFennicIREditDlg::get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len)
{
    if (m_vecTaps.empty())
        return false;
    len = sizeof(SBankIrRecord);
    data.reset(new unsigned char[len]);
    SBankIrRecord record;
    std::memset(&record, 0, sizeof(record));
    const double g = gain();
    for (UINT j = 0; j < RECORD_TAPS; ++j)
        record.arrTaps[j] = j < m_vecTaps.size() ? float(m_vecTaps[j] * g) : 0.0f;
    std::memcpy(data.get(), &record, len);
    return true;
}

void CFennicIREditDlg::OnSave()
{
    if (m_vecTaps.empty())
    {
        ZERE::AfxMessageBox("Please select a IR wav sample file");
        return;
    }
    if (!check_device())
        return;
    const int bank = m_ui.m_comBank->currentIndex();
    const int slot = m_ui.m_comIR->currentIndex();
    boost::shared_array<unsigned char> record;
    unsigned int len = 0;
    get_packed_data(record, len);
    const SFxBankFlash* area = ir_area();
    if (!area)
        return;
    const DWORD addr = slot_address(ir_base(), bank, slot);
    if (quint64(addr) + len > area->get_end_addr())
    {
        ZERE::AfxMessageBox(tr("No enough space!"));
        return;
    }
    // The link processes events between chunks: no click may start a
    // second exchange meanwhile.
    set_busy(true);
    if (erase_range(*area, addr, len, 0))
        report_result(
            m_pUSB->flash_write_and_verify(EFlashType(area->dwFlashType), addr, record.get(), len, nullptr));
    set_busy(false);
}

void CFennicIREditDlg::OnRevertToFactory()
{
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Revert IR Tip",
                         "Continue to Revert IR to factory setting ?",
                         ZERE::BUTTON_YES | ZERE::BUTTON_NO) != ZERE::BUTTON_YES)
        return;
    if (!check_device())
        return;
    QByteArray image;
    const QString file = tr(FACTORY_FILE);
    if (!read_whole_factory_file(file, image))
        return;
    // An empty file would erase nothing, write nothing and still report success.
    if (image.isEmpty())
    {
        ZERE::AfxMessageBox(tr("The factory file '%1' is too short.").arg(QFileInfo(file).fileName()));
        return;
    }
    const SFxBankFlash* area = ir_area();
    if (!area)
        return;
    const DWORD base = ir_base();
    const UINT len = UINT(image.size());
    if (quint64(base) + len > area->get_end_addr())
    {
        ZERE::AfxMessageBox(tr("No enough space!"));
        return;
    }
    set_busy(true);
    if (erase_range(*area, base, len, 0))
        report_result(m_pUSB->flash_write_and_verify(EFlashType(area->dwFlashType), base,
                                                     reinterpret_cast<const BYTE*>(image.constData()), len,
                                                     nullptr));
    set_busy(false);
}
