#pragma once

#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;
class QTextEdit;

// The modal window in which one entry of a MIDI code bank is edited: channel,
// type, two data bytes and, for the custom type, the custom slot's bytes as
// hexadecimal text. Built in code; both foot-controller editors use it.
class CFootEntryDialog : public QDialog
{
    Q_OBJECT

  public:
    // Entry row (0..15) of a bank, showing values.
    CFootEntryDialog(QWidget* parent, int row, const SFootEntryValues& values);

    // What the controls hold; hidden rows deliver their values too.
    SFootEntryValues values() const;
    QComboBox* type_combo() const { return m_pType; }
    // Shows the channel, data and custom rows that a type uses.
    void show_rows(const SFootEntryRows& rows);

  private:
    QLabel* m_pChannelLabel;
    QSpinBox* m_pChannel;
    QComboBox* m_pType;
    QLabel* m_pData1Label;
    QSpinBox* m_pData1;
    QLabel* m_pData2Label;
    QSpinBox* m_pData2;
    QLabel* m_pCustomLabel;
    QTextEdit* m_pCustom;
};

// The same window for an entry of the interface input's bank: channel,
// controller number, loosen value and step-on value.
class CFootInterfaceDialog : public QDialog
{
    Q_OBJECT

  public:
    CFootInterfaceDialog(QWidget* parent, int row, const SFootInterfaceValues& values);

    SFootInterfaceValues values() const;

  private:
    QSpinBox* m_pChannel;
    QSpinBox* m_pData;
    QSpinBox* m_pLoosen;
    QSpinBox* m_pStepOn;
};
