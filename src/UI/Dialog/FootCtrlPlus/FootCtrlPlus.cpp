/*
 * Edits the foot controller's configuration in one in-memory copy, m_image, which is read from the
 * device when the dialog opens and sent back piece by piece as the user changes controls. Settings
 * at fixed bytes go through the binding table built from ROWS. Settings inside grouped records go
 * through the slots here, which find the record from the groups stored in the image and from the
 * switch, pedal or key chosen in the dialog. Refreshing is not passive: a combo box moved by code
 * runs the same slot as a user's choice, so the image must hold the new mode, group or pedal
 * before the view is refreshed. Preset files save or replace the whole image at once.
 */
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/FootCtrlPlus/Data/FcpFile.h"
#include "ZERE/GeneralFunctions.h"
#include "ui_FootCtrlPlus.h"

#include <QButtonGroup>
#include <QFileInfo>

#include <initializer_list>
#include <iterator>
#include <memory>

using namespace FootCtrlPlusMode;

namespace
{
const SFootEditorConfig FOOT_CTRL_PLUS_CONFIG = {
    &FOOT_CTRL_PLUS_BANK_RULES,
    true, // the interface list deletes by right click too
    offsetof(SFootCtrlPlusImage, interfaceType),
};

// A byte at or beyond a list's items selects none and is stored as 255.
constexpr int NO_ITEM = 255;

// Byte offset of a field as an int, also for array elements: customKey[2].visual is 3 + 2 × 2 = 7
// and its item is byte 8.
#define AT(field) int(offsetof(SFootCtrlPlusImage, field))

// In the order the image is shown: the combo boxes whose index that changes
// write their bytes back in this order.
// clang-format off
const SBinding ROWS[] = {
    radios("m_radioMode%1", 1, FOOT_CTRL_PLUS_MODE_COUNT).at(AT(mode)),
    check("m_polarity").at(AT(polarity)),
    check("bankMidi").at(AT(bankMidi)),
    check("m_pcdisp").at(AT(pcDisplay)),
    check("m_visualA").at(AT(customKey[0].visual)),
    combo("m_customModeA").at(AT(customKey[0].item)).none_value(NO_ITEM),
    check("m_visualB").at(AT(customKey[1].visual)),
    combo("m_customModeB").at(AT(customKey[1].item)).none_value(NO_ITEM),
    check("m_visualC").at(AT(customKey[2].visual)),
    combo("m_customModeC").at(AT(customKey[2].item)).none_value(NO_ITEM),
    check("m_visualD").at(AT(customKey[3].visual)),
    combo("m_customModeD").at(AT(customKey[3].item)).none_value(NO_ITEM),
    combo("m_customModeI").at(AT(customKeyI)).none_value(NO_ITEM),
};
// clang-format on

#undef AT

// Where init puts the groups that the form places below the window.
const struct
{
    // Object name in the form, looked up with findChild; an entry whose name is not found is
    // skipped. Four groups share position 10, 610 because they belong to different modes: 0 and 1,
    // 3, 10, and 11.
    const char* name;
    int x;
    int y;
} MOVED[] = {
    // clang-format off
    {"m_groupMaxCount31",     10,  610},
    {"m_groupMaxCount15",     10,  610},
    {"m_pcdisp",              10,  700},
    {"m_groupCustomKeyboard", 10,  610},
    {"m_groupMixKey",         10,  610},
    {"m_customKeyDialog",     400, 340},
    {"m_groupInterface",      410, 90},
    // clang-format on
};

void set_visible(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* w : widgets)
        w->setVisible(visible);
}
} // namespace

