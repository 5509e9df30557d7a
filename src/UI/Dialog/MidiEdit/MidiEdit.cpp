/*
 * Edits a MIDI bank image in a working copy: the constructor fills and connects the page widgets,
 * then tries to read the image from the device. A device read, an opened file and the factory
 * image all meet in show_image, which replaces the copy, refreshes the pages and allows Save.
 * After that, a change to a page's channel or entry controls goes through page_edited, which finds
 * the page by the sending widget and stores its controls into the current entry.
 * m_boFillingControls keeps filling by code from counting as an edit. OnSave and OnRevertToFactory
 * write to the device, both through write_bank_area.
 */
#include "UI/Dialog/MidiEdit/MidiEdit.h"

#include "USBConnect/ModelInfo.h"
#include "ZERE/GeneralFunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>

#include <cstring>
#include <vector>

namespace
{
// The folder of the last opened ".mcfg" file.
const char* const KEY_MIDI_CFG_DIR = "/Config/MidiCfgDir";
// Entry bytes take the numbers 0 to 127 of a MIDI data byte.
constexpr int MIDI_DATA_VALUES = 128;
constexpr int MIDI_CHANNELS = 16;

// A combo box without a selection leaves its byte as it was: an image byte
// the combo cannot show must not turn into 0xFF behind the user's back.
void store_index(BYTE& byte, int index)
{
    if (index >= 0)
        byte = BYTE(index & 0xFF);
}
} // namespace

// The order matters: init_controls fills the widget table that init_event_slot connects from, and
// it adds the combo items while nothing is connected yet, so no slot runs on half-filled pages.
// The read comes last because it needs both.
COrbiskMidiEditDlg::COrbiskMidiEditDlg(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f)
    : CDeviceEditorBase(pUSB, parent, f)
{
    std::memset(&m_arrController, 0, sizeof(m_arrController));
    m_ui.setupUi(this);
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::MSWindowsFixedSizeDialogHint);
    init_controls();
    init_event_slot();
    read_midi_config();
}

void COrbiskMidiEditDlg::OnDeviceConnectStatusChanged(int)
{
    // The editor reads the device once, when it opens; a reconnection changes
    // nothing here, and the guard checks the device before every operation.
}

