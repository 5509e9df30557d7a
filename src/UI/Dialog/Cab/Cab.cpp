#include "UI/Dialog/Cab/Cab.h"

#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <cstring>

namespace
{
// The device checks the record's last four bytes.
const char CAB_TAG[4] = {'C', 'A', 'B', '\0'};
// The device plays one channel at 44,100 Hz; the width is recorded only.
constexpr UINT TARGET_CHANNELS = 1;
constexpr UINT TARGET_RATE = 44100;
constexpr UINT TARGET_BITS = 32;

// A slot is stored without a read-back; the device's acknowledgements tell.
const SStoreTexts SAVE_TEXTS = {"Save Ir success!", "Save Ir failed!", nullptr, nullptr, nullptr};
} // namespace

const char* const CabDlg::FACTORY_FILE = "bin/FFFFX.bin";

const SIrSlotEditorConfig CabDlg::CONFIG = {
    SLOTS,
    FACTORY_FILE,
    FACTORY_BYTES,
    FACTORY_OFFSET,
    0, // no live switch: the record is taken up by the trigger byte
    AUDITION_ADDR,
    DIAL_MIN,
    DIAL_MAX,
    DIAL_START,
    STYLE_VERSION,
    nullptr, // no settings reset
    0,
};

static_assert(CabDlg::RECORD_LEN <= CabDlg::SLOT_STRIDE, "a record fits its slot");
static_assert(CabDlg::FACTORY_BYTES <= CabDlg::SLOTS * CabDlg::SLOT_STRIDE,
              "the factory image fits the slots");
static_assert(sizeof(SCabIrRecord::arrTaps) == CabDlg::TAPS * sizeof(float), "2,047 taps");

CabDlg::CabDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f) : CIrSlotEditor(pUSB, CONFIG, parent, f)
{
    // No conversion yet: silent taps and the tag.
    build_record(m_sRecord, DIAL_START);
    m_ui.setupUi(this);
    init_slot_editor(SlotEditorWidgets(m_ui.m_lstPath, m_ui.m_btnOpenIR, m_ui.m_btnSave, m_ui.m_btnFactoryIR,
                                       m_ui.m_comIR, m_ui.m_dialVol));
    ZERE::get_wave_format_ex(TARGET_CHANNELS, TARGET_RATE, TARGET_BITS, m_sTargetFormat);
}

bool CabDlg::load_ir(const QString& path)
{
    if (!m_irUtils.Load(path))
    {
        // The loader keeps the previous file; the editor must not, or a Save
        // would store that file's IR for this one.
        m_boConverted = false;
        build_record(m_sRecord, m_ui.m_dialVol->value());
        report_refused_file(path, m_irUtils.LastLoadResult());
        return false;
    }
    m_irUtils.buildIrFormat(m_sTargetFormat, TAPS);
    m_boConverted = true;
    build_record(m_sRecord, m_ui.m_dialVol->value());
    return true;
}

bool CabDlg::has_ir() const
{
    return m_boConverted && !m_ui.m_lstPath->selectedItems().isEmpty();
}

void CabDlg::build_record(SCabIrRecord& record, int dialValue)
{
    if (m_boConverted)
        m_irUtils.get_double_samples(record.arrTaps, gain_of(dialValue));
    else
        std::fill(std::begin(record.arrTaps), std::end(record.arrTaps), 0.0f);
    std::memcpy(record.szTag, CAB_TAG, sizeof(CAB_TAG));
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
    write_audition();
}

void CabDlg::level_changed()
{
    // The record follows the dial also while no device listens, so that a
    // Save stores the level the dial shows.
    build_record(m_sRecord, m_ui.m_dialVol->value());
    if (live_link_ready() && write_audition())
        ZERE::Sleep(SETTLE_MS);
}

bool CabDlg::get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len)
{
    len = RECORD_LEN;
    data.reset(new unsigned char[len]);
    std::memcpy(data.get(), &m_sRecord, len);
    return true;
}

void CabDlg::slot_area_store(DWORD addr, SStoreRequest& r)
{
    r.eType = AREA_TYPE;
    r.dwAddr = addr;
    r.qwAreaEnd = quint64(SLOT_BASE) + SLOTS * SLOT_STRIDE;
    r.dwEraseUnit = SECTOR;
}

bool CabDlg::slot_store(SStoreRequest& r, const SStoreTexts*& texts)
{
    texts = &SAVE_TEXTS;
    slot_area_store(slot_address(m_ui.m_comIR->currentIndex()), r);
    r.nErasePauseMs = SETTLE_MS;
    r.eVerify = VERIFY_NONE;
    r.boProgress = false;
    return true;
}

bool CabDlg::factory_store(QByteArray& image, SStoreRequest& r, const SStoreTexts*& texts)
{
    texts = &READ_BACK_TEXTS;
    if (!read_factory_image(image))
        return false;
    slot_area_store(SLOT_BASE, r);
    return true;
}
