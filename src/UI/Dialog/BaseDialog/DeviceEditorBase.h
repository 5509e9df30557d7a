#pragma once

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "USBConnect/ModelInfo.h"
#include "USBConnect/USBConnect.h"

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QProgressBar;
class QScrollArea;
class CDeviceEditorBase;

// What a device handler asks of its guard.
enum EOperationFlags
{
    // Refuse, with a message, unless the link reaches the device the editor
    // was opened for.
    OP_CHECK_DEVICE = 0x1,
    // A closed link refuses without a message (live sends: with no device
    // there is nothing to send and nothing to say).
    OP_SILENT_IF_CLOSED = 0x2,
    // Grey the whole dialog and show its progress bar while the operation runs.
    OP_DISABLE_DIALOG = 0x4,
    // With OP_CHECK_DEVICE: a closed link lets the operation run; its first
    // device call fails and the handler reports that in its own words.
    OP_RUN_IF_CLOSED = 0x8,
    // A closed link refuses with "Write data failed !": an edit that cannot
    // be sent is said, never dropped without a word.
    OP_SAY_IF_CLOSED = 0x10,
    // A long operation that leaves the form as it is (the editor shows the
    // work in its own controls): the busy cursor shows while it runs, and the
    // input that arrives meanwhile is dropped when it ends, not applied.
    OP_BUSY_CURSOR = 0x20,

    // A live exchange that is no edit (a poll, a reload).
    OP_LIVE = OP_CHECK_DEVICE | OP_SILENT_IF_CLOSED,
    // A live send of a value control.
    OP_LIVE_EDIT = OP_CHECK_DEVICE | OP_SAY_IF_CLOSED,
    // A save, restore or other long operation started by a button.
    OP_LONG = OP_CHECK_DEVICE | OP_DISABLE_DIALOG,
    // The same for an editor whose form shows the work itself.
    OP_LONG_KEEP_FORM = OP_CHECK_DEVICE | OP_BUSY_CURSOR,
};

// The guard every device handler of an editor starts with. While it lives:
// no second device exchange starts inside this one (the link processes events
// between chunks), closing the editor waits and the editor is not deleted.
// The user's input stays in the window system's queue, where Qt keeps it in
// order and delivers it once the operation has ended, each key and click
// moving the focus as it does; a long operation (greyed, or with the busy
// cursor) drops its input instead, an Esc among it too, and the focus stays
// where it was; so does an operation that ends with the device gone, though
// an Esc held through it still closes the editor. A prompt that a handler
// shows before its long work (a name, a file) blocks the editor as any modal
// window does, and what the user did after answering it, while it was still
// on screen, is dropped too, though Qt may hand it over only once the prompt
// has gone. Converts to false when the operation must not run: another one is
// running, or the device check failed.
class CDeviceOperation
{
  public:
    CDeviceOperation(CDeviceEditorBase* editor, int flags);
    ~CDeviceOperation();
    CDeviceOperation(const CDeviceOperation&) = delete;
    CDeviceOperation& operator=(const CDeviceOperation&) = delete;

    explicit operator bool() const { return m_boRunning; }
    // Greys the dialog and shows the progress bar from this step on (or ends
    // that), for operations whose first steps leave the dialog as it was.
    void set_dialog_disabled(bool disabled);

  private:
    CDeviceEditorBase* m_pEditor;
    bool m_boRunning = false;
    bool m_boDisabled = false;
    bool m_boBusyCursor = false;
};

// How a stored range is checked after it was written.
enum EVerifyMode
{
    VERIFY_NONE,      // the write's own acknowledgements only
    VERIFY_READ_BACK, // read the range back and compare
    VERIFY_CHECKSUM,  // the link's checksum-verified write
};

// One store into device memory: bounds, erase of every unit the range
// touches, write, verification.
struct SStoreRequest
{
    EFlashType eType = FLASH_TYPE_SYSTEM;
    DWORD dwAddr = 0;
    const BYTE* pData = nullptr;
    UINT dwLen = 0;
    // The range must end at or below this address ("No enough space!");
    // 0 when the area has no end to check.
    quint64 qwAreaEnd = 0;
    // Erase unit of the area; 0 writes without erasing.
    DWORD dwEraseUnit = 0;
    // Pause after each erase before the flash takes a write.
    UINT nErasePauseMs = 0;
    EVerifyMode eVerify = VERIFY_READ_BACK;
    // The editor's progress bar follows the write (and the read-back).
    bool boProgress = true;
    // A command (a store into a slot) is sent once; memory is written again
    // when a message was lost.
    ERequestRepeat eRepeat = REPEAT_WHEN_LOST;
    // For a command sent once whose reply was lost on the way: asks the
    // device whether it carried the command out, which then counts as
    // written. Null: such a command counts as failed.
    std::function<bool()> carriedOut;
};