// Rows of the table follow ECtrlKind and columns follow the page numbers. ctrl() casts without a
// check, so a widget in the wrong row would be used as the wrong class.
void COrbiskMidiEditDlg::init_controls()
{
    // clang-format off
    QWidget* const widgets[CTRL_KIND_COUNT][MIDI_BANK_PAGE_COUNT] = {
        {m_ui.m_lstCtrlsJUMP,  m_ui.m_lstCtrlsBIFX,  m_ui.m_lstCtrlsKMPA,  m_ui.m_lstCtrlsAXEF,  m_ui.m_lstCtrlsATOM,  m_ui.m_lstCtrlsU1,  m_ui.m_lstCtrlsU2},
        {m_ui.m_comChJUMP,     m_ui.m_comChBIFX,     m_ui.m_comChKMPA,     m_ui.m_comChAXEF,     m_ui.m_comChATOM,     m_ui.m_comChU1,     m_ui.m_comChU2},
        {m_ui.m_comTypeJUMP,   m_ui.m_comTypeBIFX,   m_ui.m_comTypeKMPA,   m_ui.m_comTypeAXEF,   m_ui.m_comTypeATOM,   m_ui.m_comTypeU1,   m_ui.m_comTypeU2},
        {m_ui.m_comIDJUMP,     m_ui.m_comIDBIFX,     m_ui.m_comIDKMPA,     m_ui.m_comIDAXEF,     m_ui.m_comIDATOM,     m_ui.m_comIDU1,     m_ui.m_comIDU2},
        {m_ui.m_comVal1JUMP,   m_ui.m_comVal1BIFX,   m_ui.m_comVal1KMPA,   m_ui.m_comVal1AXEF,   m_ui.m_comVal1ATOM,   m_ui.m_comVal1U1,   m_ui.m_comVal1U2},
        {m_ui.m_comVal2JUMP,   m_ui.m_comVal2BIFX,   m_ui.m_comVal2KMPA,   m_ui.m_comVal2AXEF,   m_ui.m_comVal2ATOM,   m_ui.m_comVal2U1,   m_ui.m_comVal2U2},
        {m_ui.m_comToggleJUMP, m_ui.m_comToggleBIFX, m_ui.m_comToggleKMPA, m_ui.m_comToggleAXEF, m_ui.m_comToggleATOM, m_ui.m_comToggleU1, m_ui.m_comToggleU2},
    };
    // clang-format on
    std::memcpy(m_arrCtrlWidget, widgets, sizeof(m_arrCtrlWidget));

    // Combo indexes are stored directly as bytes, so the item order is the encoding: channel "1"
    // is index 0 and byte 0, "16" is byte 15, while the numbers start at "0" and match their byte.
    QStringList channels;
    for (int i = 1; i <= MIDI_CHANNELS; ++i)
        channels << QString::number(i);
    QStringList numbers;
    for (int i = 0; i < MIDI_DATA_VALUES; ++i)
        numbers << QString::number(i);

    for (int page = 0; page < MIDI_BANK_PAGE_COUNT; ++page)
    {
        const bool userPage = midi_bank_page_has_bank_settings(page);
        QListWidget* list = ctrl<QListWidget>(CTRL_LIST, page);
        for (int slot : midi_bank_offered_slots(page))
        {
            // Constructing the item with the list as parent appends it and hands its ownership to
            // the list.
            QListWidgetItem* item = new QListWidgetItem(s_arrEntryName[slot], list);
            // The first five pages list two of the slots: the row keeps its slot.
            if (!userPage)
                item->setData(Qt::UserRole, slot);
        }
        QComboBox* channel = ctrl<QComboBox>(CTRL_CHANNEL, page);
        channel->clear();
        channel->addItems(channels);
        QComboBox* type = ctrl<QComboBox>(CTRL_TYPE, page);
        type->clear();
        type->addItems({"CC#", "PC#"});
        // The index in this combo is the entry's type byte, so "Bank +/-" must stay third to be
        // stored as 2.
        if (userPage)
            type->addItem("Bank +/-");
        for (int kind : {CTRL_ID, CTRL_VALUE1, CTRL_VALUE2})
        {
            QComboBox* combo = ctrl<QComboBox>(kind, page);
            combo->clear();
            combo->addItems(numbers);
        }
    }
    // Until an image was read or opened the working copy is all zero; a Save
    // then would wipe the device's set-up.
    m_ui.m_btnSave->setEnabled(false);
}

// The table holds plain QWidget pointers, hence the connections by signature string: a misspelt
// signal or slot still compiles and shows up only as a failed connect at run time. One slot serves
// all seven pages and tells them apart by sender().
void COrbiskMidiEditDlg::init_event_slot()
{
    connect(m_ui.m_btnSave, SIGNAL(clicked()), this, SLOT(OnSave()));
    connect(m_ui.m_btnOpen, SIGNAL(clicked()), this, SLOT(OnOpen()));
    connect(m_ui.m_btnRevertToFactory, SIGNAL(clicked()), this, SLOT(OnRevertToFactory()));
    for (int page = 0; page < MIDI_BANK_PAGE_COUNT; ++page)
    {
        QWidget* list = m_arrCtrlWidget[CTRL_LIST][page];
        // A press that also moves the current row reloads the entry twice; that only fills in the
        // same values again.
        connect(list, SIGNAL(itemPressed(QListWidgetItem*)), this,
                SLOT(OnControllerListClicked(QListWidgetItem*)));
        // A row chosen by keyboard shows its entry as a click does, so the next
        // edit never writes the previous entry's values into it.
        connect(list, SIGNAL(currentRowChanged(int)), this, SLOT(OnControllerListRowChanged(int)));
        connect(m_arrCtrlWidget[CTRL_CHANNEL][page], SIGNAL(currentIndexChanged(int)), this,
                SLOT(OnChannelChanged(int)));
        connect(m_arrCtrlWidget[CTRL_TYPE][page], SIGNAL(currentIndexChanged(int)), this,
                SLOT(OnTypeChanged(int)));
        connect(m_arrCtrlWidget[CTRL_ID][page], SIGNAL(currentIndexChanged(int)), this,
                SLOT(OnCcIdChanged(int)));
        connect(m_arrCtrlWidget[CTRL_VALUE1][page], SIGNAL(currentIndexChanged(int)), this,
                SLOT(OnVal1Changed(int)));
        connect(m_arrCtrlWidget[CTRL_VALUE2][page], SIGNAL(currentIndexChanged(int)), this,
                SLOT(OnVal2Changed(int)));
        connect(m_arrCtrlWidget[CTRL_TOGGLE][page], SIGNAL(stateChanged(int)), this, SLOT(OnToogle(int)));
    }
    // These four combos are not in the widget table, so get_control_work_mode could not find their
    // page; each has its own slot that names the page.
    connect(m_ui.m_comBankStepU1, SIGNAL(currentIndexChanged(int)), this, SLOT(OnU1BankMoveStep(int)));
    connect(m_ui.m_comBankSwichModeU1, SIGNAL(currentIndexChanged(int)), this, SLOT(OnU1BankSwitchMode(int)));
    connect(m_ui.m_comBankStepU2, SIGNAL(currentIndexChanged(int)), this, SLOT(OnU2BankMoveStep(int)));
    connect(m_ui.m_comBankSwichModeU2, SIGNAL(currentIndexChanged(int)), this, SLOT(OnU2BankSwitchMode(int)));
}

