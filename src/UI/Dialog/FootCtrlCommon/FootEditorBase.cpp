/*
 * Keeps a copy of the controller's control-panel area in memory and writes each changed byte range
 * through to the device. An editor calls set_image first, then init_common_controls, fills its own
 * lists and calls bind_controls, because each step uses pointers the earlier ones set. The bank
 * slots pass a bank index to a shared helper, which lets a bank function change the image bytes in
 * place; refresh_bank then rebuilds the list from the image and sends the ranges. m_boImageRead
 * gates editing and sending, so zero-filled bytes never reach the device.
 */
#include "UI/Dialog/FootCtrlCommon/FootEditorBase.h"

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"
#include "UI/Dialog/FootCtrlCommon/FootEntryDialog.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QListWidget>

#include <cstring>
#include <vector>

namespace
{
// A write reports only its failure; the controls show what was stored.
const SStoreTexts WRITE_TEXTS = {nullptr, "Write data failed !", nullptr, nullptr, nullptr};
// The row of the mode radios in an editor's binding table.
constexpr int MODE_ROW = 0;
} // namespace

CFootEditorBase::CFootEditorBase(CUSBConnect* pUSB, const SFootEditorConfig& config, QWidget* parent,
                                 Qt::WindowFlags f)
    : CDeviceEditorBase(pUSB, parent, f), m_config(config)
{
}

CFootEditorBase::~CFootEditorBase() = default;

QDialog* CFootEditorBase::entry_dialog() const
{
    // The dialogs live on the stack of edit_bank and editInterface. The QPointer turns null by
    // itself when they are destroyed, so no code has to reset it.
    return m_pOpenDialog.data();
}

void CFootEditorBase::set_image(BYTE* image, UINT size)
{
    // Only the pointer is kept, so the buffer has to outlive the editor. The size stored here also
    // sets how much read_image asks for.
    m_pImage = image;
    m_nImageSize = size;
    std::memset(m_pImage, 0, m_nImageSize);
}

bool CFootEditorBase::read_image()
{
    std::vector<BYTE> buffer(m_nImageSize, 0);
    bool ok = false;
    {
        // The inner block ends the operation before the image and the controls change. If the
        // operation cannot start, ok stays false without a message from here and the form is
        // disabled as after a failed read.
        CDeviceOperation op(this, OP_CHECK_DEVICE);
        if (op)
        {
            ok = m_pUSB->flash_read(FLASH_TYPE_CTRL_PANEL, 0, buffer.data(), m_nImageSize, this);
            if (!ok)
            {
                qCDebug(lcEditor) << __FILE__ << __LINE__ << "image not read";
                ZERE::AfxMessageBox(
                    tr("Read data failed ! The settings cannot be edited until they have been "
                       "read from the device."));
            }
        }
    }
    // Part of a failed read never reaches the image: what is not the device's
    // must not be shown, written back or exported as if it were.
    if (ok)
        std::memcpy(m_pImage, buffer.data(), m_nImageSize);
    // A repeated read that fails clears the flag too: the image keeps its earlier bytes, but
    // send_ranges sends nothing until a read succeeds.
    m_boImageRead = ok;
    set_editing_enabled(ok);
    return ok;
}

bool CFootEditorBase::in_image(UINT offset, UINT length) const
{
    // The sum is widened to 64 bits because a huge offset plus a length could wrap round to a
    // small number and pass. A range may end exactly at the image's end: with 100 bytes, offset 90
    // and length 10 pass, length 11 does not.
    const bool inside = m_pImage && quint64(offset) + length <= m_nImageSize;
    if (!inside)
        qWarning() << __FILE__ << __LINE__ << "write outside the image:" << offset << length;
    return inside;
}