// The order matters. The image is registered before anything reads it, setupUi creates the widgets
// that init fills, and init creates the mix-kind group that initEventSlot connects. The device is
// read last, when lists and slots are ready for initView.
FootCtrlPlusDlg::FootCtrlPlusDlg(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CFootEditorBase(usb, FOOT_CTRL_PLUS_CONFIG, parent, flags), ui(new Ui_FootCtrlPlus)
{
    set_image(reinterpret_cast<BYTE*>(&m_image), FOOT_CTRL_PLUS_IMAGE_SIZE);
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(1259, 862);
    init();
    initEventSlot();
    initDataByUSB();
}

FootCtrlPlusDlg::~FootCtrlPlusDlg() = default;

void FootCtrlPlusDlg::init()
{
    for (const auto& m : MOVED)
        if (QWidget* w = findChild<QWidget*>(m.name))
            w->move(m.x, m.y);
    // The custom key dialog appears on a key button's click, and show_switch_area decides about
    // the three mix-key widgets.
    set_visible({ui->m_customKeyDialog, ui->m_groupInterface, ui->m_mixKeyBoardDialog,
                 ui->m_mixKeyTunerDialog, ui->m_groupMixkeyType},
                false);
    // It opens over the mask.
    ui->m_customKeyDialog->raise();

    init_common_controls();
    // The buttons stand in EMixKeyKind order, because checkedMixKeyType stores the checked id as
    // the pedal's kind.
    m_pMixKindGroup = make_group({ui->m_radioMidi, ui->m_radiokeyboard, ui->m_radoTurner});
    const QStringList modifiers = FootModifierNames();
    for (QComboBox* c :
         {ui->m_customKeyComboA, ui->m_customKeyComboB, ui->m_mixKeyBoardA, ui->m_mixKeyBoardB})
        c->addItems(modifiers);
    // The position in the list is the byte that gets stored, so the order of the names must match
    // the key codes. The turner and group lists below work the same way.
    const QStringList keys = FootKeyNames();
    ui->m_customKeyComboC->addItems(keys);
    ui->m_mixKeyBoardC->addItems(keys);
    ui->m_mixKeyTunerCombo->addItems(FootTurnerNames());
    ui->m_customKeyGroup->addItems(FootNumberItems(KEY_GROUPS));
    ui->m_mixkeyGroup->addItems(FootNumberItems(KEY_GROUPS));
    ui->m_advCustomGroup->addItems(FootNumberItems(ADV_GROUPS));
    ui->m_maxGroupCount15->addItems(FootNumberItems(MAX_GROUP_COUNT15_ITEMS));
    ui->m_maxGroupCount31->addItems(FootMaxGroupCount31Items());

    connect(ui->m_export, &QAbstractButton::clicked, this, &FootCtrlPlusDlg::onExportImage);
    connect(ui->m_import, &QAbstractButton::clicked, this, &FootCtrlPlusDlg::onImportImage);
}

// Runs after init has filled the lists. Adding the first item moves a combo box from index -1 to
// 0, and with the slots already connected that would store and send a 0 before the image has been
// read.
void FootCtrlPlusDlg::initEventSlot()
{
    bind_controls(ROWS, int(std::size(ROWS)));
    const auto clicked = QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked);
    connect(m_pMixKindGroup, clicked, this, &FootCtrlPlusDlg::checkedMixKeyType);
    connect(m_pFootSwitchGroup, clicked, this, &FootCtrlPlusDlg::checkedFootSwitch);
    connect(m_pSwitchModeGroup, clicked, this, &FootCtrlPlusDlg::checkedFootSwitchMode);
    for (QAbstractButton* b : {ui->m_channelMinus, ui->m_channelAdd, ui->m_custom_keyA, ui->m_custom_keyB,
                               ui->m_custom_keyC, ui->m_custom_keyD, ui->m_customKeyClose, ui->m_mix_key_A,
                               ui->m_mix_key_B, ui->m_mix_key_C, ui->m_mix_key_D})
        connect(b, &QAbstractButton::clicked, this, &FootCtrlPlusDlg::btnClick);
    // Unlike a button group's click signal, currentIndexChanged also fires when code sets a
    // different index. Loading a record into these boxes therefore passes through comBoxChange.
    for (QComboBox* c :
         {ui->m_customKeyGroup, ui->m_customKeyComboA, ui->m_customKeyComboB, ui->m_customKeyComboC,
          ui->m_advCustomGroup, ui->m_mixKeyTunerCombo, ui->m_mixKeyBoardA, ui->m_mixKeyBoardB,
          ui->m_mixKeyBoardC, ui->m_maxGroupCount15, ui->m_maxGroupCount31, ui->m_mixkeyGroup})
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FootCtrlPlusDlg::comBoxChange);
}

