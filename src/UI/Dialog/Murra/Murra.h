#pragma once

#include "ui_Murra.h"

#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/Tornel/AmpUnitEditor.h"
#include "Wave/Resample/irUtils.h"

class QListWidgetItem;

// The cab IR unit's editor: IR files are listed, a clicked one is converted
// into a cab record and sent into the unit's edit buffer to be heard, the
// level goes with the next record sent, and the edit buffer is stored under
// a name into one of twenty cab slots.
class Murra : public CAmpUnitEditor
{
    Q_OBJECT

  public:
    Murra(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Murra() override;

    void onOpenIrFiles();
    void onIrItemClicked(QListWidgetItem* item);
    void onSaveCab();
    void onCabLevelChanged(int value);

    Ui_Murra& form() { return m_ui; }
    const SCabHeader& cab_header() const { return m_sCabHeader; }

  private:
    void init_event_slot();

    Ui_Murra m_ui;
    IRUtils m_irUtils;
    // Sent with every preview: the name of the last save and the level.
    SCabHeader m_sCabHeader;
};
