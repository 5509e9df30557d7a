#include "UI/Dialog/FootCtrlCommon/FootEditorBase.h"

#include "UI/Dialog/FootCtrlCommon/FootEntryDialog.h"
#include "ZERE/GeneralFunctions.h"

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
} // namespace

CFootEditorBase::CFootEditorBase(CUSBConnect* pUSB, const SFootEditorConfig& config, QWidget* parent,
                                 Qt::WindowFlags f)
    : CDeviceEditorBase(pUSB, parent, f), m_config(config)
{
}

CFootEditorBase::~CFootEditorBase() = default;

QDialog* CFootEditorBase::entry_dialog() const
{
    return m_pOpenDialog.data();
}

void CFootEditorBase::set_image(BYTE* image, UINT size)
{
    m_pImage = image;
    m_nImageSize = size;
    std::memset(m_pImage, 0, m_nImageSize);
}

bool CFootEditorBase::read_image()
{
    std::vector<BYTE> buffer(m_nImageSize, 0);
    bool ok = false;
    {
        CDeviceOperation op(this, OP_CHECK_DEVICE);
        if (op)
        {
            ok = m_pUSB->flash_read(FLASH_TYPE_CTRL_PANEL, 0, buffer.data(), m_nImageSize, this);
            if (!ok)
            {
                qDebug() << __FILE__ << __LINE__ << "image not read";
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
    m_boImageRead = ok;
    set_editing_enabled(ok);
    return ok;
}

bool CFootEditorBase::in_image(UINT offset, UINT length) const
{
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
    const SImageRange range{offset, length};
    send_ranges(&range, 1);
}

void CFootEditorBase::send_byte(const BYTE* p)
{
    if (p < m_pImage || p >= m_pImage + m_nImageSize)
    {
        qWarning() << __FILE__ << __LINE__ << "byte outside the image";
        return;
    }
    sendDataToDevice(UINT(p - m_pImage), 1);
}

void CFootEditorBase::send_ranges(const SImageRange* ranges, int count)
{
    if (!m_boImageRead || count <= 0)
        return;
    const std::vector<SImageRange> list(ranges, ranges + count);
    // One operation for all ranges of a change, in order; a waiting one is
    // replaced by a later change of the same ranges.
    const QString key = QString("foot:%1:%2").arg(list.front().offset).arg(list.front().length);
    run_operation(
        OP_LIVE,
        [this, list]()
        {
            for (const SImageRange& r : list)
                write_now(r.offset, r.length);
        },
        key);
}

void CFootEditorBase::set_editing_enabled(bool on)
{
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setEnabled(on);
}

QButtonGroup* CFootEditorBase::make_group(std::initializer_list<QAbstractButton*> buttons)
{
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    int id = 0;
    for (QAbstractButton* b : buttons)
        group->addButton(b, id++);
    return group;
}

void CFootEditorBase::check_id(QButtonGroup* group, int id)
{
    const int last = group->buttons().size() - 1;
    if (QAbstractButton* b = group->button(qBound(0, id, last)))
        b->setChecked(true);
}

// ---- banks --------------------------------------------------------------------------

void CFootEditorBase::connect_banks(const SFootBankWidgets& w)
{
    m_banks = w;
    connect(w.pList[FOOT_BANK_A], &QListWidget::itemDoubleClicked, this, &CFootEditorBase::editBankA);
    connect(w.pList[FOOT_BANK_B], &QListWidget::itemDoubleClicked, this, &CFootEditorBase::editBankB);
    connect(w.pList[INTERFACE_BANK], &QListWidget::itemDoubleClicked, this, &CFootEditorBase::editInterface);
    w.pList[FOOT_BANK_A]->setContextMenuPolicy(Qt::CustomContextMenu);
    w.pList[FOOT_BANK_B]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w.pList[FOOT_BANK_A], &QWidget::customContextMenuRequested, this,
            &CFootEditorBase::rightClickBlankA);
    connect(w.pList[FOOT_BANK_B], &QWidget::customContextMenuRequested, this,
            &CFootEditorBase::rightClickBlankB);
    if (m_config.boInterfaceRightClick)
    {
        w.pList[INTERFACE_BANK]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w.pList[INTERFACE_BANK], &QWidget::customContextMenuRequested, this,
                &CFootEditorBase::rightClickInterface);
    }
    connect(w.pAdd[FOOT_BANK_A], &QAbstractButton::clicked, this, &CFootEditorBase::addAMidiCode);
    connect(w.pAdd[FOOT_BANK_B], &QAbstractButton::clicked, this, &CFootEditorBase::addBMidiCode);
    connect(w.pAdd[INTERFACE_BANK], &QAbstractButton::clicked, this, &CFootEditorBase::addInterface);
    connect(w.pRemoveAll[FOOT_BANK_A], &QAbstractButton::clicked, this, &CFootEditorBase::bankARemoveAll);
    connect(w.pRemoveAll[FOOT_BANK_B], &QAbstractButton::clicked, this, &CFootEditorBase::bankBRemoveAll);
    connect(w.pRemoveAll[INTERFACE_BANK], &QAbstractButton::clicked, this,
            &CFootEditorBase::bankInterfaceRemoveAll);
}

bool CFootEditorBase::isSysType(int kind) const
{
    if (kind != FOOT_BANK_A && kind != FOOT_BANK_B)
        return false;
    return ::isSysType(m_pImage + bank_place(EFootBank(kind)).bankOffset, FOOT_BANK_MIDI);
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
    if (!in_image(place.bankOffset, MIDI_BANK_LEN) ||
        (custom && !in_image(place.slotOffset, CUSTOM_MIDI_CODE_LEN)))
        return;
    BYTE* entries = m_pImage + place.bankOffset;
    const QStringList lines =
        custom ? RefreshBankLines(entries, m_pImage + place.slotOffset) : RefreshInterfaceLines(entries);
    QListWidget* list = m_banks.pList[which];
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
    const int row = m_banks.pList[bank]->row(item);
    const SFootBankPlace place = bank_place(bank);
    BYTE* entries = m_pImage + place.bankOffset;
    BYTE* slot = m_pImage + place.slotOffset;
    if (row < 0 || row >= MIDI_BANK_ENTRIES)
        return;
    CFootEntryDialog dlg(this, row, BankEntryDialogValues(entries, slot, row));
    m_pEntry = &dlg;
    m_pOpenDialog = &dlg;
    connect(dlg.type_combo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFootEditorBase::midiTypeChange);
    // The stored byte, not the combo's item: a stored 7 names the custom
    // item but keeps the standard rows.
    midiTypeChange(BankEntries(entries)[row].type);
    if (dlg.exec() != QDialog::Accepted)
        return;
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
    const int row = m_banks.pList[INTERFACE_BANK]->row(item);
    BYTE* entries = m_pImage + interface_place().bankOffset;
    if (row < 0 || row >= MIDI_BANK_ENTRIES)
        return;
    CFootInterfaceDialog dlg(this, row, InterfaceEntryDialogValues(entries, row));
    m_pOpenDialog = &dlg;
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (ApplyInterfaceEntryEdit(entries, row, dlg.values()))
        refresh_bank(INTERFACE_BANK, true);
}

void CFootEditorBase::midiTypeChange(int index)
{
    if (m_pEntry)
        m_pEntry->show_rows(FootEntryRowsForType(index));
}

void CFootEditorBase::add_entry(int which)
{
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
    const QListWidget* list = m_banks.pList[which];
    QList<int> rows;
    for (QListWidgetItem* item : list->selectedItems())
        rows << list->row(item);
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
    const SFootBankPlace place = place_of(which);
    if (!m_boImageRead ||
        !RemoveAllBankEntries(m_pImage + place.bankOffset, kind_of(which), *m_config.pRules))
        return;
    // The bank only: a custom slot keeps its bytes for the next custom entry.
    m_banks.pList[which]->clear();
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