bool CFootEditorBase::write_now(UINT offset, UINT length)
{
    if (!in_image(offset, length))
        return false;
    // A copy: the link processes events between chunks, and the image may
    // change under a long write.
    const std::vector<BYTE> bytes(m_pImage + offset, m_pImage + offset + length);
    // The request points into the local copy, which lives until store returns.
    SStoreRequest r;
    r.eType = FLASH_TYPE_CTRL_PANEL;
    r.dwAddr = offset;
    r.pData = bytes.data();
    r.dwLen = length;
    r.eVerify = VERIFY_NONE;
    return store(r, WRITE_TEXTS) == STORE_OK;
}

void CFootEditorBase::sendDataToDevice(UINT offset, UINT length)
{
    // A stack local is enough here, since send_ranges copies the ranges before it queues anything.
    const SImageRange range{offset, length};
    send_ranges(&range, 1);
}

void CFootEditorBase::send_byte(const BYTE* p)
{
    // The offset is the distance from the image's start, so p has to point into the image itself
    // and not at a copy of the byte. The byte at m_pImage + 5 goes out as offset 5, length 1.
    if (p < m_pImage || p >= m_pImage + m_nImageSize)
    {
        qWarning() << __FILE__ << __LINE__ << "byte outside the image";
        return;
    }
    sendDataToDevice(UINT(p - m_pImage), 1);
}

void CFootEditorBase::send_ranges(const SImageRange* ranges, int count)
{
    // Besides the read check this guards list.front() below, which needs at least one range.
    if (!m_boImageRead || count <= 0)
        return;
    // The lambda may run after this call has returned, when the caller's array is gone, so it
    // captures a copy of the ranges. It holds no image bytes; write_now picks those up when it
    // runs.
    const std::vector<SImageRange> list(ranges, ranges + count);
    // One operation for all ranges of a change, in order; a waiting one is
    // replaced by a later change of the same ranges.
    const QString key = QString("foot:%1:%2").arg(list.front().offset).arg(list.front().length);
    run_operation(
        OP_LIVE_EDIT,
        [this, list]()
        {
            for (const SImageRange& r : list)
                write_now(r.offset, r.length);
        },
        key);
}

void CFootEditorBase::set_editing_enabled(bool on)
{
    // Only direct children are switched. Qt passes the state down to nested widgets, and one that
    // was disabled on its own stays disabled when its parent is enabled again.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setEnabled(on);
}

QButtonGroup* CFootEditorBase::make_group(std::initializer_list<QAbstractButton*> buttons)
{
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The ids follow the argument order, and checkedInterfaceType stores such an id in the image.
    // Reordering a list therefore changes the meaning of stored bytes.
    int id = 0;
    for (QAbstractButton* b : buttons)
        group->addButton(b, id++);
    return group;
}

void CFootEditorBase::check_id(QButtonGroup* group, int id)
{
    // This relies on the gapless ids of make_group. With five buttons, id 9 checks button 4 and id
    // -1 checks button 0.
    const int last = group->buttons().size() - 1;
    if (QAbstractButton* b = group->button(qBound(0, id, last)))
        b->setChecked(true);
}

// ---- controls both forms name alike ---------------------------------------------------

template <class T> T* CFootEditorBase::child(const char* name) const
{
    // The lookup goes by object name and type at any depth of the form. A wrong name is reported
    // only where asserts are compiled in; otherwise the caller gets null.
    T* w = findChild<T*>(name);
    Q_ASSERT_X(w, __FILE__, name);
    return w;
}

