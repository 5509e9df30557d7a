#pragma once

#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "Wave/Wave.h"

#include <QStringList>

#include <vector>

class QAbstractButton;
class QListWidget;
class QParamDail;
struct SFxBankFlash;

// What every IR loader editor adds to the device editor base: the window,
// dial and caption conventions of the family, the file list with its
// remembered folder, and loading the taps of an impulse response.
class CIrEditorBase : public CDeviceEditorBase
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
    // Says that the file at path is not a WAV file the editor can use,
    // unless the loader's own box for that refusal has said all of it.
    static void report_refused_file(const QString& path, EWaveLoadResult result);

    // True when a live send may go out now: the link is open (a closed link
    // sends nothing and says nothing) and reaches the editor's device.
    bool live_link_ready();

    // The IR area of the connected model, or null (nothing is reported).
    const SFxBankFlash* ir_area() const;
    DWORD ir_base() const;

    QStringList m_lstPaths;
    CWave m_wave;
    std::vector<double> m_vecTaps;
};
