#pragma once

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"

#include <QPointer>

#include <initializer_list>

class CBindingTable;
class CFootEntryDialog;
class QAbstractButton;
class QButtonGroup;
class QDialog;
class QListWidget;
class QListWidgetItem;
class QPoint;
struct SBinding;

// Where the two foot-controller editors handle their banks differently.
struct SFootEditorConfig
{
    const SFootBankRules* pRules;
    bool boInterfaceRightClick; // a right click on the interface list deletes too
    UINT nInterfaceTypeOffset;  // the interface-type byte: 0 expression pedal, else TRS-MIDI
};

// Banks by index: FOOT_BANK_A, FOOT_BANK_B, then the interface bank.
constexpr int INTERFACE_BANK = 2;

// What both foot-controller editors share: the image of the controller's
// control-panel area (read once, zero-filled first), its write-through of
// changed bytes, the controls both forms name alike (interface type, foot
// switches, switch modes, custom-mode keys, the mode radios of a binding
// table) and the MIDI code banks with their lists and entry dialogs. An
// editor supplies where its banks lie; the rules say how they behave.
class CFootEditorBase : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    CFootEditorBase(CUSBConnect* pUSB, const SFootEditorConfig& config, QWidget* parent, Qt::WindowFlags f);
    ~CFootEditorBase() override;

    // True once the whole image came from the device. Until then nothing can
    // be edited, written or exported: the image holds no device bytes.
    bool is_image_read() const { return m_boImageRead; }
    // The entry dialog while one is open, else null.
    QDialog* entry_dialog() const;

  public slots:
    void checkedInterfaceType();
    // After the mode radios' table stored and wrote the mode byte.
    virtual void checkedMode() = 0;
    void editBankA(QListWidgetItem* item);
    void editBankB(QListWidgetItem* item);
    void editInterface(QListWidgetItem* item);
    // The rows of the open entry dialog that a type shows.
    void midiTypeChange(int index);
    void addAMidiCode();
    void addBMidiCode();
    void addInterface();
    void rightClickBlankA(const QPoint& pos);
    void rightClickBlankB(const QPoint& pos);
    void rightClickInterface(const QPoint& pos);
    void bankARemoveAll();
    void bankBRemoveAll();
    void bankInterfaceRemoveAll();

  protected:
    // The editor's image; zero-filled here, so that no byte of it is ever
    // undefined.
    void set_image(BYTE* image, UINT size);
    // Reads the whole image from address 0 of the control-panel area. A
    // failed read says so, leaves the image zero and disables editing.
    bool read_image();

    // Write-through of image bytes [offset, offset + length): guarded; a
    // write that arrives while another operation runs goes out afterwards
    // with the bytes the image holds then. Nothing is sent before the image
    // was read.
    void sendDataToDevice(UINT offset, UINT length);
    // The same for the byte at p, a byte of the image.
    void send_byte(const BYTE* p);
    // Writes now, inside an operation that runs; "Write data failed !" and
    // false when the device does not take it.
    bool write_now(UINT offset, UINT length);

    // Greys every control of the form (or gives them back).
    void set_editing_enabled(bool on);

    // The groups of the interface-type, foot-switch and switch-mode radios
    // (foot switch A checked), the custom-mode keys' items, the interface
    // pop-up hidden. Before the editor fills its own lists.
    void init_common_controls();
    // Once every list is filled (filling writes nothing): the binding table
    // of rows, the interface type and pop-up, the banks.
    void bind_controls(const SBinding* rows, int count);
    // The interface-type radio of the image's byte.
    void show_interface_type();

    void updateAList(bool write);
    void updateBList(bool write);
    void updateInterfaceList(bool write);

    // Where the lists' banks A and B lie now, and the interface bank.
    virtual SFootBankPlace bank_place(EFootBank bank) const = 0;
    virtual SFootBankPlace interface_place() const = 0;

    // An exclusive group of buttons with ids 0, 1, ... in the order given.
    QButtonGroup* make_group(std::initializer_list<QAbstractButton*> buttons);
    // Checks the button with the id, limited to the group's ids; no signal.
    static void check_id(QButtonGroup* group, int id);

    QButtonGroup* m_pInterfaceGroup = nullptr;
    QButtonGroup* m_pFootSwitchGroup = nullptr;
    QButtonGroup* m_pSwitchModeGroup = nullptr;
    CBindingTable* m_pTable = nullptr;

  private:
    template <class T> T* child(const char* name) const;
    void connect_banks();
    void toggle_interface();
    bool in_image(UINT offset, UINT length) const;
    void send_ranges(const SImageRange* ranges, int count);
    // Banks by index: FOOT_BANK_A, FOOT_BANK_B or INTERFACE_BANK.
    SFootBankPlace place_of(int which) const;
    static EFootBankKind kind_of(int which);
    void refresh_bank(int which, bool write);
    void edit_bank(EFootBank bank, QListWidgetItem* item);
    void add_entry(int which);
    void delete_entries(int which, const QPoint& pos);
    void remove_all(int which);

    SFootEditorConfig m_config;
    QListWidget* m_pList[3] = {};
    BYTE* m_pImage = nullptr;
    UINT m_nImageSize = 0;
    bool m_boImageRead = false;
    // The entry dialog or interface dialog while one runs.
    QPointer<QDialog> m_pOpenDialog;
};
