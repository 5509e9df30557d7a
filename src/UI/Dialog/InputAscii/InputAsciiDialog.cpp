/*
 * Builds a fixed-size form with a name field and a slot list, and keeps the confirmed name in a
 * buffer of its own. The constructor creates the widgets, connects the buttons and fills the list
 * through setItems(). Confirming copies the typed text into m_szName and accepts; cancelling
 * rejects and leaves the buffer as it was. The slot, unlike the name, is read live from the combo
 * box, so getIndex() follows the list even before the dialog is accepted.
 */
#include "UI/Dialog/InputAscii/InputAsciiDialog.h"

#include "ZERE/GeneralFunctions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

namespace
{
// Device name fields hold 16 bytes; longer names would be cut or overrun there.
const int NAME_MAX_CHARS = 16;
const int DIALOG_WIDTH = 400;
const int DIALOG_HEIGHT = 200;
} // namespace

InputAsciiDialog::InputAsciiDialog(QString text, int index, QStringList items, QWidget* parent)
    : QDialog(parent), m_comboxBank_save(nullptr), m_editName(nullptr)
{
    // Makes getInputText() a valid empty string for a dialog that is cancelled.
    std::memset(m_szName, 0, sizeof(m_szName));

    setWindowTitle("Save To");
    setFixedSize(DIALOG_WIDTH, DIALOG_HEIGHT);

    QLabel* nameLabel = new QLabel("Enter name:", this);
    m_editName = new QLineEdit(this);
    m_editName->setMaxLength(NAME_MAX_CHARS);
    // Printable ASCII only: space to tilde.
    m_editName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[ -~]{0,%1}").arg(NAME_MAX_CHARS)), m_editName));
    // An initial name longer than a device field is cut to fit; it is not
    // validated, so a stored name that was never typed here still shows.
    m_editName->setText(text.left(NAME_MAX_CHARS));

    QLabel* slotLabel = new QLabel("Save To:", this);
    m_comboxBank_save = new QComboBox(this);
    m_comboxBank_save->setObjectName("m_comboxBank_save");

    QPushButton* confirm = new QPushButton("confirm", this);
    QPushButton* cancel = new QPushButton("cancel", this);

    QHBoxLayout* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_editName);
    QHBoxLayout* slotRow = new QHBoxLayout;
    slotRow->addWidget(slotLabel);
    slotRow->addWidget(m_comboxBank_save);
    QHBoxLayout* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(confirm);
    buttonRow->addWidget(cancel);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(slotRow);
    layout->addLayout(buttonRow);

    connect(confirm, &QPushButton::clicked, this, &InputAsciiDialog::onConfirm);
    connect(cancel, &QPushButton::clicked, this, &InputAsciiDialog::reject);

    // Has to follow the creation of the combo box, which setItems() uses without a null check.
    setItems(items, index);
}

const char* InputAsciiDialog::getInputText() const
{
    // Points into this dialog, so a caller must copy the name before the dialog is destroyed.
    return m_szName;
}

int InputAsciiDialog::getIndex() const
{
    // Gives -1 when the list is empty or has no current item.
    return m_comboxBank_save->currentIndex();
}

void InputAsciiDialog::setItems(QStringList items, int index)
{
    m_comboxBank_save->clear();
    m_comboxBank_save->addItems(items);
    // Set after the refill because clearing drops the old selection; an index outside the list
    // leaves nothing selected.
    m_comboxBank_save->setCurrentIndex(index);
}

void InputAsciiDialog::onConfirm()
{
    const QString text = m_editName->text();
    if (text.isEmpty())
    {
        ZERE::MessageBox(this, ZERE::ICON_WARNING, "error", "Please enter at least one character!",
                         ZERE::BUTTON_OK);
        // Leaves the dialog open, with m_szName unchanged, for another try.
        return;
    }

    // Latin-1 gives one byte per character, and a character it cannot hold becomes a question
    // mark.
    const QByteArray bytes = text.toLatin1();
    // One byte stays free for the terminator: a 16-character name gives n = 16 and the zero lands
    // at index 16 of the 24.
    const int n = qMin(bytes.size(), int(sizeof(m_szName)) - 1);
    std::memcpy(m_szName, bytes.constData(), size_t(n));
    m_szName[n] = '\0';
    accept();
}