void FootCtrlPlusDlg::initDataByUSB()
{
    // After a failed read the view is left as init set it up, so no combo box writes values from
    // an image that was never filled.
    if (read_image())
        initView();
}

void FootCtrlPlusDlg::initView()
{
    // Radios and check boxes are set without a click and write nothing; every
    // combo box whose index changes here writes its byte back.
    show_interface_type();
    ui->m_txtModeExplain->setText(tr(FOOT_CTRL_PLUS_MODE_HELP[FootCtrlPlusModeIndex(m_image.mode)]));
    // Must precede show_switch_area, which in the advanced custom mode takes the switch from this
    // radio group. The remembered mix pedal and custom key are not reset here, so they survive an
    // import.
    ui->m_radioFootSwitchA->setChecked(true);
    if (m_image.mode == MODE_MIX_KEY)
        updateMixKey();
    else
        show_switch_area();
    apply_mode_panels();
    updateGroupMaxBank();
    m_pTable->refill(CBindingTable::REFILL_WRITE_CHANGES);

    // The group goes first: if the box moves, the limited group number is stored, and
    // show_custom_key then loads the key from that group.
    ui->m_customKeyGroup->setCurrentIndex(CustomKeyGroupIndex(m_image));
    show_custom_key();
    ui->m_mixkeyGroup->setCurrentIndex(MixKeyGroupIndex(m_image));
    check_id(m_pMixKindGroup, MixKeyKindIndex(mix_pedal().kind));
    // Filled here for any kind of pedal, while updateMixKey loads it just for a turner pedal.
    ui->m_mixKeyTunerCombo->setCurrentIndex(FootTurnerIndex(mix_pedal().turner));
    ui->m_advCustomGroup->setCurrentIndex(AdvGroupIndex(m_image));
    ui->m_channelInfo->setText(FootChannelText(m_image.channel));
    updateInterfaceList(false);
    updateAList(false);
    updateBList(false);
}

// ---- what the switch area shows -------------------------------------------------------

int FootCtrlPlusDlg::current_switch_or_pedal() const
{
    // checkedId is -1 when no radio is checked, and qBound turns that into switch 0.
    return m_image.mode == MODE_ADVANCED_CUSTOM ? qBound(0, m_pFootSwitchGroup->checkedId(), 3) : m_nMixPedal;
}

// Returns a reference into m_image, not a copy, because callers store through it and pass its
// address to send_byte. In the advanced custom mode, group 1 and switch 2 give byte 93 + (1 × 4 +
// 2) × 417 = 2595.
BYTE& FootCtrlPlusDlg::switch_mode_byte()
{
    if (m_image.mode == MODE_ADVANCED_CUSTOM)
        return CurrentAdvSwitchRecord(m_image, current_switch_or_pedal()).switchMode;
    return mix_pedal().switchMode;
}

SCustomKeyRecord& FootCtrlPlusDlg::custom_key()
{
    return CurrentCustomKeyRecord(m_image, m_nCustomKey);
}

// The record is looked up anew on each call, so it follows a change of group or pedal; a reference
// kept from before such a change still points at the old record. Group 1, pedal 2 starts at 13,509
// + 6 × 422 = 16,041.
SMixKeyRecord& FootCtrlPlusDlg::mix_pedal()
{
    return CurrentMixKeyRecord(m_image, m_nMixPedal);
}

SFootBankPlace FootCtrlPlusDlg::bank_place(EFootBank bank) const
{
    return FootCtrlPlusBankPlace(m_image, current_switch_or_pedal(), bank);
}

