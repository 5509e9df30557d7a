#include "UI/Dialog/MidiKeyboard/MidiKeyboard.h"

#include "ui_MidiKeyboard.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

// The rows of pads, knobs, transport buttons and keys that the editor builds
// on the pages of the form, and how they follow the stored values.

namespace
{
// clang-format off
const char* const KEY_OFF_STYLE =
    "QPushButton{border:1px solid rgb(51, 234, 184);background-color:rgb(0, 0, 0);border-radius:0;"
        "color:rgb(51, 234, 184);}"
    "QPushButton::hover{border:1px solid rgb(255, 255, 255);color:rgb(255, 255, 255);}";
const char* const KEY_ON_STYLE =
    "QPushButton{border:1px solid rgb(51, 234, 184);background-color: rgb(0, 0, 0);border-radius:0;"
        "color:rgb(255, 255, 255);}"
    "QPushButton::hover{border:1px solid rgb(255, 255, 255);color:rgb(255, 255, 255);}";
const char* const KEY_NUMBER_STYLE =
    "QLabel{qproperty-alignment:AlignCenter;border-top:1px solid rgb(51, 234, 184);"
        "border-left:1px solid rgb(51, 234, 184);border-bottom:1px solid rgb(51, 234, 184);}";
// clang-format on
const char* const ROW_TITLE_STYLE = "font-size:20px;";
const char* const KEY_NOTE_STYLE = "QSpinBox{border:1px solid rgb(51, 234, 184);border-radius:0}";
const char* const KEY_NAME_STYLE = "QLabel{qproperty-alignment:AlignCenter;}";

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
} // namespace

// ---- building ----------------------------------------------------------------------------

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
