#pragma once

#include "UI/Dialog/IREditor/IrEditorBase.h"

#include <boost/shared_array.hpp>

#include <QByteArray>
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
    UINT dwFactoryBytes;        // 0: the whole file, which must not be empty
    UINT dwFactoryOffset;       // where the image starts in the file (with a size)
    DWORD dwSwitchAddr;         // live IR switch, FLASH_TYPE_CTRL_PANEL
    DWORD dwDataAddr;           // live level and taps (switch + 4)
    int nDialMin;
    int nDialMax;
    int nDialStart;
    int nStyleVersion;
    // The settings reset of the editors without an effect panel: a table
    // written at FLASH_TYPE_SYSTEM 0x30000 after a confirmation.
    const BYTE* pSettings;
    UINT dwSettingsLen;
};

// The widgets the shared machinery drives; a member without a reset button,
// progress bar or loopback switch leaves that one null.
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

// The widgets every member has, for the forms that name them otherwise or
// have no reset button and no progress bar.
inline SIrSlotEditorWidgets SlotEditorWidgets(QListWidget* list, QAbstractButton* open, QAbstractButton* save,
                                              QAbstractButton* factory, QComboBox* slotBox, QParamDail* dial)
{
    SIrSlotEditorWidgets w;
    w.lstPath = list;
    w.btnOpenIR = open;
    w.btnSave = save;
    w.btnFactoryIR = factory;
    w.comIR = slotBox;
    w.dialVol = dial;
    return w;
}

// The slot editor forms name these widgets alike.
template <typename Form> SIrSlotEditorWidgets SlotEditorWidgets(Form& ui)
{
    SIrSlotEditorWidgets w = SlotEditorWidgets(ui.m_lstPath, ui.m_btnOpenIR, ui.m_btnSave, ui.m_btnFactoryIR,
                                               ui.m_comIR, ui.m_dialVol);
    w.btnResetSound = ui.m_btnResetSound;
    w.progressBar = ui.progressBar;
    return w;
}

// The IR loader editors: open WAV files, audition a clicked file on the
// device, set the level with a dial, save to a slot with erase and
// verification, restore the factory IRs. The members with records of their
// own (the bank and the cab editors) fill in the hooks below.
class CIrSlotEditor : public CIrEditorBase
{
    Q_OBJECT

  public:
    static constexpr DWORD SETTINGS_ADDR = 0x30000;
    static constexpr DWORD LOOPBACK_ADDR = 0x3000;
    static constexpr UINT AUDITION_BLOCK_LEN = 4 + 512 * 4;

    CIrSlotEditor(CUSBConnect* pUSB, const SIrSlotEditorConfig& config, QWidget* parent, Qt::WindowFlags f);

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
    virtual void setIconFont();
    void init_event_slot();
    // The factory file of this device (one member chooses it by chip id).
    virtual QString factory_file() const;
    // The factory image the members table names; false after a report.
    bool read_factory_image(QByteArray& image);
    float level() const;

    // ---- hooks ----------------------------------------------------------------
    // Loads a clicked file; false, after a report, when it is refused.
    virtual bool load_ir(const QString& path);
    // True when an IR is loaded that Save and the dial can use.
    virtual bool has_ir() const;
    // Sends the loaded IR to the device's live area.
    virtual void send_core_data();
    // The dial moved while an IR is loaded.
    virtual void level_changed();
    // The record Save stores.
    virtual bool get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len);
    // Where and how the record of the chosen slot is stored; false stops the
    // save without a word (a model without an IR area).
    virtual bool slot_store(SStoreRequest& request, const SStoreTexts*& texts);
    // The factory image and where it goes; false stops (after a report where
    // there is something to say).
    virtual bool factory_store(QByteArray& image, SStoreRequest& request, const SStoreTexts*& texts);

    // The level alone, framed by the live switch.
    void send_distance();
    // Writes data at the live data address between a switch-off and a switch-on.
    void send_live(const BYTE* data, UINT len);
    // The IR area's store of len bytes at addr (bounds, sector erase).
    bool ir_area_store(DWORD addr, UINT pauseMs, SStoreRequest& request);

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