void CFootEditorBase::init_common_controls()
{
    auto radio = [this](const char* name) { return child<QAbstractButton>(name); };
    // The strings have to match the form's object names letter for letter, so a name changed here
    // alone would no longer be found.
    m_pInterfaceGroup = make_group({radio("m_radioExpressionPadal"), radio("m_radoTrsMidi")});
    m_pFootSwitchGroup = make_group({radio("m_radioFootSwitchA"), radio("m_radioFootSwitchB"),
                                     radio("m_radioFootSwitchC"), radio("m_radioFootSwitchD")});
    m_pSwitchModeGroup =
        make_group({radio("m_radioSwitchMode1"), radio("m_radioSwitchMode2"), radio("m_radioSwitchMode3"),
                    radio("m_radioSwitchMode4"), radio("m_radioSwitchMode5")});
    // With one button of the exclusive group checked from the start, its checkedId is never the -1
    // of an empty choice.
    radio("m_radioFootSwitchA")->setChecked(true);

    const QStringList itemsA = FootCustomModeItemsA();
    for (const char* name : {"m_customModeA", "m_customModeB", "m_customModeC", "m_customModeD"})
        child<QComboBox>(name)->addItems(itemsA);
    child<QComboBox>("m_customModeI")->addItems(FootCustomModeItemsI());

    QWidget* popup = child<QWidget>("m_groupInterface");
    popup->hide();
    popup->raise(); // it opens over the mask
}

void CFootEditorBase::bind_controls(const SBinding* rows, int count)
{
    // The table takes the image pointer and size as they are now, so set_image must have run
    // before; a later call would not reach the table.
    m_pTable = new CBindingTable(this, rows, count, this);
    m_pTable->set_image(m_pImage, int(m_nImageSize));
    // Table edits take the same path as all other writes and so share the read check and the range
    // check.
    m_pTable->set_writer([this](int offset, int length) { sendDataToDevice(UINT(offset), UINT(length)); });
    // Row 0 of the rows passed in has to be the mode radios, since only a change in that row leads
    // to checkedMode.
    connect(m_pTable, &CBindingTable::changed, this,
            [this](int row)
            {
                if (row == MODE_ROW)
                    checkedMode();
            });
    // buttonClicked comes from clicks and not from setChecked, so showing the stored type through
    // check_id does not write it back.
    connect(m_pInterfaceGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &CFootEditorBase::checkedInterfaceType);
    connect(child<QAbstractButton>("m_btnInterface"), &QAbstractButton::clicked, this,
            &CFootEditorBase::toggle_interface);
    connect_banks();
}

void CFootEditorBase::show_interface_type()
{
    check_id(m_pInterfaceGroup, FootInterfaceIndex(m_pImage[m_config.nInterfaceTypeOffset]));
}

void CFootEditorBase::checkedInterfaceType()
{
    BYTE& type = m_pImage[m_config.nInterfaceTypeOffset];
    // checkedId is -1 while no button is checked; the bound turns that into 0 before it is stored
    // as a byte.
    type = BYTE(qBound(0, m_pInterfaceGroup->checkedId(), 1));
    send_byte(&type);
}

void CFootEditorBase::toggle_interface()
{
    QWidget* popup = child<QWidget>("m_groupInterface");
    // isHidden tells whether the pop-up itself was hidden, whereas isVisible would also be false
    // while the window around it is not shown.
    popup->setVisible(popup->isHidden());
}

// ---- banks --------------------------------------------------------------------------

void CFootEditorBase::connect_banks()
{
    // All the arrays here run in bank order: A, B, interface. Position i is also the index into
    // m_pList and the argument of place_of, so a new entry must keep the same position in each.
    const char* const lists[] = {"m_listBankA", "m_listBankB", "m_listInterface"};
    const char* const adds[] = {"m_btnBankAAdd", "m_btnBankBAdd", "m_btnInterfaceAdd"};
    const char* const removes[] = {"m_btnBankARemoveAll", "m_btnBankBRemoveAll", "m_btnInterfaceRemoveAll"};
    void (CFootEditorBase::*const edit[])(QListWidgetItem*) = {
        &CFootEditorBase::editBankA, &CFootEditorBase::editBankB, &CFootEditorBase::editInterface};
    void (CFootEditorBase::*const del[])(const QPoint&) = {&CFootEditorBase::rightClickBlankA,
                                                           &CFootEditorBase::rightClickBlankB,
                                                           &CFootEditorBase::rightClickInterface};
    void (CFootEditorBase::*const add[])() = {&CFootEditorBase::addAMidiCode, &CFootEditorBase::addBMidiCode,
                                              &CFootEditorBase::addInterface};
    void (CFootEditorBase::*const removeAll[])() = {&CFootEditorBase::bankARemoveAll,
                                                    &CFootEditorBase::bankBRemoveAll,
                                                    &CFootEditorBase::bankInterfaceRemoveAll};
    for (int i = 0; i < 3; ++i)
    {
        m_pList[i] = child<QListWidget>(lists[i]);
        connect(m_pList[i], &QListWidget::itemDoubleClicked, this, edit[i]);
        if (i != INTERFACE_BANK || m_config.boInterfaceRightClick)
        {
            // Without this policy Qt does not emit customContextMenuRequested, and a right click
            // would not reach the delete slot.
            m_pList[i]->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(m_pList[i], &QWidget::customContextMenuRequested, this, del[i]);
        }
        connect(child<QAbstractButton>(adds[i]), &QAbstractButton::clicked, this, add[i]);
        connect(child<QAbstractButton>(removes[i]), &QAbstractButton::clicked, this, removeAll[i]);
    }
}