// The texts a store reports; null entries are not shown.
struct SStoreTexts
{
    const char* pszOk;
    const char* pszWriteFailed;
    const char* pszReadFailed;
    const char* pszVerifyFailed;
    const char* pszTimeout;
    // Shown instead of "Erase 0x%.8X failed!" when an erase fails.
    const char* pszEraseFailed = nullptr;
};

enum EStoreResult
{
    STORE_OK,
    STORE_NO_SPACE,
    STORE_ERASE_FAILED,
    STORE_WRITE_FAILED,
    STORE_READ_FAILED,
    STORE_VERIFY_FAILED,
    STORE_TIMEOUT,
};

// The base of every device editor, whatever the device family: the borrowed
// link and the device the editor was opened for, the guard of device
// operations, progress, factory files and the one store routine that every
// save and restore goes through. On show it also makes the window fit its
// screen, takes the default button away (Enter commits a value box and
// presses nothing) and gives the form's controls a visible disabled look.
// Whether the form takes input is decided in one place: not while a long
// operation greys it, not under the disconnection cover, not once the window
// has been hidden (input that Qt still holds for it goes nowhere) and not
// while Qt hands over the input that came behind the answer to a modal window
// that blocked it.
class CDeviceEditorBase : public BaseDialog
{
    Q_OBJECT

  public:
    // The area of a screen that windows may take, for the screen a widget is
    // on; tests give a screen of the size they need.
    typedef std::function<QRect(const QWidget*)> ScreenAreaFn;
    // Returns the previous function; an empty one restores the real screen.
    static ScreenAreaFn set_screen_area_fn(ScreenAreaFn fn);
    static QRect screen_area_of(const QWidget* widget);
    // True when a window holding a form of this size, with its frame, fits
    // into the available area (an empty area: nothing known, it fits).
    static bool size_fits_screen(const QSize& form, const QRect& available);
    // Rules that give the controls styled by sheet a disabled look of their
    // own; empty when the sheet styles none of them or already has such rules.
    static QString disabled_rules_for(const QString& sheet);

    // Texts of a store verified by reading back (the IR editors' texts).
    static const SStoreTexts READ_BACK_TEXTS;
    // Texts of a store verified by the link's checksum.
    static const SStoreTexts CHECKSUM_TEXTS;

    CDeviceEditorBase(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f);
    ~CDeviceEditorBase() override;

    CUSBConnect* link() const { return m_pUSB; }
    // True while a device operation of this editor runs.
    bool is_operation_running() const { return m_nOperationDepth > 0; }
    // True when the link is open and reaches the device the editor was
    // opened for (nothing is shown).
    bool is_own_device() const;

    // The form keeps its size: shown as it is when its window fits the
    // available area, else inside a scroll area that takes what the screen
    // offers. The first show calls it with the editor's screen unless it was
    // called before.
    void fit_to_screen(const QRect& available);
    bool form_fits_screen(const QRect& available) const { return size_fits_screen(form_size(), available); }
    bool is_scrolled() const { return m_pScroll != nullptr; }
    QScrollArea* scroll_area() const { return m_pScroll; }
    // The size of the form as the editor built it.
    QSize form_size() const;

  protected:
    friend class CDeviceOperation;

    // Takes the device now on the link as the editor's own (after the editor
    // itself switched the device's mode and it was identified again).
    void remember_device();
    // True when the link reaches the editor's device; otherwise says why.
    bool check_device();
    // True when the link is closed or its device's ports have gone.
    bool is_link_down() const;
    // Asks the device to restart in update mode and closes the link; the
    // launcher finds it again and tells the editor, in whichever mode it came
    // back. Once the device has come back MODE_CHANGE_MAX_REQUESTS times
    // without acting on the request, says so instead and asks no more (false)
    // until update_mode_reached() or the device is lost.
    bool request_update_mode();
    // The device is in update mode, or was lost: requests count from zero.
    void update_mode_reached();
    // Shows or hides the cover that lies over the form while the device is
    // away. While it is up no control of the form takes input, by mouse or
    // keyboard; the window still closes, by its button or by Esc.
    void set_disconnection_mask(QWidget* mask, bool shown);
    // The form takes input now: no operation runs and the editor has not
    // greyed, covered or hidden it.
    bool accepts_input() const { return isEnabled() && m_nOperationDepth == 0; }

    // Runs fn as one guarded device operation. While another operation runs
    // (this editor's or a transfer on the link), an action with a key waits and
    // runs once when the editor is idle again; a later action with the same key
    // replaces the waiting one, so a value control ends at its last value.
    // Actions without a key are dropped then.
    void run_operation(int flags, const std::function<void()>& fn, const QString& coalesceKey = QString());