SFootBankPlace FootCtrlPlusDlg::interface_place() const
{
    return FootCtrlPlusInterfacePlace();
}

// Matches the visible editor widgets, radios and help text to the image without storing anything
// itself. Callers store the new mode, group, kind or switch mode first, since all of them are read
// back from m_image here.
void FootCtrlPlusDlg::show_switch_area()
{
    // The stored byte is limited before it picks a radio and a help text, so an odd value from the
    // device or a preset cannot index past the list.
    const int switchMode = FootSwitchModeIndex(switch_mode_byte());
    const bool bankB = FootSwitchModeUsesBankB(BYTE(switchMode));
    if (m_image.mode == MODE_ADVANCED_CUSTOM)
    {
        // Removes what the mix-key mode may have left visible in the same area.
        set_visible(
            {ui->m_groupMixkeyType, ui->m_mixKeyTunerDialog, ui->m_mixKeyBoardDialog, ui->m_maskCustomMode},
            false);
        set_visible({ui->m_advCustomGroup, ui->m_radioFootSwitchA, ui->m_radioFootSwitchB,
                     ui->m_radioFootSwitchC, ui->m_radioFootSwitchD, ui->m_groupBankA,
                     ui->m_groupSelectSwitchMode},
                    true);
        ui->m_groupBankB->setVisible(bankB);
    }
    else if (m_image.mode == MODE_MIX_KEY)
    {
        const int kind = MixKeyKindIndex(mix_pedal().kind);
        ui->m_groupMixkeyType->show();
        check_id(m_pMixKindGroup, kind);
        set_visible({ui->m_advCustomGroup, ui->m_radioFootSwitchA, ui->m_radioFootSwitchB,
                     ui->m_radioFootSwitchC, ui->m_radioFootSwitchD, ui->m_maskCustomMode},
                    false);
        // Banks and switch mode belong to custom MIDI pedals. Bank B needs both conditions: a
        // keyboard pedal hides it even if its stored switch mode uses bank B.
        const bool midi = kind == MIX_KEY_CUSTOM_MIDI;
        ui->m_groupBankA->setVisible(midi);
        ui->m_groupSelectSwitchMode->setVisible(midi);
        ui->m_groupBankB->setVisible(midi && bankB);
        ui->m_mixKeyBoardDialog->setVisible(kind == MIX_KEY_CUSTOM_KEYBOARD);
        ui->m_mixKeyTunerDialog->setVisible(kind == MIX_KEY_TURNER);
    }
    else
    {
        // The widgets below keep their last visibility; the mask just covers them until mode 3 or
        // 11 sets them again.
        ui->m_maskCustomMode->show();
    }
    check_id(m_pSwitchModeGroup, switchMode);
    ui->m_txtFootSwitchModeExplain->setText(tr(FOOT_SWITCH_MODE_HELP[switchMode]));
}

void FootCtrlPlusDlg::updateMixKey()
{
    // Pedal clicks and changes of the mix-key group arrive in any mode. Outside the mix-key mode
    // the new choice is remembered, but nothing is loaded.
    if (m_image.mode != MODE_MIX_KEY)
        return;
    updateAList(false);
    updateBList(false);
    // A reference, so each step below sees what the previous one stored: moving the first modifier
    // box may reset modifier1, which the check for the second box then reads.
    const SMixKeyRecord& p = mix_pedal();
    switch (MixKeyKindIndex(p.kind))
    {
    case MIX_KEY_CUSTOM_MIDI:
        break;
    case MIX_KEY_CUSTOM_KEYBOARD:
        // Each index that changes stores its byte through its combo box.
        ui->m_mixKeyBoardA->setCurrentIndex(FootModifierIndex(p.modifier1));
        ui->m_mixKeyBoardB->setCurrentIndex(FootModifierIndex(p.modifier2));
        ui->m_mixKeyBoardC->setCurrentIndex(FootKeyIndex(p.key));
        break;
    default:
        ui->m_mixKeyTunerCombo->setCurrentIndex(FootTurnerIndex(p.turner));
        break;
    }
    show_switch_area();
}

