/*
 * Gives the rest of the program its shared helpers for prompts, settings, files, waiting,
 * checksums, random numbers and small conversions. Prompts go through one installable handler, so
 * the code that asks needs no GUI of its own; the sleep hook, the Shift query and the two path
 * overrides are process-wide settings of the same kind, looked up again on each call. File helpers
 * report a failed open with a message box, which takes the same prompt path. The random functions
 * share one generator behind one mutex.
 */
#include "ZERE/GeneralFunctions.h"

#include "Wave/WaveFormatex.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTime>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace ZERE
{
namespace
{
const char* const MESSAGE_TITLE = "Message";

// The function-local static is built on first use, so a handler can be installed even while other
// files' globals are still being initialised. The accessors below work the same way.
PromptHandler& promptHandler()
{
    static PromptHandler s_handler;
    return s_handler;
}

SleepHook& sleepHook()
{
    static SleepHook s_hook;
    return s_hook;
}

ShiftStateFn& shiftStateFn()
{
    static ShiftStateFn s_fn;
    return s_fn;
}

QString& appDirOverride()
{
    static QString s_dir;
    return s_dir;
}

QString& configPathOverride()
{
    static QString s_path;
    return s_path;
}

SPromptAnswer runPrompt(QWidget* parent, const SPrompt& prompt)
{
    PromptHandler& handler = promptHandler();
    if (handler)
        return handler(parent, prompt);
    // Nothing installed (a tool without a GUI): keep the text in the log and
    // answer as a user who closes the box would.
    qWarning().noquote() << __FILE__ << __LINE__ << prompt.strTitle << prompt.strText;
    return SPromptAnswer();
}
} // namespace

// ---- Message boxes -------------------------------------------------------

void AfxMessageBox(const char* format, ...)
{
    // A string literal selects this overload rather than the QString one, so a percent sign meant
    // as text has to be doubled.
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args intact
    // for the pass that writes the text.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // n does not count the terminating zero, hence the extra byte: "ab" gives n = 2 and a vector
    // of 3. A negative n means the formatting failed, and the box then shows an empty text.
    std::vector<char> text(n > 0 ? size_t(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    AfxMessageBox(QString::fromUtf8(text.data()));
}

void AfxMessageBox(const QString& text)
{
    MessageBox(nullptr, ICON_INFORMATION, QString::fromLatin1(MESSAGE_TITLE), text, BUTTON_OK);
}

void AfxMessageBox(int n)
{
    AfxMessageBox(QString::number(n));
}

// Returns the handler that was installed before, so a caller can put its own in for a while and
// restore the old one afterwards.
PromptHandler SetPromptHandler(PromptHandler handler)
{
    PromptHandler old = promptHandler();
    promptHandler() = std::move(handler);
    return old;
}

int MessageBox(QWidget* parent, int icon, const QString& title, const QString& text, int buttons,
               int defaultButton)
{
    SPrompt p;
    p.eKind = PROMPT_MESSAGE;
    p.nIcon = icon;
    p.strTitle = title;
    p.strText = text;
    p.nButtons = buttons;
    p.nDefaultButton = defaultButton;
    return runPrompt(parent, p).nButton;
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text, int icon)
{
    // Only an explicit Yes counts as consent: any other answer, such as that of a closed box,
    // gives false. No default button is named, so the handler decides what to preselect.
    return MessageBox(parent, icon, title, text, BUTTON_YES | BUTTON_NO, BUTTON_NONE) == BUTTON_YES;
}

// Common path of the four file pickers. The caption travels in strText, not strTitle, so a handler
// has to take the dialog's caption from there. A cancelled dialog is expected as an empty file
// list, which the single-path pickers turn into an empty string.
static SPromptAnswer fileDialog(QWidget* parent, EPromptKind kind, const QString& caption, const QString& dir,
                                const QString& filter)
{
    SPrompt p;
    p.eKind = kind;
    p.nIcon = ICON_NONE;
    p.strText = caption;
    p.strDir = dir;
    p.strFilter = filter;
    p.nButtons = BUTTON_NONE;
    return runPrompt(parent, p);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    const SPromptAnswer a = fileDialog(parent, PROMPT_OPEN_FILE, caption, dir, filter);
    return a.lstFiles.isEmpty() ? QString() : a.lstFiles.first();
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter)
{
    return fileDialog(parent, PROMPT_OPEN_FILES, caption, dir, filter).lstFiles;
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    const SPromptAnswer a = fileDialog(parent, PROMPT_SAVE_FILE, caption, dir, filter);
    return a.lstFiles.isEmpty() ? QString() : a.lstFiles.first();
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    const SPromptAnswer a = fileDialog(parent, PROMPT_EXISTING_DIR, caption, dir, QString());
    return a.lstFiles.isEmpty() ? QString() : a.lstFiles.first();
}

// ---- Settings --------------------------------------------------------------

QString GetConfigPath()
{
    // The override is tested on each call and the settings functions open the file anew each time,
    // so a changed path applies from the next read or write on.
    if (!configPathOverride().isEmpty())
        return configPathOverride();
    return QCoreApplication::applicationDirPath() + "/AppConfig.ini";
}

void SetConfigPathOverride(const QString& path)
{
    configPathOverride() = path;
}

QString readConfig(const QString& key)
{
    // A missing key gives an empty string, which a caller cannot tell from a stored empty value;
    // read_config takes a default for that case.
    QSettings settings(GetConfigPath(), QSettings::IniFormat);
    return settings.value(key).toString();
}

void writeConfig(const QString& key, const QString& value)
{
    QSettings settings(GetConfigPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Writes the change out now and also picks up changes that others made to the file in the
    // meantime.
    settings.sync();
}

QVariant read_config(const QString& key, const QVariant& def)
{
    QSettings settings(GetConfigPath(), QSettings::IniFormat);
    return settings.value(key, def);
}

void write_config(const QString& key, const QVariant& value)
{
    QSettings settings(GetConfigPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

// ---- Files and folders -----------------------------------------------------

QString GetAppDir()
{
    // Tested before the cached folder, so an override works even after the default has been
    // computed, and clearing it brings the default back.
    if (!appDirOverride().isEmpty())
        return appDirOverride();
    static QString s_dir;
    if (s_dir.isEmpty())
        s_dir = QCoreApplication::applicationDirPath() + "/../Resources" + "/";
    return s_dir;
}

void SetAppDirOverride(const QString& dir)
{
    // Keeps the rule that the folder ends in a slash, so callers can append a file name directly:
    // "/data" is stored as "/data/". An empty string clears the override and must stay empty,
    // since a lone slash would count as one.
    if (dir.isEmpty() || dir.endsWith('/'))
        appDirOverride() = dir;
    else
        appDirOverride() = dir + "/";
}

int OpenFile(QFile* file, const QString& path, QIODevice::OpenMode mode, int showError)
{
    file->setFileName(path);
    if (file->open(mode))
        return TRUE;
    // The box names only the file, not its folder. With showError at 0 the caller learns of the
    // failure from the result alone.
    if (showError)
        AfxMessageBox(QObject::tr("Open file '%1' failed, it may be occupied by other process")
                          .arg(QFileInfo(path).fileName()));
    return FALSE;
}

// Succeeds only when all len bytes were read. If the file ends early the result is FALSE, but buf
// already holds the bytes that came before the end.
int ReadFile(const QString& path, UINT offset, UINT len, BYTE* buf)
{
    QFile file;
    if (!OpenFile(&file, path, QIODevice::ReadOnly, 1))
        return FALSE;
    if (!file.seek(offset))
        return FALSE;
    // A single read may return fewer bytes than asked for, so the loop continues behind what it
    // has; 0 (end of file) or a negative count (error) ends it.
    qint64 done = 0;
    while (done < qint64(len))
    {
        const qint64 got = file.read(reinterpret_cast<char*>(buf) + done, qint64(len) - done);
        if (got <= 0)
            break;
        done += got;
    }
    file.close();
    return done == qint64(len) ? TRUE : FALSE;
}

QByteArray ReadFile(const QString& path)
{
    QFile file;
    // An empty array comes back both for an empty file and for one that could not be opened; only
    // the message box tells them apart.
    if (!OpenFile(&file, path, QIODevice::ReadOnly, 1))
        return QByteArray();
    QByteArray data = file.readAll();
    file.close();
    return data;
}

int WriteFile(const QString& path, const char* data, UINT len)
{
    // QSaveFile collects the data in a temporary file that replaces the target on commit(), so a
    // write that fails halfway leaves the previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        AfxMessageBox(QObject::tr("Open file '%1' failed, it may be occupied by other process")
                          .arg(QFileInfo(path).fileName()));
        return FALSE;
    }
    if (file.write(data, qint64(len)) != qint64(len))
    {
        file.cancelWriting();
        return FALSE;
    }
    return file.commit() ? TRUE : FALSE;
}

void remove_if_exist(const QString& path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

bool is_path_file_exist(const QString& path)
{
    return QFile::exists(path);
}

void get_folder_from_path(const QString& path, QString& folder)
{
    // The path is made absolute first, a relative one against the current directory, and the
    // result ends in a slash: "/a/b/c.wav" gives "/a/b/".
    folder = QFileInfo(path).absoluteDir().path() + "/";
}

QString get_folder_from_path(const QString& path)
{
    QString folder;
    get_folder_from_path(path, folder);
    return folder;
}

// ---- Waiting and events ----------------------------------------------------

SleepHook SetSleepHook(SleepHook hook)
{
    SleepHook old = sleepHook();
    sleepHook() = std::move(hook);
    return old;
}

bool HasSleepHook()
{
    return bool(sleepHook());
}

void CallSleepHook(UINT ms)
{
    // Calls the hook without testing for one, so callers must check HasSleepHook() first.
    sleepHook()(ms);
}

void Sleep(UINT ms)
{
    // An installed hook takes over the whole wait, and the timer loop is then not entered.
    if (sleepHook())
    {
        sleepHook()(ms);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(ms))
    {
    }
}

namespace
{
bool& pumpUserInput()
{
    static bool s_on = false;
    return s_on;
}
} // namespace

int PeekAndPump()
{
    if (pumpUserInput())
    {
        // This pass also delivers clicks and key presses, so handlers can run in the middle of the
        // operation that is pumping.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return TRUE;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A pass that leaves input queued may take the dispatcher's wake-up with
    // it, and the event loop would then not look at that input until the
    // next event of any kind arrived: it is told to look again.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    return TRUE;
}

bool SetPumpUserInput(bool on)
{
    // The old state is returned so that nested users can restore it instead of simply switching
    // input off.
    const bool old = pumpUserInput();
    pumpUserInput() = on;
    return old;
}

bool IsPumpingUserInput()
{
    return pumpUserInput();
}

// ---- Keyboard --------------------------------------------------------------

ShiftStateFn SetShiftStateFn(ShiftStateFn fn)
{
    ShiftStateFn old = shiftStateFn();
    shiftStateFn() = std::move(fn);
    return old;
}

bool is_shift_pressed()
{
    // Without an installed query function, Shift counts as not pressed.
    return shiftStateFn() && shiftStateFn()();
}

// ---- Checksums -------------------------------------------------------------

UINT GetChecksumByByte(BYTE* data, int n)
{
    // Carries beyond the low byte are kept: the bytes 250 and 10 give 260, not 4.
    UINT sum = 0;
    for (int i = 0; i < n; ++i)
        sum += data[i];
    return sum;
}

UINT GetChecksumByWord(BYTE* data, int n)
{
    // Words are read low byte first whatever the machine's byte order: the bytes 1, 2, 3 give 1 +
    // 2 × 256 = 513, and the odd last byte makes it 516.
    UINT sum = 0;
    int i = 0;
    for (; i + 1 < n; i += 2)
        sum += UINT(data[i]) + 256u * UINT(data[i + 1]);
    // An odd length ends on half a word: its missing high byte counts as 0
    // rather than being read from past the buffer.
    if (i < n)
        sum += UINT(data[i]);
    return sum;
}

// ---- Versions --------------------------------------------------------------

QString convert_version_to_str(DWORD v)
{
    // One byte per part, the highest first: 0x010203 becomes "1.2.3". The top byte of v is not
    // shown.
    return QString::asprintf("%d.%d.%d", int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

DWORD convert_str_to_version(const QString& text)
{
    DWORD v = 0;
    const QStringList parts = text.split('.', Qt::KeepEmptyParts);
    for (const QString& part : parts)
    {
        bool ok = false;
        const DWORD n = part.toUInt(&ok);
        // Each part pushes the earlier ones up by a byte: "1.2.3" runs through 1, 0x0102 and
        // 0x010203. A part that is not a number counts as 0 but still takes its place, so later
        // parts do not shift.
        v = (v << 8) | (ok ? n : 0);
    }
    return v;
}

// ---- Random numbers --------------------------------------------------------

namespace
{
// One generator for the process: block allocation on the looper's NAND draws
// from it, so its bits must be evenly spread (the C library's rand() gives
// only 15 of them and needs seeding rituals).
std::mt19937& generator()
{
    static std::mt19937 s_gen(std::random_device{}());
    return s_gen;
}
// Guards the generator, whose state changes with each draw; whoever draws or reseeds must hold it.
std::mutex& generatorMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}
} // namespace

WORD get_random_word()
{
    std::lock_guard<std::mutex> lock(generatorMutex());
    return WORD(generator()() & 0xFFFF);
}

DWORD get_random_dword()
{
    {
        // The inner block releases the lock before get_random_word() takes it again; std::mutex is
        // not recursive, so holding it across those calls would hang.
        std::lock_guard<std::mutex> lock(generatorMutex());
        generator().seed(std::mt19937::result_type(QTime::currentTime().msecsSinceStartOfDay()) ^
                         std::random_device{}());
    }
    const DWORD hi = get_random_word();
    const DWORD lo = get_random_word();
    return (hi << 16) | lo;
}

// ---- Conversions -----------------------------------------------------------

QString getStringByU8Array(BYTE* buf, int n)
{
    // Stops at the first zero byte or after n bytes, so a field filled to its end needs no
    // terminator.
    int len = 0;
    while (len < n && buf[len] != 0)
        ++len;
    return QString::fromUtf8(reinterpret_cast<const char*>(buf), len);
}

QString u8PToQString(BYTE* buf, int n)
{
    if (n < 1)
        return QString();
    // Writes into the caller's buffer: the last byte is given up so that the conversion finds an
    // end inside the n bytes.
    buf[n - 1] = 0;
    return QString::fromUtf8(reinterpret_cast<const char*>(buf));
}

void QStringToU8(QString text, char* out, int n)
{
    const QByteArray bytes = text.toUtf8();
    const int count = qMin(n, bytes.size());
    for (int i = 0; i < count; ++i)
        out[i] = bytes[i];
}

void bit8ToBitN(BYTE b, BYTE n, BYTE* out)
{
    // Splits b into its upper n bits and the remaining lower ones, for n from 0 to 8. With b =
    // 0xB5 and n = 3, out[0] is 5 (binary 101) and out[1] is 21 (binary 10101).
    out[0] = BYTE(b >> (8 - n));
    out[1] = BYTE(b & ((1u << (8 - n)) - 1));
}

void get_wave_format_ex(UINT channels, UINT rate, UINT bits, SWaveFormatex& fmt)
{
    fmt.wFormatTag = 1;
    fmt.nChannels = WORD(channels);
    fmt.nSamplesPerSec = rate;
    fmt.wBitsPerSample = WORD(bits);
    // Must be set before the byte rate, which is computed from it: 2 channels at 24 bits give 6
    // bytes per frame, and at 44,100 Hz 264,600 bytes per second.
    fmt.nBlockAlign = WORD(channels * bits / 8);
    fmt.nAvgBytesPerSec = rate * fmt.nBlockAlign;
    fmt.cbSize = 18;
}
QString hex_pair_text(BYTE b)
{
    // The trailing space lets the texts of several bytes be joined directly; hex_pairs_to_bytes()
    // skips it.
    return QString::asprintf("%02X ", unsigned(b));
}

int hex_pairs_to_bytes(const QString& digits, BYTE* out, int maxBytes)
{
    int count = 0;
    // The upper digit's value times 16 while its partner is awaited, or -1 when no pair is open.
    int high = -1;
    for (const QChar c : digits)
    {
        if (count >= maxBytes)
            break;
        const ushort u = c.unicode();
        // Only uppercase letters count as digits; a lowercase one acts as a separator.
        const int digit = (u >= '0' && u <= '9') ? u - '0' : (u >= 'A' && u <= 'F') ? u - 'A' + 10 : -1;
        // A separator drops a lone digit before it, so pairs never join across a gap: "4 7B"
        // yields just 0x7B, from 7 × 16 + 11 = 123.
        if (digit < 0)
            high = -1;
        else if (high < 0)
            high = digit * 16;
        else
        {
            out[count++] = BYTE(high + digit);
            high = -1;
        }
    }
    return count;
}
} // namespace ZERE
