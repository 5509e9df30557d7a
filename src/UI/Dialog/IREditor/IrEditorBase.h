#pragma once

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "USBConnect/USBConnect.h"
#include "Wave/Wave.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

class QAbstractButton;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QParamDail;
struct SFxBankFlash;

// What every IR loader editor shares: the borrowed link and the device it was
// opened for, the window and caption conventions, the file list, loading of
// impulse responses, progress, erasing and read-back verified writes.
class CIrEditorBase : public BaseDialog
{
    Q_OBJECT

  public:
    // Taps taken from the start of a file.
    static constexpr UINT IR_TAPS = 512;
    // One IR slot is one erase sector of the IR area.
    static constexpr DWORD IR_SLOT_STRIDE = 0x1000;
    // Pause after each erase of a save; the flash needs it before a write.
    static constexpr UINT ERASE_PAUSE_MS = 100;

    CIrEditorBase(CUSBConnect* pUSB, QWidget* parent, Qt::WindowFlags f);

    const std::vector<double>& taps() const { return m_vecTaps; }

    // An IR editor neither closes nor disables itself when the device goes
    // away: its next device operation reports the failure.
    void OnDeviceConnectStatusChanged(int) override {}

  protected:
    // Window flags, the family's style sheet and the fixed window conventions.
    void apply_window_conventions(int styleVersion);
    // The level dial conventions; the tooltip shows the value as "%d%%".
    void init_dial(QParamDail* dial, int minimum, int maximum, int start, int styleVersion);
    // One caption: a glyph of the icon font, two spaces and the text.
    static void set_icon_caption(QAbstractButton* button, ushort glyph, const QString& caption);

    // Asks for WAV files, remembers their folder and lists them in list.
    void open_ir_files(QListWidget* list);
    // Loads a file and takes its first 512 samples of the first channel,
    // zero-padded. A refused file is reported and leaves no taps behind, so a
    // Save never stores the previous file's IR under the new file's name.
    bool load_taps(const QString& path);

    // True when the link still reaches the device this editor was opened
    // for; otherwise says why and returns false, so that nothing of another
    // device is erased or written.
    bool check_device();
    // The IR area of the connected model, or null (nothing is reported).
    const SFxBankFlash* ir_area() const;
    DWORD ir_base() const;

    // Erases every sector of [addr, addr + len); reports the first failure.
    bool erase_range(const SFxBankFlash& area, DWORD addr, UINT len, UINT pauseMs);
    // Writes, reads back and compares, with progress; reports the outcome.
    void write_and_verify(EFlashType type, unsigned int addr, const unsigned char* data, unsigned int len);
    // Reports the result of the link's checksum-verified write.
    static void report_result(EResult result);
    // Reads bytes [offset, offset + len) of a factory file of the resource
    // folder; false, after a message, when the file cannot be opened or is
    // too short.
    bool read_factory_file(const QString& relPath, UINT offset, UINT len, QByteArray& data);
    // Reads a whole factory file of the resource folder.
    bool read_whole_factory_file(const QString& relPath, QByteArray& data);

    void set_busy(bool busy);
    void customEvent(QEvent* event) override;

    CUSBConnect* m_pUSB;
    QStringList m_lstPaths;
    CWave m_wave;
    std::vector<double> m_vecTaps;
    QProgressBar* m_pProgress = nullptr;

  private:
    DWORD m_dwChipId;
    int m_nIdentifyMode;
};
