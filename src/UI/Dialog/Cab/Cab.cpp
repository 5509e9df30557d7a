#include "UI/Dialog/Cab/Cab.h"

#include "UI/IconFont.h"
#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

namespace
{
constexpr ushort GLYPH_AUDIO_FILE = 0xF1C7;
constexpr ushort GLYPH_SAVE = 0xF0C7;
constexpr ushort GLYPH_REFRESH = 0xF021;
constexpr int CAPTION_PIXELS = 22;
// The device checks the record's last four bytes.
const char CAB_TAG[4] = {'C', 'A', 'B', '\0'};
// The device plays one channel at 44,100 Hz; the width is recorded only.
constexpr UINT TARGET_CHANNELS = 1;
constexpr UINT TARGET_RATE = 44100;
constexpr UINT TARGET_BITS = 32;
} // namespace

const char* const CabDlg::FACTORY_FILE = "bin/FFFFX.bin";
const SFxBankFlash CabDlg::SLOT_AREA = {CabDlg::AREA_TYPE, CabDlg::SECTOR, CabDlg::SLOT_BASE,
                                        CabDlg::SLOTS* CabDlg::SLOT_STRIDE};

static_assert(CabDlg::RECORD_LEN <= CabDlg::SLOT_STRIDE, "a record fits its slot");
static_assert(CabDlg::FACTORY_BYTES <= CabDlg::SLOTS * CabDlg::SLOT_STRIDE,
              "the factory image fits the slots");
static_assert(sizeof(SCabIrRecord::arrTaps) == CabDlg::TAPS * sizeof(float), "2,047 taps");

CabDlg::CabDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f) : CIrEditorBase(pUSB, parent, f)
{
    std::memset(&m_sRecord, 0, sizeof(m_sRecord));
    m_ui.setupUi(this);
    setIconFont();
    apply_window_conventions(STYLE_VERSION);
    init_event_slot();
    m_ui.m_lstPath->setAcceptDrops(false);
    init_dial(m_ui.m_dialVol, DIAL_MIN, DIAL_MAX, DIAL_START, STYLE_VERSION);
    ZERE::get_wave_format_ex(TARGET_CHANNELS, TARGET_RATE, TARGET_BITS, m_sTargetFormat);
    std::memcpy(m_sRecord.szTag, CAB_TAG, sizeof(CAB_TAG));
}

void CabDlg::OnDeviceConnectStatusChanged(int)
{
    // The editor stays open without a device; its next save or restore says so.
}

void CabDlg::setIconFont()
{
    iconFont.setPixelSize(CAPTION_PIXELS);
    set_icon_caption(m_ui.m_btnOpenIR, GLYPH_AUDIO_FILE, tr("  Open IR Files"));
    set_icon_caption(m_ui.m_btnSave, GLYPH_SAVE, tr("  Save"));
    set_icon_caption(m_ui.m_btnFactoryIR, GLYPH_REFRESH, tr("  Factory IR"));
}

void CabDlg::init_event_slot()
{
    m_ui.m_comIR->clear();
    for (int i = 1; i <= SLOTS; ++i)
        m_ui.m_comIR->addItem(QString::number(i));
    connect(m_ui.m_btnOpenIR, SIGNAL(clicked()), this, SLOT(OnOpenIRFile()));
    connect(m_ui.m_btnSave, SIGNAL(clicked()), this, SLOT(OnSave()));
    connect(m_ui.m_btnFactoryIR, SIGNAL(clicked()), this, SLOT(OnFactoryIR()));
    connect(m_ui.m_lstPath, SIGNAL(itemClicked(QListWidgetItem*)), this,
            SLOT(OnIrFileSelected(QListWidgetItem*)));
    connect(m_ui.m_dialVol, SIGNAL(valueChanged(int)), this, SLOT(OnDialChanged(int)));
    connect(m_ui.m_dialVol, SIGNAL(sliderMoved(int)), this, SLOT(OnDialMoved(int)));
}

// ---- holding input back during an exchange --------------------------------------------

bool CabDlg::hold_back(std::function<void()> action)
{
    // The link processes events between the chunks of a write; a click that
    // rebuilt the record then would change the bytes still being sent.
    if (!m_boExchange)
        return false;
    m_queHeld.push_back(std::move(action));
    return true;
}

void CabDlg::end_exchange()
{
    m_boExchange = false;
    while (!m_boExchange && !m_queHeld.empty())
    {
        std::function<void()> action = std::move(m_queHeld.front());
        m_queHeld.pop_front();
        action();
    }
}

// ---- files and audition ---------------------------------------------------------------

void CabDlg::OnOpenIRFile()
{
    open_ir_files(m_ui.m_lstPath);
}

bool CabDlg::load_ir(const QString& path)
{
    if (!m_irUtils.Load(path))
    {
        // The loader keeps the previous file; the editor must not, or a Save
        // would store that file's IR for this one.
        m_boConverted = false;
        build_record(m_sRecord, m_ui.m_dialVol->value());
        ZERE::AfxMessageBox(CIrEditorBase::tr("The file '%1' is not a WAV file that can be used.")
                                .arg(QFileInfo(path).fileName()));
        return false;
    }
    m_irUtils.buildIrFormat(m_sTargetFormat, TAPS);
    m_boConverted = true;
    return true;
}

