#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"

#include "UI/Dialog/MidiDeviceEditor/KeyboardBindings.h"
#include "ZERE/GeneralFunctions.h"
#include "ui_MidiKeyboard.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>

#include <iterator>

namespace
{
const SMidiEditorConfig KEYBOARD_EDITOR_CONFIG = {
    512,  // bytes the monitor takes per tick: what the link hands over at most
    true, // refills show the device's bytes and write none of them back
    true, // poll timer first
    KEYBOARD_FACTORY_FILE,
    true, // the factory file is the eight presets, nothing more or less
};

const char* const EXPORT_DIR_KEY = "/Config/MidiKeyboardExportDir";
const char* const IMPORT_DIR_KEY = "/Config/MidiKeyboardImportDir";

// Borders of the hot-spots: the group under the mouse, and the group whose
// first or second page is open.
const char* const HOVER_BORDER = "QPushButton{border:2px solid rgb(255, 255, 255);}";
const char* const FIRST_BANK_BORDER = "QPushButton{border:2px solid rgb(0, 255, 255);}";
const char* const SECOND_BANK_BORDER = "QPushButton{border:2px solid rgb(0, 0, 255);}";
const char* const PAD_COLOR_STYLE = "QPushButton{background-color:rgb(%1,%2,%3)}";

// Pages of the per-control tab widget.
enum EAlonePage
{
    PAGE_PADS_1 = 0,
    PAGE_PADS_2 = 1,
    PAGE_PADS_3 = 2,
    PAGE_PADS_4 = 3,
    PAGE_KEYBED = 4,
    PAGE_KNOBS_1 = 5,
    PAGE_KNOBS_2 = 6,
    PAGE_KNOBS_3 = 7,
    PAGE_KNOBS_4 = 8,
    PAGE_STRIPS = 9,
    PAGE_TRANSPORT = 10,
};

// The picture shows eight pads and eight knobs: each of their hot-spots
// opens the first page of its bank, and again the second.
struct SHotSpotGroup
{
    int nFirst; // index in the hot-spot list
    int nCount;
    int nFirstPage;
    int nSecondPage; // -1: one page only
};

// clang-format off
const SHotSpotGroup HOT_SPOT_GROUPS[] = {
    {0,  4, PAGE_PADS_1,    PAGE_PADS_3},
    {4,  4, PAGE_PADS_2,    PAGE_PADS_4},
    {8,  4, PAGE_KNOBS_1,   PAGE_KNOBS_3},
    {12, 4, PAGE_KNOBS_2,   PAGE_KNOBS_4},
    {16, 3, PAGE_TRANSPORT, -1},
    {19, 2, PAGE_STRIPS,    -1},
    {21, 1, PAGE_KEYBED,    -1},
};
// clang-format on
constexpr int KEYBED_GROUP = 6;

#define GLOB_AT(field) int(offsetof(SKeyboardGlobal, field))
#define PRESET_AT(field) int(offsetof(SKeyboardPreset, field))

// clang-format off
// Global bytes before the scale and arpeggiator record.
const SBinding GLOBAL_OWN_ROWS[] = {
    combo("m_cbPadcurve").at(GLOB_AT(padCurve)),
    combo("m_cbKeycurve").at(GLOB_AT(keyCurve)),
    spin("m_sbPitchdet").at(GLOB_AT(pitchStep)).range(1, 200),
    toggle("m_sbPadaft").at(GLOB_AT(padAftertouch)),
};

// The strips; offsets within one preset. The pedal and the keys have the
// rows of their shared records.
const SBinding STRIP_ROWS[] = {
    combo("m_cbMpPictchChan").at(PRESET_AT(pitchChannel)),
    combo("m_cbMpModChan").at(PRESET_AT(modChannel)),
    // The box's own range: the device's users know this control as 0 to 99.
    spin("m_sbMpModCC").at(PRESET_AT(modCc)).range(0, 99),
    spin("m_sbMpModMin").at(PRESET_AT(modMin)).range(0, 127),
    spin("m_sbMpModMax").at(PRESET_AT(modMax)).range(0, 127),
};
// clang-format on

#undef GLOB_AT
#undef PRESET_AT

// The row whose widget (member) sent a signal, or -1.
template <class TEntry, class TWidget>
int row_of_sender(const QList<TEntry>& rows, TWidget* TEntry::*member, const QObject* sender)
{
    for (int i = 0; i < rows.size(); ++i)
        if (static_cast<const QObject*>(rows[i].*member) == sender)
            return i;
    return -1;
}
} // namespace