void FootCtrlPlusDlg::apply_mode_panels()
{
    const SFootCtrlPlusPanels p = FootCtrlPlusPanelsForMode(m_image.mode);
    ui->m_groupCustomMode->setVisible(p.boCustomMode);
    ui->m_groupCustomKeyboard->setVisible(p.boCustomKeyboard);
    ui->m_groupMixKey->setVisible(p.boMixKey);
    ui->m_pcdisp->setVisible(p.boPcDisplay);
}

// One combo box serves modes 0 and 1, so m_image.mode must already be the new mode. With 5 at byte
// 23,637 and 2 at 23,638, going from mode 0 to 1 moves the box from "23" to "11", and the
// resulting write puts 2 in byte 23,638. The branches keep the index -1 of other modes away from
// the boxes.
void FootCtrlPlusDlg::updateGroupMaxBank()
{
    const SFootCtrlPlusPanels p = FootCtrlPlusPanelsForMode(m_image.mode);
    ui->m_groupMaxCount31->setVisible(p.boMaxGroup31);
    ui->m_groupMaxCount15->setVisible(p.boMaxGroup15);
    const int index = FootCtrlPlusMaxGroupIndex(m_image);
    if (p.boMaxGroup31)
        ui->m_maxGroupCount31->setCurrentIndex(index);
    else if (p.boMaxGroup15)
        ui->m_maxGroupCount15->setCurrentIndex(index);
}

// Suppose both modifiers are stored as 63 and box A shows "null". Moving A to index 1 is refused
// because modifier2 is also 63, so modifier1 becomes 0. Box B can then take index 1, since its
// counterpart no longer matches.
void FootCtrlPlusDlg::show_custom_key()
{
    // Read between the steps: showing modifier 1 may reset it.
    ui->m_customKeyComboA->setCurrentIndex(FootModifierIndex(custom_key().modifier1));
    ui->m_customKeyComboB->setCurrentIndex(FootModifierIndex(custom_key().modifier2));
    ui->m_customKeyComboC->setCurrentIndex(FootKeyIndex(custom_key().key));
}

// ---- controls -----------------------------------------------------------------------

void FootCtrlPlusDlg::checkedMode()
{
    // The table has stored and written the byte.
    ui->m_txtModeExplain->setText(tr(FOOT_CTRL_PLUS_MODE_HELP[FootCtrlPlusModeIndex(m_image.mode)]));
    apply_mode_panels();
    if (m_image.mode == MODE_MIX_KEY)
        updateMixKey();
    else
        show_switch_area();
    updateGroupMaxBank();
    // The bank lists are reloaded because bank_place depends on the mode: a switch's record in the
    // advanced custom mode, a pedal's record otherwise.
    updateAList(false);
    updateBList(false);
}

// The chosen switch is not part of the image, it lives in the radio group alone, so there is no
// byte to send.
void FootCtrlPlusDlg::checkedFootSwitch()
{
    show_switch_area();
    updateAList(false);
    updateBList(false);
}

void FootCtrlPlusDlg::checkedFootSwitchMode()
{
    BYTE& mode = switch_mode_byte();
    // With no radio checked, the id -1 would become 255 as a byte; FootSwitchModeIndex limits it
    // before it is stored.
    mode = BYTE(FootSwitchModeIndex(BYTE(m_pSwitchModeGroup->checkedId())));
    show_switch_area();
    send_byte(&mode);
}

void FootCtrlPlusDlg::checkedMixKeyType()
{
    SMixKeyRecord& p = mix_pedal();
    // Stored before updateMixKey, which branches on the kind to choose the fields to load. The
    // fields of the other kinds stay in the record, so returning to an earlier kind brings its
    // settings back.
    p.kind = BYTE(MixKeyKindIndex(BYTE(m_pMixKindGroup->checkedId())));
    updateMixKey();
    send_byte(&p.kind);
}