void CabDlg::build_record(SCabIrRecord& record, int dialValue)
{
    if (m_boConverted)
        m_irUtils.get_double_samples(record.arrTaps, gain_of(dialValue));
    else
        std::fill(std::begin(record.arrTaps), std::end(record.arrTaps), 0.0f);
    std::memcpy(record.szTag, CAB_TAG, sizeof(CAB_TAG));
}

void CabDlg::OnIrFileSelected(QListWidgetItem* pcItem)
{
    if (!pcItem)
        return;
    const QString path = pcItem->text();
    if (hold_back([this, path]() { audition_file(path); }))
        return;
    audition_file(path);
}

void CabDlg::audition_file(const QString& path)
{
    if (!load_ir(path))
        return;
    m_nRecordDial = m_ui.m_dialVol->value();
    build_record(m_sRecord, m_nRecordDial);
    send_core_data();
}

bool CabDlg::write_audition()
{
    if (!m_pUSB->flash_write(AREA_TYPE, AUDITION_ADDR, reinterpret_cast<const BYTE*>(&m_sRecord), RECORD_LEN))
    {
        ZERE::AfxMessageBox("Write data failed");
        return false;
    }
    const BYTE trigger = TRIGGER_VALUE;
    if (!m_pUSB->flash_write(AREA_TYPE, TRIGGER_ADDR, &trigger, 1))
    {
        ZERE::AfxMessageBox("Write data failed");
        return false;
    }
    return true;
}

void CabDlg::send_core_data()
{
    if (!m_pUSB->is_open())
        return;
    m_boExchange = true;
    write_audition();
    end_exchange();
}

void CabDlg::OnDialMoved(int value)
{
    m_ui.m_dialVol->setValue(value);
}

void CabDlg::OnDialChanged(int value)
{
    m_ui.m_dialVol->setToolTip(QString::asprintf("%d%%", value));
    if (m_ui.m_lstPath->selectedItems().isEmpty() || !m_boConverted)
        return;
    // Turned during an audition: the level of the last position follows it.
    if (hold_back(
            [this]()
            {
                if (m_boConverted && m_ui.m_dialVol->value() != m_nRecordDial)
                    send_distance();
            }))
        return;
    send_distance();
}

void CabDlg::send_distance()
{
    QSignalBlocker block(m_ui.m_dialVol);
    if (!m_pUSB->is_open())
        return;
    m_boExchange = true;
    int value = 0;
    do
    {
        value = m_ui.m_dialVol->value();
        m_nRecordDial = value;
        build_record(m_sRecord, value);
        if (!write_audition())
            break;
        ZERE::Sleep(SETTLE_MS);
        // Values taken while the signals were blocked call no slot; the
        // last of them is sent here so the device ends at the dial's level.
    } while (value != m_ui.m_dialVol->value());
    block.unblock();
    m_ui.m_dialVol->setToolTip(QString::asprintf("%d%%", m_ui.m_dialVol->value()));
    end_exchange();
}

// ---- save and restore -------------------------------------------------------------

void CabDlg::OnSave()
{
    if (hold_back([this]() { OnSave(); }))
        return;
    if (m_ui.m_lstPath->selectedItems().isEmpty() || !m_boConverted)
    {
        ZERE::AfxMessageBox("Please select a IR wav sample file");
        return;
    }
    if (!check_device())
        return;
    const DWORD addr = slot_address(m_ui.m_comIR->currentIndex());
    // Stored at the level the dial shows, also when it was turned while no
    // device listened.
    SCabIrRecord record;
    build_record(record, m_ui.m_dialVol->value());
    set_busy(true);
    if (erase_range(SLOT_AREA, addr, RECORD_LEN, SETTLE_MS))
    {
        if (m_pUSB->flash_write(AREA_TYPE, addr, reinterpret_cast<const BYTE*>(&record), RECORD_LEN))
            ZERE::AfxMessageBox("Save Ir success!");
        else
            ZERE::AfxMessageBox("Save Ir failed!");
    }
    set_busy(false);
}

void CabDlg::OnFactoryIR()
{
    if (hold_back([this]() { OnFactoryIR(); }))
        return;
    if (ZERE::MessageBox(nullptr, ZERE::ICON_INFORMATION, "Revert IR Tip",
                         "Continue to Revert IR to factory setting ?",
                         ZERE::BUTTON_YES | ZERE::BUTTON_NO) != ZERE::BUTTON_YES)
        return;
    if (!check_device())
        return;
    QByteArray image;
    if (!read_factory_file(tr(FACTORY_FILE), FACTORY_OFFSET, FACTORY_BYTES, image))
        return;
    set_busy(true);
    if (erase_range(SLOT_AREA, SLOT_BASE, FACTORY_BYTES, 0))
        write_and_verify(AREA_TYPE, SLOT_BASE, reinterpret_cast<const unsigned char*>(image.constData()),
                         FACTORY_BYTES);
    set_busy(false);
}