MidiKeyboardDlg::MidiKeyboardDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CMidiDeviceEditorBase(pUSB, KEYBOARD_EDITOR_CONFIG, parent, f), ui(new Ui_MidiKeyboard)
{
    ui->setupUi(this);
    fix_window();
    add_mirror_block(KEYBOARD_GLOBAL_BLOCK, &m_glob, false);
    add_mirror_block(KEYBOARD_PRESETS_BLOCK, m_presets, true);
    initRange();
    initView();
    initEventSlot();
    start_machinery({ui->m_midiCodeView, ui->m_btnClearMidiCode, ui->m_btnSaveConfig, ui->m_btnResetFactory,
                     ui->m_connectMask});
}

MidiKeyboardDlg::~MidiKeyboardDlg() = default;

QColorDialog* MidiKeyboardDlg::color_dialog() const
{
    return m_pColorDialog.data();
}

// ---- construction ----------------------------------------------------------------------

void MidiKeyboardDlg::initRange()
{
    // The tables give the number boxes of the form their ranges.
    const std::vector<SBinding> globalRows =
        joined_rows(GLOBAL_OWN_ROWS, ARP_SCALE_ROWS, int(offsetof(SKeyboardGlobal, arp)));
    m_pGlobTable = new CBindingTable(this, globalRows.data(), int(globalRows.size()), this);
    m_pGlobTable->set_image(reinterpret_cast<BYTE*>(&m_glob), int(sizeof(m_glob)));
    // The strips and pedal, and the keys' settings at the start of a preset.
    std::vector<SBinding> presetRows =
        joined_rows(STRIP_ROWS, KEYBED_ROWS, int(offsetof(SKeyboardPreset, keybed)));
    append_rows(presetRows, PEDAL_ROWS, int(offsetof(SKeyboardPreset, pedalType)));
    m_pPresetTable = new CBindingTable(this, presetRows.data(), int(presetRows.size()), this);
    m_pPresetTable->set_image(reinterpret_cast<BYTE*>(m_presets), int(sizeof(m_presets)));
}

void MidiKeyboardDlg::initView()
{
    // The chooser's host only lends it its style sheet; clicks go to the
    // controls it lies over.
    ui->selectColorStyle->setAttribute(Qt::WA_TransparentForMouseEvents);
    const bool read = read_mirror_blocks();

    build_pad_rows();
    build_knob_rows();
    build_transport_rows();
    build_key_cells();
    m_pRowTable = new CBindingTable(this, m_vecRowBindings.data(), int(m_vecRowBindings.size()), this);
    m_pRowTable->set_image(reinterpret_cast<BYTE*>(m_presets), int(sizeof(m_presets)));

    m_lstHotSpot = {ui->m_btnPod_1,  ui->m_btnPod_2,  ui->m_btnPod_3,  ui->m_btnPod_4,  ui->m_btnPod_5,
                    ui->m_btnPod_6,  ui->m_btnPod_7,  ui->m_btnPod_8,  ui->m_btnKnob_1, ui->m_btnKnob_2,
                    ui->m_btnKnob_3, ui->m_btnKnob_4, ui->m_btnKnob_5, ui->m_btnKnob_6, ui->m_btnKnob_7,
                    ui->m_btnKnob_8, ui->m_btnPlay,   ui->m_btnPause,  ui->m_btnRec,    ui->m_btnMps_1,
                    ui->m_btnMps_2,  ui->m_btnKeybed};
    for (QPushButton* b : qAsConst(m_lstHotSpot))
    {
        b->setAttribute(Qt::WA_Hover);
        b->installEventFilter(this);
    }
    set_group_style(0, QString::fromLatin1(FIRST_BANK_BORDER));
    ui->m_connectMask->hide();

    show_first_image(read, [this]() { update_views(); });
}