// ---- the bank area -----------------------------------------------------------------

bool COrbiskMidiEditDlg::locate_bank_area(SBankArea& area) const
{
    // Called inside a guarded operation, so the link's device is the one the
    // editor was opened for and its bank address is that device's.
    const SHardwareDevInfo info = m_pUSB->getDeviceInfo();
    // A model without a bank description has no bank area, and the callers then stop without a
    // message.
    const SFxBankFlash* flash = get_model_info(info.dwChipId)->pFxBank;
    if (!flash)
        return false;
    area.eType = EFlashType(flash->dwFlashType);
    area.dwAddr = info.dwBankAddr;
    area.dwSectorSize = flash->dwSectorSize;
    // The sum is widened first: an area ending at the top of the 32-bit range, such as 0xFFFFF000
    // + 0x1000, gives 0x100000000 here instead of wrapping to 0.
    area.qwEnd = quint64(flash->dwStartAddr) + flash->dwAreaSize;
    return true;
}

// The request only points at the bytes of image, so image must stay alive and unchanged until
// store returns.
EStoreResult COrbiskMidiEditDlg::write_bank_area(const SBankArea& area, const QByteArray& image)
{
    SStoreRequest r;
    r.eType = area.eType;
    r.dwAddr = area.dwAddr;
    r.pData = reinterpret_cast<const BYTE*>(image.constData());
    r.dwLen = UINT(image.size());
    r.qwAreaEnd = area.qwEnd;
    r.dwEraseUnit = area.dwSectorSize;
    r.eVerify = VERIFY_CHECKSUM;
    r.boProgress = false;
    return store(r, CHECKSUM_TEXTS);
}

// Every failure returns before show_image, so the copy stays zeroed and Save stays disabled.
bool COrbiskMidiEditDlg::read_midi_config()
{
    // The device hands out its bank image only while it is in update mode;
    // otherwise the editor starts empty and says nothing.
    if (!m_pUSB || !m_pUSB->is_in_update_mode())
        return false;
    CDeviceOperation op(this, OP_CHECK_DEVICE | OP_SILENT_IF_CLOSED);
    if (!op)
        return false;
    SBankArea area;
    if (!locate_bank_area(area))
        return false;
    // The flash bytes land directly in the packed struct, whose layout is therefore the device's
    // format.
    SMidiBankConfig image;
    if (!m_pUSB->flash_read(area.eType, area.dwAddr, reinterpret_cast<BYTE*>(&image), sizeof(image), nullptr))
        return false;
    TMidiBankBody body;
    if (!midi_bank_take_body(reinterpret_cast<const BYTE*>(&image), qint64(sizeof(image)), body))
        return false;
    show_image(body);
    return true;
}

// The copy is replaced before any control is touched, because selecting a row makes its slot load
// from m_arrController at once.
void COrbiskMidiEditDlg::show_image(const TMidiBankBody& body)
{
    std::memcpy(&m_arrController, &body, sizeof(m_arrController));
    for (int page = 0; page < MIDI_BANK_PAGE_COUNT; ++page)
        data_to_UI(page);
    // No filling flag is needed here: the slots just store the same index back. A byte beyond the
    // choices, say 9 for the move step, clears the selection, and store_index ignores the
    // resulting -1, so the 9 survives.
    m_ui.m_comBankStepU1->setCurrentIndex(m_arrController[MIDI_BANK_PAGE_U1].bankMoveStep);
    m_ui.m_comBankSwichModeU1->setCurrentIndex(m_arrController[MIDI_BANK_PAGE_U1].bankSwitchMode);
    m_ui.m_comBankStepU2->setCurrentIndex(m_arrController[MIDI_BANK_PAGE_U2].bankMoveStep);
    m_ui.m_comBankSwichModeU2->setCurrentIndex(m_arrController[MIDI_BANK_PAGE_U2].bankSwitchMode);
    m_boHaveImage = true;
    m_ui.m_btnSave->setEnabled(true);
}

