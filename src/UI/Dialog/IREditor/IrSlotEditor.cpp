/*
 * Runs an IR editor's session with the device: picking a file, hearing it, setting its level, and
 * storing it in a slot or restoring the factory data. A clicked file becomes taps in m_vecTaps;
 * from there send_core_data copies them to the live area, while OnSave packs them into a slot
 * record. Live changes pass through send_live, which frames them with the IR switch. Flash stores
 * are described in an SStoreRequest and carried out by store inside a CDeviceOperation.
 * init_slot_editor must run before the slots, since they use the widgets it keeps in m_w.
 */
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
// Keys under which a value that arrives during another operation waits.
const char* const KEY_AUDITION = "audition";
const char* const KEY_LEVEL = "level";
const char* const KEY_LOOPBACK = "loopback";
} // namespace

// One level and 512 taps make 513 floats of 4 bytes. send_core_data sends m_sAudition as raw bytes
// of exactly this length.
static_assert(sizeof(float) * 513 == CIrSlotEditor::AUDITION_BLOCK_LEN, "audition block is 2,052 bytes");

CIrSlotEditor::CIrSlotEditor(CUSBConnect* pUSB, const SIrSlotEditorConfig& config, QWidget* parent,
                             Qt::WindowFlags f)
    : CIrEditorBase(pUSB, parent, f), m_cfg(config)
{
    std::memset(&m_sAudition, 0, sizeof(m_sAudition));
}

void CIrSlotEditor::init_slot_editor(const SIrSlotEditorWidgets& widgets)
{
    // Comes first because the calls below reach the widgets through m_w.
    m_w = widgets;
    set_progress_bar(m_w.progressBar);
    setIconFont();
    apply_window_conventions(m_cfg.nStyleVersion);
    init_event_slot();
    if (m_w.switchLoopback)
    {
        m_w.switchLoopback->setColor(ACCENT);
        BYTE loopback = 0;
        // The state shown when the byte cannot be read is "off".
        if (m_pUSB->flash_read(FLASH_TYPE_SYSTEM, LOOPBACK_ADDR, &loopback, 1, this) && loopback != 0)
            m_w.switchLoopback->setToggle(true);
        // Connected after the stored state is shown, so that setToggle above does not reach
        // OnUSBLoopBack and write the byte straight back.
        connect(m_w.switchLoopback, SIGNAL(toggled(bool)), this, SLOT(OnUSBLoopBack(bool)));
    }
    m_w.lstPath->setAcceptDrops(false);
    // The dial's signals are already connected, so setting the start value can run OnDialChanged;
    // with no taps loaded yet it stops after the tooltip and sends nothing.
    init_dial(m_w.dialVol, m_cfg.nDialMin, m_cfg.nDialMax, m_cfg.nDialStart, m_cfg.nStyleVersion);
}

void CIrSlotEditor::setIconFont()
{
    // setFont takes a copy of iconFont, so the size has to be set before the captions.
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
    // The division is done in double: 50 gives 0.5, where an integer division would give 0.
    return float(m_w.dialVol->value() / 100.0);
}

// ---- files and audition ---------------------------------------------------------

void CIrSlotEditor::OnOpenIRFile()
{
    open_ir_files(m_w.lstPath);
}

void CIrSlotEditor::OnIrFileSelected(QListWidgetItem* pcItem)
{
    if (!pcItem)
        return;
    // Copied now because the operation may run later, when open_ir_files may have cleared the list
    // and deleted the item.
    const QString path = pcItem->text();
    // The file is loaded inside the operation too: a click that arrives while
    // an audition still sends the previous file must not change its data.
    run_operation(
        0,
        [this, path]()
        {
            // Loading comes before the link test, so a file can be loaded while the link is
            // closed. send_core_data needs the full 512 taps, hence no send after a refused file.
            if (load_ir(path) && live_link_ready())
                send_core_data();
        },
        KEY_AUDITION);
}

bool CIrSlotEditor::load_ir(const QString& path)
{
    return load_taps(path);
}

bool CIrSlotEditor::has_ir() const
{
    // load_taps leaves either IR_TAPS entries or none, so emptiness is a sufficient test.
    return !m_vecTaps.empty();
}

void CIrSlotEditor::send_core_data()
{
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
    // If the switch cannot be turned off, nothing else is sent and the live IR stays as it was.
    if (!m_pUSB->fx_ctrl_panel_write(m_cfg.dwSwitchAddr, &off, 1))
    {
        ZERE::AfxMessageBox("Close IR failed");
        return;
    }
    // A failure here does not return, because the switch must still be turned on again below.
    if (!m_pUSB->fx_ctrl_panel_write(m_cfg.dwDataAddr, data, len))
        ZERE::AfxMessageBox("Write parameters failed");
    if (!m_pUSB->fx_ctrl_panel_write(m_cfg.dwSwitchAddr, &on, 1))
        ZERE::AfxMessageBox("Close IR failed");
}

void CIrSlotEditor::OnDialMoved(int value)
{
    // init_dial turns tracking off, so a drag alone would not change the value until release.
    // Setting it here raises valueChanged during the drag, and OnDialChanged then sends the level.
    m_w.dialVol->setValue(value);
}

void CIrSlotEditor::OnDialChanged(int value)
{
    m_w.dialVol->setToolTip(QString::asprintf("%d%%", value));
    if (!has_ir())
        return;
    // Turned during another operation: the level of the dial's last position
    // goes out once that operation has ended.
    run_operation(
        0, [this]() { level_changed(); }, KEY_LEVEL);
}