void MidiKeyboardDlg::initEventSlot()
{
    m_pGlobTable->set_writer(
        [this](int offset, int length)
        { write_global(reinterpret_cast<const BYTE*>(&m_glob) + offset, UINT(length)); });
    const CBindingTable::Writer presetWriter = [this](int offset, int length)
    { write_preset(reinterpret_cast<const BYTE*>(m_presets) + offset, UINT(length)); };
    m_pPresetTable->set_writer(presetWriter);
    m_pRowTable->set_writer(presetWriter);
    connect(m_pPresetTable, &CBindingTable::changed, this, [this](int) { update_views(); });
    connect(m_pRowTable, &CBindingTable::changed, this,
            [this](int row)
            {
                if (m_vecRowViews[size_t(row)])
                    m_vecRowViews[size_t(row)]();
            });
    connect(ui->m_cbPreset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MidiKeyboardDlg::comBoxChange);
    connect(ui->m_btnExportConfig, &QPushButton::clicked, this, &MidiKeyboardDlg::btnClick);
    connect(ui->m_btnImportConfig, &QPushButton::clicked, this, &MidiKeyboardDlg::btnClick);
    grey_when_disabled({ui->m_btnExportConfig, ui->m_btnImportConfig});
    connect(ui->m_tabAlone, &QTabWidget::tabBarClicked, this, &MidiKeyboardDlg::tabAloneToggle);
    for (const PodEntry& e : qAsConst(m_lstPod))
        connect(e.pColor, &QPushButton::clicked, this, &MidiKeyboardDlg::podData6Click);
    for (const PPREntry& e : qAsConst(m_lstPpr))
        connect(e.pSysEx, &QTextEdit::textChanged, this, &MidiKeyboardDlg::pprCustomMidiChanged);
    for (const KeypadEntry& e : qAsConst(m_lstKeypad))
    {
        connect(e.pNote, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &MidiKeyboardDlg::keypadSpinBoxChange);
        connect(e.pSwitch, &QPushButton::clicked, this, &MidiKeyboardDlg::keypadBtnClick);
    }
}

// ---- refills -------------------------------------------------------------------------------

void MidiKeyboardDlg::initGlobData()
{
    CSendsOff quiet(this);
    m_pGlobTable->refill();
    const QSignalBlocker block(ui->m_cbPreset);
    ui->m_cbPreset->setCurrentIndex(current_preset());
}

void MidiKeyboardDlg::changeUserConfig(int p)
{
    CSendsOff quiet(this);
    const int base = int(keyboard_preset_address(p));
    m_pPresetTable->set_base(base);
    m_pRowTable->set_base(base);
    m_pPresetTable->refill();
    m_pRowTable->refill();
    const SKeyboardPreset& preset = m_presets[clamp_table_index(p, KEYBOARD_PRESET_COUNT)];
    for (int k = 0; k < m_lstPod.size(); ++k)
    {
        const SPadRecord& pad = preset.pad[k];
        m_lstPod[k].pColor->setStyleSheet(
            QString::fromLatin1(PAD_COLOR_STYLE).arg(pad.red).arg(pad.green).arg(pad.blue));
    }
    for (int t = 0; t < m_lstPpr.size(); ++t)
        show_sysex_text(m_lstPpr[t].pSysEx, preset.transport[t].sysex);
    for (int k = 0; k < m_lstKeypad.size(); ++k)
        m_lstKeypad[k].pNote->setValue(key_note(preset.keys[k]));
    update_views();
}

void MidiKeyboardDlg::refill_widgets()
{
    initGlobData();
    changeUserConfig(current_preset());
}

void MidiKeyboardDlg::enable_editing(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->m_tabGlob), static_cast<QWidget*>(ui->m_tabAlone),
                       static_cast<QWidget*>(ui->widget)})
        w->setEnabled(on);
    if (!on && m_pColorDialog)
        m_pColorDialog->close();
}

// ---- edits ---------------------------------------------------------------------------------

void MidiKeyboardDlg::write_global(const void* field, UINT length)
{
    sendDataToDevice(KEYBOARD_GLOBAL_BLOCK.eArea,
                     KEYBOARD_GLOBAL_BLOCK.dwAddress + image_offset(m_glob, field),
                     static_cast<const BYTE*>(field), length);
}

void MidiKeyboardDlg::write_preset(const void* field, UINT length)
{
    sendDataToDevice(KEYBOARD_PRESETS_BLOCK.eArea,
                     KEYBOARD_PRESETS_BLOCK.dwAddress + image_offset(m_presets, field),
                     static_cast<const BYTE*>(field), length);
}

void MidiKeyboardDlg::comBoxChange(int index)
{
    if (index < 0 || !m_boSendEnable)
        return;
    m_glob.preset = BYTE(index);
    write_global(&m_glob.preset, 1);
    // A choice the device did not take is taken back by the write: the
    // pages show the preset the device plays.
    changeUserConfig(current_preset());
}

