#pragma once

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/IRBox/Data/CabRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class IRUtils;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;

// What the editors of the amp and cab units share: their window, file lists
// with a remembered folder, new data for the edit buffer followed by a
// refresh byte, and the slot store with its status poll.
class CAmpUnitEditor : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    // Handlers of these editors check the device, but a closed link lets them
    // run: its first write fails with the editor's own message.
    static constexpr int OP_UNIT = OP_CHECK_DEVICE | OP_RUN_IF_CLOSED;
    // A store (its status is polled for seconds) or an upgrade: the form
    // stays as it is, the busy cursor shows and what is typed meanwhile is
    // not kept.
    static constexpr int OP_UNIT_LONG = OP_UNIT | OP_BUSY_CURSOR;

    // What a multi-file dialog asks for.
    struct SFileChoice
    {
        const char* pszCaption;
        const char* pszFilter;
        const char* pszFolderKey; // the remembered folder in the settings
    };

    // The shapes of amp-model data the units take.
    enum EAmpForm
    {
        AMP_FORM_IMAGE,  // the importer's fixed image with the gate part
        AMP_FORM_PACKET, // the loaders' packed parts only
    };

    CAmpUnitEditor(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f);

    // These editors ignore connection changes: the next device access fails
    // with its message while the link is closed.
    void OnDeviceConnectStatusChanged(int) override {}

  protected:
    // Window flags, the dark style (bold 16-pixel text when asked) and the
    // hidden progress bar that progress events would move.
    void init_unit_window(QProgressBar* bar, bool boldText);

    // Sends what a clicked line of a file list names, as one device
    // operation; an empty line sends nothing.
    void send_clicked(QListWidgetItem* item, const std::function<void(const QString& path)>& send);

    // Asks for files, starting in the remembered folder. When some are
    // chosen, their folder is remembered and list shows them. Returns the
    // paths chosen (none when the dialog was cancelled).
    QStringList choose_files(const SFileChoice& choice, QListWidget* list);

    // Reads an amp-model file into the data the unit takes; false, after a
    // message, when the file cannot be read or does not fit.
    bool load_amp_file(const QString& path, EAmpForm form, QByteArray& data);

    // Sends an IR file as the unit's current cab: converted into the record
    // of header (its first channel at 44,100 Hz, as many samples as the
    // header's length code gives), the path shown in pathLabel, the record
    // written into the edit buffer and the refresh byte after it. Nothing is
    // sent when the IR loader refuses the file (it says why).
    void preview_cab(IRUtils& ir, const QString& path, const SCabHeader& header, QLabel* pathLabel,
                     BYTE refresh);

    // Writes len bytes at addr of the data area; a failure is reported.
    // Plain writes, neither erased nor verified: they reach the edit buffer
    // and the command addresses, and the unit itself moves its edit buffer
    // into a slot (store_slot).
    bool write_data(DWORD addr, const BYTE* data, UINT len);
    // Writes data into the edit buffer; a failure is reported.
    bool write_edit_buffer(const QByteArray& data);
    // Writes the refresh byte that makes the unit take up its edit buffer.
    bool write_refresh(BYTE value);
    // Both, each failure reported; no refresh follows a failed data write.
    bool send_edit_buffer(const QByteArray& data, BYTE refresh);

    // Makes the device store its edit buffer through the store command at
    // commandAddr and polls the store status until it reads 0xFF; reports
    // the outcome.
    void store_slot(DWORD commandAddr);

    // Reports a store asked for before anything was selected.
    static void say_select_amp_first();
    static void say_select_ir_first();
};