// ---- pages -------------------------------------------------------------------------

void COrbiskMidiEditDlg::data_to_UI(int page)
{
    if (page < 0 || page >= MIDI_BANK_PAGE_COUNT)
        return;
    // Without the flag, the channel's signal would run UI_to_data, which stores all of the page's
    // controls, and the entry values still on display from the previous image would overwrite the
    // new entry.
    m_boFillingControls = true;
    ctrl<QComboBox>(CTRL_CHANNEL, page)->setCurrentIndex(m_arrController[page].channel);
    // Cleared before the row changes, since on_controller_list_changed sets and clears the same
    // flag itself; it is a plain bool and does not nest.
    m_boFillingControls = false;
    ctrl<QListWidget>(CTRL_LIST, page)->setCurrentRow(0);
    // Called explicitly because setCurrentRow sends no signal when row 0 was already current, yet
    // the data under it is new.
    on_controller_list_changed(page);
    update_control_enable();
}

// Turns the list row into a slot number. On U1 and U2 the row is the slot; on the other pages the
// slot comes from the item's data, so row 1 on JUMP, "Expression Pedal", leads to slot 7. The
// pointer refers into the working copy, so writing through it edits the copy.
SMidiBankEntry* COrbiskMidiEditDlg::current_entry(int page)
{
    QListWidget* list = ctrl<QListWidget>(CTRL_LIST, page);
    const int row = list->currentRow();
    if (row < 0)
        return nullptr;
    const int slot =
        midi_bank_page_has_bank_settings(page) ? row : list->item(row)->data(Qt::UserRole).toInt();
    if (slot < 0 || slot >= MIDI_BANK_ENTRY_COUNT)
        return nullptr;
    return &m_arrController[page].entries[slot];
}

void COrbiskMidiEditDlg::on_controller_list_changed(int page)
{
    if (page < 0 || page >= MIDI_BANK_PAGE_COUNT)
        return;
    const SMidiBankEntry* entry = current_entry(page);
    if (!entry)
        return;
    // Each setter below may signal a change. Unblocked, the first would make UI_to_data write the
    // previous entry's remaining values into this one. The blocked slots also skip the visibility
    // update, so callers run update_control_enable afterwards.
    m_boFillingControls = true;
    ctrl<QCheckBox>(CTRL_TOGGLE, page)->setChecked(midi_bank_entry_toggled(*entry));
    // A byte past the last item, such as 200 among the numbers 0 to 127, leaves the combo without
    // a selection, and UI_to_data later keeps that byte.
    ctrl<QComboBox>(CTRL_ID, page)->setCurrentIndex(entry->id);
    ctrl<QComboBox>(CTRL_TYPE, page)->setCurrentIndex(entry->type);
    ctrl<QComboBox>(CTRL_VALUE1, page)->setCurrentIndex(entry->value1);
    ctrl<QComboBox>(CTRL_VALUE2, page)->setCurrentIndex(entry->value2);
    m_boFillingControls = false;
}

// Decides from what the type combo and toggle box show, not from the copy, so the controls must be
// filled first. Hiding a control does not change its value, and UI_to_data still stores it.
void COrbiskMidiEditDlg::update_control_enable()
{
    for (int page = 0; page < MIDI_BANK_PAGE_COUNT; ++page)
    {
        const SMidiBankEntryView view = midi_bank_entry_view(ctrl<QComboBox>(CTRL_TYPE, page)->currentIndex(),
                                                             ctrl<QCheckBox>(CTRL_TOGGLE, page)->isChecked());
        m_arrCtrlWidget[CTRL_ID][page]->setVisible(view.bId);
        m_arrCtrlWidget[CTRL_VALUE1][page]->setVisible(view.bValue1);
        m_arrCtrlWidget[CTRL_TOGGLE][page]->setVisible(view.bToggle);
        m_arrCtrlWidget[CTRL_VALUE2][page]->setVisible(view.bValue2);
    }
}

