#pragma once

#include "ZERE/BaseType.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QFile;
class QWidget;
struct SWaveFormatex;

namespace ZERE
{
// ---- Message boxes -------------------------------------------------------
// Modal, no parent, information icon, one OK button, title "Message".
void AfxMessageBox(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void AfxMessageBox(const QString& text);
void AfxMessageBox(int n);

// ---- User prompts ----------------------------------------------------------
// Every message box, Yes/No question and file dialog of the program goes
// through one prompt handler. The program installs the widget implementation
// at start; tests install a recorder that reads the texts and gives answers,
// so nothing modal ever blocks a headless run.
enum EPromptKind
{
    PROMPT_MESSAGE,      // a box with buttons; answer: the button clicked
    PROMPT_OPEN_FILE,    // one existing file; answer: files[0] or none
    PROMPT_OPEN_FILES,   // several existing files
    PROMPT_SAVE_FILE,    // a file name to write
    PROMPT_EXISTING_DIR, // a folder
};

enum EPromptIcon
{
    ICON_NONE = 0,
    ICON_INFORMATION = 1,
    ICON_WARNING = 2,
    ICON_CRITICAL = 3,
    ICON_QUESTION = 4,
};

// Button values are those of QMessageBox::StandardButton so that callers can
// compare with QMessageBox::Yes and friends.
enum EPromptButton
{
    BUTTON_NONE = 0x00000000,
    BUTTON_OK = 0x00000400,
    BUTTON_YES = 0x00004000,
    BUTTON_NO = 0x00010000,
    BUTTON_CANCEL = 0x00400000,
};

struct SPrompt
{
    EPromptKind eKind = PROMPT_MESSAGE;
    int nIcon = ICON_INFORMATION;
    QString strTitle;
    QString strText;   // message text, or the caption of a file dialog
    QString strDir;    // start folder or file of a file dialog
    QString strFilter; // name filter of a file dialog
    int nButtons = BUTTON_OK;
    int nDefaultButton = BUTTON_NONE;
};

struct SPromptAnswer
{
    int nButton = BUTTON_NONE;
    QStringList lstFiles;
};

typedef std::function<SPromptAnswer(QWidget* parent, const SPrompt& prompt)> PromptHandler;

// Installs the handler; returns the previous one.
PromptHandler SetPromptHandler(PromptHandler handler);

// A message box with the given buttons; returns the button clicked.
int MessageBox(QWidget* parent, int icon, const QString& title, const QString& text, int buttons = BUTTON_OK,
               int defaultButton = BUTTON_NONE);
// A Yes/No information box; true for Yes.
bool AskYesNo(QWidget* parent, const QString& title, const QString& text, int icon = ICON_INFORMATION);
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

// ---- Settings (AppConfig.ini beside the executable) ----------------------
QString readConfig(const QString& key);
void writeConfig(const QString& key, const QString& value);
QVariant read_config(const QString& key, const QVariant& def = QVariant());
void write_config(const QString& key, const QVariant& value);
QString GetConfigPath();
// Points the settings file elsewhere (tests); an empty path restores the default.
void SetConfigPathOverride(const QString& path);

// ---- Files and folders ---------------------------------------------------
QString GetAppDir();
// Points the resource folder elsewhere (tests); an empty path restores the default.
void SetAppDirOverride(const QString& dir);
int OpenFile(QFile* file, const QString& path, QIODevice::OpenMode mode, int showError = 1);
// FALSE when the file cannot be opened or fewer than len bytes could be read.
int ReadFile(const QString& path, UINT offset, UINT len, BYTE* buf);
QByteArray ReadFile(const QString& path);
// Writes through a temporary file that replaces the old one only when every
// byte was written, so a failed write leaves the previous file intact.
int WriteFile(const QString& path, const char* data, UINT len);
void remove_if_exist(const QString& path);
bool is_path_file_exist(const QString& path);
void get_folder_from_path(const QString& path, QString& folder);
QString get_folder_from_path(const QString& path);

// ---- Waiting and events --------------------------------------------------
void Sleep(UINT ms);
// Processes the pending events of the GUI thread; the device link calls it
// between the chunks of a transfer. Unless PumpUserInput is on, the user's
// input (keys, clicks, wheel steps) is not among them: it stays in the
// window system's queue, in order, and reaches whatever window and widget
// are there once the exchange has returned to the event loop.
int PeekAndPump();
// Whether PeekAndPump delivers the user's input too; returns the previous
// setting. Off by default. A long operation turns it on while its window is
// greyed: the input then reaches disabled widgets and is dropped there.
bool SetPumpUserInput(bool on);
bool IsPumpingUserInput();
// Tests replace every wait (ZERE::Sleep and the transport's 1 ms poll wait)
// with their own hook, e.g. one that returns at once, so that a time-out of
// 30,000 polls runs in milliseconds. Returns the previous hook.
typedef std::function<void(UINT ms)> SleepHook;
SleepHook SetSleepHook(SleepHook hook);
bool HasSleepHook();
void CallSleepHook(UINT ms);

// ---- Keyboard --------------------------------------------------------------
// True while the Shift key is held. This layer knows no keyboard: the program
// installs a function that asks the GUI, tests install their own; with none
// installed Shift counts as not held. Returns the previous function.
typedef std::function<bool()> ShiftStateFn;
ShiftStateFn SetShiftStateFn(ShiftStateFn fn);
bool is_shift_pressed();

// ---- Checksums -----------------------------------------------------------
UINT GetChecksumByByte(BYTE* data, int n);
UINT GetChecksumByWord(BYTE* data, int n);

// ---- Versions ------------------------------------------------------------
QString convert_version_to_str(DWORD v);
DWORD convert_str_to_version(const QString& text);

// ---- Random numbers ------------------------------------------------------
WORD get_random_word();
DWORD get_random_dword();

// ---- Conversions ---------------------------------------------------------
// One byte as the hex text of MIDI codes: two upper-case digits and a space.
QString hex_pair_text(BYTE b);
// Bytes from pairs of upper-case hexadecimal digits; any other character
// drops a pending half byte. Stops after maxBytes; returns the bytes stored.
int hex_pairs_to_bytes(const QString& digits, BYTE* out, int maxBytes);
QString getStringByU8Array(BYTE* buf, int n);
QString u8PToQString(BYTE* buf, int n);
void QStringToU8(QString text, char* out, int n);
void bit8ToBitN(BYTE b, BYTE n, BYTE* out);
void get_wave_format_ex(UINT channels, UINT rate, UINT bits, SWaveFormatex& fmt);
} // namespace ZERE
