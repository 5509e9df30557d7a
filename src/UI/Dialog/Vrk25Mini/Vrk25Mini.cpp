/*
 * Runs the editor window of the 25-key mini keyboard. Two packed images, m_glob and m_usr, mirror
 * the device's blocks, and two binding tables tie their bytes to the widgets. A user's edit goes
 * from widget to image and then to the device through the table's writer. A poll, a page fill or a
 * factory restore goes the other way, from image to widgets, with sending held off by CSendsOff.
 * update_views() then derives labels, visibility and enabled states from the result.
 */
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/MidiDeviceEditor/KeyboardBindings.h"
#include "ZERE/Logging.h"
#include "ui_Vrk25Mini.h"

#include <QDebug>
#include <QEvent>

#include <iterator>

namespace
{
const SMidiEditorConfig MINI_EDITOR_CONFIG = {
    MIDI_DATA_BUFFER_SIZE, // what the link hands over per tick
    true,                  // refills keep quiet
    false,                 // monitor timer first
    MINI_FACTORY_FILE,
};

// Both give a byte's offset in its own block, which serves as the index into the image and, added
// to the block's address, as the place on the device.
#define GLOB_AT(field) offsetof(SMiniKeyboardGlobal, field)
#define USER_AT(field) offsetof(SMiniKeyboardUser, field)

// clang-format off
const SBinding GLOBAL_OWN_ROWS[] = {
    combo("m_cbKeycurve").at(GLOB_AT(keyCurve)),
};

// The user block's own rows: the strips. The SUS button, the encoder, the
// pedal and the keys have the rows of their shared records.
const SBinding USER_OWN_ROWS[] = {
    combo("m_cbMpPictchChan").at(USER_AT(pitch_para.channel)),
    combo("m_cbPitchdet").at(USER_AT(pitch_para.speed)),
    combo("m_cbMpModChan").at(USER_AT(mod_para.channel)),
    combo("m_cbModSpeed").at(USER_AT(mod_para.speed)),
    // The box's own range: the device's users know this control as 0 to 99.
    spin("m_sbMpModCC").at(USER_AT(mod_para.cc)).range(0, 99),
    spin("m_sbMpModMin").at(USER_AT(mod_para.min)).range(0, 127),
    spin("m_sbMpModMax").at(USER_AT(mod_para.max)).range(0, 127),
};

// The five widgets of the SUS button's rows, whose visibility and captions updateSusView() changes
// with the mode. The SysEx text is not among them and is handled by txtChange() and
// changeUserConfig().
const SButtonNames SUS_NAMES = {"cb_sus1", "cb_sus2", "sp_sus3", "sp_sus4", "sp_sus5"};

// Where the image's parts lie, for the debug log.
const struct
{
    const char* name;
    size_t value;
} IMAGE_LAYOUT[] = {
    {"btn_para",     USER_AT(btn_para)},
    {"encoder_para", USER_AT(encoder_para)},
    {"pitch_para",   USER_AT(pitch_para)},
    {"mod_para",     USER_AT(mod_para)},
    {"pedal_para",   USER_AT(pedal_para)},
    {"sync",         GLOB_AT(arp.sync)},
    {"tempo",        GLOB_AT(arp.tempo)},
    {"imputMode",    GLOB_AT(arp.imputMode)},
    {"m_usr",        sizeof(SMiniKeyboardUser)},
    {"m_glob",       sizeof(SMiniKeyboardGlobal)},
};
// clang-format on

#undef GLOB_AT
#undef USER_AT

// The poll's range of the user block: the keys, which the player changes
// on the device itself.
constexpr SDeviceBlock MINI_POLL_USER_BLOCK = {FLASH_TYPE_DATA, 0, MINI_POLL_USER_SIZE};
} // namespace

// The order matters: the blocks are registered before initView() reads them, and the tables exist
// before anything fills or connects them. The writers come after the first filling, so that
// filling cannot send through them.
Vrk25MiniDlg::Vrk25MiniDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CMidiDeviceEditorBase(pUSB, MINI_EDITOR_CONFIG, parent, f), ui(new Ui_Vrk25Mini)
{
    ui->setupUi(this);
    fix_window();
    // The mirror and the binding table set up in initRange() work on the same member, so a block
    // that is read needs only a refill to appear in the widgets.
    add_mirror_block(MINI_GLOBAL_BLOCK, &m_glob, true);
    add_mirror_block(MINI_USER_BLOCK, &m_usr, true);
    initRange();
    initView();
    initEventSlot();
    start_machinery({ui->m_midiCodeView, ui->m_btnClearMidiCode, ui->m_btnSaveConfig, ui->m_btnResetFactory,
                     ui->m_connectMask});
    for (const auto& part : IMAGE_LAYOUT)
        qCDebug(lcEditor) << __FILE__ << __LINE__ << part.name << part.value;
}

