#include "UI/Dialog/DrxMixer/DrxMixer.h"

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "UI/Dialog/MidiDeviceEditor/KeyboardBindings.h"
#include "ZERE/GeneralFunctions.h"
#include "ui_DrxMixer.h"

#include <array>
#include <iterator>

namespace
{
const SMidiEditorConfig SURFACE_EDITOR_CONFIG = {
    1024,  // the monitor's buffer; the link hands over at most its staging size per tick
    true,  // refills keep quiet
    false, // monitor timer first
    SURFACE_FACTORY_FILE,
};

constexpr int MIDI_VALUE_MAX = 127; // every number of the surface is a 7-bit MIDI value

#define SLIDER_AT(field) int(offsetof(SSliderRecord, field))

// Rows of the selected slider; the table's base is that record's place in
// the preset area, as it is for the knob and button tables.
// clang-format off
const SBinding SLIDER_ROWS[] = {
    combo("cb_slider1").at(SLIDER_AT(type)),
    combo("cb_slider3").at(SLIDER_AT(channel)),
    spin("sp_slider4").at(SLIDER_AT(cc)).range(0, MIDI_VALUE_MAX),
    spin("sp_slider5").at(SLIDER_AT(min)).range(0, MIDI_VALUE_MAX),
    spin("sp_slider6").at(SLIDER_AT(max)).range(0, MIDI_VALUE_MAX),
};
// clang-format on

#undef SLIDER_AT

// The track-button and global-button panels edit the same record.
const SButtonNames TRACK_NAMES = {"cb_track1", "cb_track2", "sp_track3", "sp_track4", "sp_track5"};
const SButtonNames GLOBE_NAMES = {"cb_globe1", "cb_globe2", "sp_globe3", "sp_globe4", "sp_globe5"};

// Selector buttons, in pixels inside their containers: each strip of the
// surface is a slider and its track's column of buttons.
constexpr int SELECTOR_PITCH = 111;
constexpr int SELECTOR_MARGIN = 10;
constexpr int KNOB_SELECTOR_SIDE = 63;
constexpr int SLIDER_SELECTOR_WIDTH = 50;
constexpr int SLIDER_SELECTOR_HEIGHT = 225;
constexpr int TRACK_SELECTOR_LEFT = 75;
constexpr int TRACK_SELECTOR_TOP = 32;
constexpr int TRACK_SELECTOR_ROW_PITCH = 49;
constexpr int TRACK_SELECTOR_SIDE = 33;
// The eleven global buttons stand 77.8 pixels apart, cut to whole pixels;
// counted in tenths so that no rounding of 77.8 moves a button.
constexpr int GLOBE_SELECTOR_PITCH_TENTHS = 778;
constexpr int GLOBE_SELECTOR_WIDTH = 50;
constexpr int GLOBE_SELECTOR_HEIGHT = 25;

// The slider selectors share their container with the track buttons and
// carry the slider colour themselves.
const char* const SLIDER_SELECTOR_SHEET =
    "QPushButton{border:3px solid rgba(18, 137, 167, 100); background-color:rgba(18, 137, 167, 100); "
    "border-radius:4px;}\n"
    "QPushButton:hover{border:3px solid rgb(18, 137, 167);}\n"
    "QPushButton:disabled{border:3px solid rgb(18, 137, 167); background-color:rgba(18, 137, 167, 170);}";

QPushButton* make_selector(QWidget* container, const QRect& place)
{
    auto* button = new QPushButton(container);
    button->setGeometry(place);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The selected selector of a group is the disabled one; its panel's title
// names the control.
void mark_selected(const QList<QPushButton*>& group, int index, QGroupBox* panel = nullptr,
                   const QString& title = QString())
{
    for (int i = 0; i < group.size(); ++i)
        group[i]->setEnabled(i != index);
    if (panel != nullptr)
        panel->setTitle(title);
}

// The controller row of a knob or slider: its number is edited and named
// only in the types that send a controller.
void show_cc_row(QSpinBox* number, QLabel* name, bool cc)
{
    number->setEnabled(cc);
    name->setVisible(cc);
    if (cc)
        name->setText(midi_controller_name(number->value()));
}
} // namespace

DrxMixer::DrxMixer(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CMidiDeviceEditorBase(pUSB, SURFACE_EDITOR_CONFIG, parent, f), ui(new Ui_DrxMixer)
{
    ui->setupUi(this);
    fix_window();
    add_mirror_block(SURFACE_CURRENT_PRESET_BLOCK, &m_preset, false);
    add_mirror_block(SURFACE_PRESETS_BLOCK, &m_usr, true);
    initRange();
    initEventSlot();
    initView();
    start_machinery({ui->txtEdit_midiCodeView, ui->btn_clearMidiCode, ui->btn_savePreset,
                     ui->btn_resetFactory, ui->m_connectMask});
    fit_to_screen(screen_area_of(this));
}

DrxMixer::~DrxMixer() = default;

void DrxMixer::initRange()
{
    // The tables give the number boxes their range.
    BYTE* image = reinterpret_cast<BYTE*>(&m_usr);
    m_pKnobTable = new CBindingTable(this, KNOB_ROWS, int(std::size(KNOB_ROWS)), this);
    m_pSliderTable = new CBindingTable(this, SLIDER_ROWS, int(std::size(SLIDER_ROWS)), this);
    const std::array<SBinding, 5> trackRows = button_rows(TRACK_NAMES);
    const std::array<SBinding, 5> globeRows = button_rows(GLOBE_NAMES);
    m_track = {new CBindingTable(this, trackRows.data(), int(trackRows.size()), this),
               ui->cb_track1,
               ui->lbl_track2,
               ui->cb_track2,
               ui->lbl_track3,
               ui->sp_track3,
               ui->lbl_trackCC,
               ui->lbl_track4,
               ui->sp_track4,
               ui->lbl_track5,
               ui->sp_track5,
               ui->lbl_trackSys,
               ui->txt_trackSys};
    m_globe = {new CBindingTable(this, globeRows.data(), int(globeRows.size()), this),
               ui->cb_globe1,
               ui->lbl_globe2,
               ui->cb_globe2,
               ui->lbl_globe3,
               ui->sp_globe3,
               ui->lbl_globeCC,
               ui->lbl_globe4,
               ui->sp_globe4,
               ui->lbl_globe5,
               ui->sp_globe5,
               ui->lbl_globeSys,
               ui->txt_globeSys};
    for (CBindingTable* table : {m_pKnobTable, m_pSliderTable, m_track.pTable, m_globe.pTable})
        table->set_image(image, int(sizeof(m_usr)));
}

void DrxMixer::initEventSlot()
{
    const CBindingTable::Writer writer = [this](int offset, int length)
    {
        sendDataToDevice(SURFACE_PRESETS_BLOCK.eArea, SURFACE_PRESETS_BLOCK.dwAddress + DWORD(offset),
                         reinterpret_cast<const BYTE*>(&m_usr) + offset, UINT(length));
    };
    for (CBindingTable* table : {m_pKnobTable, m_pSliderTable, m_track.pTable, m_globe.pTable})
        table->set_writer(writer);
    // Captions and name labels follow the type, mode and number shown.
    connect(m_pKnobTable, &CBindingTable::changed, this, &DrxMixer::knobTypeChange);
    connect(m_pSliderTable, &CBindingTable::changed, this, &DrxMixer::sliderTypeChange);
    connect(m_track.pTable, &CBindingTable::changed, this, &DrxMixer::trackButtonTypeChange);
    connect(m_globe.pTable, &CBindingTable::changed, this, &DrxMixer::globeButtonTypeChange);
    for (QComboBox* c : {ui->cb_knob_daw, ui->cb_preset})
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DrxMixer::comBoxChange);
    for (QTextEdit* t : {ui->txt_trackSys, ui->txt_globeSys})
        connect(t, &QTextEdit::textChanged, this, &DrxMixer::txtChange);
    for (QPushButton* b : {ui->m_btnExportConfig, ui->m_btnExportAllConfig, ui->m_btnImportConfig})
    {
        connect(b, &QPushButton::clicked, this, &DrxMixer::btnClick);
        grey_when_disabled({b});
    }
}

void DrxMixer::initView()
{
    ui->m_connectMask->hide();
    for (int i = 0; i < SURFACE_KNOB_COUNT; ++i)
    {
        QPushButton* b =
            make_selector(ui->widget_knob, QRect(SELECTOR_MARGIN + SELECTOR_PITCH * i, SELECTOR_MARGIN,
                                                 KNOB_SELECTOR_SIDE, KNOB_SELECTOR_SIDE));
        connect(b, &QPushButton::clicked, this, [this, i]() { onKnobSelected(i); });
        m_lstKnobBtn.append(b);
    }
    for (int i = 0; i < SURFACE_SLIDER_COUNT; ++i)
    {
        QPushButton* b =
            make_selector(ui->widget_center, QRect(SELECTOR_MARGIN + SELECTOR_PITCH * i, SELECTOR_MARGIN,
                                                   SLIDER_SELECTOR_WIDTH, SLIDER_SELECTOR_HEIGHT));
        b->setStyleSheet(SLIDER_SELECTOR_SHEET);
        connect(b, &QPushButton::clicked, this, [this, i]() { onSliderSelected(i); });
        m_lstSliderBtn.append(b);
    }
    for (int i = 0; i < SURFACE_TRACK_COUNT; ++i)
        for (int j = 0; j < SURFACE_TRACK_BUTTONS; ++j)
        {
            QPushButton* b =
                make_selector(ui->widget_center, QRect(TRACK_SELECTOR_LEFT + SELECTOR_PITCH * i,
                                                       TRACK_SELECTOR_TOP + TRACK_SELECTOR_ROW_PITCH * j,
                                                       TRACK_SELECTOR_SIDE, TRACK_SELECTOR_SIDE));
            connect(b, &QPushButton::clicked, this, [this, i, j]() { onTrackButtonSelected(i, j); });
            m_lstTrackBtn.append(b);
        }
    for (int k = 0; k < SURFACE_GLOBE_COUNT; ++k)
    {
        QPushButton* b = make_selector(ui->widget_bottom,
                                       QRect(SELECTOR_MARGIN + GLOBE_SELECTOR_PITCH_TENTHS * k / 10,
                                             SELECTOR_MARGIN, GLOBE_SELECTOR_WIDTH, GLOBE_SELECTOR_HEIGHT));
        connect(b, &QPushButton::clicked, this, [this, k]() { onGlobeButtonSelected(k); });
        m_lstGlobeBtn.append(b);
    }
    for (const QList<QPushButton*>* group : {&m_lstKnobBtn, &m_lstSliderBtn, &m_lstTrackBtn, &m_lstGlobeBtn})
        mark_selected(*group, 0);
    const bool read = read_mirror_blocks();
    // Without the image the panels keep the form's values, captioned by
    // what those show.
    show_first_image(read,
                     [this]()
                     {
                         knobTypeChange();
                         sliderTypeChange();
                         trackButtonTypeChange();
                         globeButtonTypeChange();
                     });
}

bool DrxMixer::form_fits_screen(const QRect& available)
{
    return size_fits_screen(FORM_SIZE, available);
}

void DrxMixer::refill_widgets()
{
    CSendsOff quiet(this);
    setPreset(m_preset);
    ui->cb_preset->setCurrentIndex(m_preset);
    presetChange();
}

void DrxMixer::enable_editing(bool on)
{
    // Everything that shows, changes, saves or exports presets; the monitor
    // and its Clear stay usable. The selectors keep their look (a disabled
    // selector is the selected one) and choose nothing meanwhile.
    for (QWidget* w :
         {static_cast<QWidget*>(ui->cb_preset), static_cast<QWidget*>(ui->g_knob),
          static_cast<QWidget*>(ui->g_Slider), static_cast<QWidget*>(ui->g_trackButton),
          static_cast<QWidget*>(ui->g_globeButton), static_cast<QWidget*>(ui->btn_savePreset),
          static_cast<QWidget*>(ui->btn_resetFactory), static_cast<QWidget*>(ui->m_btnExportConfig),
          static_cast<QWidget*>(ui->m_btnExportAllConfig), static_cast<QWidget*>(ui->m_btnImportConfig)})
        w->setEnabled(on);
}

bool DrxMixer::after_factory_restore()
{
    // What the device took is shown, read back from it.
    return reload_blocks(true);
}

void DrxMixer::poll()
{
    // The player switches presets on the device; every preset's bytes are in
    // the mirror already, so only the number is read.
    if (!poll_block(SURFACE_CURRENT_PRESET_BLOCK, &m_preset, &m_presetRead))
        return;
    setPreset(m_preset);
    // A change of the list is taken as the user's choice: it selects the
    // preset on the device once and shows it.
    ui->cb_preset->setCurrentIndex(m_preset);
}

void DrxMixer::setPreset(unsigned char p)
{
    m_preset = BYTE(surface_current_preset(p));
}

void DrxMixer::presetChange()
{
    CSendsOff quiet(this);
    setKnobData(m_curKnob);
    setSliderData(m_curSlider);
    setTrackButtonData(m_curTrack, m_curTrackButton);
    setGlobButtonData(m_curGlobe);
}

void DrxMixer::setKnobData(int k)
{
    CSendsOff quiet(this);
    m_curKnob = k;
    ui->wgt_knob->setEnabled(ui->cb_knob_daw->currentIndex() != 0);
    m_pKnobTable->set_base(int(image_offset(m_usr, &m_usr[preset()].knob[k])));
    m_pKnobTable->refill();
    knobTypeChange();
}

void DrxMixer::setSliderData(int k)
{
    CSendsOff quiet(this);
    m_curSlider = k;
    m_pSliderTable->set_base(int(image_offset(m_usr, &m_usr[preset()].slider[k])));
    m_pSliderTable->refill();
    sliderTypeChange();
}

void DrxMixer::setTrackButtonData(int track, int row)
{
    m_curTrack = track;
    m_curTrackButton = row;
    fill_button_panel(m_track, track_record());
}

void DrxMixer::setGlobButtonData(int k)
{
    m_curGlobe = k;
    fill_button_panel(m_globe, globe_record());
}

void DrxMixer::fill_button_panel(const SButtonPanel& panel, SButtonRecord& record)
{
    CSendsOff quiet(this);
    panel.pTable->set_base(int(image_offset(m_usr, &record)));
    panel.pTable->refill();
    show_sysex_text(panel.pSysEx, record.sysex);
    button_view(panel);
}

void DrxMixer::knobTypeChange()
{
    ui->lbl_knob5->setText(tr("Min"));
    ui->lbl_knob6->setText(tr("Max"));
    const int type = ui->cb_knob1->currentIndex();
    if (type < SURFACE_KNOB_CC || type > SURFACE_KNOB_CW)
        return;
    show_cc_row(ui->sp_knob4, ui->lbl_knobCC, type == SURFACE_KNOB_CC || type == SURFACE_KNOB_CW);
    if (type == SURFACE_KNOB_CW)
    {
        ui->lbl_knob5->setText(tr("Left"));
        ui->lbl_knob6->setText(tr("Right"));
    }
}

void DrxMixer::sliderTypeChange()
{
    const int type = ui->cb_slider1->currentIndex();
    if (type < SURFACE_SLIDER_CC || type > SURFACE_SLIDER_DAW)
        return;
    show_cc_row(ui->sp_slider4, ui->lbl_sliderCC, type == SURFACE_SLIDER_CC);
}

void DrxMixer::button_view(const SButtonPanel& p)
{
    const int mode = p.pMode->currentIndex();
    const bool custom = mode == BUTTON_MODE_CUSTOM;
    for (QWidget* w :
         {static_cast<QWidget*>(p.pCap2), static_cast<QWidget*>(p.pChannel), static_cast<QWidget*>(p.pCap3),
          static_cast<QWidget*>(p.pValue1), static_cast<QWidget*>(p.pCap4), static_cast<QWidget*>(p.pCap5)})
        w->setVisible(!custom);
    p.pSysCap->setVisible(custom);
    p.pSysEx->setVisible(custom);
    if (custom)
    {
        // The message box lies over the value rows; what it covers is only
        // greyed.
        for (QWidget* w : {static_cast<QWidget*>(p.pChannel), static_cast<QWidget*>(p.pValue2),
                           static_cast<QWidget*>(p.pValue3)})
            w->setEnabled(false);
        return;
    }
    const bool note = mode == SURFACE_BUTTON_MODE_NOTE;
    p.pChannel->setEnabled(!note);
    p.pValue2->setEnabled(!note);
    p.pValue3->setEnabled(!note && mode != BUTTON_MODE_CC_SINGLE);
    const int value1 = p.pValue1->value();
    p.pName->setText(note ? midi_note_name(value1) : midi_controller_name(value1));
    switch (mode)
    {
    case BUTTON_MODE_CC_SINGLE:
    case BUTTON_MODE_CC_TOGGLE:
    case BUTTON_MODE_CC_PUSH:
        p.pCap3->setText(tr("CC"));
        p.pCap4->setText(tr("Value1"));
        p.pCap5->setText(tr("Value2"));
        p.pName->show();
        break;
    case BUTTON_MODE_PROGRAM:
        p.pCap3->setText(tr("LSB"));
        p.pCap4->setText(tr("MSB"));
        p.pCap5->setText(tr("Program"));
        p.pName->hide();
        break;
    case SURFACE_BUTTON_MODE_NOTE:
        p.pCap3->setText(tr("Note"));
        p.pName->show();
        break;
    default:
        break;
    }
}

void DrxMixer::onKnobSelected(int k)
{
    if (!mirror_blocks_read())
        return;
    mark_selected(m_lstKnobBtn, k, ui->g_knob, tr("Knob[%1]").arg(k + 1));
    setKnobData(k);
}

void DrxMixer::onSliderSelected(int k)
{
    if (!mirror_blocks_read())
        return;
    mark_selected(m_lstSliderBtn, k, ui->g_Slider, tr("Slider[%1]").arg(k + 1));
    setSliderData(k);
}

void DrxMixer::onTrackButtonSelected(int track, int row)
{
    if (!mirror_blocks_read())
        return;
    mark_selected(m_lstTrackBtn, track * SURFACE_TRACK_BUTTONS + row, ui->g_trackButton,
                  tr("Track Button[%1][%2]").arg(track + 1).arg(row + 1));
    setTrackButtonData(track, row);
}

void DrxMixer::onGlobeButtonSelected(int k)
{
    if (!mirror_blocks_read())
        return;
    mark_selected(m_lstGlobeBtn, k, ui->g_globeButton, tr("Globe Button[%1]").arg(k + 1));
    setGlobButtonData(k);
}

void DrxMixer::comBoxChange(int index)
{
    if (index < 0)
        return;
    QObject* from = sender();
    if (from == ui->cb_knob_daw)
    {
        // Only a switch of the panel: the list's choice is kept nowhere.
        ui->wgt_knob->setEnabled(index != 0);
    }
    else if (from == ui->cb_preset)
    {
        setPreset(BYTE(index));
        sendDataToDevice(SURFACE_CURRENT_PRESET_BLOCK.eArea, SURFACE_CURRENT_PRESET_BLOCK.dwAddress,
                         &m_preset, SURFACE_CURRENT_PRESET_BLOCK.nLength);
        presetChange();
    }
}

void DrxMixer::txtChange()
{
    QObject* from = sender();
    const bool track = from == ui->txt_trackSys;
    if (!track && from != ui->txt_globeSys)
        return;
    SButtonRecord& record = track ? track_record() : globe_record();
    take_sysex_text(track ? ui->txt_trackSys : ui->txt_globeSys, record.sysex, SURFACE_PRESETS_BLOCK.eArea,
                    SURFACE_PRESETS_BLOCK.dwAddress + image_offset(m_usr, &record.sysex));
}

void DrxMixer::on_button(QObject* button)
{
    if (button == ui->m_btnExportConfig)
    {
        export_presets(QStringLiteral("Save config"), SURFACE_ALL_FILE_FILTER,
                       reinterpret_cast<const BYTE*>(&m_usr), qint64(sizeof(m_usr)));
    }
    else if (button == ui->m_btnExportAllConfig)
    {
        export_presets(QStringLiteral("Export the current configuration"), SURFACE_PRESET_FILE_FILTER,
                       reinterpret_cast<const BYTE*>(&m_usr[preset()]), qint64(sizeof(SSurfacePreset)));
    }
    else if (button == ui->m_btnImportConfig)
    {
        import_preset();
    }
}

void DrxMixer::export_presets(const QString& title, const char* filter, const BYTE* data, qint64 size)
{
    export_image(title, PRESET_EXPORT_DIR_KEY, filter, data, size);
}

void DrxMixer::import_preset()
{
    // Held from the file's choice on, so that the preset it goes to cannot
    // change under it.
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    const int p = preset();
    SSurfacePreset image;
    if (!import_image(QStringLiteral("Importing configuration"), PRESET_IMPORT_DIR_KEY,
                      SURFACE_PRESET_FILE_FILTER, reinterpret_cast<BYTE*>(&image), qint64(sizeof(image))))
        return;
    op.set_dialog_disabled(true);
    m_usr[p] = image;
    const bool written = write_block(SURFACE_PRESETS_BLOCK.eArea, surface_preset_address(p),
                                     reinterpret_cast<const BYTE*>(&m_usr[p]), UINT(sizeof(SSurfacePreset)));
    // What the device holds now is shown either way. One box: a failed
    // write has said so; a preset that could not be read back is no success.
    const bool shown = reload_blocks(written);
    if (written && shown)
        ZERE::AfxMessageBox(tr("Import success!"));
}
