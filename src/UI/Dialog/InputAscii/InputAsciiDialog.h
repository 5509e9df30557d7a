#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

// Asks for a short name and a target slot before something named is stored
// on the device. The name is at most 16 printable ASCII characters, because
// the callers copy it into 16-byte device fields; read it with getInputText()
// and the slot with getIndex() once exec() has returned Accepted.
class InputAsciiDialog : public QDialog
{
    Q_OBJECT

  public:
    InputAsciiDialog(QString text, int index, QStringList items, QWidget* parent = nullptr);

    // The accepted name, zero-terminated; empty until the dialog is accepted.
    const char* getInputText() const;
    int getIndex() const;
    void setItems(QStringList items, int index);

  private:
    void onConfirm();

    char m_szName[24];
    QComboBox* m_comboxBank_save;
    QLineEdit* m_editName;
};