Vrk25MiniDlg::~Vrk25MiniDlg() = default;

// Builds one table per block from the window's own rows and the rows of the shared records. Shared
// rows count from the start of their record, so each group is shifted by where the record lies:
// the pedal's controller, byte 2 of its record at 88, becomes byte 90 of the user block.
void Vrk25MiniDlg::initRange()
{
    // The tables give the number boxes their ranges.
    const std::vector<SBinding> globalRows =
        joined_rows(GLOBAL_OWN_ROWS, ARP_SCALE_ROWS, int(offsetof(SMiniKeyboardGlobal, arp)));
    m_pGlobTable = new CBindingTable(this, globalRows.data(), int(globalRows.size()), this);
    m_pGlobTable->set_image(reinterpret_cast<BYTE*>(&m_glob), int(sizeof(m_glob)));
    std::vector<SBinding> userRows =
        joined_rows(USER_OWN_ROWS, KEYBED_ROWS, int(offsetof(SMiniKeyboardUser, keybed_para)));
    append_rows(userRows, button_rows(SUS_NAMES), int(offsetof(SMiniKeyboardUser, btn_para)));
    append_rows(userRows, KNOB_ROWS, int(offsetof(SMiniKeyboardUser, encoder_para)));
    append_rows(userRows, PEDAL_ROWS, int(offsetof(SMiniKeyboardUser, pedal_para)));
    m_pUserTable = new CBindingTable(this, userRows.data(), int(userRows.size()), this);
    m_pUserTable->set_image(reinterpret_cast<BYTE*>(&m_usr), int(sizeof(m_usr)));
}

void Vrk25MiniDlg::initView()
{
    const bool read = read_mirror_blocks();
    // The position in this list is the tab index that eventFilter() and tabAloneToggle() use, so
    // the order must match the tabs.
    m_lstPageBtn = {ui->btn_keybed, ui->btn_knob, ui->btn_arp, ui->btn_scch, ui->btn_glob};
    for (QPushButton* b : qAsConst(m_lstPageBtn))
        b->installEventFilter(this);
    // A disabled button marks the current page. This one belongs to tab 0, which is selected next.
    ui->btn_keybed->setEnabled(false);
    ui->m_tabAlone->setCurrentIndex(0);
    ui->m_connectMask->hide();
    show_first_image(read, [this]() { update_views(); });
}

void Vrk25MiniDlg::initEventSlot()
{
    // The table hands over only a range. The bytes are read from the image at the moment of
    // sending, and the range moves by the block's address: offset 12, the tempo, goes to block
    // address + 12.
    m_pGlobTable->set_writer(
        [this](int offset, int length)
        {
            sendDataToDevice(MINI_GLOBAL_BLOCK.eArea, MINI_GLOBAL_BLOCK.dwAddress + DWORD(offset),
                             reinterpret_cast<const BYTE*>(&m_glob) + offset, UINT(length));
        });
    m_pUserTable->set_writer(
        [this](int offset, int length)
        {
            sendDataToDevice(MINI_USER_BLOCK.eArea, MINI_USER_BLOCK.dwAddress + DWORD(offset),
                             reinterpret_cast<const BYTE*>(&m_usr) + offset, UINT(length));
        });
    // Both tables lead to the same method because the views mix the blocks: the input mode in the
    // global block decides whether the pedal boxes of the user block are enabled.
    connect(m_pGlobTable, &CBindingTable::changed, this, &Vrk25MiniDlg::update_views);
    connect(m_pUserTable, &CBindingTable::changed, this, &Vrk25MiniDlg::update_views);
    connect(ui->txt_susSys, &QTextEdit::textChanged, this, &Vrk25MiniDlg::txtChange);
    connect(ui->susPadalMod, &QPushButton::clicked, this, &Vrk25MiniDlg::btnClick);
    connect(ui->m_tabAlone, &QTabWidget::tabBarClicked, this, &Vrk25MiniDlg::tabAloneToggle);
}