// The reverse of on_controller_list_changed. It stores every control of the page, whichever one
// changed, so they must already show the current entry.
void COrbiskMidiEditDlg::UI_to_data(int page)
{
    if (page < 0 || page >= MIDI_BANK_PAGE_COUNT)
        return;
    // The channel belongs to the page, not to an entry, so it is stored even when no row is
    // selected.
    store_index(m_arrController[page].channel, ctrl<QComboBox>(CTRL_CHANNEL, page)->currentIndex());
    SMidiBankEntry* entry = current_entry(page);
    if (!entry)
        return;
    midi_bank_set_toggle(*entry, ctrl<QCheckBox>(CTRL_TOGGLE, page)->isChecked());
    store_index(entry->id, ctrl<QComboBox>(CTRL_ID, page)->currentIndex());
    store_index(entry->type, ctrl<QComboBox>(CTRL_TYPE, page)->currentIndex());
    store_index(entry->value1, ctrl<QComboBox>(CTRL_VALUE1, page)->currentIndex());
    store_index(entry->value2, ctrl<QComboBox>(CTRL_VALUE2, page)->currentIndex());
}

// Returns the page whose column holds the sender, or -1 for an object outside the table.
int COrbiskMidiEditDlg::get_control_work_mode(QObject* sender) const
{
    for (int page = 0; page < MIDI_BANK_PAGE_COUNT; ++page)
        for (int kind = 0; kind < CTRL_KIND_COUNT; ++kind)
            if (m_arrCtrlWidget[kind][page] == sender)
                return page;
    return -1;
}

// Relies on sender(), which names a widget only while a slot runs in answer to its signal, so call
// this and page_edited from such slots only.
void COrbiskMidiEditDlg::reload_entry_of_sender()
{
    const int page = get_control_work_mode(sender());
    if (page < 0)
        return;
    on_controller_list_changed(page);
    update_control_enable();
}

// changesView is true for the type and the toggle, the two inputs of midi_bank_entry_view; other
// edits cannot change which controls are visible.
void COrbiskMidiEditDlg::page_edited(bool changesView)
{
    if (m_boFillingControls)
        return;
    const int page = get_control_work_mode(sender());
    if (page < 0)
        return;
    UI_to_data(page);
    if (changesView)
        update_control_enable();
}

void COrbiskMidiEditDlg::OnControllerListClicked(QListWidgetItem*)
{
    reload_entry_of_sender();
}

void COrbiskMidiEditDlg::OnControllerListRowChanged(int)
{
    reload_entry_of_sender();
}

void COrbiskMidiEditDlg::OnChannelChanged(int)
{
    page_edited(false);
}

void COrbiskMidiEditDlg::OnTypeChanged(int)
{
    page_edited(true);
}

void COrbiskMidiEditDlg::OnCcIdChanged(int)
{
    page_edited(false);
}

void COrbiskMidiEditDlg::OnVal1Changed(int)
{
    page_edited(false);
}

void COrbiskMidiEditDlg::OnVal2Changed(int)
{
    page_edited(false);
}

void COrbiskMidiEditDlg::OnToogle(int)
{
    page_edited(true);
}

// The member pointer picks the byte to set, so one function serves both settings of both user
// pages.
void COrbiskMidiEditDlg::store_bank_setting(int page, BYTE SMidiBankController::*field, int index)
{
    store_index(m_arrController[page].*field, index);
}

void COrbiskMidiEditDlg::OnU1BankMoveStep(int index)
{
    store_bank_setting(MIDI_BANK_PAGE_U1, &SMidiBankController::bankMoveStep, index);
}

void COrbiskMidiEditDlg::OnU1BankSwitchMode(int index)
{
    store_bank_setting(MIDI_BANK_PAGE_U1, &SMidiBankController::bankSwitchMode, index);
}

void COrbiskMidiEditDlg::OnU2BankMoveStep(int index)
{
    store_bank_setting(MIDI_BANK_PAGE_U2, &SMidiBankController::bankMoveStep, index);
}

void COrbiskMidiEditDlg::OnU2BankSwitchMode(int index)
{
    store_bank_setting(MIDI_BANK_PAGE_U2, &SMidiBankController::bankSwitchMode, index);
}

// ---- commands ----------------------------------------------------------------------

