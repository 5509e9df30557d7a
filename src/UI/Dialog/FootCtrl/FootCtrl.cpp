/*
 * Edits the 4-switch controller's configuration in m_image, the one copy that the form's slots
 * read and change. The constructor hands that buffer to the base class, builds and connects the
 * form, then loads the device's bytes into it. Controls with a fixed byte go through the ROWS
 * table; the switch modes are handled by slots instead, because one set of radios serves whichever
 * switch is checked. The same choice of switch decides which banks bank_place names.
 */
#include "UI/Dialog/FootCtrl/FootCtrl.h"

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"
#include "ui_FootCtrl.h"

#include <QButtonGroup>

#include <iterator>

namespace
{
const SFootEditorConfig FOOT_CTRL_CONFIG = {
    &FOOT_CTRL_BANK_RULES,
    false, // the interface list offers no deletion by right click
    FOOT_CTRL_INTERFACE_TYPE_OFFSET,
};

// A byte at or beyond a list's items selects none and is stored as 255.
constexpr int NO_ITEM = 255;

// Gives a field's offset in the image, which is also its device address: customKey[1].item is 2 +
// 2 = 4, keyboard[1].key is 1842 + 4 = 1846.
#define AT(field) int(offsetof(SFootCtrlImage, field))

// In the order the load shows them: the combo boxes whose index the load
// changes write their bytes back in this order.
// clang-format off
const SBinding ROWS[] = {
    radios("m_radioMode%1", 1, FOOT_CTRL_MODE_COUNT).at(AT(mode)),
    combo("m_customModeA").at(AT(customKey[0].item)).none_value(NO_ITEM),
    check("m_visualA").at(AT(customKey[0].visual)),
    combo("m_customModeB").at(AT(customKey[1].item)).none_value(NO_ITEM),
    check("m_visualB").at(AT(customKey[1].visual)),
    combo("m_customModeC").at(AT(customKey[2].item)).none_value(NO_ITEM),
    check("m_visualC").at(AT(customKey[2].visual)),
    combo("m_customModeD").at(AT(customKey[3].item)).none_value(NO_ITEM),
    check("m_visualD").at(AT(customKey[3].visual)),
    combo("m_customModeI").at(AT(customKeyI)).none_value(NO_ITEM),
    combo("m_customKeyboardA").at(AT(keyboard[0].key)).none_value(NO_ITEM),
    combo("m_customKeyboardB").at(AT(keyboard[1].key)).none_value(NO_ITEM),
    combo("m_customKeyboardC").at(AT(keyboard[2].key)).none_value(NO_ITEM),
    combo("m_customKeyboardD").at(AT(keyboard[3].key)).none_value(NO_ITEM),
};
// clang-format on

#undef AT
} // namespace

CFootCtrlDlg::CFootCtrlDlg(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CFootEditorBase(usb, FOOT_CTRL_CONFIG, parent, flags), ui(new Ui_FootCtrl)
{
    set_image(reinterpret_cast<BYTE*>(&m_image), FOOT_CTRL_IMAGE_SIZE);
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    // Takes the size the form received from setupUi, so it has to come after that call.
    setFixedSize(size());
    init();
    initEventSlot();
    initDataByUSB();
}

// Defined here because unique_ptr needs the complete Ui_FootCtrl to delete it, and the header only
// declares that class.
CFootCtrlDlg::~CFootCtrlDlg() = default;

void CFootCtrlDlg::init()
{
    init_common_controls();
    // The items must be in place before the load selects them by index: a stored 25 picks Z, 26
    // the up arrow, and 34 or more picks none.
    const QStringList keys = FootKeyboardKeyNames();
    for (QComboBox* c :
         {ui->m_customKeyboardA, ui->m_customKeyboardB, ui->m_customKeyboardC, ui->m_customKeyboardD})
        c->addItems(keys);
}

void CFootCtrlDlg::initEventSlot()
{
    bind_controls(ROWS, int(std::size(ROWS)));
    // buttonClicked reports user clicks, not checks set by code, so showing a stored mode does not
    // run these slots.
    const auto clicked = QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked);
    connect(m_pFootSwitchGroup, clicked, this, &CFootCtrlDlg::checkedFootSwitch);
    connect(m_pSwitchModeGroup, clicked, this, &CFootCtrlDlg::checkedFootSwitchType);
}

void CFootCtrlDlg::initDataByUSB()
{
    if (!read_image())
        return;
    show_interface_type();
    // Radios and check boxes are set without a click and write nothing; a
    // combo box whose index changes writes its byte back.
    m_pTable->refill(CBindingTable::REFILL_WRITE_CHANGES);
    ui->m_txtModeExplain->setText(tr(FOOT_CTRL_MODE_HELP[FootCtrlModeIndex(m_image.mode)]));
    show_switch_mode();
    apply_panels();
    updateAList(false);
    updateBList(false);
    updateInterfaceList(false);
}

int CFootCtrlDlg::current_switch() const
{
    // checkedId is -1 when no radio is checked; the limit keeps the result usable as an index into
    // footSwitch.
    return FootCtrlSwitchIndex(m_pFootSwitchGroup->checkedId());
}

void CFootCtrlDlg::show_switch_mode()
{
    // Limited first because it indexes the help texts: a stored 9 is shown as mode 4, while the
    // image keeps the 9 until a mode is clicked.
    const int mode = FootSwitchModeIndex(m_image.footSwitch[current_switch()].switchMode);
    check_id(m_pSwitchModeGroup, mode);
    ui->m_txtFootSwitchModeExplain->setText(tr(FOOT_SWITCH_MODE_HELP[mode]));
    ui->m_groupBankB->setVisible(FootSwitchModeUsesBankB(BYTE(mode)));
}

void CFootCtrlDlg::apply_panels()
{
    const SFootCtrlPanels p = FootCtrlPanelsForMode(m_image.mode);
    ui->m_maskCustomMode->setVisible(p.boMask);
    ui->m_groupCustomMode->setVisible(p.boCustomMode);
    ui->m_groupCustomKeyboard->setVisible(p.boCustomKeyboard);
}

void CFootCtrlDlg::checkedMode()
{
    // The table has stored and written the byte.
    ui->m_txtModeExplain->setText(tr(FOOT_CTRL_MODE_HELP[FootCtrlModeIndex(m_image.mode)]));
    apply_panels();
}

void CFootCtrlDlg::checkedFootSwitch()
{
    // Another record is now the current one, so the mode and both lists have to be shown again
    // from its bytes.
    show_switch_mode();
    ui->m_groupSelectSwitchMode->show();
    updateAList(false);
    updateBList(false);
}

void CFootCtrlDlg::checkedFootSwitchType()
{
    const int s = current_switch();
    // Stored before the display is refreshed, since show_switch_mode reads the mode back from the
    // image.
    m_image.footSwitch[s].switchMode = BYTE(FootSwitchModeIndex(BYTE(m_pSwitchModeGroup->checkedId())));
    show_switch_mode();
    send_byte(&m_image.footSwitch[s].switchMode);
}

SFootBankPlace CFootCtrlDlg::bank_place(EFootBank bank) const
{
    return FootCtrlBankPlace(current_switch(), bank);
}

SFootBankPlace CFootCtrlDlg::interface_place() const
{
    return FootCtrlInterfacePlace();
}
