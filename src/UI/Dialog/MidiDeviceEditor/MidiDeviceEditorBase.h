#pragma once

// What the keyboard, mini keyboard and control-surface editors share: mirrors
// of device blocks written through edit by edit, Save, factory restore, the
// one-second poll, the disconnection mask and the live MIDI monitor.

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"
#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"
#include "UI/Dialog/MidiDeviceEditor/Data/MidiMonitor.h"

#include <QColor>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QAbstractButton;
class QPlainTextEdit;
class QTextEdit;
class QTimerEvent;

// Where the differences between the editors lie.
struct SMidiEditorConfig
{
    // Bytes the monitor takes per tick; at least what the link hands over.
    UINT nMidiBufSize;
    // Refills keep quiet through m_boSendEnable; false for an editor whose
    // refills write what they show back to the device.
    bool boSendEnable;
    // The poll timer is started before the monitor timer.
    bool boPollTimerFirst;
    // Factory image in the resource folder: the blocks added with
    // inFactoryFile, back to back in the order they were added.
    const char* pszFactoryFile;
    // The factory file must be exactly those blocks; otherwise bytes past
    // them are ignored.
    bool boFactoryExactSize = false;
};

// The shared widgets of the form.
struct SMidiEditorWidgets
{
    QPlainTextEdit* pMonitor;
    QAbstractButton* pBtnClear;
    QAbstractButton* pBtnSave;
    QAbstractButton* pBtnFactory;
    QWidget* pMask; // covers the window while the device is away
};

class CMidiDeviceEditorBase : public CDeviceEditorBase
{
    Q_OBJECT

  public:
    CMidiDeviceEditorBase(CUSBConnect* pUSB, const SMidiEditorConfig& config, QWidget* parent,
                          Qt::WindowFlags f);

    // 0: the mask covers the window, the ticks idle and nothing under the
    // mask takes input (a label over the window stops the mouse, not the
    // keyboard). Otherwise the editor takes the link back only for its own
    // device: it reads every block again and refills (on_reconnected), or,
    // when a read fails, says so and keeps the image's controls greyed;
    // another device leaves the mask up.
    void OnDeviceConnectStatusChanged(int status) override;

    bool is_connected() const { return m_boConnected; }
    bool is_send_enabled() const { return m_boSendEnable; }
    int monitor_timer_id() const { return m_nMonitorTimer; }
    int poll_timer_id() const { return m_nPollTimer; }

    // Periods of the timers of editors constructed from now on; headless runs
    // and tests shorten or lengthen them. Non-positive restores the defaults.
    static void set_timer_periods(int monitorMs, int pollMs);

    // One tick of each timer, as timerEvent runs them.
    void monitor_tick();
    void poll_tick();

    // Appends one coloured line to the monitor pane.
    void InsertText(QString text, QColor color);

  public slots:
    // Save, factory restore and Clear; other buttons go to on_button().
    void btnClick();

  protected:
    // ---- construction, in the editor's constructor
    // No maximise button; fixed at the size the form gave the window.
    void fix_window();
    // A block of device memory and the editor's mirror of it (the bytes of
    // the block's area from the block's address on). Blocks are read at
    // construction and on reconnection in the order added.
    void add_mirror_block(const SDeviceBlock& block, void* mirror, bool inFactoryFile);
    // Reads every block into its mirror; true when every read succeeded. A
    // failed read leaves what it delivered.
    bool read_mirror_blocks();
    // The same inside an operation that the caller's guard already runs.
    bool reread_mirror_blocks();
    // Whether the last reading of every block (at construction, on
    // reconnection or by reread_mirror_blocks) succeeded. Until it has, the
    // editor shows, edits, writes and exports nothing of the image, and each
    // poll tick reads every block again.
    bool mirror_blocks_read() const { return m_boBlocksRead; }
    // After the first reading (read: its result): the image is shown and
    // editable, or "Read data failed !" is said and its controls stay
    // greyed with nothing shown (show_unread: the views of the form as it
    // is) until a poll tick reads it whole.
    void show_first_image(bool read, const std::function<void()>& show_unread);
    // Reads every block again inside the running operation: on success the
    // controls are enabled and refilled; otherwise the image counts as
    // unknown (greyed, "Read data failed !" when say).
    bool reload_blocks(bool say);
    // The form's buttons look the same enabled or not: a greyed look of
    // their own shows when one cannot be used.
    static void grey_when_disabled(std::initializer_list<QAbstractButton*> buttons);
    // Connects the shared buttons, makes the monitor read-only and limited,
    // and starts the timers. Call once the first refill is done.
    void start_machinery(const SMidiEditorWidgets& widgets);

    // ---- what each editor supplies
    // Every widget from the mirror, with sends off.
    virtual void refill_widgets() = 0;
    // The controls that show or change the image, and the buttons that save,
    // restore or export it: enabled only while the editor holds the whole
    // image and the device is there. The monitor stays usable.
    virtual void enable_editing(bool on) = 0;
    // The poll's reads: poll_block() of each range, refilling what changed.
    virtual void poll() = 0;
    // After the blocks were read again on reconnection.
    virtual void on_reconnected() { refill_widgets(); }
    // After the factory image reached the mirror and the device. When a
    // write fails, the blocks are read again instead, so that what is shown
    // is what the device holds. False, after its message, when what the
    // device took could not be shown (a read-back failed): the restore is
    // then not reported as done.
    virtual bool after_factory_restore()
    {
        refill_widgets();
        return true;
    }
    // The address Save hands to the device's store command (area 5).
    virtual DWORD save_address() const { return 0; }
    // A button of the editor's own connected to btnClick().
    virtual void on_button(QObject* /*button*/) {}

