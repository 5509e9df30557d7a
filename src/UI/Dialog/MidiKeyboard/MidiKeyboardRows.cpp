/*
 * Builds the controls of the pads, knobs, transport buttons and keys, and sets their captions,
 * visibility and names from the current preset in memory. The build methods fill the entry lists,
 * and build_row also appends to the bindings, their names and their view callbacks, which initView
 * then hands to the row table. They must therefore run before that table is created and before
 * initEventSlot connects the entries. Later, a changed binding runs the view of its own row, while
 * a refill runs update_views over all rows.
 */
#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"

#include "ui_MidiKeyboard.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

#include <iterator>

// The rows of pads, knobs, transport buttons and keys that the editor builds
// on the pages of the form, and how they follow the stored values.

namespace
{
// clang-format off
const char* const KEY_OFF_STYLE =
    "QPushButton{border:1px solid rgb(51, 234, 184);background-color:rgb(0, 0, 0);border-radius:0;"
        "color:rgb(51, 234, 184);}"
    "QPushButton::hover{border:1px solid rgb(255, 255, 255);color:rgb(255, 255, 255);}";
// Differs from the off style in the text colour alone: white where a key that is off has the green
// of its border.
const char* const KEY_ON_STYLE =
    "QPushButton{border:1px solid rgb(51, 234, 184);background-color: rgb(0, 0, 0);border-radius:0;"
        "color:rgb(255, 255, 255);}"
    "QPushButton::hover{border:1px solid rgb(255, 255, 255);color:rgb(255, 255, 255);}";
// No right border: the switch and the note box adjoin the number on that side and draw their own.
const char* const KEY_NUMBER_STYLE =
    "QLabel{qproperty-alignment:AlignCenter;border-top:1px solid rgb(51, 234, 184);"
        "border-left:1px solid rgb(51, 234, 184);border-bottom:1px solid rgb(51, 234, 184);}";
// clang-format on
const char* const ROW_TITLE_STYLE = "font-size:20px;";
const char* const KEY_NOTE_STYLE = "QSpinBox{border:1px solid rgb(51, 234, 184);border-radius:0}";
const char* const KEY_NAME_STYLE = "QLabel{qproperty-alignment:AlignCenter;}";

// Items of the lists built in code.
const char* const PAD_TYPES[] = {"Note", "CC Toggle", "Momentary", "Program", "MCP"};
// build_row adds these texts without item data, so an item's position is the only number it has.
// Keep the order in step with the stored types that updateKnobView compares.
const char* const KNOB_TYPES[] = {"CC", "Aftertouch", "MCP", "CW"};
const char* const KNOB_SPEEDS[] = {"Lowest", "Low", "Normal", "Fast", "Fastest"};
const char* const TRANSPORT_MODES[] = {"CC Single", "CC Toggle", "CC Push", "Program", "Custom", "MCP"};
// Indexed by transport button, so it needs a title for each of KEYBOARD_TRANSPORT_COUNT.
const char* const TRANSPORT_TITLES[] = {"PLAY", "STOP", "REC"};

// Layout of the rows built in code: four pads or knobs, or the three
// transport buttons, side by side on a page.
constexpr int ROW_COLUMN_WIDTH = 330;
// Lines are 40 apart and controls 30 high, which leaves a gap of 10. A row field's nLine indexes
// this array and must stay within 0 to 6.
constexpr int ROW_Y[] = {10, 50, 90, 130, 170, 210, 250}; // title, then one control per line
constexpr int ROW_CAPTION_X = 16;                         // pads and knobs
constexpr int ROW_CAPTION_WIDTH = 70;
constexpr int TRANSPORT_CAPTION_X = 20;
constexpr int TRANSPORT_CAPTION_WIDTH = 65;
// Captions end at 16 + 70 = 86 or 20 + 65 = 85, just short of this. The control ends at 90 + 200 =
// 290, which leaves 40 before the next column.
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

// The page becomes the label's parent and deletes it, so callers keep plain pointers. With a null
// style the label takes whatever style sheet it inherits.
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

// Spans 20 to 290 of the column, so the centred title ends flush with the controls below it.
QLabel* make_title(QWidget* page, const QString& text, int x)
{
    QLabel* l = make_label(page, text, QRect(x + 20, ROW_Y[0], 270, CONTROL_HEIGHT), ROW_TITLE_STYLE);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Sets no range: a new QSpinBox stops at 99, so the caller has to widen it before a higher value
// can be shown.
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

// Ends at 140 + 130 = 270, which leaves the last 20 of the number box free for its arrows.
QRect name_at(int x, int line)
{
    return QRect(x + ROW_NAME_X, ROW_Y[line], 130, CONTROL_HEIGHT);
}

// Takes an index from 0 but counts from 1 in the name: "pad", 0, "type" gives "pad1_type". The row
// table looks controls up by these names, so each has to be unique within the dialog.
QString row_name(const char* kind, int index, const char* field)
{
    return QStringLiteral("%1%2_%3").arg(QLatin1String(kind)).arg(index + 1).arg(QLatin1String(field));
}

// The widgets are children of a page, so showing one whose page is not in front opens no window;
// it appears along with its page.
void set_shown(std::initializer_list<QWidget*> widgets, bool shown)
{
    for (QWidget* w : widgets)
        w->setVisible(shown);
}
} // namespace

// Where a row lies: its page, kind and number (which name its widgets),
// its column and its captions' place.
struct SRowPlace
{
    QWidget* pPage;
    const char* pszKind;
    // Counted from 0; titles and widget names show it plus one.
    int nIndex;
    // Left edge of the column on the page; the caption's place below is relative to it.
    int nX;
    int nCaptionX;
    int nCaptionWidth;
};

// One captioned control of a row: a list (the items given, or the sixteen
// channels) or a number box of 0 to 127, on a line of the row, bound to a
// byte of the record.
template <class TEntry> struct SRowField
{
    int nLine;
    const char* pszField;   // names the control "<kind><number>_<field>"
    const char* pszCaption; // the views may change it
    size_t nOffset;         // in the record
    bool boView;            // a change updates the row's view
    QLabel* TEntry::*pCaption;
    // Set for a list, null for a number box. build_row branches on it and uses pNumber without a
    // check when it is null, so one of the two must be set.
    QComboBox* TEntry::*pList;
    // Null in a list field means the channel names; nItems is then not read.
    const char* const* pItems;
    int nItems;
    QSpinBox* TEntry::*pNumber;
};

namespace
{
using Pod = MidiKeyboardDlg::PodEntry;
using Knob = MidiKeyboardDlg::KonbsEntry;
using Ppr = MidiKeyboardDlg::PPREntry;

// clang-format off
const SRowField<Pod> POD_FIELDS[] = {
    {1, "type",    "Type",    offsetof(SPadRecord, type),    true,  &Pod::pTypeCaption,    &Pod::pType,    PAD_TYPES, int(std::size(PAD_TYPES)), nullptr},
    {2, "channel", "Channel", offsetof(SPadRecord, channel), false, &Pod::pChannelCaption, &Pod::pChannel, nullptr,   0, nullptr},
    {3, "data1",   "Note",    offsetof(SPadRecord, data1),   true,  &Pod::pData1Caption,   nullptr,        nullptr,   0, &Pod::pData1},
    {4, "data2",   "MinVel",  offsetof(SPadRecord, data2),   false, &Pod::pData2Caption,   nullptr,        nullptr,   0, &Pod::pData2},
    {5, "data3",   "MaxVel",  offsetof(SPadRecord, data3),   false, &Pod::pData3Caption,   nullptr,        nullptr,   0, &Pod::pData3},
};
// Only type and cc ask for the view: type decides the captions and what is visible, cc the
// controller name. The other bytes affect nothing but their own control.
const SRowField<Knob> KNOB_FIELDS[] = {
    {1, "type",    "Type",    offsetof(SKnobRecord, type),    true,  &Knob::pTypeCaption,    &Knob::pType,    KNOB_TYPES,  int(std::size(KNOB_TYPES)),  nullptr},
    {2, "speed",   "Speed",   offsetof(SKnobRecord, speed),   false, &Knob::pSpeedCaption,   &Knob::pSpeed,   KNOB_SPEEDS, int(std::size(KNOB_SPEEDS)), nullptr},
    {3, "channel", "Channel", offsetof(SKnobRecord, channel), false, &Knob::pChannelCaption, &Knob::pChannel, nullptr,     0, nullptr},
    {4, "cc",      "CC",      offsetof(SKnobRecord, cc),      true,  &Knob::pCcCaption,      nullptr,         nullptr,     0, &Knob::pCc},
    {5, "min",     "Min",     offsetof(SKnobRecord, min),     false, &Knob::pMinCaption,     nullptr,         nullptr,     0, &Knob::pMin},
    {6, "max",     "Max",     offsetof(SKnobRecord, max),     false, &Knob::pMaxCaption,     nullptr,         nullptr,     0, &Knob::pMax},
};
// As with the knobs, only the two bytes that updatePprView reads, mode and value1, trigger it. The
// captions here are starting texts that most modes replace.
const SRowField<Ppr> PPR_FIELDS[] = {
    {1, "mode",    "Mode",    offsetof(SButtonRecord, mode),    true,  &Ppr::pModeCaption,    &Ppr::pMode,    TRANSPORT_MODES, int(std::size(TRANSPORT_MODES)), nullptr},
    {2, "channel", "Channel", offsetof(SButtonRecord, channel), false, &Ppr::pChannelCaption, &Ppr::pChannel, nullptr,         0, nullptr},
    {3, "value1",  "CC",      offsetof(SButtonRecord, value1),  true,  &Ppr::pValue1Caption,  nullptr,        nullptr,         0, &Ppr::pValue1},
    {4, "value2",  "Value1",  offsetof(SButtonRecord, value2),  false, &Ppr::pValue2Caption,  nullptr,        nullptr,         0, &Ppr::pValue2},
    {5, "value3",  "Value2",  offsetof(SButtonRecord, value3),  false, &Ppr::pValue3Caption,  nullptr,        nullptr,         0, &Ppr::pValue3},
};
// clang-format on

QLabel* make_name(const SRowPlace& at, int line)
{
    // Left without text here; the view methods fill it in from the stored value.
    return make_label(at.pPage, QString(), name_at(at.nX, line), nullptr,
                      row_name(at.pszKind, at.nIndex, "name"));
}
} // namespace

// ---- building ----------------------------------------------------------------------------

template <class TEntry, size_t N>
TEntry MidiKeyboardDlg::build_row(const SRowField<TEntry> (&fields)[N], const SRowPlace& at, int recordOffset,
                                  const std::function<void()>& view)
{
    QStringList channels;
    for (int c = 1; c <= MIDI_CHANNEL_COUNT; ++c)
        channels << tr("Channel %1").arg(c);
    // Value-initialised, so the members no field covers, such as pName, are null until the calling
    // builder sets them.
    TEntry e{};
    for (const SRowField<TEntry>& f : fields)
    {
        const QString name = row_name(at.pszKind, at.nIndex, f.pszField);
        e.*f.pCaption =
            make_label(at.pPage, tr(f.pszCaption),
                       QRect(at.nX + at.nCaptionX, ROW_Y[f.nLine], at.nCaptionWidth, CONTROL_HEIGHT), nullptr,
                       name + "Caption");
        QWidget* control = nullptr;
        // Assumes a number box; a list replaces it below. The range travels with the binding
        // because the box itself is given none here.
        SBinding b = spin("").range(0, NUMBER_MAX);
        if (f.pList)
        {
            auto* list = new QComboBox(at.pPage);
            if (f.pItems)
                for (int i = 0; i < f.nItems; ++i)
                    list->addItem(tr(f.pItems[i]));
            else
                list->addItems(channels);
            e.*f.pList = list;
            control = list;
            b = combo("");
        }
        else
        {
            e.*f.pNumber = new QSpinBox(at.pPage);
            control = e.*f.pNumber;
        }
        control->setObjectName(name);
        control->setGeometry(control_at(at.nX, f.nLine));
        // The table finds the control by this name, which must outlive it.
        m_dqRowNames.push_back(name.toLatin1());
        // Points into the bytes held by m_dqRowNames. Appending to a deque leaves its elements in
        // place, so the pointers of earlier rows stay valid; altering or removing an entry would
        // break them.
        b.pszName = m_dqRowNames.back().constData();
        // The offset counts from the start of a preset, not of the whole image: changeUserConfig
        // moves the table's base to the preset on show.
        m_vecRowBindings.push_back(b.at(recordOffset + int(f.nOffset)));
        // Pushed for every field, with an empty function where no view is wanted, so that an index
        // here equals the binding's row. The handler of the row table's changed signal relies on
        // that and skips empty ones.
        m_vecRowViews.push_back(f.boView ? view : nullptr);
    }
    return e;
}

void MidiKeyboardDlg::build_pad_rows()
{
    // Four pads to a page: k = 5 goes to pads2, column 1, x = 330. The pad count must not exceed 4
    // * 4 = 16.
    QWidget* const pages[] = {ui->pads1, ui->pads2, ui->pads3, ui->pads4};
    // Preset 0 serves only to measure where a pad lies within a preset; none of its values are
    // read.
    const SKeyboardPreset& p0 = m_presets[0];
    for (int k = 0; k < KEYBOARD_PAD_COUNT; ++k)
    {
        const SRowPlace at = {pages[k / 4],     "pad", k, (k % 4) * ROW_COLUMN_WIDTH, ROW_CAPTION_X,
                              ROW_CAPTION_WIDTH};
        make_title(at.pPage, tr("Pad %1").arg(k + 1), at.nX);
        PodEntry e =
            build_row(POD_FIELDS, at, int(image_offset(p0, &p0.pad[k])), [this, k]() { updatePodView(k); });
        e.pName = make_name(at, 3);
        e.pColorCaption = make_label(at.pPage, tr("Color"), caption_at(at.nX, 6), nullptr,
                                     row_name("pad", k, "colorCaption"));
        // Not bound to the table, as a colour is three bytes: changeUserConfig paints the button,
        // and podData6Click and colorChanged handle edits.
        e.pColor = new QPushButton(at.pPage);
        e.pColor->setObjectName(row_name("pad", k, "color"));
        e.pColor->setGeometry(control_at(at.nX, 6));
        e.pColor->setCursor(Qt::PointingHandCursor);
        // Appended in order of k, because the views and the sender lookup use the list index as
        // the pad number.
        m_lstPod << e;
    }
}

void MidiKeyboardDlg::build_knob_rows()
{
    QWidget* const pages[] = {ui->knobs1, ui->knobs2, ui->knobs3, ui->knobs4};
    const SKeyboardPreset& p0 = m_presets[0];
    for (int k = 0; k < KEYBOARD_KNOB_COUNT; ++k)
    {
        const SRowPlace at = {pages[k / 4],  "knob",           k, (k % 4) * ROW_COLUMN_WIDTH,
                              ROW_CAPTION_X, ROW_CAPTION_WIDTH};
        make_title(at.pPage, tr("Knob %1").arg(k + 1), at.nX);
        KonbsEntry e = build_row(KNOB_FIELDS, at, int(image_offset(p0, &p0.knob[k])),
                                 [this, k]() { updateKnobView(k); });
        e.pName = make_name(at, 4);
        m_lstKnob << e;
    }
}

void MidiKeyboardDlg::build_transport_rows()
{
    const SKeyboardPreset& p0 = m_presets[0];
    for (int t = 0; t < KEYBOARD_TRANSPORT_COUNT; ++t)
    {
        const SRowPlace at = {
            ui->m_ppr, "transport", t, t * ROW_COLUMN_WIDTH, TRANSPORT_CAPTION_X, TRANSPORT_CAPTION_WIDTH};
        make_title(at.pPage, tr(TRANSPORT_TITLES[t]), at.nX);
        PPREntry e = build_row(PPR_FIELDS, at, int(image_offset(p0, &p0.transport[t])),
                               [this, t]() { updatePprView(t); });
        e.pName = make_name(at, 3);
        // Shown in the mode "Custom" only, over the rows it leaves out.
        e.pSysExCaption = make_label(at.pPage, tr("SysEx"), QRect(at.nX + 20, ROW_Y[2], 270, CONTROL_HEIGHT),
                                     nullptr, row_name("transport", t, "sysExCaption"));
        e.pSysExCaption->setAlignment(Qt::AlignCenter);
        e.pSysEx = new QTextEdit(at.pPage);
        e.pSysEx->setObjectName(row_name("transport", t, "sysex"));
        e.pSysEx->setGeometry(at.nX + 20, 120, 270, 120);
        // Pasted formatted text is reduced to plain characters.
        e.pSysEx->setAcceptRichText(false);
        m_lstPpr << e;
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
        // Note and switch of a key share one byte, so these two controls stay out of the binding
        // table; their own slots change one part of the byte each.
        e.pNote = make_spin(page, row_name("key", k, "note"), QRect(x + 30, y + 21, 115, 20));
        e.pNote->setStyleSheet(QString::fromLatin1(KEY_NOTE_STYLE));
        e.pNote->setRange(0, NUMBER_MAX);
        e.pName = make_label(page, QString(), QRect(x + 80, y + 21, 50, 20), KEY_NAME_STYLE,
                             row_name("key", k, "name"));
        m_lstKeypad << e;
    }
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
    // This label belongs to the form, not to a row. A change of the modulation controller reaches
    // it because the form's preset table runs the whole of update_views.
    ui->m_sbMpModCCStr->setText(midi_controller_name(m_presets[current_preset()].modCc));
}

// Reads the stored pad, not the widgets, so the new bytes must be in m_presets before this is
// called.
void MidiKeyboardDlg::updatePodView(int k)
{
    const PodEntry& e = m_lstPod[k];
    const SPadRecord& pad = m_presets[current_preset()].pad[k];
    // Shown first, since the previous type may have hidden some: a pad going from Program to Note
    // needs its name back.
    set_shown({e.pChannelCaption, e.pChannel, e.pData2Caption, e.pData2, e.pData3Caption, e.pData3, e.pName},
              true);
    auto captions = [&e](const QString& d1, const QString& d2, const QString& d3)
    {
        e.pData1Caption->setText(d1);
        e.pData2Caption->setText(d2);
        e.pData3Caption->setText(d3);
    };
    // The controller name is the default; Note and MCP replace it, as their data1 is a note
    // number.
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
    // An unknown type leaves all controls visible, with the captions they had before.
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
    // Tested by exclusion, so CW and any unknown type keep the controller box as well.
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
    // Hidden for every mode; Custom alone shows them again below.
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
        // The box was created after the name label and so lies above it: the label's 140 to 270 by
        // 130 to 160 falls inside the box's 20 to 290 by 120 to 240.
        set_shown({e.pSysExCaption, e.pSysEx}, true);
        break;
    case KEYBOARD_BUTTON_MODE_MCP:
        e.pValue1Caption->setText(tr("Note"));
        set_shown({e.pChannelCaption, e.pChannel, e.pValue2Caption, e.pValue2, e.pValue3Caption, e.pValue3},
                  false);
        e.pName->setText(midi_note_name(button.value1));
        break;
    // An unknown mode keeps all its value boxes and the earlier captions, and value1 is named as a
    // controller.
    default:
        e.pName->setText(midi_controller_name(button.value1));
        break;
    }
}

// Splits the key's byte into switch and note. It leaves the number in the note box alone;
// changeUserConfig sets that on a refill.
void MidiKeyboardDlg::updateKeyPodText(int k)
{
    const KeypadEntry& e = m_lstKeypad[k];
    const BYTE key = m_presets[current_preset()].keys[k];
    const bool on = key_is_on(key);
    e.pSwitch->setText(on ? tr("ON") : tr("OFF"));
    e.pSwitch->setStyleSheet(QString::fromLatin1(on ? KEY_ON_STYLE : KEY_OFF_STYLE));
    // The note of a key that is off cannot be edited, though its name is still shown.
    e.pNote->setEnabled(on);
    e.pName->setText(midi_note_name(key_note(key)));
}