// Shows m_glob in the widgets. The guard must outlive the refill, or values just read from the
// device would be sent back to it as edits.
void Vrk25MiniDlg::initGlobData()
{
    CSendsOff quiet(this);
    m_pGlobTable->refill();
    update_views();
}

void Vrk25MiniDlg::changeUserConfig()
{
    CSendsOff quiet(this);
    m_pUserTable->refill();
    // The SysEx text has no row in the table, so the refill does not reach it and it is shown
    // separately, under the same guard.
    show_sysex_text(ui->txt_susSys, m_usr.btn_para.sysex);
    update_views();
}

// The global half comes last on purpose: its closing update_views() sees the new input mode, while
// the first one still works with the old selection.
void Vrk25MiniDlg::refill_widgets()
{
    changeUserConfig();
    initGlobData();
}

// Disabling the tab widget disables all that lies on its pages. Children keep their own flag, so
// boxes that update_views() switched off stay off when editing is allowed again.
void Vrk25MiniDlg::enable_editing(bool on)
{
    // The page buttons only switch pages and stay usable.
    for (QWidget* w : {static_cast<QWidget*>(ui->m_tabAlone), static_cast<QWidget*>(ui->m_btnSaveConfig),
                       static_cast<QWidget*>(ui->m_btnResetFactory)})
        w->setEnabled(on);
}

// Only shows the images, so they must hold the factory values by the time this is called.
bool Vrk25MiniDlg::after_factory_restore()
{
    changeUserConfig();
    changeGlobConfig();
    return true;
}

// Reads the whole global block but just the first 5 of the user block's 93 bytes. A true result
// leads to a refill of that block's widgets; the other block's are left alone.
void Vrk25MiniDlg::poll()
{
    if (poll_block(MINI_GLOBAL_BLOCK, &m_glob, &m_globRead))
        initGlobData();
    if (poll_block(MINI_POLL_USER_BLOCK, &m_usr.keybed_para, &m_keybedRead))
        changeUserConfig();
}

// The edited text goes into the image and to the device at the SysEx record's place, offset 10 of
// the user block. The signal can also come from changeUserConfig() filling the box, where the
// guard is in force.
void Vrk25MiniDlg::txtChange()
{
    t_sys& code = m_usr.btn_para.sysex;
    take_sysex_text(ui->txt_susSys, code, MINI_USER_BLOCK.eArea,
                    MINI_USER_BLOCK.dwAddress + image_offset(m_usr, &code));
}

void Vrk25MiniDlg::on_button(QObject* button)
{
    // The pedal preset is the one button handled here.
    if (button != ui->susPadalMod)
        return;
    {
        // The guard ends with this block, before the send below, which it would otherwise hold
        // back. Without it the refill could send the five pedal bytes one by one.
        CSendsOff quiet(this);
        m_usr.pedal_para = MINI_SUSTAIN_PEDAL_MODE;
        m_pUserTable->refill();
    }
    // One write of the whole group, so the device never holds half of it.
    sendDataToDevice(MINI_USER_BLOCK.eArea,
                     MINI_USER_BLOCK.dwAddress + image_offset(m_usr, &m_usr.pedal_para),
                     reinterpret_cast<const BYTE*>(&m_usr.pedal_para), UINT(sizeof(m_usr.pedal_para)));
}

// Brings everything that depends on a value in line with it. It may run at any time and as often
// as needed, since it sets states from scratch and changes no image.
void Vrk25MiniDlg::update_views()
{
    updateKnobView();
    updateSusView();
    ui->m_sbMpModCCStr->setText(midi_controller_name(m_usr.mod_para.cc));
    // The pedal settings apply only while the port is the pedal's; a list
    // without a selection leaves them as they are.
    const int port = ui->m_cbInputmode->currentIndex();
    if (port >= 0)
        for (QWidget* w :
             {static_cast<QWidget*>(ui->m_sbSustainCc), static_cast<QWidget*>(ui->m_sbSustainUp),
              static_cast<QWidget*>(ui->m_sbSustainDown), static_cast<QWidget*>(ui->m_cbSustainType)})
            w->setEnabled(port == INPUT_MODE_PEDAL);
}

