#pragma once

#include "Eq/eq_para.h"
#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "Wave/Resample/irUtils.h"
#include "ZERE/ImageRange.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class CBindingTable;
class QListWidgetItem;
class QTimerEvent;
class Ui_IRBox;

// The editor of the IR and EQ box: the live preset's switches, cab level and
// 9-section EQ (boxes and curve), its cab IR from WAV files, the list of the
// 32 presets, storing the live preset under a name, the preset files and the
// factory restore. Every edit goes to the device at once, followed by the
// refresh code of what it changed; a one-second poll follows preset changes
// made on the device itself.
class IRBox : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    IRBox(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~IRBox() override;

    // 0: the cover hides the editor and the poll idles. 1: the cover goes;
    // nothing is re-read, the next poll that sees another preset number
    // reloads (and polls only the editor's own device).
    void OnDeviceConnectStatusChanged(int status) override;

    // Period of the poll of editors constructed from now on; headless runs and
    // tests lengthen it. Non-positive restores the default.
    static void set_poll_period(int ms);
    // One tick of the poll, as the timer runs it.
    void poll_tick();
    int poll_timer_id() const { return m_nTimerId; }

    const SIRBoxPreset& preset() const { return m_preset; }
    bool is_connected() const { return m_boConnected; }
    int current_preset() const { return m_nCurrent; }

  public slots:
    void spinBoxChange(int value);
    void checkBoxChange(int state);
    void doubleSpinBoxChange(double value);

  protected:
    void timerEvent(QTimerEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    // One EQ box of the control table: what it edits (Q, frequency, gain or
    // enable flag) of which section.
    struct SEqControl
    {
        QWidget* pWidget;
        int nKind;
        int nSection;
    };
    enum EInitMode
    {
        INIT_SHOW, // the copies as they are (no device)
        INIT_READ, // the live preset and the names read first
    };
    // What came of replacing the preset store.
    enum EPresetStoreOutcome
    {
        PRESET_STORE_SHOWN,  // written, and shown as the device has it now
        PRESET_STORE_FAILED, // a step failed and said so
        PRESET_STORE_UNSEEN, // written, but the device could not be read back
    };

    void initView();
    void initEventSlot();
    // The copies (read as the mode says), the preset list rebuilt and every
    // control filled; inside an operation unless nothing is read. False when
    // a read failed.
    bool initData(EInitMode mode);
    // Reads the live preset and shows it; false when the read failed.
    bool switchBank();
    // Reads the live preset into the copy; a failed read keeps the copy.
    bool read_live_preset();
    // Every control from the copy (values limited to their ranges there
    // first), without writing anything.
    void updateAllData();
    void updateEq();
    // Selects the preset on the device and shows it; false (after its
    // message) when the device refused the selection.
    bool select_preset(int index);

    // Edits: the changed ranges of the copy go to the device, each followed
    // by the refresh code.
    void send_edit(const std::vector<SImageRange>& ranges, int refreshCode, const QString& key);
    void send_eq_edit(const SImageRange& range);
    const SEqControl* eq_control_of(QObject* widget) const;
    bool sendDataToDevice(DWORD offset, const BYTE* data, UINT len);
    // False when the device did not take the refresh code.
    bool refresh(int code);

    void onBankChanged(int index);
    void onEqPeakChanged(uint16_t hz, int8_t db, int band);
    void onOpenIrFiles();
    void onCabItemClicked(QListWidgetItem* item);
    void onSavePreset();
    bool store_preset(int slot, const QByteArray& name);
    // Whether the device holds the live preset in slot, for a store command
    // whose reply was lost.
    bool preset_stored(int slot);

    // Files and the factory restore.
    void onImportPreset();
    void onExportPreset();
    void onImportEq();
    void onExportEq();
    void onImportAllPresets();
    void onExportAllPresets();
    void onResetFactory();
    void onResetEq();
    // Asks for a file and reads exactly size bytes of it into dst; false
    // (after its message) when nothing was read.
    bool read_import_file(const char* caption, const char* filter, BYTE* dst, qint64 size);
    // A file's bytes into the copy at target, then the whole copy to the
    // edit buffer and read back.
    void import_into_copy(const char* caption, const char* filter, BYTE* target, qint64 size);
    QString ask_export_path(const char* caption, const char* filter);
    void write_export(const QString& path, const BYTE* data, qint64 size);
    // False, after "Read data failed !", while the copy is not the device's.
    bool preset_known();
    // Erases and writes the preset store, then shows it as the device has
    // it now (live preset, names, preset 1 selected).
    EPresetStoreOutcome write_preset_store(const BYTE* data);
    EPresetStoreOutcome show_stored_presets();
    bool writeFactoryImage(const BYTE* data);
    void show_import_mask(bool show);

    int m_nTimerId = 0;
    std::unique_ptr<Ui_IRBox> ui;
    bool m_boConnected = true;
    // The copy holds the device's live preset, read whole. Until it does
    // (the last read failed), nothing writes the copy back or exports it,
    // and the poll reads it again.
    bool m_boPresetRead = false;
    std::vector<SEqControl> m_vecEqControls;
    SIRBoxPreset m_preset;
    char m_names[IRBOX_PRESET_COUNT][IRBOX_NAME_LEN];
    SIRBoxEqArrays m_eqArrays;
    t_eq_para m_eqPara;
    int m_nCurrent = 0;
    IRUtils m_ir;
    CBindingTable* m_pTable = nullptr;
};
