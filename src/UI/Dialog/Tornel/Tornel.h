#pragma once

#include "ui_Tornel.h"

#include "UI/Dialog/Tornel/AmpUnitEditor.h"

#include <QStringList>

class QListWidgetItem;

// The amp-model importer: amp-model files are listed, a clicked one is
// packed into the unit's edit buffer to be heard at once, and the edit
// buffer is stored into one of nine amp slots.
class Tornel : public CAmpUnitEditor
{
    Q_OBJECT

  public:
    Tornel(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Tornel() override;

    // Tells the unit that new data is in its edit buffer.
    bool refresh();

    void onOpenAmpFile();
    void onListenAmpFile(QListWidgetItem* item);
    void onImportAmpData();

    Ui_Tornel& form() { return m_ui; }
    const QStringList& opened_files() const { return m_lstAmpPaths; }

  private:
    void init_event_slot();

    Ui_Tornel m_ui;
    // The paths of the last use of the open dialog.
    QStringList m_lstAmpPaths;
};