void MidiKeyboardDlg::keypadSpinBoxChange(int value)
{
    const int k = row_of_sender(m_lstKeypad, &KeypadEntry::pNote, sender());
    if (k < 0 || !m_boSendEnable)
        return;
    BYTE& key = m_presets[current_preset()].keys[k];
    key = key_with_note(key, value);
    updateKeyPodText(k);
    write_preset(&key, 1);
}

void MidiKeyboardDlg::keypadBtnClick()
{
    const int k = row_of_sender(m_lstKeypad, &KeypadEntry::pSwitch, sender());
    if (k < 0 || !m_boSendEnable)
        return;
    BYTE& key = m_presets[current_preset()].keys[k];
    key = key_with_switch(key, !key_is_on(key));
    updateKeyPodText(k);
    write_preset(&key, 1);
}

void MidiKeyboardDlg::pprCustomMidiChanged()
{
    const int t = row_of_sender(m_lstPpr, &PPREntry::pSysEx, sender());
    if (t < 0)
        return;
    t_sys& code = m_presets[current_preset()].transport[t].sysex;
    take_sysex_text(m_lstPpr[t].pSysEx, code, KEYBOARD_PRESETS_BLOCK.eArea,
                    KEYBOARD_PRESETS_BLOCK.dwAddress + image_offset(m_presets, &code));
}

void MidiKeyboardDlg::podData6Click()
{
    const int k = row_of_sender(m_lstPod, &PodEntry::pColor, sender());
    if (k < 0)
        return;
    m_nColorTarget = k;
    // One chooser at a time: an earlier one would go on colouring the pad
    // picked last.
    if (m_pColorDialog)
        m_pColorDialog->close();
    const SPadRecord& pad = m_presets[current_preset()].pad[k];
    auto* chooser = new QColorDialog(ui->selectColorStyle);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // The toolkit's own chooser, so that the host's style sheet reaches it
    // and every change of colour is reported at once.
    chooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    chooser->setCurrentColor(QColor(pad.red, pad.green, pad.blue));
    connect(chooser, &QColorDialog::currentColorChanged, this, &MidiKeyboardDlg::colorChanged);
    m_pColorDialog = chooser;
    chooser->show();
}

void MidiKeyboardDlg::colorChanged(QColor color)
{
    if (!color.isValid())
        return;
    const QSignalBlocker block(m_pColorDialog.data());
    SPadRecord& pad = m_presets[current_preset()].pad[m_nColorTarget];
    int r = 0, g = 0, b = 0;
    color.getRgb(&r, &g, &b);
    pad.red = BYTE(r);
    pad.green = BYTE(g);
    pad.blue = BYTE(b);
    m_lstPod[m_nColorTarget].pColor->setStyleSheet(QString::fromLatin1(PAD_COLOR_STYLE).arg(r).arg(g).arg(b));
    write_preset(&pad.red, 3);
}

// ---- device ticks and buttons ----------------------------------------------------------

void MidiKeyboardDlg::poll()
{
    if (poll_block(KEYBOARD_GLOBAL_BLOCK, &m_glob, &m_globRead))
    {
        initGlobData();
        changeUserConfig(current_preset());
    }
    const int p = current_preset();
    const SDeviceBlock head = {KEYBOARD_PRESETS_BLOCK.eArea,
                               KEYBOARD_PRESETS_BLOCK.dwAddress + keyboard_preset_address(p),
                               KEYBOARD_POLL_HEAD_SIZE};
    if (poll_block(head, &m_presets[p], m_presetHeadRead))
        changeUserConfig(p);
}

void MidiKeyboardDlg::on_button(QObject* button)
{
    if (button == ui->m_btnExportConfig)
        export_preset();
    else if (button == ui->m_btnImportConfig)
        import_preset();
}

void MidiKeyboardDlg::export_preset()
{
    export_image(QStringLiteral("Save config"), EXPORT_DIR_KEY, KEYBOARD_PRESET_FILE_FILTER,
                 reinterpret_cast<const BYTE*>(&m_presets[current_preset()]), qint64(KEYBOARD_PRESET_SIZE));
}

