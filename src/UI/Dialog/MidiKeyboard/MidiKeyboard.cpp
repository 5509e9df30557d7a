#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"

#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "ZERE/GeneralFunctions.h"
#include "ui_MidiKeyboard.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>

#include <cstring>
#include <iterator>

namespace
{
const SMidiEditorConfig KEYBOARD_EDITOR_CONFIG = {
    512,  // the link hands over at most this much per monitor tick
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
const char* const KEY_OFF_STYLE =
    "QPushButton{border:1px solid rgb(51, 234, 184);background-color:rgb(0, 0, "
    "0);border-radius:0;color:rgb(51, "
    "234, 184);}QPushButton::hover{border:1px solid rgb(255, 255, 255);color:rgb(255, 255, 255);}";
const char* const KEY_ON_STYLE =
    "QPushButton{border:1px solid rgb(51, 234, 184);background-color: rgb(0, 0, "
    "0);border-radius:0;color:rgb(255, "
    "255, 255);}QPushButton::hover{border:1px solid rgb(255, 255, 255);color:rgb(255, 255, 255);}";
const char* const PAD_COLOR_STYLE = "QPushButton{background-color:rgb(%1,%2,%3)}";
const char* const ROW_TITLE_STYLE = "font-size:20px;";
const char* const KEY_NUMBER_STYLE = "QLabel{qproperty-alignment:AlignCenter;border-top:1px solid rgb(51, "
                                     "234, 184);border-left:1px solid rgb(51, "
                                     "234, 184);border-bottom:1px solid rgb(51, 234, 184);}";
const char* const KEY_NOTE_STYLE = "QSpinBox{border:1px solid rgb(51, 234, 184);border-radius:0}";
const char* const KEY_NAME_STYLE = "QLabel{qproperty-alignment:AlignCenter;}";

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
const SBinding GLOBAL_ROWS[] = {
    combo("m_cbPadcurve").at(GLOB_AT(padCurve)),
    combo("m_cbKeycurve").at(GLOB_AT(keyCurve)),
    spin("m_sbPitchdet").at(GLOB_AT(pitchStep)).range(1, 200),
    toggle("m_sbPadaft").at(GLOB_AT(padAftertouch)),
    combo("m_cbMajor").at(GLOB_AT(arp.scaleType)),
    combo("m_cbScale").at(GLOB_AT(arp.scaleRoot)).none_item(OFF_BYTE),
    combo("m_cbChord").at(GLOB_AT(arp.chord)).none_item(OFF_BYTE),
    combo("m_cbMode").at(GLOB_AT(arp.arpMode)),
    combo("m_cbOct").at(GLOB_AT(arp.arpOctave)),
    spin("m_sbGate").at(GLOB_AT(arp.gate)).range(20, 100),
    spin("m_sbSwing").at(GLOB_AT(arp.swing)).range(50, 75),
    toggle("m_scLatch").at(GLOB_AT(arp.latch)),
    combo("m_cbTime").at(GLOB_AT(arp.timeDiv)),
    toggle("m_scSync").at(GLOB_AT(arp.sync)),
    spin("m_sbTempo").at(GLOB_AT(arp.tempo)).bytes(2).range(30, 300),
    combo("m_cbInputmode").at(GLOB_AT(arp.imputMode)),
};

// The preset widgets of the form; offsets within one preset.
const SBinding PRESET_ROWS[] = {
    combo("m_cbKeybedChan").at(PRESET_AT(keybed.channel)),
    spin("m_sbKeybedOctave").at(PRESET_AT(keybed.octave)).range(-3, 3).is_signed(),
    spin("m_sbKeybedTranspose").at(PRESET_AT(keybed.transpose)).range(-12, 12).is_signed(),
    spin("m_sbKeybedMin").at(PRESET_AT(keybed.minVel)).range(0, 127),
    spin("m_sbKeybedMax").at(PRESET_AT(keybed.maxVel)).range(0, 127),
    combo("m_cbMpPictchChan").at(PRESET_AT(pitchChannel)),
    combo("m_cbMpModChan").at(PRESET_AT(modChannel)),
    // The box's own range: the device's users know this control as 0 to 99.
    spin("m_sbMpModCC").at(PRESET_AT(modCc)).range(0, 99),
    spin("m_sbMpModMin").at(PRESET_AT(modMin)).range(0, 127),
    spin("m_sbMpModMax").at(PRESET_AT(modMax)).range(0, 127),
    combo("m_cbSustainType").at(PRESET_AT(pedalType)),
    combo("m_cbSustainChan").at(PRESET_AT(pedalChannel)),
    spin("m_sbSustainCc").at(PRESET_AT(pedalCc)).range(0, 127),
    spin("m_sbSustainUp").at(PRESET_AT(pedalUp)).range(0, 127),
    spin("m_sbSustainDown").at(PRESET_AT(pedalDown)).range(0, 127),
};
// clang-format on

#undef GLOB_AT
#undef PRESET_AT

// Items of the lists built in code.
const char* const PAD_TYPES[] = {"Note", "CC Toggle", "Momentary", "Program", "MCP"};
const char* const KNOB_TYPES[] = {"CC", "Aftertouch", "MCP", "CW"};
const char* const KNOB_SPEEDS[] = {"Lowest", "Low", "Normal", "Fast", "Fastest"};
const char* const TRANSPORT_MODES[] = {"CC Single", "CC Toggle", "CC Push", "Program", "Custom", "MCP"};
const char* const TRANSPORT_TITLES[] = {"PLAY", "STOP", "REC"};

// Layout of the rows built in code: four pads or knobs, or the three
// transport buttons, side by side on a page.
constexpr int ROW_COLUMN_WIDTH = 330;
constexpr int ROW_Y[] = {10, 50, 90, 130, 170, 210, 250}; // title, then one control per line
constexpr int ROW_CAPTION_X = 16;                         // pads and knobs
constexpr int ROW_CAPTION_WIDTH = 70;
constexpr int TRANSPORT_CAPTION_X = 20;
constexpr int TRANSPORT_CAPTION_WIDTH = 65;
constexpr int ROW_CONTROL_X = 90;
constexpr int ROW_NAME_X = 140; // over the middle of the number box, clear of its arrows
constexpr int CONTROL_WIDTH = 200;
constexpr int CONTROL_HEIGHT = 30;
constexpr int NUMBER_MAX = 127; // controller, note and value bytes

// Five keys per line on the keybed page.
constexpr int KEYS_PER_LINE = 5;
constexpr int KEY_CELL_X = 420;
constexpr int KEY_CELL_WIDTH = 180;
constexpr int KEY_CELL_Y = 10;
constexpr int KEY_CELL_HEIGHT = 59;

QLabel* make_label(QWidget* page, const QString& text, const QRect& r, const char* style = nullptr,
                   const QString& name = QString())
{
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    l->setGeometry(r);
    if (style)
        l->setStyleSheet(QString::fromLatin1(style));
    return l;
}

QLabel* make_title(QWidget* page, const QString& text, int x)
{
    QLabel* l = make_label(page, text, QRect(x + 20, ROW_Y[0], 270, CONTROL_HEIGHT), ROW_TITLE_STYLE);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QComboBox* make_combo(QWidget* page, const QString& name, const QStringList& items, const QRect& r)
{
    auto* c = new QComboBox(page);
    c->setObjectName(name);
    c->setGeometry(r);
    c->addItems(items);
    return c;
}

QSpinBox* make_spin(QWidget* page, const QString& name, const QRect& r)
{
    auto* s = new QSpinBox(page);
    s->setObjectName(name);
    s->setGeometry(r);
    return s;
}

QRect control_at(int x, int line)
{
    return QRect(x + ROW_CONTROL_X, ROW_Y[line], CONTROL_WIDTH, CONTROL_HEIGHT);
}

QRect caption_at(int x, int line)
{
    return QRect(x + ROW_CAPTION_X, ROW_Y[line], ROW_CAPTION_WIDTH, CONTROL_HEIGHT);
}

QRect name_at(int x, int line)
{
    return QRect(x + ROW_NAME_X, ROW_Y[line], 130, CONTROL_HEIGHT);
}

QString row_name(const char* kind, int index, const char* field)
{
    return QStringLiteral("%1%2_%3").arg(QLatin1String(kind)).arg(index + 1).arg(QLatin1String(field));
}

void set_shown(std::initializer_list<QWidget*> widgets, bool shown)
{
    for (QWidget* w : widgets)
        w->setVisible(shown);
}

// The index of the button in the list, or -1.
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
    m_pGlobTable = new CBindingTable(this, GLOBAL_ROWS, int(std::size(GLOBAL_ROWS)), this);
    m_pGlobTable->set_image(reinterpret_cast<BYTE*>(&m_glob), int(sizeof(m_glob)));
    m_pPresetTable = new CBindingTable(this, PRESET_ROWS, int(std::size(PRESET_ROWS)), this);
    m_pPresetTable->set_image(reinterpret_cast<BYTE*>(m_presets), int(sizeof(m_presets)));
}

void MidiKeyboardDlg::initView()
{
    ui->m_midiCodeView->setReadOnly(true);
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

    if (read)
    {
        set_image_read(true);
        initGlobData();
        changeUserConfig(current_preset());
        return;
    }
    update_views();
    set_image_read(false);
    ZERE::AfxMessageBox(tr("Read data failed !"));
}

void MidiKeyboardDlg::add_row_binding(const SBinding& binding, const QString& name,
                                      std::function<void()> view)
{
    m_dqRowNames.push_back(name.toLatin1());
    SBinding b = binding;
    b.pszName = m_dqRowNames.back().constData();
    m_vecRowBindings.push_back(b);
    m_vecRowViews.push_back(std::move(view));
}

void MidiKeyboardDlg::build_pad_rows()
{
    QWidget* const pages[] = {ui->pads1, ui->pads2, ui->pads3, ui->pads4};
    QStringList types, channels;
    for (const char* t : PAD_TYPES)
        types << tr(t);
    for (int c = 1; c <= MIDI_CHANNEL_COUNT; ++c)
        channels << tr("Channel %1").arg(c);
    const SKeyboardPreset& p0 = m_presets[0];
    for (int k = 0; k < KEYBOARD_PAD_COUNT; ++k)
    {
        QWidget* page = pages[k / 4];
        const int x = (k % 4) * ROW_COLUMN_WIDTH;
        make_title(page, tr("Pad %1").arg(k + 1), x);
        PodEntry e;
        e.pTypeCaption =
            make_label(page, tr("Type"), caption_at(x, 1), nullptr, row_name("pad", k, "typeCaption"));
        e.pType = make_combo(page, row_name("pad", k, "type"), types, control_at(x, 1));
        e.pChannelCaption =
            make_label(page, tr("Channel"), caption_at(x, 2), nullptr, row_name("pad", k, "channelCaption"));
        e.pChannel = make_combo(page, row_name("pad", k, "channel"), channels, control_at(x, 2));
        e.pData1Caption =
            make_label(page, tr("Note"), caption_at(x, 3), nullptr, row_name("pad", k, "data1Caption"));
        e.pData1 = make_spin(page, row_name("pad", k, "data1"), control_at(x, 3));
        e.pName = make_label(page, QString(), name_at(x, 3), nullptr, row_name("pad", k, "name"));
        e.pData2Caption =
            make_label(page, tr("MinVel"), caption_at(x, 4), nullptr, row_name("pad", k, "data2Caption"));
        e.pData2 = make_spin(page, row_name("pad", k, "data2"), control_at(x, 4));
        e.pData3Caption =
            make_label(page, tr("MaxVel"), caption_at(x, 5), nullptr, row_name("pad", k, "data3Caption"));
        e.pData3 = make_spin(page, row_name("pad", k, "data3"), control_at(x, 5));
        e.pColorCaption =
            make_label(page, tr("Color"), caption_at(x, 6), nullptr, row_name("pad", k, "colorCaption"));
        e.pColor = new QPushButton(page);
        e.pColor->setObjectName(row_name("pad", k, "color"));
        e.pColor->setGeometry(control_at(x, 6));
        e.pColor->setCursor(Qt::PointingHandCursor);
        m_lstPod << e;

        const SPadRecord& pad = p0.pad[k];
        auto view = [this, k]() { updatePodView(k); };
        add_row_binding(combo("").at(int(image_offset(p0, &pad.type))), e.pType->objectName(), view);
        add_row_binding(combo("").at(int(image_offset(p0, &pad.channel))), e.pChannel->objectName(), nullptr);
        add_row_binding(spin("").at(int(image_offset(p0, &pad.data1))).range(0, NUMBER_MAX),
                        e.pData1->objectName(), view);
        add_row_binding(spin("").at(int(image_offset(p0, &pad.data2))).range(0, NUMBER_MAX),
                        e.pData2->objectName(), nullptr);
        add_row_binding(spin("").at(int(image_offset(p0, &pad.data3))).range(0, NUMBER_MAX),
                        e.pData3->objectName(), nullptr);
    }
}

void MidiKeyboardDlg::build_knob_rows()
{
    QWidget* const pages[] = {ui->knobs1, ui->knobs2, ui->knobs3, ui->knobs4};
    QStringList types, speeds, channels;
    for (const char* t : KNOB_TYPES)
        types << tr(t);
    for (const char* s : KNOB_SPEEDS)
        speeds << tr(s);
    for (int c = 1; c <= MIDI_CHANNEL_COUNT; ++c)
        channels << tr("Channel %1").arg(c);
    const SKeyboardPreset& p0 = m_presets[0];
    for (int k = 0; k < KEYBOARD_KNOB_COUNT; ++k)
    {
        QWidget* page = pages[k / 4];
        const int x = (k % 4) * ROW_COLUMN_WIDTH;
        make_title(page, tr("Knob %1").arg(k + 1), x);
        KonbsEntry e;
        e.pTypeCaption =
            make_label(page, tr("Type"), caption_at(x, 1), nullptr, row_name("knob", k, "typeCaption"));
        e.pType = make_combo(page, row_name("knob", k, "type"), types, control_at(x, 1));
        e.pSpeedCaption =
            make_label(page, tr("Speed"), caption_at(x, 2), nullptr, row_name("knob", k, "speedCaption"));
        e.pSpeed = make_combo(page, row_name("knob", k, "speed"), speeds, control_at(x, 2));
        e.pChannelCaption =
            make_label(page, tr("Channel"), caption_at(x, 3), nullptr, row_name("knob", k, "channelCaption"));
        e.pChannel = make_combo(page, row_name("knob", k, "channel"), channels, control_at(x, 3));
        e.pCcCaption =
            make_label(page, tr("CC"), caption_at(x, 4), nullptr, row_name("knob", k, "ccCaption"));
        e.pCc = make_spin(page, row_name("knob", k, "cc"), control_at(x, 4));
        e.pName = make_label(page, QString(), name_at(x, 4), nullptr, row_name("knob", k, "name"));
        e.pMinCaption =
            make_label(page, tr("Min"), caption_at(x, 5), nullptr, row_name("knob", k, "minCaption"));
        e.pMin = make_spin(page, row_name("knob", k, "min"), control_at(x, 5));
        e.pMaxCaption =
            make_label(page, tr("Max"), caption_at(x, 6), nullptr, row_name("knob", k, "maxCaption"));
        e.pMax = make_spin(page, row_name("knob", k, "max"), control_at(x, 6));
        m_lstKnob << e;

        const SKnobRecord& knob = p0.knob[k];
        auto view = [this, k]() { updateKnobView(k); };
        add_row_binding(combo("").at(int(image_offset(p0, &knob.type))), e.pType->objectName(), view);
        add_row_binding(combo("").at(int(image_offset(p0, &knob.speed))), e.pSpeed->objectName(), nullptr);
        add_row_binding(combo("").at(int(image_offset(p0, &knob.channel))), e.pChannel->objectName(),
                        nullptr);
        add_row_binding(spin("").at(int(image_offset(p0, &knob.cc))).range(0, NUMBER_MAX),
                        e.pCc->objectName(), view);
        add_row_binding(spin("").at(int(image_offset(p0, &knob.min))).range(0, NUMBER_MAX),
                        e.pMin->objectName(), nullptr);
        add_row_binding(spin("").at(int(image_offset(p0, &knob.max))).range(0, NUMBER_MAX),
                        e.pMax->objectName(), nullptr);
    }
}

void MidiKeyboardDlg::build_transport_rows()
{
    QStringList modes, channels;
    for (const char* m : TRANSPORT_MODES)
        modes << tr(m);
    for (int c = 1; c <= MIDI_CHANNEL_COUNT; ++c)
        channels << tr("Channel %1").arg(c);
    QWidget* page = ui->m_ppr;
    const SKeyboardPreset& p0 = m_presets[0];
    for (int t = 0; t < KEYBOARD_TRANSPORT_COUNT; ++t)
    {
        const int x = t * ROW_COLUMN_WIDTH;
        auto caption = [x](int line)
        { return QRect(x + TRANSPORT_CAPTION_X, ROW_Y[line], TRANSPORT_CAPTION_WIDTH, CONTROL_HEIGHT); };
        make_title(page, tr(TRANSPORT_TITLES[t]), x);
        PPREntry e;
        e.pModeCaption =
            make_label(page, tr("Mode"), caption(1), nullptr, row_name("transport", t, "modeCaption"));
        e.pMode = make_combo(page, row_name("transport", t, "mode"), modes, control_at(x, 1));
        e.pChannelCaption =
            make_label(page, tr("Channel"), caption(2), nullptr, row_name("transport", t, "channelCaption"));
        e.pChannel = make_combo(page, row_name("transport", t, "channel"), channels, control_at(x, 2));
        e.pValue1Caption =
            make_label(page, tr("CC"), caption(3), nullptr, row_name("transport", t, "value1Caption"));
        e.pValue1 = make_spin(page, row_name("transport", t, "value1"), control_at(x, 3));
        e.pName = make_label(page, QString(), name_at(x, 3), nullptr, row_name("transport", t, "name"));
        e.pValue2Caption =
            make_label(page, tr("Value1"), caption(4), nullptr, row_name("transport", t, "value2Caption"));
        e.pValue2 = make_spin(page, row_name("transport", t, "value2"), control_at(x, 4));
        e.pValue3Caption =
            make_label(page, tr("Value2"), caption(5), nullptr, row_name("transport", t, "value3Caption"));
        e.pValue3 = make_spin(page, row_name("transport", t, "value3"), control_at(x, 5));
        // Shown in the mode "Custom" only, over the rows it leaves out.
        e.pSysExCaption = make_label(page, tr("SysEx"), QRect(x + 20, ROW_Y[2], 270, CONTROL_HEIGHT), nullptr,
                                     row_name("transport", t, "sysExCaption"));
        e.pSysExCaption->setAlignment(Qt::AlignCenter);
        e.pSysEx = new QTextEdit(page);
        e.pSysEx->setObjectName(row_name("transport", t, "sysex"));
        e.pSysEx->setGeometry(x + 20, 120, 270, 120);
        e.pSysEx->setAcceptRichText(false);
        m_lstPpr << e;

        const SButtonRecord& button = p0.transport[t];
        auto view = [this, t]() { updatePprView(t); };
        add_row_binding(combo("").at(int(image_offset(p0, &button.mode))), e.pMode->objectName(), view);
        add_row_binding(combo("").at(int(image_offset(p0, &button.channel))), e.pChannel->objectName(),
                        nullptr);
        add_row_binding(spin("").at(int(image_offset(p0, &button.value1))).range(0, NUMBER_MAX),
                        e.pValue1->objectName(), view);
        add_row_binding(spin("").at(int(image_offset(p0, &button.value2))).range(0, NUMBER_MAX),
                        e.pValue2->objectName(), nullptr);
        add_row_binding(spin("").at(int(image_offset(p0, &button.value3))).range(0, NUMBER_MAX),
                        e.pValue3->objectName(), nullptr);
    }
}

void MidiKeyboardDlg::build_key_cells()
{
    QWidget* page = ui->KEYBED;
    for (int k = 0; k < KEYBOARD_KEY_COUNT; ++k)
    {
        const int x = KEY_CELL_X + (k % KEYS_PER_LINE) * KEY_CELL_WIDTH;
        const int y = KEY_CELL_Y + (k / KEYS_PER_LINE) * KEY_CELL_HEIGHT;
        KeypadEntry e;
        e.pNumber = make_label(page, QString::number(k + 1), QRect(x, y, 30, 41), KEY_NUMBER_STYLE,
                               row_name("key", k, "number"));
        e.pSwitch = new QPushButton(tr("OFF"), page);
        e.pSwitch->setObjectName(row_name("key", k, "switch"));
        e.pSwitch->setGeometry(x + 30, y, 115, 21);
        e.pSwitch->setStyleSheet(QString::fromLatin1(KEY_OFF_STYLE));
        e.pSwitch->setCursor(Qt::PointingHandCursor);
        e.pNote = make_spin(page, row_name("key", k, "note"), QRect(x + 30, y + 21, 115, 20));
        e.pNote->setStyleSheet(QString::fromLatin1(KEY_NOTE_STYLE));
        e.pNote->setRange(0, NUMBER_MAX);
        e.pName = make_label(page, QString(), QRect(x + 80, y + 21, 50, 20), KEY_NAME_STYLE,
                             row_name("key", k, "name"));
        m_lstKeypad << e;
    }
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
    {
        // Text that already stands for the stored message stays as typed, so
        // a refill does not move the cursor of someone typing.
        const t_sys& stored = preset.transport[t].sysex;
        t_sys shown;
        qStringToMidiCode(m_lstPpr[t].pSysEx->toPlainText(), &shown);
        if (std::memcmp(&shown, &stored, sizeof(t_sys)) != 0)
            m_lstPpr[t].pSysEx->setPlainText(midiCodeToQString(stored));
    }
    for (int k = 0; k < m_lstKeypad.size(); ++k)
        m_lstKeypad[k].pNote->setValue(key_note(preset.keys[k]));
    update_views();
}

void MidiKeyboardDlg::refill_widgets()
{
    initGlobData();
    changeUserConfig(current_preset());
}

void MidiKeyboardDlg::set_image_read(bool read)
{
    m_boImageRead = read;
    for (QWidget* w : {static_cast<QWidget*>(ui->m_tabGlob), static_cast<QWidget*>(ui->m_tabAlone),
                       static_cast<QWidget*>(ui->widget)})
        w->setEnabled(read);
    if (!read && m_pColorDialog)
        m_pColorDialog->close();
}

// ---- views ---------------------------------------------------------------------------------

void MidiKeyboardDlg::update_views()
{
    for (int k = 0; k < m_lstPod.size(); ++k)
        updatePodView(k);
    for (int k = 0; k < m_lstKnob.size(); ++k)
        updateKnobView(k);
    for (int t = 0; t < m_lstPpr.size(); ++t)
        updatePprView(t);
    for (int k = 0; k < m_lstKeypad.size(); ++k)
        updateKeyPodText(k);
    ui->m_sbMpModCCStr->setText(midi_controller_name(m_presets[current_preset()].modCc));
}

void MidiKeyboardDlg::updatePodView(int k)
{
    const PodEntry& e = m_lstPod[k];
    const SPadRecord& pad = m_presets[current_preset()].pad[k];
    set_shown({e.pChannelCaption, e.pChannel, e.pData2Caption, e.pData2, e.pData3Caption, e.pData3, e.pName},
              true);
    auto captions = [&e](const QString& d1, const QString& d2, const QString& d3)
    {
        e.pData1Caption->setText(d1);
        e.pData2Caption->setText(d2);
        e.pData3Caption->setText(d3);
    };
    e.pName->setText(midi_controller_name(pad.data1));
    switch (pad.type)
    {
    case KEYBOARD_PAD_NOTE:
        captions(tr("Note"), tr("MinVel"), tr("MaxVel"));
        e.pName->setText(midi_note_name(pad.data1));
        break;
    case KEYBOARD_PAD_CC_TOGGLE:
        captions(tr("CC"), tr("Value1"), tr("Value2"));
        break;
    case KEYBOARD_PAD_MOMENTARY:
        captions(tr("CC"), tr("Up"), tr("Down"));
        break;
    case KEYBOARD_PAD_PROGRAM:
        captions(tr("LSB"), tr("MSB"), tr("Program"));
        e.pName->hide();
        break;
    case KEYBOARD_PAD_MCP:
        e.pData1Caption->setText(tr("Note"));
        e.pName->setText(midi_note_name(pad.data1));
        set_shown({e.pChannelCaption, e.pChannel, e.pData2Caption, e.pData2, e.pData3Caption, e.pData3},
                  false);
        break;
    default:
        break;
    }
}

void MidiKeyboardDlg::updateKnobView(int k)
{
    const KonbsEntry& e = m_lstKnob[k];
    const SKnobRecord& knob = m_presets[current_preset()].knob[k];
    const bool cw = knob.type == KEYBOARD_KNOB_CW;
    e.pMinCaption->setText(cw ? tr("Left") : tr("Min"));
    e.pMaxCaption->setText(cw ? tr("Right") : tr("Max"));
    const bool cc = knob.type != KEYBOARD_KNOB_AFTERTOUCH && knob.type != KEYBOARD_KNOB_MCP;
    set_shown({e.pCcCaption, e.pCc, e.pName}, cc);
    e.pName->setText(midi_controller_name(knob.cc));
}

void MidiKeyboardDlg::updatePprView(int t)
{
    const PPREntry& e = m_lstPpr[t];
    const SButtonRecord& button = m_presets[current_preset()].transport[t];
    set_shown({e.pChannelCaption, e.pChannel, e.pValue1Caption, e.pValue1, e.pValue2Caption, e.pValue2,
               e.pValue3Caption, e.pValue3, e.pName},
              true);
    set_shown({e.pSysExCaption, e.pSysEx}, false);
    auto captions = [&e](const QString& v1, const QString& v2, const QString& v3)
    {
        e.pValue1Caption->setText(v1);
        e.pValue2Caption->setText(v2);
        e.pValue3Caption->setText(v3);
    };
    switch (button.mode)
    {
    case BUTTON_MODE_CC_SINGLE:
        captions(tr("CC"), tr("Value1"), tr("Value2"));
        set_shown({e.pValue3Caption, e.pValue3}, false);
        e.pName->setText(midi_controller_name(button.value1));
        break;
    case BUTTON_MODE_CC_TOGGLE:
    case BUTTON_MODE_CC_PUSH:
        captions(tr("CC"), tr("Value1"), tr("Value2"));
        e.pName->setText(midi_controller_name(button.value1));
        break;
    case BUTTON_MODE_PROGRAM:
        captions(tr("LSB"), tr("MSB"), tr("Program"));
        e.pName->hide();
        break;
    case BUTTON_MODE_CUSTOM:
        // The name label keeps its text beneath the SysEx box.
        set_shown({e.pChannelCaption, e.pChannel, e.pValue1Caption, e.pValue1, e.pValue2Caption, e.pValue2,
                   e.pValue3Caption, e.pValue3},
                  false);
        set_shown({e.pSysExCaption, e.pSysEx}, true);
        break;
    case KEYBOARD_BUTTON_MODE_MCP:
        e.pValue1Caption->setText(tr("Note"));
        set_shown({e.pChannelCaption, e.pChannel, e.pValue2Caption, e.pValue2, e.pValue3Caption, e.pValue3},
                  false);
        e.pName->setText(midi_note_name(button.value1));
        break;
    default:
        e.pName->setText(midi_controller_name(button.value1));
        break;
    }
}

void MidiKeyboardDlg::updateKeyPodText(int k)
{
    const KeypadEntry& e = m_lstKeypad[k];
    const BYTE key = m_presets[current_preset()].keys[k];
    const bool on = key_is_on(key);
    e.pSwitch->setText(on ? tr("ON") : tr("OFF"));
    e.pSwitch->setStyleSheet(QString::fromLatin1(on ? KEY_ON_STYLE : KEY_OFF_STYLE));
    e.pNote->setEnabled(on);
    e.pName->setText(midi_note_name(key_note(key)));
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
    changeUserConfig(index);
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
    // Showing the stored message changes nothing: a message the text cannot
    // hold (over 32 bytes) stays as the device has it until the user edits.
    const int t = row_of_sender(m_lstPpr, &PPREntry::pSysEx, sender());
    if (t < 0 || !m_boSendEnable)
        return;
    t_sys& code = m_presets[current_preset()].transport[t].sysex;
    const t_sys before = code;
    qStringToMidiCode(m_lstPpr[t].pSysEx->toPlainText(), &code);
    if (std::memcmp(&before, &code, sizeof(t_sys)) != 0)
        write_preset(&code, UINT(sizeof(code)));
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
    if (!m_boImageRead)
    {
        // Until the whole image has come once, each tick asks for all of it.
        if (read_blocks_in_operation())
        {
            set_image_read(true);
            refill_widgets();
        }
        return;
    }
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

void MidiKeyboardDlg::on_reconnected()
{
    if (!mirror_blocks_read())
    {
        set_image_read(false);
        ZERE::AfxMessageBox(tr("Read data failed !"));
        return;
    }
    set_image_read(true);
    refill_widgets();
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
    const QString path = ZERE::GetSaveFileName(this, "Save config", ZERE::readConfig(EXPORT_DIR_KEY),
                                               KEYBOARD_PRESET_FILE_FILTER);
    if (path.isEmpty())
        return;
    if (!write_image_file(path, m_presets[current_preset()]))
    {
        ZERE::AfxMessageBox(tr("Export failed!"));
        return;
    }
    ZERE::writeConfig(EXPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    ZERE::AfxMessageBox(tr("Export success!"));
}

void MidiKeyboardDlg::import_preset()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    const QString path = ZERE::GetOpenFileName(this, "Open config", ZERE::readConfig(IMPORT_DIR_KEY),
                                               KEYBOARD_PRESET_FILE_FILTER);
    if (path.isEmpty())
        return;
    SKeyboardPreset preset;
    const EImageFileResult result = read_image_file(path, preset);
    if (result == IMAGE_FILE_OPEN_FAILED)
        return;
    ZERE::writeConfig(IMPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    if (result == IMAGE_FILE_WRONG_SIZE)
    {
        ZERE::AfxMessageBox(image_file_size_text(path, qint64(sizeof(preset))));
        return;
    }
    if (result != IMAGE_FILE_OK)
    {
        ZERE::AfxMessageBox(tr("The file '%1' could not be read.").arg(QFileInfo(path).fileName()));
        return;
    }
    const int p = current_preset();
    m_presets[p] = preset;
    // The whole preset in one write, so the device never holds half of it.
    const bool written = write_block(KEYBOARD_PRESETS_BLOCK.eArea,
                                     KEYBOARD_PRESETS_BLOCK.dwAddress + keyboard_preset_address(p),
                                     reinterpret_cast<const BYTE*>(&m_presets[p]), KEYBOARD_PRESET_SIZE);
    changeUserConfig(p);
    if (written)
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
    if (hotSpot < 0 || is_operation_running())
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
