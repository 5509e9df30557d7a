#pragma once

#include "ui_MidiEdit.h"

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/MidiEdit/Data/MidiBankConfig.h"

class QListWidgetItem;

// The editor of the MIDI bank controller: seven controller pages of the bank
// image, read from the device in update mode or from a ".mcfg" file, edited
// in a working copy and written back on Save with erase and verified write;
// the factory image on request and, on F5, a dump of the bank region.
class COrbiskMidiEditDlg : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    // Widget kinds of one page, the first index of m_arrCtrlWidget.
    enum ECtrlKind
    {
        CTRL_LIST,
        CTRL_CHANNEL,
        CTRL_TYPE,
        CTRL_ID,
        CTRL_VALUE1,
        CTRL_VALUE2,
        CTRL_TOGGLE,
        CTRL_KIND_COUNT,
    };

    COrbiskMidiEditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    void OnDeviceConnectStatusChanged(int status) override;

    Ui_OrbiskMidi& form() { return m_ui; }
    const TMidiBankBody& working_copy() const { return m_arrController; }
    // True once an image was read from the device, opened or restored.
    bool has_image() const { return m_boHaveImage; }

  public slots:
    void OnSave();
    void OnOpen();
    void OnRevertToFactory();

  private slots:
    // Connected by hand in init_event_slot, one per page widget; their names
    // keep clear of Qt's on_<object>_<signal> pattern, which the form's
    // setupUi would try to connect by name (and warn about).
    void OnControllerListClicked(QListWidgetItem* item);
    void OnControllerListRowChanged(int row);
    void OnChannelChanged(int index);
    void OnTypeChanged(int index);
    void OnCcIdChanged(int index);
    void OnVal1Changed(int index);
    void OnVal2Changed(int index);
    void OnToogle(int nState);
    void OnU1BankMoveStep(int index);
    void OnU1BankSwitchMode(int index);
    void OnU2BankMoveStep(int index);
    void OnU2BankSwitchMode(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Where the bank image lives on the device now on the link.
    struct SBankArea
    {
        EFlashType eType;
        DWORD dwAddr;
        DWORD dwSectorSize;
        quint64 qwEnd;
    };

    void init_controls();
    void init_event_slot();
    bool read_midi_config();
    void data_to_UI(int page);
    void on_controller_list_changed(int page);
    void update_control_enable();
    void UI_to_data(int page);
    int get_control_work_mode(QObject* sender) const;
    // The slots' common steps, for the page of the widget that sent the signal.
    void reload_entry_of_sender();
    void page_edited(bool changesView);

    // Takes a whole body as the working copy and shows it on every page.
    void show_image(const TMidiBankBody& body);
    bool locate_bank_area(SBankArea& area) const;
    // Erase, verified write and its message; the result of the store.
    EStoreResult write_bank_area(const SBankArea& area, const QByteArray& image);
    void dump_bank_region();
    // The entry under the current row of the page's list, or null.
    SMidiBankEntry* current_entry(int page);
    void store_bank_setting(int page, BYTE SMidiBankController::*field, int index);

    template <class T> T* ctrl(int kind, int page) const
    {
        return static_cast<T*>(m_arrCtrlWidget[kind][page]);
    }

    Ui_OrbiskMidi m_ui;
    QWidget* m_arrCtrlWidget[CTRL_KIND_COUNT][MIDI_BANK_PAGE_COUNT];
    TMidiBankBody m_arrController;
    bool m_boFillingControls = false;
    bool m_boHaveImage = false;
};
