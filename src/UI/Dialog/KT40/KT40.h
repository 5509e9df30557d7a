#pragma once

#include "ui_Kt40.h"

#include "UI/Dialog/IRBox/Data/CabRecord.h"
#include "UI/Dialog/KT40/Data/AmpCabLoader.h"
#include "UI/Dialog/Tornel/AmpUnitEditor.h"
#include "Wave/Resample/irUtils.h"

class QListWidgetItem;

// The second unit's form is the first one's.
using Ui_Quillo = Ui_Kt40;

// The amp-and-cab loaders: amp-model files and IR files are listed, a
// clicked one becomes the unit's current amp model or cab, the level goes
// with the next cab sent, the current amp model and cab are stored into
// their slots, and the unit's firmware is served to it piece by piece as it
// asks. The two units differ only in their table of constants.
class CAmpCabLoader : public CAmpUnitEditor
{
    Q_OBJECT

  public:
    CAmpCabLoader(CUSBConnect* usb, const SAmpCabLoaderConfig& config, QWidget* parent,
                  Qt::WindowFlags flags);
    ~CAmpCabLoader() override;

    // The idle look, or the look while the firmware is served.
    using QWidget::update;
    void update(bool upgrading);

    void onImportAmpData();
    void onSaveCab();
    void onListenAmpFile(QListWidgetItem* item);
    void onOpenAmpFile();
    void onOpenIrFiles();
    void onIrItemClicked(QListWidgetItem* item);
    void onLevelChanged(int value);
    void onUpdateFirmware();

    const SAmpCabLoaderConfig& config() const { return m_cfg; }
    Ui_Kt40& form() { return m_ui; }
    const SCabHeader& cab_header() const { return m_sCabHeader; }

  private:
    void init_event_slot();
    // Stores the edit buffer through the command at commandAddr once a line
    // of list is selected; says so otherwise.
    void store_selected(QListWidget* list, void (*sayNothingSelected)(), DWORD commandAddr);
    // Answers the unit's requests until every byte of firmware has gone out;
    // false when the requests stop first or one cannot be served.
    bool serve_firmware(const QByteArray& firmware);

    const SAmpCabLoaderConfig& m_cfg;
    Ui_Kt40 m_ui;
    IRUtils m_irUtils;
    // Sent with every cab: the tag, the length code and the level.
    SCabHeader m_sCabHeader;
};

class KT40 : public CAmpCabLoader
{
    Q_OBJECT

  public:
    KT40(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};

class Quillo : public CAmpCabLoader
{
    Q_OBJECT

  public:
    Quillo(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};