void MidiKeyboardDlg::import_preset()
{
    // Held from the file's choice on, so that the preset it goes to cannot
    // change under it.
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    const int p = current_preset();
    SKeyboardPreset preset;
    if (!import_image(QStringLiteral("Open config"), IMPORT_DIR_KEY, KEYBOARD_PRESET_FILE_FILTER,
                      reinterpret_cast<BYTE*>(&preset), qint64(sizeof(preset))))
        return;
    // An import of a whole preset: greyed while it is written, and what is
    // typed meanwhile is not kept.
    op.set_dialog_disabled(true);
    m_presets[p] = preset;
    // The whole preset in one write, so the device never holds half of it.
    const DWORD address = KEYBOARD_PRESETS_BLOCK.dwAddress + keyboard_preset_address(p);
    if (!write_block(KEYBOARD_PRESETS_BLOCK.eArea, address, reinterpret_cast<const BYTE*>(&m_presets[p]),
                     KEYBOARD_PRESET_SIZE))
    {
        // The preset shows what the device kept, not the file.
        settle_failed_write(KEYBOARD_PRESETS_BLOCK.eArea, address, KEYBOARD_PRESET_SIZE);
        return;
    }
    changeUserConfig(p);
    ZERE::AfxMessageBox(tr("Import success!"));
}

// ---- hot-spots -------------------------------------------------------------------------

int MidiKeyboardDlg::hot_spot_group(int hotSpot) const
{
    for (int g = 0; g < int(std::size(HOT_SPOT_GROUPS)); ++g)
        if (hotSpot >= HOT_SPOT_GROUPS[g].nFirst &&
            hotSpot < HOT_SPOT_GROUPS[g].nFirst + HOT_SPOT_GROUPS[g].nCount)
            return g;
    return -1;
}

bool MidiKeyboardDlg::is_group_selected(int group) const
{
    const int page = ui->m_tabAlone->currentIndex();
    return page == HOT_SPOT_GROUPS[group].nFirstPage || page == HOT_SPOT_GROUPS[group].nSecondPage;
}

void MidiKeyboardDlg::set_group_style(int group, const QString& style)
{
    const SHotSpotGroup& g = HOT_SPOT_GROUPS[group];
    for (int i = g.nFirst; i < g.nFirst + g.nCount; ++i)
        m_lstHotSpot[i]->setStyleSheet(style);
}

void MidiKeyboardDlg::clear_hot_spot_styles()
{
    for (QPushButton* b : qAsConst(m_lstHotSpot))
        b->setStyleSheet(QString());
}

void MidiKeyboardDlg::tabAloneToggle(int index)
{
    clear_hot_spot_styles();
    // A click beside the tabs reports -1: no page, nothing to mark.
    if (index < 0)
        return;
    for (int g = 0; g < int(std::size(HOT_SPOT_GROUPS)); ++g)
    {
        if (index == HOT_SPOT_GROUPS[g].nFirstPage)
            set_group_style(g, QString::fromLatin1(FIRST_BANK_BORDER));
        else if (index == HOT_SPOT_GROUPS[g].nSecondPage)
            set_group_style(g, QString::fromLatin1(SECOND_BANK_BORDER));
    }
}

bool MidiKeyboardDlg::eventFilter(QObject* watched, QEvent* event)
{
    int hotSpot = -1;
    for (int i = 0; i < m_lstHotSpot.size(); ++i)
        if (static_cast<QObject*>(m_lstHotSpot[i]) == watched)
            hotSpot = i;
    // A filter sees the events of a disabled hot-spot too: while the form
    // takes no input, neither do they.
    if (hotSpot < 0 || !accepts_input())
        return CMidiDeviceEditorBase::eventFilter(watched, event);
    const int group = hot_spot_group(hotSpot);
    const SHotSpotGroup& g = HOT_SPOT_GROUPS[group];
    switch (event->type())
    {
    case QEvent::HoverEnter:
        if (is_group_selected(group))
            return true;
        set_group_style(group, QString::fromLatin1(HOVER_BORDER));
        // The keybed's hot-spot also shows its own hover rule.
        if (group == KEYBED_GROUP)
            return CMidiDeviceEditorBase::eventFilter(watched, event);
        return true;
    case QEvent::HoverLeave:
        if (!is_group_selected(group))
            set_group_style(group, QString());
        return true;
    case QEvent::MouseButtonPress:
    {
        // A press on a bank's hot-spot while its first page is open opens
        // the second one; the hot-spot itself never sees the press.
        clear_hot_spot_styles();
        const bool second = g.nSecondPage >= 0 && ui->m_tabAlone->currentIndex() == g.nFirstPage;
        ui->m_tabAlone->setCurrentIndex(second ? g.nSecondPage : g.nFirstPage);
        set_group_style(group, QString::fromLatin1(second ? SECOND_BANK_BORDER : FIRST_BANK_BORDER));
        return true;
    }
    default:
        return CMidiDeviceEditorBase::eventFilter(watched, event);
    }
}