void Vrk25MiniDlg::updateKnobView()
{
    // The plain captions are set first, so leaving the Left/Right type restores them. Without a
    // selection the index is -1, and the return below keeps the controller boxes as they were.
    ui->lbl_knob5->setText(tr("Min"));
    ui->lbl_knob6->setText(tr("Max"));
    const int type = ui->cb_knob1->currentIndex();
    if (type < MINI_ENCODER_CC || type > MINI_ENCODER_CW)
        return;
    // Aftertouch has no controller number, so its box and name disappear; the other two types show
    // them.
    const bool cc = type != MINI_ENCODER_AFTERTOUCH;
    ui->lbl_knob4->setVisible(cc);
    ui->sp_knob4->setVisible(cc);
    ui->lbl_knobCC->setVisible(cc);
    if (cc)
        ui->lbl_knobCC->setText(midi_controller_name(ui->sp_knob4->value()));
    if (type == MINI_ENCODER_CW)
    {
        ui->lbl_knob5->setText(tr("Left"));
        ui->lbl_knob6->setText(tr("Right"));
    }
}

void Vrk25MiniDlg::updateSusView()
{
    const int mode = ui->cb_sus1->currentIndex();
    const bool custom = mode == BUTTON_MODE_CUSTOM;
    // Custom mode replaces the number boxes with the SysEx text. The visibility given to the
    // controller name here is set once more at the end of the method.
    for (QWidget* w : {static_cast<QWidget*>(ui->lbl_sus2), static_cast<QWidget*>(ui->cb_sus2),
                       static_cast<QWidget*>(ui->lbl_susCC), static_cast<QWidget*>(ui->lbl_sus3),
                       static_cast<QWidget*>(ui->sp_sus3), static_cast<QWidget*>(ui->lbl_sus4),
                       static_cast<QWidget*>(ui->sp_sus4)})
        w->setVisible(!custom);
    // A single CC has one value, so the third number is hidden for it as well as for custom mode.
    const bool third = !custom && mode != BUTTON_MODE_CC_SINGLE;
    ui->lbl_sus5->setVisible(third);
    ui->sp_sus5->setVisible(third);
    ui->lbl_susSys->setVisible(custom);
    ui->txt_susSys->setVisible(custom);
    if (!custom)
        ui->lbl_susCC->setText(midi_controller_name(ui->sp_sus3->value()));

    // In program mode the same three boxes hold LSB, MSB and program. The first is then no
    // controller number, which is why its name is hidden below.
    const bool program = mode == BUTTON_MODE_PROGRAM;
    ui->lbl_sus3->setText(program ? tr("LSB") : tr("CC"));
    ui->lbl_sus4->setText(program ? tr("MSB") : tr("Value1"));
    ui->lbl_sus5->setText(program ? tr("Program") : tr("Value2"));
    // Custom shows the name label too: it lies under the SysEx text.
    ui->lbl_susCC->setVisible(!program);
}

// The tab widget reports tabBarClicked only for clicks on its bar, not for a page set by code, so
// the buttons are marked by a direct call.
void Vrk25MiniDlg::show_page(int index)
{
    ui->m_tabAlone->setCurrentIndex(index);
    tabAloneToggle(index);
}

void Vrk25MiniDlg::tabAloneToggle(int index)
{
    // A click beside the tabs reports -1: no page, nothing to mark.
    if (index < 0 || index >= m_lstPageBtn.size())
        return;
    // All buttons are enabled first, which clears the old mark without having to remember which
    // page it was on.
    for (QPushButton* b : qAsConst(m_lstPageBtn))
        b->setEnabled(true);
    m_lstPageBtn[index]->setEnabled(false);
}

// Turns a press on a page button into a page change, with the button's list position as the tab
// index. Other objects give -1 and go straight to the base class.
bool Vrk25MiniDlg::eventFilter(QObject* watched, QEvent* event)
{
    const int page = watched->isWidgetType() ? m_lstPageBtn.indexOf(qobject_cast<QPushButton*>(watched)) : -1;
    // A filter sees the events of a disabled page button too: while the form
    // takes no input, neither do they.
    if (page >= 0 && accepts_input())
    {
        // The current page's hot-spot keeps its mark, not a hover frame.
        if (event->type() == QEvent::HoverEnter && page == ui->m_tabAlone->currentIndex())
            return true;
        // The press is not swallowed: after the page change it still goes on to the base class.
        if (event->type() == QEvent::MouseButtonPress)
            show_page(page);
    }
    return CMidiDeviceEditorBase::eventFilter(watched, event);
}
