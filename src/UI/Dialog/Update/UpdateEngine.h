#pragma once

#include "UI/Dialog/Update/PackFile/PackFile.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/BaseType.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class CFlashConfig;
class QEvent;

// A pack entry and where its first sector lies; ordered by that address.
struct SPackFlashStartAddr
{
    UINT dwIndex;
    UINT dwStartAddr;

    bool operator<(const SPackFlashStartAddr& other) const { return dwStartAddr < other.dwStartAddr; }
};

// What the engine needs of the window that runs it. Every member has a
// harmless default, so a test overrides only what it watches.
class IUpdateEngineHost
{
  public:
    virtual ~IUpdateEngineHost() = default;
    // The update proper begins: progress at 0 and shown, work state "update".
    virtual void begin_update_work() {}
    // The caller's end of the work: progress hidden, work state idle.
    virtual void end_update_work() {}
    // Progress 0..100: the erase pass runs 0..80, the writes 80..100.
    virtual void set_update_progress(int /*value*/) {}
    // The device information changed (after a successful update).
    virtual void refresh_device_title() {}
    // The engine started or finished a download or an update: inputs that
    // would start another one, and closing, must be refused while busy.
    virtual void busy_changed(bool /*busy*/) {}
    // Overrides of the product check, read at the moment of the check.
    virtual bool is_shift_pressed() { return false; }
    virtual bool is_auto_update_on() { return false; }
    // Asked once every check of the pack has passed, right before the first
    // erase; false stops the update untouched (the host has said why). Events
    // may have been processed since the update was asked for (a download),
    // so the link may now reach another device.
    virtual bool may_erase_device() { return true; }
};

// The firmware update, free of widgets: checks a pack against the connected
// device, erases every entry's sectors in ascending address order, then
// writes and verifies the entries in descending order, each entry's first
// sector last. It also fetches the firmware directory and packs from the
// firmware server, runs the looper special update and the resumption of an
// unfinished update. Message boxes go through ZERE. GUI thread only; events
// are processed between sectors and chunks, and every entry point refuses to
// start while the engine is busy.
//
// The editors' one store routine does not fit here: it erases and writes one
// range in one step, while an update erases every entry before it writes the
// first, erases by the sectors an entry's layout names, and writes each
// entry's first sector after the rest of it.
class CUpdateEngine : public QObject
{
  public:
    enum EFirmwareListResult
    {
        FIRMWARE_LIST_OK,                 // rows and suffixes filled (possibly empty)
        FIRMWARE_LIST_NOT_IN_UPDATE_MODE, // nothing fetched; the list is to be cleared
        FIRMWARE_LIST_NO_SERVER,          // no server is configured
        FIRMWARE_LIST_DOWNLOAD_FAILED,    // the directory could not be fetched
        FIRMWARE_LIST_PARSE_FAILED,       // "Open web firmware info failed !" was shown
        FIRMWARE_LIST_BUSY,               // a download or update is running
    };

    // The settings that the engine owns.
    static const char* const FIRMWARE_SERVER_KEY;
    static const char* const UPDATE_NOT_FINISHED_KEY;
    // Chip id of the looper whose pack follows its NAND chip.
    static constexpr UINT LOOPER_SPECIAL_CHIP_ID = 0x1FFF0;
    // Chip id of the model that returns to application mode after an update.
    static constexpr UINT RETURN_TO_APP_CHIP_ID = 10026;
    // Bytes 4..7 of the looper's NAND identification block.
    static const BYTE LOOPER_NAND_MARKER[4];
    // NAND chip id (bytes 0..1, little-endian) of the looper that takes the 64 pack.
    static constexpr WORD LOOPER_NAND_64_ID = 0xD51C;
    // Where a NAND area answers with its chip's identification block instead
    // of memory.
    static constexpr DWORD NAND_ID_ADDRESS = 0xFFFFFFF0;

    explicit CUpdateEngine(CUSBConnect* link, IUpdateEngineHost* host = nullptr);

    bool is_busy() const { return m_nBusy > 0; }

    // ---- the update
    // The whole update of a pack; force skips the product check. Calls the
    // host's begin_update_work(); the caller reports and ends the work.
    bool update_firmware(const QString& packPath, bool force);
    // The scan: every entry's layout, size and data are checked; the list
    // gets each entry's first sector. Nothing is erased.
    bool get_all_packet_start_addr(std::vector<SPackFlashStartAddr>& list);
    // Erases the sectors of a layout that len bytes need.
    bool erase(const QByteArray& layout, UINT len);
    // Writes and verifies one entry and reports a failure.
    bool update(const QByteArray& layout, const BYTE* data, UINT len);
    // The write of one entry: for every area but NAND the first sector's
    // bytes go last.
    EResult update_write_flash_and_verify(EFlashType type, UINT address, UINT firstSectorSize,
                                          const BYTE* data, UINT len);
    // The looper special update: the pack by the NAND chip, then the report.
    void update_looper_special();
    // The update recorded as unfinished, forced, then the report.
    void update_continue_not_finished();
    // Whether a pack of productId may go to a device of chipId.
    static bool product_check_passes(UINT chipId, UINT productId, bool shift, bool autoUpdate, bool force);

    // ---- the firmware server
    static QString web_firmware_cache_path();
    // The packs of the directory meant for the connected device.
    EFirmwareListResult fetch_firmware_list(QStringList& rows, QStringList& urlSuffixes);
    // The pack of a directory row: the cached download when there is one,
    // otherwise downloaded and cached; then update_firmware(cache, false). A
    // cached pack that fails to open is deleted.
    bool update_web_firmware(const QString& urlSuffix);

  protected:
    // The link's chunk progress of a write, shown as 80..100.
    void customEvent(QEvent* event) override;

  private:
    class CBusy;
    static QString firmware_server_url();
    bool run_update(const QString& packPath, bool force);
    // The common end of the resume and the looper update: device information
    // and title on success, "Successful!" or "Failed!", the host's end.
    void finish_update(bool ok);
    bool download(const QString& url, QByteArray& out);
    bool entry_layout(UINT index, QByteArray& layout);
    // Loads a layout for len bytes; shows why it cannot serve them.
    bool load_layout(const QByteArray& layout, UINT len, CFlashConfig& config);
    void set_progress(int value);

    CUSBConnect* m_pcLink;
    IUpdateEngineHost* m_pHost;
    IUpdateEngineHost m_sNoHost;
    CPackFile m_cPack;
    int m_nBusy = 0;
    int m_nProgress = 0;
    // The last update ended because its pack did not open.
    bool m_boPackRefused = false;
};