void CIrSlotEditor::level_changed()
{
    if (live_link_ready())
        send_distance();
}

void CIrSlotEditor::send_distance()
{
    m_sAudition.fLevel = level();
    // The level is the first field at the data address, so these 4 bytes replace it and leave the
    // taps on the device untouched.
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
    // Clearing the record also gives the switch byte and its padding their stored value of 0.
    std::memset(&record, 0, sizeof(record));
    record.fLevel = level();
    for (UINT i = 0; i < IR_TAPS; ++i)
        record.arrTaps[i] = i < m_vecTaps.size() ? float(m_vecTaps[i]) : 0.0f;
    std::memcpy(data.get(), &record, len);
    return true;
}

// Fills in everything about the place of the store; the caller adds pData and dwLen. On false the
// request is unchanged.
bool CIrSlotEditor::ir_area_store(DWORD addr, UINT pauseMs, SStoreRequest& r)
{
    const SFxBankFlash* area = ir_area();
    if (!area)
        return false;
    r.eType = EFlashType(area->dwFlashType);
    r.dwAddr = addr;
    r.qwAreaEnd = area->get_end_addr();
    // A model that gives no sector size is erased in units of one slot, 0x1000 bytes.
    r.dwEraseUnit = area->dwSectorSize ? area->dwSectorSize : IR_SLOT_STRIDE;
    r.nErasePauseMs = pauseMs;
    return true;
}

bool CIrSlotEditor::slot_store(SStoreRequest& r, const SStoreTexts*& texts)
{
    texts = &READ_BACK_TEXTS;
    // The box lists slots from 1 but its index starts at 0: slot 3 has index 2 and goes to the
    // base plus 0x2000. A record of 2,056 bytes fits within one slot.
    return ir_area_store(ir_base() + DWORD(m_w.comIR->currentIndex()) * IR_SLOT_STRIDE, ERASE_PAUSE_MS, r);
}

void CIrSlotEditor::OnSave()
{
    if (!has_ir())
    {
        ZERE::AfxMessageBox("Please select a IR wav sample file");
        return;
    }
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    boost::shared_array<unsigned char> record;
    unsigned int len = 0;
    SStoreRequest request;
    const SStoreTexts* texts = &READ_BACK_TEXTS;
    if (!get_packed_data(record, len) || !slot_store(request, texts))
        return;
    // The request holds a bare pointer, so record has to stay alive until store returns.
    request.pData = record.get();
    request.dwLen = len;
    // Done after the steps that can still give up, so an abandoned save never disables the dialog.
    op.set_dialog_disabled(true);
    store(request, *texts);
}

bool CIrSlotEditor::read_factory_image(QByteArray& image)
{
    // The name goes through tr, so a translation can put another file in its place.
    const QString file = tr(factory_file().toLatin1().constData());
    if (m_cfg.dwFactoryBytes != 0)
        return read_factory_file(file, m_cfg.dwFactoryOffset, m_cfg.dwFactoryBytes, image);
    // An empty file would erase nothing, write nothing and still report success.
    return read_whole_factory_file(file, image, 1);
}

bool CIrSlotEditor::factory_store(QByteArray& image, SStoreRequest& r, const SStoreTexts*& texts)
{
    texts = &READ_BACK_TEXTS;
    // Tested before the file is read, so a model without an IR area stops without touching the
    // file.
    if (!ir_area())
        return false;
    if (!read_factory_image(image))
        return false;
    // The image starts at the base of the area, not at the chosen slot, and no erase pause is
    // asked for.
    return ir_area_store(ir_base(), 0, r);
}

void CIrSlotEditor::OnFactoryIR()
{
    // The question comes before the device operation is opened, so none is held while the box
    // waits for an answer.
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Revert IR Tip",
                         "Continue to Revert IR to factory setting ?",
                         ZERE::BUTTON_YES | ZERE::BUTTON_NO) != ZERE::BUTTON_YES)
        return;
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    QByteArray image;
    SStoreRequest request;
    const SStoreTexts* texts = &READ_BACK_TEXTS;
    if (!factory_store(image, request, texts))
        return;
    // This points into image, which must not change or go away before store returns.
    request.pData = reinterpret_cast<const BYTE*>(image.constData());
    request.dwLen = UINT(image.size());
    op.set_dialog_disabled(true);
    store(request, *texts);
}

void CIrSlotEditor::OnResetSound()
{
    // Without a settings table there is nothing to write, so the user is not asked either.
    if (!m_cfg.pSettings)
        return;
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Warning!",
                         "Restore the equipment to factory Settings?",
                         ZERE::BUTTON_YES | ZERE::BUTTON_NO) != ZERE::BUTTON_YES)
        return;
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    // Not erased first; the dialog stays as it is.
    SStoreRequest request;
    request.eType = FLASH_TYPE_SYSTEM;
    request.dwAddr = SETTINGS_ADDR;
    request.pData = m_cfg.pSettings;
    request.dwLen = m_cfg.dwSettingsLen;
    store(request);
}

void CIrSlotEditor::OnUSBLoopBack(bool on)
{
    run_operation(
        OP_LIVE_EDIT,
        [this, on]()
        {
            // Stored as 1 or 0; init_slot_editor shows any value other than 0 as on.
            const BYTE value = on ? 1 : 0;
            m_pUSB->flash_write(FLASH_TYPE_SYSTEM, LOOPBACK_ADDR, &value, 1, this);
        },
        KEY_LOOPBACK);
}