    // Erases, writes and verifies one range and reports the outcome with the
    // texts given; an erase failure reports "Erase 0x%.8X failed!".
    EStoreResult store(const SStoreRequest& request, const SStoreTexts& texts = READ_BACK_TEXTS);
    // After a failed write of r: whether it was a command sent once that
    // the device carried out although its reply was lost.
    bool carried_out(const SStoreRequest& r);
    // Erases every unit that [addr, addr + len) touches; reports the first
    // failure (with failedText when given).
    bool erase_range(EFlashType type, DWORD addr, UINT len, DWORD unit, UINT pauseMs,
                     const char* failedText = nullptr);

    // Bytes [offset, offset + len) of a file of the resource folder; false,
    // after a message, when it cannot be opened or is too short.
    bool read_factory_file(const QString& relPath, UINT offset, UINT len, QByteArray& data);
    // A whole file of the resource folder; false when it cannot be opened
    // (the open helper reports it) or, after a message, when it holds fewer
    // than minLen bytes.
    bool read_whole_factory_file(const QString& relPath, QByteArray& data, quint64 minLen = 0);

    // The bar that progress events move; shown while a long operation runs.
    void set_progress_bar(QProgressBar* bar) { m_pProgress = bar; }
    void customEvent(QEvent* event) override;

    // Closing, Esc and deletion wait for a running operation; an Esc typed
    // during a long one is dropped with the rest of its input. A form that
    // the editor has disabled still hears Esc.
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool event(QEvent* event) override;
    // Enter in a value box of the form commits it (see commit_on_enter).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter and Return press no button: a value box has taken them already.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    CUSBConnect* m_pUSB;

  private:
    bool begin_operation(int flags);
    void end_operation();
    void release_link();
    void set_dialog_disabled(bool disabled);
    void set_busy_cursor(bool busy);
    void run_waiting();
    void schedule_waiting();
    // Delivers the input that Qt still holds to the disabled form, where it
    // is dropped (Esc is still heard, unless a long operation drops it).
    void drop_held_input();
    // True while the input that reaches the form is a long operation's
    // (greyed, or held under the busy cursor and dropped at its end) or was
    // made while a modal window still blocked the form.
    bool is_dropped_input() const
    {
        return m_nDisabledDepth > 0 || m_nBusyDepth > 0 || m_nAfterPromptDepth > 0;
    }
    // A modal window that blocked the editor has gone: the input Qt holds
    // for this pass of its queue came while it was up and is dropped.
    void begin_after_prompt();
    void end_after_prompt();
    // The form keeps the look it has while the calls nest (its enabled state
    // changes for a moment only).
    void hold_look(bool hold);
    // The one place that enables or disables the form.
    void update_enabled();
    // Whether the link's pumps deliver user input: only while an operation
    // greys the form, which drops it.
    void update_pump_mode();
    void prepare_form();

    struct SWaiting
    {
        QString strKey;
        int nFlags;
        std::function<void()> fn;
    };

    DWORD m_dwChipId = CHIP_ID_NONE;
    int m_nIdentifyMode = -1;
    // Update-mode requests since the device was last in update mode.
    int m_nModeRequests = 0;
    bool m_boModeRequestsGivenUp = false;
    // The link is held for this editor's operation (see hold_for_operation).
    bool m_boLinkHeld = false;
    QString m_strDeviceName;
    QProgressBar* m_pProgress = nullptr;
    int m_nOperationDepth = 0;
    int m_nDisabledDepth = 0;
    std::vector<SWaiting> m_vecWaiting;
    bool m_boWaitingScheduled = false;
    bool m_boCloseRequested = false;
    int m_nCloseResult = 0;
    bool m_boDoneRequested = false;
    bool m_boDeleteRequested = false;
    int m_nBusyDepth = 0;
    int m_nDroppingDepth = 0;
    // Passes of the input queue after a modal window over the editor went.
    int m_nAfterPromptDepth = 0;
    int m_nLookHeld = 0;
    bool m_boUpdatesBeforeHold = true;
    bool m_boMasked = false;
    bool m_boHidden = false;
    bool m_boFormDisabled = false;
    // The widget that had the focus when the form was disabled: it gets it
    // back, so that keys typed afterwards go where they went before.
    QPointer<QWidget> m_pFocusBefore;
    // The pumps' setting before this editor's operation began.
    bool m_boPumpedInputBefore = false;
    // The form as built, and its window's size limits, taken at the first fit.
    QSize m_formSize;
    QSize m_formMin;
    QSize m_formMax;
    QScrollArea* m_pScroll = nullptr;
};
