#include "UI/Dialog/FennicIREdit/FennicIREdit.h"

#include "UI/IconFont.h"
#include "ZERE/GeneralFunctions.h"
#include "qparamdail.h"

#include <QComboBox>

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

const SIrSlotEditorConfig CFennicIREditDlg::CONFIG = {
    SLOTS_PER_BANK, // slots of the chosen bank
    FACTORY_FILE,   // the whole file is the image of the IR area
    0,
    0,
    0, // no live switch: the preview replaces the live taps at once
    PREVIEW_ADDR,
    DIAL_MIN,
    DIAL_MAX,
    DIAL_START,
    STYLE_VERSION,
    nullptr, // no settings reset
    0,
};

CFennicIREditDlg::CFennicIREditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CIrSlotEditor(pUSB, CONFIG, parent, f)
{
    std::memset(m_arrPreview, 0, sizeof(m_arrPreview));
    m_ui.setupUi(this);
    init_slot_editor(SlotEditorWidgets(m_ui.m_lstPath, m_ui.m_btnOpen, m_ui.m_btnSave,
                                       m_ui.m_btnRevertToFactory, m_ui.m_comIR, m_ui.m_dialVol));
}

DWORD CFennicIREditDlg::slot_address(DWORD irBase, int bank, int slot)
{
    return irBase + DWORD(bank) * BANK_STRIDE + DWORD(slot) * IR_SLOT_STRIDE;
}

void CFennicIREditDlg::setIconFont()
{
    iconFont.setPixelSize(OPEN_CAPTION_PIXELS);
    set_icon_caption(m_ui.m_btnOpen, GLYPH_AUDIO_FILE, tr("  Open IR Files"));
    iconFont.setPixelSize(CAPTION_PIXELS);
    set_icon_caption(m_ui.m_btnSave, GLYPH_SAVE, tr("  Save IR"));
    set_icon_caption(m_ui.m_btnRevertToFactory, GLYPH_REFRESH, tr("  Revert Factory IR"));
}

void CFennicIREditDlg::send_core_data()
{
    // The device takes a preview only while it runs its application.
    if (m_pUSB->get_system_mode() != SYSTEM_MODE_APP)
        return;
    // The gain is the dial's level.
    const double g = level();
    for (UINT i = 0; i < IR_TAPS; ++i)
        m_arrPreview[i] = float(m_vecTaps[i] * g);
    if (!m_pUSB->fx_ctrl_panel_write(PREVIEW_ADDR, reinterpret_cast<const BYTE*>(m_arrPreview), PREVIEW_LEN))
        ZERE::AfxMessageBox("Send parameters failed");
}

void CFennicIREditDlg::level_changed()
{
    // The gain is in the taps: a new gain sends the whole preview again.
    if (live_link_ready())
        send_core_data();
}

bool CFennicIREditDlg::get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len)
{
    if (m_vecTaps.empty())
        return false;
    len = sizeof(SBankIrRecord);
    data.reset(new unsigned char[len]);
    SBankIrRecord record;
    std::memset(&record, 0, sizeof(record));
    const double g = level();
    for (UINT j = 0; j < RECORD_TAPS; ++j)
        record.arrTaps[j] = j < m_vecTaps.size() ? float(m_vecTaps[j] * g) : 0.0f;
    std::memcpy(data.get(), &record, len);
    return true;
}

void CFennicIREditDlg::checksum_store(SStoreRequest& r, const SStoreTexts*& texts)
{
    texts = &CHECKSUM_TEXTS;
    r.eVerify = VERIFY_CHECKSUM;
    r.boProgress = false;
}

bool CFennicIREditDlg::slot_store(SStoreRequest& r, const SStoreTexts*& texts)
{
    checksum_store(r, texts);
    return ir_area_store(
        slot_address(ir_base(), m_ui.m_comBank->currentIndex(), m_ui.m_comIR->currentIndex()), 0, r);
}

bool CFennicIREditDlg::factory_store(QByteArray& image, SStoreRequest& r, const SStoreTexts*& texts)
{
    checksum_store(r, texts);
    if (!read_factory_image(image))
        return false;
    return ir_area_store(ir_base(), 0, r);
}