    // ---- services
    // The write-through of one edit: writes length bytes of the mirror at
    // data (a pointer into the editor's mirror) to address of type, unless
    // sends are off. A write that arrives during another operation goes out
    // once afterwards (a later one of the same range replaces it); if that
    // operation refreshed the mirror from the device meanwhile, the bytes are
    // put back and the widgets refilled, without sending, before the write.
    // An edit that cannot reach the device is never kept silently: a closed
    // link or a failed write says "Write data failed !" (another device on
    // the link says so in its own words), and the mirror and the view go
    // back to what the device holds (read back, or what it was last known to
    // hold while it is away).
    void sendDataToDevice(EFlashType type, unsigned address, const unsigned char* data, unsigned length);
    // One write inside a running operation (a handler's own guard), at once;
    // "Write data failed !" on failure.
    bool write_block(EFlashType type, DWORD address, const BYTE* data, UINT length);
    // After a write of the mirror's range failed: the range is read back
    // from the device into the mirror (or, with the device away, taken from
    // what it was last known to hold) and the widgets refilled without
    // sending. A read-back that fails leaves the image unknown.
    void settle_failed_write(EFlashType type, DWORD address, UINT length);
    // Reads a poll range into compare; when it differs from mirror, copies it
    // there and returns true. A failed read changes nothing.
    bool poll_block(const SDeviceBlock& range, void* mirror, void* compare);

    // A custom message field shown in a text box: the box's text is replaced
    // only when it does not already stand for the field, so that a refill
    // does not move the cursor of someone typing.
    static void show_sysex_text(QTextEdit* box, const t_sys& code);
    // The user's text of a box into its field (at address of type), written
    // when the bytes it stands for changed. While sends are off the field is
    // left alone: showing a stored message the text cannot hold (over 32
    // bytes) must not change it.
    void take_sysex_text(const QTextEdit* box, t_sys& code, EFlashType type, DWORD address);

    // Preset files. Export asks for a file in the folder remembered under
    // dirKey, replaces it with size bytes of data, then remembers the folder
    // and says "Export success!" (or "Export failure!" when the file could
    // not be written). Import asks for a file from the folder remembered
    // under dirKey and takes it into dst only when it has exactly size
    // bytes; the folder of a file that opened is remembered, and a file that
    // cannot be taken says why. True when dst holds the file.
    void export_image(const QString& title, const char* dirKey, const char* filter, const BYTE* data,
                      qint64 size);
    bool import_image(const QString& title, const char* dirKey, const char* filter, BYTE* dst, qint64 size);

    // Clears m_boSendEnable while it lives and then restores the state
    // before it, so that a refill inside another refill keeps sends off.
    // Does nothing in an editor configured without the flag.
    class CSendsOff
    {
      public:
        explicit CSendsOff(CMidiDeviceEditorBase* editor) : m_pEditor(editor), m_boWas(editor->m_boSendEnable)
        {
            if (m_pEditor->m_config.boSendEnable)
                m_pEditor->m_boSendEnable = false;
        }
        ~CSendsOff() { m_pEditor->m_boSendEnable = m_boWas; }
        CSendsOff(const CSendsOff&) = delete;
        CSendsOff& operator=(const CSendsOff&) = delete;

      private:
        CMidiDeviceEditorBase* m_pEditor;
        bool m_boWas;
    };

    void timerEvent(QTimerEvent* event) override;

    bool m_boConnected = true;
    bool m_boSendEnable = true;
    int m_nMonitorTimer = 0;
    int m_nPollTimer = 0;
    std::vector<BYTE> m_midiBuf;
    std::map<int, MidiCodeType> m_mapMidiCode;

  private:
    struct SMirrorBlock
    {
        SDeviceBlock block;
        BYTE* pMirror;
        bool boFactory;
        // What the device was last known to hold: the bytes of every
        // successful read and write of the block.
        std::vector<BYTE> vecDevice;
    };

    void save_config();
    void reset_factory();
    // The block that holds the whole range, or null.
    SMirrorBlock* block_of(EFlashType type, DWORD address, UINT length);
    // Bytes that the device was seen to hold (read or written).
    void note_device_bytes(EFlashType type, DWORD address, const BYTE* data, UINT length);
    // The mirror's range back to what the device was last known to hold,
    // shown without sending.
    void restore_known_bytes(EFlashType type, DWORD address, UINT length);
    // Refills the widgets with every send held back.
    void refill_quietly();
    // The image is no longer known: greyed until a read succeeds.
    void image_unknown(bool say);

    SMidiEditorConfig m_config;
    bool m_boRestoringWaited = false; // showing a waited write's bytes again: nothing is sent
    bool m_boBlocksRead = false;
    SMidiEditorWidgets m_widgets{};
    std::vector<SMirrorBlock> m_vecBlocks;
};