// Stores a modifier choice unless it repeats the other modifier of the same key. On refusal the
// index is not 0, so resetting the box always fires comBoxChange again; that nested call is
// allowed, stores 0 and sends it. The outer call must then return, or it would overwrite the 0
// with the refused code.
void FootCtrlPlusDlg::modifier_changed(QComboBox* combo, int index, BYTE& mine, BYTE other)
{
    if (!FootModifierAllowed(index, other))
    {
        // Its own change stores "null" and writes it.
        combo->setCurrentIndex(0);
        return;
    }
    mine = FootModifierCode(index);
    send_byte(&mine);
}

// Shared slot of the grouped settings, told apart by sender(). The target byte is looked up at the
// moment of the change, so it lands in the record of the currently selected group and key or
// pedal.
void FootCtrlPlusDlg::comBoxChange(int index)
{
    QObject* s = sender();
    // An index of -1 means no selection; as a byte it would be stored as 255.
    if (index < 0)
        return;
    const BYTE value = BYTE(index);
    auto store = [this, value](BYTE& byte)
    {
        byte = value;
        send_byte(&byte);
    };
    if (s == ui->m_customKeyGroup)
        store(m_image.customKeyGroup);
    else if (s == ui->m_customKeyComboA)
        modifier_changed(ui->m_customKeyComboA, index, custom_key().modifier1, custom_key().modifier2);
    else if (s == ui->m_customKeyComboB)
        modifier_changed(ui->m_customKeyComboB, index, custom_key().modifier2, custom_key().modifier1);
    else if (s == ui->m_customKeyComboC)
        store(custom_key().key);
    else if (s == ui->m_advCustomGroup)
    {
        // The group is stored first, because the switch area and both bank lists find their record
        // through it.
        m_image.advGroup = value;
        show_switch_area();
        updateAList(false);
        updateBList(false);
        send_byte(&m_image.advGroup);
    }
    else if (s == ui->m_mixKeyTunerCombo)
        store(mix_pedal().turner);
    else if (s == ui->m_mixKeyBoardA)
        modifier_changed(ui->m_mixKeyBoardA, index, mix_pedal().modifier1, mix_pedal().modifier2);
    else if (s == ui->m_mixKeyBoardB)
        modifier_changed(ui->m_mixKeyBoardB, index, mix_pedal().modifier2, mix_pedal().modifier1);
    else if (s == ui->m_mixKeyBoardC)
        store(mix_pedal().key);
    else if (s == ui->m_maxGroupCount15)
        store(m_image.maxGroupCountAdv);
    else if (s == ui->m_maxGroupCount31)
    {
        UINT offset = 0;
        // The mode decides which of the two bytes this box edits. In modes other than 0 and 1
        // there is no offset, and nothing is stored.
        if (FootCtrlPlusMaxGroup31Offset(m_image.mode, offset))
            store(reinterpret_cast<BYTE*>(&m_image)[offset]);
    }
    else if (s == ui->m_mixkeyGroup)
    {
        // Must be set before updateMixKey: the boxes it moves write to the selected group's pedal,
        // so with the old number they would copy the new pedal's values into the old group's
        // record.
        m_image.mixKeyGroup = value;
        updateMixKey();
        send_byte(&m_image.mixKeyGroup);
    }
}

