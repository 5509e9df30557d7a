#pragma once

#include "UI/Dialog/IREditor/IrEditorBase.h"

#include <boost/shared_array.hpp>

#include <QString>

class QAbstractButton;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QParamDail;
class QProgressBar;
class SwitchControl;

// The IR record of one slot: switch byte, level and 512 float taps; the same
// layout as the device's live IR record.
#pragma pack(push, 1)
struct SIrSlotRecord
{
    BYTE bySwitch; // always 0 in a stored record
    BYTE byZero[3];
    float fLevel; // dial value / 100
    float arrTaps[512];
};
#pragma pack(pop)
static_assert(sizeof(SIrSlotRecord) == 2056, "SIrSlotRecord is 2,056 bytes");

// One row of the family's members table.
struct SIrSlotEditorConfig
{
    int nSlots;
    const char* pszFactoryFile; // relative to the resource folder, e.g. "bin/WUK.bin"
    UINT dwFactoryBytes;
    UINT dwFactoryOffset; // where the image starts in the file
    DWORD dwSwitchAddr;   // live IR switch, FLASH_TYPE_CTRL_PANEL
    DWORD dwDataAddr;     // live level and taps (switch + 4)
    int nDialMin;
    int nDialMax;
    int nDialStart;
    int nStyleVersion;
    // The settings reset of the editors without an effect panel: a table
    // written at FLASH_TYPE_SYSTEM 0x30000 after a confirmation.
    const BYTE* pSettings;
    UINT dwSettingsLen;
    bool boLoopback;
};

// The widgets the shared machinery drives; every member form names them alike.
struct SIrSlotEditorWidgets
{
    QListWidget* lstPath = nullptr;
    QAbstractButton* btnOpenIR = nullptr;
    QAbstractButton* btnSave = nullptr;
    QAbstractButton* btnFactoryIR = nullptr;
    QAbstractButton* btnResetSound = nullptr;
    QComboBox* comIR = nullptr;
    QParamDail* dialVol = nullptr;
    QProgressBar* progressBar = nullptr;
    SwitchControl* switchLoopback = nullptr;
};

// Every member form names these widgets alike.
template <typename Form> SIrSlotEditorWidgets SlotEditorWidgets(Form& ui)
{
    SIrSlotEditorWidgets w;
    w.lstPath = ui.m_lstPath;
    w.btnOpenIR = ui.m_btnOpenIR;
    w.btnSave = ui.m_btnSave;
    w.btnFactoryIR = ui.m_btnFactoryIR;
    w.btnResetSound = ui.m_btnResetSound;
    w.comIR = ui.m_comIR;
    w.dialVol = ui.m_dialVol;
    w.progressBar = ui.progressBar;
    return w;
}

// The slot editors of the IR loader family: open WAV files, audition a click
// on the device, set the level, save to a slot with erase and read-back, and
// restore the factory IRs.
class CIrSlotEditor : public CIrEditorBase
{
    Q_OBJECT

  public:
    static constexpr DWORD SETTINGS_ADDR = 0x30000;
    static constexpr DWORD LOOPBACK_ADDR = 0x3000;
    static constexpr UINT AUDITION_BLOCK_LEN = 4 + 512 * 4;

    CIrSlotEditor(CUSBConnect* pUSB, const SIrSlotEditorConfig& config, QWidget* parent, Qt::WindowFlags f);

    const SIrSlotEditorConfig& config() const { return m_cfg; }

  public slots:
    void OnOpenIRFile();
    void OnSave();
    virtual void OnResetSound();
    void OnFactoryIR();
    void OnIrFileSelected(QListWidgetItem* pcItem);
    void OnDialChanged(int value);
    void OnDialMoved(int value);
    void OnUSBLoopBack(bool on);

  protected:
    // Called by each member right after its form is built.
    void init_slot_editor(const SIrSlotEditorWidgets& widgets);
    void setIconFont();
    void init_event_slot();
    // The factory file of this device (one member chooses it by chip id).
    virtual QString factory_file() const;

    bool get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len);
    void send_core_data();
    void send_distance();
    // Writes data at the live data address between a switch-off and a switch-on.
    void send_live(const BYTE* data, UINT len);
    float level() const;

    SIrSlotEditorConfig m_cfg;
    SIrSlotEditorWidgets m_w;
    // The audition block last sent: level then 512 taps, as the device's
    // live area holds them after the switch word.
    struct SAuditionBlock
    {
        float fLevel;
        float arrTaps[512];
    } m_sAudition;
};