SFootBankPlace CFootEditorBase::place_of(int which) const
{
    return which == INTERFACE_BANK ? interface_place() : bank_place(EFootBank(which));
}

EFootBankKind CFootEditorBase::kind_of(int which)
{
    return which == INTERFACE_BANK ? FOOT_BANK_INTERFACE : FOOT_BANK_MIDI;
}

void CFootEditorBase::refresh_bank(int which, bool write)
{
    const SFootBankPlace place = place_of(which);
    const bool custom = which != INTERFACE_BANK;
    // Both areas are checked before any pointer into them is formed. The slot is checked only for
    // banks A and B, because the interface bank has none.
    if (!in_image(place.bankOffset, MIDI_BANK_LEN) ||
        (custom && !in_image(place.slotOffset, CUSTOM_MIDI_CODE_LEN)))
        return;
    BYTE* entries = m_pImage + place.bankOffset;
    const QStringList lines =
        custom ? RefreshBankLines(entries, m_pImage + place.slotOffset) : RefreshInterfaceLines(entries);
    QListWidget* list = m_pList[which];
    // clear deletes the items, so item pointers taken earlier are dead from here on. That is why
    // edit_bank works with the row number once it has it.
    list->clear();
    list->addItems(lines);
    if (write)
        send_ranges(place.writes, place.writeCount);
}

void CFootEditorBase::updateAList(bool write)
{
    refresh_bank(FOOT_BANK_A, write);
}

void CFootEditorBase::updateBList(bool write)
{
    refresh_bank(FOOT_BANK_B, write);
}

void CFootEditorBase::updateInterfaceList(bool write)
{
    refresh_bank(INTERFACE_BANK, write);
}

void CFootEditorBase::edit_bank(EFootBank bank, QListWidgetItem* item)
{
    if (!m_boImageRead || !item)
        return;
    // row yields -1 for an item that is not in this list. The test below stops that as well as a
    // row beyond the bank's last entry.
    const int row = m_pList[bank]->row(item);
    const SFootBankPlace place = bank_place(bank);
    BYTE* entries = m_pImage + place.bankOffset;
    BYTE* slot = m_pImage + place.slotOffset;
    if (row < 0 || row >= MIDI_BANK_ENTRIES)
        return;
    CFootEntryDialog dlg(this, row, BankEntryDialogValues(entries, slot, row));
    // This has to be set before midiTypeChange is called, which finds the dialog through this
    // pointer; otherwise the dialog would open with all rows showing.
    m_pOpenDialog = &dlg;
    connect(dlg.type_combo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFootEditorBase::midiTypeChange);
    // The stored byte, not the combo's item: a stored 7 names the custom
    // item but keeps the standard rows.
    midiTypeChange(BankEntries(entries)[row].type);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Cancel leaves the image untouched, and a false result here means neither a redraw nor a
    // write.
    if (ApplyBankEntryEdit(entries, slot, row, dlg.values(), *m_config.pRules))
        refresh_bank(bank, true);
}