void FootCtrlPlusDlg::btnClick()
{
    QObject* s = sender();
    // The position in each array is the key or pedal number used to find the record, so A to D
    // must stay in order.
    const QAbstractButton* keys[] = {ui->m_custom_keyA, ui->m_custom_keyB, ui->m_custom_keyC,
                                     ui->m_custom_keyD};
    const QAbstractButton* pedals[] = {ui->m_mix_key_A, ui->m_mix_key_B, ui->m_mix_key_C, ui->m_mix_key_D};
    if (s == ui->m_channelMinus || s == ui->m_channelAdd)
    {
        // At the ends of the range nothing changes and nothing is sent: "+" at channel 15, shown
        // as 16, returns here.
        const bool changed =
            s == ui->m_channelMinus ? FootChannelDown(m_image.channel) : FootChannelUp(m_image.channel);
        if (!changed)
            return;
        ui->m_channelInfo->setText(FootChannelText(m_image.channel));
        send_byte(&m_image.channel);
        return;
    }
    for (int i = 0; i < FOOT_CTRL_PLUS_PEDALS; ++i)
    {
        if (s == keys[i])
        {
            m_nCustomKey = i;
            show_custom_key();
            // Another key's click while it is open loads that key and closes it.
            ui->m_customKeyDialog->setVisible(ui->m_customKeyDialog->isHidden());
            return;
        }
        if (s == pedals[i])
        {
            // Remembered in the dialog, not in the image. The switch mode, bank lists and key
            // fields then refer to this pedal.
            m_nMixPedal = i;
            updateMixKey();
            return;
        }
    }
    if (s == ui->m_customKeyClose)
        ui->m_customKeyDialog->hide();
}

// ---- preset files -------------------------------------------------------------------

void FootCtrlPlusDlg::onExportImage()
{
    // Before a successful read m_image does not hold the device's settings, so there is nothing
    // meaningful to save.
    if (!is_image_read())
        return;
    const QString path = ZERE::GetSaveFileName(this, tr(FCP_EXPORT_CAPTION),
                                               ZERE::readConfig(PRESET_EXPORT_DIR_KEY), FCP_FILE_FILTER);
    if (path.isEmpty())
        return;
    if (!write_image_file(path, m_image))
    {
        ZERE::AfxMessageBox(tr("Export failed! The file '%1' could not be written completely.")
                                .arg(QFileInfo(path).fileName()));
        return;
    }
    // The folder is remembered after a complete save, so a cancelled or failed export leaves the
    // earlier one in place.
    ZERE::writeConfig(PRESET_EXPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    ZERE::AfxMessageBox(tr("Export success!"));
}

void FootCtrlPlusDlg::onImportImage()
{
    if (!is_image_read())
        return;
    const QString path = ZERE::GetOpenFileName(this, tr(FCP_IMPORT_CAPTION),
                                               ZERE::readConfig(PRESET_IMPORT_DIR_KEY), FCP_FILE_FILTER);
    if (path.isEmpty())
        return;
    // The whole file or nothing: a file of another size is no preset of
    // this controller, and half of one must not reach the device.
    std::unique_ptr<SFootCtrlPlusImage> preset(new SFootCtrlPlusImage());
    // The file is read into a separate preset, so leaving on any failure below keeps m_image and
    // the view as they were.
    switch (read_image_file(path, *preset))
    {
    case IMAGE_FILE_OK:
        break;
    case IMAGE_FILE_WRONG_SIZE:
        ZERE::AfxMessageBox(image_file_size_text(path, qint64(sizeof(SFootCtrlPlusImage))));
        return;
    case IMAGE_FILE_READ_FAILED:
        ZERE::AfxMessageBox(tr("Read file '%1' failed!").arg(QFileInfo(path).fileName()));
        return;
    case IMAGE_FILE_OPEN_FAILED:
        return;
    }
    ZERE::writeConfig(PRESET_IMPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    bool written = false;
    {
        // The inner block ends the operation before initView runs, since combo boxes moved there
        // may send bytes of their own. If the operation cannot start, m_image still holds the old
        // settings.
        CDeviceOperation op(this, OP_LONG);
        if (!op)
            return;
        m_image = *preset;
        written = write_now(0, FOOT_CTRL_PLUS_IMAGE_SIZE);
    }
    // The view follows the new m_image whatever write_now returned; the success message alone
    // depends on the result.
    initView();
    if (written)
        ZERE::AfxMessageBox(tr("Import success!"));
}