void COrbiskMidiEditDlg::OnSave()
{
    // The disabled button is not enough, as OnSave is a public slot and can be called directly.
    if (!m_boHaveImage)
        return;
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    SBankArea area;
    if (!locate_bank_area(area))
        return;
    // Sealed once, so the device and the copy on disk get identical bytes, with the checksum
    // computed from the current edits.
    const QByteArray image = midi_bank_sealed_bytes(m_arrController);
    op.set_dialog_disabled(true);
    const EStoreResult result = write_bank_area(area, image);
    // These two results end the save before the write, so no copy is left; any other result,
    // success or failure, goes on to the file.
    if (result == STORE_NO_SPACE || result == STORE_ERASE_FAILED)
        return;
    // Every save that reached the write leaves a copy, whatever the outcome:
    // the user keeps the image even when the device did not take it.
    ZERE::WriteFile(midi_bank_output_path(MIDI_BANK_COPY_FILE), image.constData(), UINT(image.size()));
}

void COrbiskMidiEditDlg::OnOpen()
{
    const QString path = ZERE::GetOpenFileName(this, tr("Open MIDI config file"),
                                               ZERE::read_config(KEY_MIDI_CFG_DIR, QString()).toString(),
                                               tr(MIDI_BANK_FILE_FILTER));
    if (path.isEmpty())
        return;
    // The folder is remembered before the file is read, so it is kept even when the file turns out
    // to be invalid.
    ZERE::write_config(KEY_MIDI_CFG_DIR, ZERE::get_folder_from_path(path));
    TMidiBankBody body;
    switch (read_midi_bank_file(path, body))
    {
    case MIDI_BANK_FILE_OK:
        // The device is not touched: the user saves explicitly.
        show_image(body);
        break;
    case MIDI_BANK_FILE_OPEN_FAILED:
        ZERE::AfxMessageBox("Open file failed !");
        break;
    case MIDI_BANK_FILE_INVALID:
        break;
    }
}

void COrbiskMidiEditDlg::OnRevertToFactory()
{
    if (!ZERE::AskYesNo(nullptr, "Revert to factory Tip", "Continue to Reverting factory setting ?"))
        return;
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    const QString path = ZERE::GetAppDir() + tr(MIDI_BANK_FACTORY_FILE);
    TMidiBankBody body;
    // The file is read and checked in full before the bank area is located or erased, so a bad
    // file costs the device nothing.
    switch (read_midi_bank_file(path, body))
    {
    case MIDI_BANK_FILE_OK:
        break;
    case MIDI_BANK_FILE_OPEN_FAILED:
        return;
    case MIDI_BANK_FILE_INVALID:
        // Whatever a damaged file holds must not reach the device's bank area.
        ZERE::AfxMessageBox(
            tr("The factory file '%1' is not a valid MIDI bank image.").arg(QFileInfo(path).fileName()));
        return;
    }
    SBankArea area;
    if (!locate_bank_area(area))
        return;
    op.set_dialog_disabled(true);
    // The body is sealed afresh instead of sending the file's own bytes, so the reserved word is 0
    // and anything after the image is dropped. The editor shows the factory set-up only once the
    // device holds it; otherwise the working copy keeps the user's edits.
    if (write_bank_area(area, midi_bank_sealed_bytes(body)) == STORE_OK)
        show_image(body);
}

void COrbiskMidiEditDlg::dump_bank_region()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    SBankArea area;
    if (!locate_bank_area(area))
        return;
    op.set_dialog_disabled(true);
    // The dump takes 0x5A000 = 368640 bytes, held on the heap rather than the stack. They are
    // saved raw, with no check for a valid image, so a region without one can be dumped too.
    std::vector<BYTE> buffer(MIDI_BANK_DUMP_SIZE);
    if (!m_pUSB->flash_read(area.eType, area.dwAddr, buffer.data(), MIDI_BANK_DUMP_SIZE, nullptr))
    {
        ZERE::AfxMessageBox(tr("Read data failed !"));
        return;
    }
    const QString path = midi_bank_output_path(MIDI_BANK_DUMP_FILE);
    if (ZERE::WriteFile(path, reinterpret_cast<const char*>(buffer.data()), MIDI_BANK_DUMP_SIZE))
        ZERE::AfxMessageBox(tr("File saved at:%1").arg(path));
    else
        ZERE::AfxMessageBox(tr("Midi bank save Failed!"));
}

// ---- keys --------------------------------------------------------------------------

void COrbiskMidiEditDlg::keyPressEvent(QKeyEvent* event)
{
    // Only F5 does something; no other key reaches the dialog's own handling,
    // so Escape never closes the editor.
    if (event->key() == Qt::Key_F5)
        dump_bank_region();
}