void CFootEditorBase::editBankA(QListWidgetItem* item)
{
    edit_bank(FOOT_BANK_A, item);
}

void CFootEditorBase::editBankB(QListWidgetItem* item)
{
    edit_bank(FOOT_BANK_B, item);
}

void CFootEditorBase::editInterface(QListWidgetItem* item)
{
    if (!m_boImageRead || !item)
        return;
    const int row = m_pList[INTERFACE_BANK]->row(item);
    BYTE* entries = m_pImage + interface_place().bankOffset;
    if (row < 0 || row >= MIDI_BANK_ENTRIES)
        return;
    CFootInterfaceDialog dlg(this, row, InterfaceEntryDialogValues(entries, row));
    // The pointer is shared with the other dialog class; midiTypeChange tells them apart by their
    // type.
    m_pOpenDialog = &dlg;
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (ApplyInterfaceEntryEdit(entries, row, dlg.values()))
        refresh_bank(INTERFACE_BANK, true);
}

void CFootEditorBase::midiTypeChange(int index)
{
    // The cast gives null when no dialog is open and also for the interface dialog, which has no
    // rows to switch.
    if (auto* entry = qobject_cast<CFootEntryDialog*>(m_pOpenDialog.data()))
        entry->show_rows(FootEntryRowsForType(index));
}

void CFootEditorBase::add_entry(int which)
{
    // The read flag is tested first, so AddBankEntry never works on an image without device bytes.
    if (m_boImageRead && AddBankEntry(m_pImage + place_of(which).bankOffset, kind_of(which)))
        refresh_bank(which, true);
}

void CFootEditorBase::addAMidiCode()
{
    add_entry(FOOT_BANK_A);
}

void CFootEditorBase::addBMidiCode()
{
    add_entry(FOOT_BANK_B);
}

void CFootEditorBase::addInterface()
{
    add_entry(INTERFACE_BANK);
}

void CFootEditorBase::delete_entries(int which, const QPoint& pos)
{
    if (!m_boImageRead)
        return;
    const QListWidget* list = m_pList[which];
    QList<int> rows;
    for (QListWidgetItem* item : list->selectedItems())
        rows << list->row(item);
    // pos is in viewport coordinates, which is what itemAt expects. The selection and the click
    // are passed on separately, so the rules can treat a click on blank space differently from one
    // on an entry.
    const bool hit = list->itemAt(pos) != nullptr;
    if (DeleteBankEntries(m_pImage + place_of(which).bankOffset, rows, hit, kind_of(which), *m_config.pRules))
        refresh_bank(which, true);
}

void CFootEditorBase::rightClickBlankA(const QPoint& pos)
{
    delete_entries(FOOT_BANK_A, pos);
}

void CFootEditorBase::rightClickBlankB(const QPoint& pos)
{
    delete_entries(FOOT_BANK_B, pos);
}

void CFootEditorBase::rightClickInterface(const QPoint& pos)
{
    delete_entries(INTERFACE_BANK, pos);
}

void CFootEditorBase::remove_all(int which)
{
    // place.writes is left unused here: it may cover more than the bank, while this action changes
    // only the bank's own bytes.
    const SFootBankPlace place = place_of(which);
    if (!m_boImageRead ||
        !RemoveAllBankEntries(m_pImage + place.bankOffset, kind_of(which), *m_config.pRules))
        return;
    // The bank only: a custom slot keeps its bytes for the next custom entry.
    m_pList[which]->clear();
    sendDataToDevice(place.bankOffset, MIDI_BANK_LEN);
}

void CFootEditorBase::bankARemoveAll()
{
    remove_all(FOOT_BANK_A);
}

void CFootEditorBase::bankBRemoveAll()
{
    remove_all(FOOT_BANK_B);
}

void CFootEditorBase::bankInterfaceRemoveAll()
{
    remove_all(INTERFACE_BANK);
}
