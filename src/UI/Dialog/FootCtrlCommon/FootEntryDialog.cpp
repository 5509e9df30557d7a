/*
 * Builds the two entry windows in code, fills their controls from a values struct and returns the
 * edited state in the same kind of struct. Nothing here touches the image: the caller runs the
 * dialog and applies values() only after it was accepted. In both constructors build_frame comes
 * first, since it creates the layout, and add_buttons last, since rows appear in the order they
 * are added.
 */
#include "UI/Dialog/FootCtrlCommon/FootEntryDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTextEdit>

namespace
{
constexpr int ENTRY_DIALOG_WIDTH = 400;
constexpr int ENTRY_DIALOG_HEIGHT = 220;
// Wide enough for "Custom MIDI Code".
constexpr int TYPE_COMBO_WIDTH = 170;

// The window both entry dialogs share: fixed size, a form layout that starts
// with the entry's number.
QFormLayout* build_frame(QDialog* dlg, int row)
{
    dlg->setFixedSize(ENTRY_DIALOG_WIDTH, ENTRY_DIALOG_HEIGHT);
    auto* form = new QFormLayout(dlg);
    // Rows count from 0 but the user sees them from 1: row 0 reads "[1]" and row 15 reads "[16]".
    form->addRow(new QLabel(QDialog::tr("Edit MIDI Code [%1]").arg(row + 1), dlg));
    return form;
}

QSpinBox* add_spin(QDialog* dlg, QFormLayout* form, const char* name, const QString& caption, int lo, int hi,
                   int value, QLabel** label = nullptr)
{
    auto* spin = new QSpinBox(dlg);
    spin->setObjectName(name);
    // The range has to be set before the value. A new spin box ends at 99, so a value of 120 set
    // first would be cut to 99.
    spin->setRange(lo, hi);
    spin->setValue(value);
    auto* l = new QLabel(caption, dlg);
    form->addRow(l, spin);
    // Only rows that are hidden later need their label back; the interface dialog leaves this
    // null.
    if (label)
        *label = l;
    return spin;
}

// Ok and Cancel in a row; either closes the window.
void add_buttons(QDialog* dlg, QFormLayout* form)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dlg);
    box->setObjectName("m_buttonBox");
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    form->addRow(box);
}
} // namespace

CFootEntryDialog::CFootEntryDialog(QWidget* parent, int row, const SFootEntryValues& values) : QDialog(parent)
{
    QFormLayout* form = build_frame(this, row);
    m_pChannel = add_spin(this, form, "m_spinChannel", tr("Channel: "), 1, FOOT_MIDI_CHANNEL_COUNT,
                          values.nChannel, &m_pChannelLabel);
    m_pType = new QComboBox(this);
    m_pType->setObjectName("m_comboMidiType");
    m_pType->setFixedWidth(TYPE_COMBO_WIDTH);
    // Items are added in table order, so the combo's index is the index into FOOT_MIDI_TYPE_NAMES.
    for (const char* name : FOOT_MIDI_TYPE_NAMES)
        m_pType->addItem(tr(name));
    // Nothing is connected to the combo yet, so this does not switch any rows. The caller has to
    // call show_rows for the starting type itself.
    m_pType->setCurrentIndex(values.nTypeIndex);
    form->addRow(tr("Midi Type: "), m_pType);
    m_pData1 = add_spin(this, form, "m_spinData1", tr("Data1: "), 0, FOOT_MIDI_DATA_MAX, values.nData1,
                        &m_pData1Label);
    m_pData2 = add_spin(this, form, "m_spinData2", tr("Data2: "), 0, FOOT_MIDI_DATA_MAX, values.nData2,
                        &m_pData2Label);
    m_pCustom = new QTextEdit(this);
    m_pCustom->setObjectName("m_txtCustomCode");
    m_pCustom->setPlainText(values.strCustomText);
    m_pCustomLabel = new QLabel(tr("Custom Midi Code: "), this);
    form->addRow(m_pCustomLabel, m_pCustom);
    add_buttons(this, form);
}

SFootEntryValues CFootEntryDialog::values() const
{
    SFootEntryValues v;
    v.nChannel = m_pChannel->value();
    v.nTypeIndex = m_pType->currentIndex();
    v.nData1 = m_pData1->value();
    v.nData2 = m_pData2->value();
    // The text is handed back as typed; turning it into bytes is left to whoever applies the
    // values.
    v.strCustomText = m_pCustom->toPlainText();
    return v;
}

void CFootEntryDialog::show_rows(const SFootEntryRows& rows)
{
    // Each caption is switched together with its field, or it would stand alone in the form. The
    // type row is not touched, so the user can always pick another type.
    m_pChannelLabel->setVisible(rows.boChannel);
    m_pChannel->setVisible(rows.boChannel);
    m_pData1Label->setVisible(rows.boData1);
    m_pData1->setVisible(rows.boData1);
    m_pData2Label->setVisible(rows.boData2);
    m_pData2->setVisible(rows.boData2);
    m_pCustomLabel->setVisible(rows.boCustom);
    m_pCustom->setVisible(rows.boCustom);
}

CFootInterfaceDialog::CFootInterfaceDialog(QWidget* parent, int row, const SFootInterfaceValues& values)
    : QDialog(parent)
{
    QFormLayout* form = build_frame(this, row);
    m_pChannel =
        add_spin(this, form, "m_spinChannel", tr("Channel: "), 1, FOOT_MIDI_CHANNEL_COUNT, values.nChannel);
    m_pData = add_spin(this, form, "m_spinData", tr("Data: "), 0, FOOT_MIDI_DATA_MAX, values.nData);
    m_pLoosen =
        add_spin(this, form, "m_spinLoosen", tr("Loosen Value: "), 0, FOOT_MIDI_DATA_MAX, values.nLoosen);
    m_pStepOn =
        add_spin(this, form, "m_spinStepOn", tr("Step On Value: "), 0, FOOT_MIDI_DATA_MAX, values.nStepOn);
    add_buttons(this, form);
}

SFootInterfaceValues CFootInterfaceDialog::values() const
{
    // The channel is the number shown, counted from 1 as the spin box's range sets it.
    SFootInterfaceValues v;
    v.nChannel = m_pChannel->value();
    v.nData = m_pData->value();
    v.nLoosen = m_pLoosen->value();
    v.nStepOn = m_pStepOn->value();
    return v;
}
