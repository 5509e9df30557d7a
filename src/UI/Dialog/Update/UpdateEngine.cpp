/*
 * Installs firmware packs on the connected device and fetches them from the firmware server.
 * update_firmware(), update_web_firmware(), update_looper_special() and
 * update_continue_not_finished() each take a CBusy guard and then share run_update(). That method
 * opens the pack, scans every entry, erases, and only then writes. The open pack, the busy count,
 * the progress value and the refusal flag are engine state, so two runs must not overlap. Failures
 * reach the user through ZERE message boxes, while progress and busy changes go to the host.
 */
#include "UI/Dialog/Update/UpdateEngine.h"

#include "Http/HttpXmlFile/HttpXmlFile.h"
#include "Http/MyHttp.h"
#include "UI/Dialog/Update/PackFile/FlashConfig.h"
#include "USBConnect/DeviceCatalog.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

const char* const CUpdateEngine::FIRMWARE_SERVER_KEY = "/Config/FirmwareServerUrl";
const char* const CUpdateEngine::UPDATE_NOT_FINISHED_KEY = "/Config/UpdateNotFinishedPath";
const BYTE CUpdateEngine::LOOPER_NAND_MARKER[4] = {0x54, 0x53, 0x4C, 0x59};

namespace
{
// Starts with a slash because it is appended to firmware_server_url(), which strips the trailing
// ones.
const char* const FIRMWARE_DIRECTORY_PATH = "/resources/Update/Firmware/path.xml";
const char* const WEB_FIRMWARE_CACHE = "~webfirmware.dat";
const char* const LOOPER_PACK_64 = "bin/LooperSpec64.dat";
const char* const LOOPER_PACK_128 = "bin/LooperSpec128.dat";
// Eight bytes cover both parts that update_looper_special() looks at: the chip id in bytes 0 and 1
// and the marker in bytes 4 to 7.
constexpr UINT NAND_ID_LEN = 8;
// The bar when an update has ended.
constexpr int PROGRESS_DONE = 100;
const char* const NO_SECTOR_TEXT = "FLASH config has no sector";
} // namespace

// Marks the engine busy while it lives; the host hears the first and last.
class CUpdateEngine::CBusy
{
  public:
    explicit CBusy(CUpdateEngine& engine) : m_engine(engine)
    {
        // Only the step from 0 to 1 is reported, and only the step back to 0 below, so nested
        // guards would not make the host's inputs flicker.
        if (m_engine.m_nBusy++ == 0)
            m_engine.m_pHost->busy_changed(true);
    }
    ~CBusy()
    {
        if (--m_engine.m_nBusy == 0)
            m_engine.m_pHost->busy_changed(false);
    }
    // A copy would lower the count a second time without having raised it.
    CBusy(const CBusy&) = delete;
    CBusy& operator=(const CBusy&) = delete;

  private:
    CUpdateEngine& m_engine;
};

// Without a host the engine talks to its own m_sNoHost, whose members do nothing, so m_pHost is
// never null and needs no check before a call.
CUpdateEngine::CUpdateEngine(CUSBConnect* link, IUpdateEngineHost* host)
    : m_pcLink(link), m_pHost(host ? host : &m_sNoHost)
{
    Q_ASSERT_X(link, __FILE__, "the engine needs the device link");
}

void CUpdateEngine::set_progress(int value)
{
    // Repeated values are dropped here, so run_update() has to reset m_nProgress itself. Otherwise
    // a run that follows one stopped at 20 would lose its own first 20.
    if (value == m_nProgress)
        return;
    m_nProgress = value;
    m_pHost->set_update_progress(value);
}

// Receives the progress events of flash_write_and_verify(), which gets this engine as its last
// argument. The share is added to the end of the erase range, so a share of 10 puts the bar at 90.
// A negative share leaves the bar alone.
void CUpdateEngine::customEvent(QEvent* event)
{
    if (event->type() != QEvent::Type(EVENT_TYPE_PROGRESS))
        return;
    const int share = ProgressShare(*static_cast<const CEventBase*>(event), UPDATE_WRITE_PROGRESS_SPAN);
    if (share >= 0)
        set_progress(UPDATE_ERASE_PROGRESS_END + share);
}

// ---- the update ------------------------------------------------------------

bool CUpdateEngine::product_check_passes(UINT chipId, UINT productId, bool shift, bool autoUpdate, bool force)
{
    // A chip id that was never read: the device accepts any pack.
    if (chipId == CHIP_ID_NONE || productId == chipId)
        return true;
    // The ids differ, so one override is needed: Shift held, automatic update switched on, or a
    // forced run. The looper and resume updates always force.
    return shift || autoUpdate || force;
}

bool CUpdateEngine::update_firmware(const QString& packPath, bool force)
{
    if (is_busy())
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "an update or download is running; refused";
        return false;
    }
    CBusy busy(*this);
    return run_update(packPath, force);
}

// The common path of every update. The caller must already hold a CBusy, since nothing here checks
// for a second run. Up to the may_erase_device() question each return leaves the flash as it was.
bool CUpdateEngine::run_update(const QString& packPath, bool force)
{
    // Set again only when the pack does not open. update_web_firmware() reads it afterwards to
    // tell a damaged cache from other failures.
    m_boPackRefused = false;
    m_nProgress = 0;
    m_pHost->begin_update_work();

    if (!m_cPack.open(packPath))
    {
        m_boPackRefused = true;
        ZERE::AfxMessageBox(m_cPack.get_last_error());
        return false;
    }
    // The chip id is read after the pack has opened, so it is the device as known now and not when
    // a download began.
    const UINT chip = m_pcLink->getDeviceInfo().dwChipId;
    const UINT product = m_cPack.get_file_product_ID();
    if (!product_check_passes(chip, product, m_pHost->is_shift_pressed(), m_pHost->is_auto_update_on(),
                              force))
    {
        ZERE::AfxMessageBox(tr("File not match the connected device,please confirm"));
        return false;
    }

    std::vector<SPackFlashStartAddr> list;
    if (!get_all_packet_start_addr(list))
        return false;
    // Entries that start at the same address keep their order in the pack.
    std::stable_sort(list.begin(), list.end());
    if (!m_pHost->may_erase_device())
        return false;

    // Recorded before the first erase and cleared after both passes, whatever their result. The
    // path therefore stays behind only when the program ends in between, and
    // update_continue_not_finished() picks it up.
    ZERE::writeConfig(UPDATE_NOT_FINISHED_KEY, packPath);
    bool ok = true;
    // The first pass erases all entries before anything is written. With entries at 0x0000, 0x8000
    // and 0x20000 it goes in that order, and the write pass then runs 0x20000, 0x8000, 0x0000.
    for (const SPackFlashStartAddr& entry : list)
    {
        QByteArray layout;
        if (!entry_layout(entry.dwIndex, layout) || !erase(layout, m_cPack.get_file_code_len(entry.dwIndex)))
        {
            ok = false;
            break;
        }
    }
    // A failed erase leaves ok false, so this loop is not entered. A failed write ends it, and the
    // entries at lower addresses stay erased.
    for (auto it = list.rbegin(); ok && it != list.rend(); ++it)
    {
        QByteArray layout;
        UINT len = 0;
        const BYTE* data = nullptr;
        ok = entry_layout(it->dwIndex, layout) &&
             (data = m_cPack.get_file_data(it->dwIndex, len)) != nullptr && update(layout, data, len);
    }
    // Either id is enough, so a forced pack of that product also sends the device back to
    // application mode. The link is closed after the mode request because the request has to
    // travel over it.
    if (ok && (chip == RETURN_TO_APP_CHIP_ID || product == RETURN_TO_APP_CHIP_ID))
    {
        m_pcLink->set_system_mode(SYSTEM_MODE_APP);
        m_pcLink->close_for_mode_change();
    }
    ZERE::writeConfig(UPDATE_NOT_FINISHED_KEY, QString());
    return ok;
}

bool CUpdateEngine::entry_layout(UINT index, QByteArray& layout)
{
    UINT len = 0;
    const BYTE* text = m_cPack.get_file_config(index, len);
    if (!text)
        return false;
    // Makes a deep copy, so the layout does not depend on the pack's own buffer while later calls
    // read other entries.
    layout = QByteArray(reinterpret_cast<const char*>(text), int(len));
    return true;
}

// Fills the list in pack order; run_update() sorts it. After a false return the list may hold the
// entries scanned so far and must not be used.
bool CUpdateEngine::get_all_packet_start_addr(std::vector<SPackFlashStartAddr>& list)
{
    list.clear();
    for (UINT i = 0; i < m_cPack.get_file_count(); ++i)
    {
        QByteArray layout;
        if (!entry_layout(i, layout))
        {
            ZERE::AfxMessageBox(m_cPack.get_last_error());
            return false;
        }
        // Everything that could stop a pass is found here, before the first
        // erase: a layout in error, an entry too large for its layout, or
        // data that does not unpack to its announced length.
        CFlashConfig config;
        if (!load_layout(layout, m_cPack.get_file_code_len(i), config))
            return false;
        UINT len = 0;
        // The data is unpacked only to prove that it can be; run_update() fetches it again when it
        // writes the entry.
        if (!m_cPack.get_file_data(i, len))
        {
            ZERE::AfxMessageBox(m_cPack.get_last_error());
            return false;
        }
        list.push_back({i, config.get_flash_sectors().front().dwStartAddr});
    }
    return true;
}

// The gate that the scan, erase() and update() all pass through. After a true return the layout
// has at least one sector, which lets the callers use front(), and room for len bytes.
bool CUpdateEngine::load_layout(const QByteArray& layout, UINT len, CFlashConfig& config)
{
    if (!config.load_flash_config_text(layout))
    {
        ZERE::AfxMessageBox(config.get_last_error());
        return false;
    }
    if (config.get_flash_sectors().empty())
    {
        ZERE::AfxMessageBox(QString(NO_SECTOR_TEXT));
        return false;
    }
    if (config.get_flash_free_size() < len)
    {
        ZERE::AfxMessageBox(tr("Space not enough !"));
        return false;
    }
    return true;
}

// Erases from the layout's first sector on, and stops when the erased sizes cover len. For 10000
// bytes in sectors of 4096 that is three sectors, 12288 bytes.
bool CUpdateEngine::erase(const QByteArray& layout, UINT len)
{
    CFlashConfig config;
    if (!load_layout(layout, len, config))
        return false;
    const std::vector<SFlashSector>& sectors = config.get_flash_sectors();
    const UINT n = config.envaluate_sector_count_to_save_data(len);
    quint64 erased = 0;
    for (UINT i = 0; i < n; ++i)
    {
        const SFlashSector& s = sectors[i];
        if (!m_pcLink->flash_erase(EFlashType(s.dwFlashType), s.dwStartAddr))
        {
            ZERE::AfxMessageBox("Erase sector failed,address=0x%.8X", s.dwStartAddr);
            return false;
        }
        erased += s.dwSize;
        // Counts finished sectors in equal steps: with four sectors and an erase range of 80 the
        // bar goes 20, 40, 60, 80. The 64-bit product cannot overflow, and n is not zero inside
        // the loop. Each entry starts the range anew.
        set_progress(int((quint64(i) * UPDATE_ERASE_PROGRESS_END + UPDATE_ERASE_PROGRESS_END) / n));
        ZERE::PeekAndPump();
        if (erased >= len)
            break;
    }
    return true;
}

bool CUpdateEngine::update(const QByteArray& layout, const BYTE* data, UINT len)
{
    CFlashConfig config;
    if (!load_layout(layout, len, config))
        return false;
    // Only the first sector is passed on; the remaining bytes are written at consecutive addresses
    // after it.
    const SFlashSector& first = config.get_flash_sectors().front();
    switch (update_write_flash_and_verify(EFlashType(first.dwFlashType), first.dwStartAddr, first.dwSize,
                                          data, len))
    {
    case RESULT_OK:
        set_progress(PROGRESS_DONE);
        return true;
    case RESULT_FAILED:
        set_progress(PROGRESS_DONE);
        ZERE::AfxMessageBox(tr("Write data failed !"));
        return false;
    case RESULT_VERIFY_MISMATCH:
        set_progress(PROGRESS_DONE);
        ZERE::AfxMessageBox(tr("Verify data failed"));
        return false;
    case RESULT_CHECKSUM_TIMEOUT:
        set_progress(PROGRESS_DONE);
        ZERE::AfxMessageBox(tr("Write data timeout !"));
        return false;
    }
    // Reached for results without a case above: they count as failure, with no message and the bar
    // left where it was.
    return false;
}

EResult CUpdateEngine::update_write_flash_and_verify(EFlashType type, UINT address, UINT firstSectorSize,
                                                     const BYTE* data, UINT len)
{
    // The first sector is what the device's loader looks at to decide whether
    // an image is there: it is written last, once everything else verified.
    if (type != FLASH_TYPE_NAND && len > firstSectorSize)
    {
        // With a first sector of 4096 bytes and 10000 bytes of data, 5904 bytes go to address +
        // 4096 first, then 4096 bytes to address. If the first part fails, the first sector stays
        // erased.
        const EResult rest = m_pcLink->flash_write_and_verify(
            type, address + firstSectorSize, data + firstSectorSize, len - firstSectorSize, this);
        if (rest != RESULT_OK)
            return rest;
        return m_pcLink->flash_write_and_verify(type, address, data, firstSectorSize, this);
    }
    return m_pcLink->flash_write_and_verify(type, address, data, len, this);
}

// Closes the work that run_update() opened with begin_update_work(), so it must follow a
// run_update() call. The link's information is renewed before the title, which the host then
// redraws.
void CUpdateEngine::finish_update(bool ok)
{
    if (ok)
    {
        m_pcLink->update_hardware_info();
        m_pHost->refresh_device_title();
    }
    ZERE::AfxMessageBox(ok ? tr("Successful!") : tr("Failed!"));
    m_pHost->end_update_work();
}

void CUpdateEngine::update_looper_special()
{
    if (is_busy())
        return;
    CBusy busy(*this);
    BYTE id[NAND_ID_LEN];
    // The returns before run_update() show their own message and skip finish_update(), as no
    // update work has begun yet.
    if (!m_pcLink->flash_read(FLASH_TYPE_NAND, NAND_ID_ADDRESS, id, NAND_ID_LEN, nullptr))
    {
        ZERE::AfxMessageBox(tr("Read NAND ID failed!"));
        return;
    }
    if (std::memcmp(id + 4, LOOPER_NAND_MARKER, sizeof(LOOPER_NAND_MARKER)) != 0)
    {
        ZERE::AfxMessageBox(tr("NAND ID check failed!"));
        return;
    }
    // Bytes 0x1C, 0xD5 give 0xD51C and select the 64 pack. Any other chip id that passed the
    // marker check gets the 128 pack.
    const WORD chip = WORD(id[0] | (id[1] << 8));
    const QString pack = ZERE::GetAppDir() + (chip == LOOPER_NAND_64_ID ? LOOPER_PACK_64 : LOOPER_PACK_128);
    finish_update(run_update(pack, true));
}

void CUpdateEngine::update_continue_not_finished()
{
    if (is_busy())
        return;
    CBusy busy(*this);
    const QString path = ZERE::readConfig(UPDATE_NOT_FINISHED_KEY);
    if (path.isEmpty() || !ZERE::is_path_file_exist(path))
    {
        ZERE::AfxMessageBox(
            tr("The last updating file is inexist, you need select a local update file, if you do "
               "not have, please contact the sales!"));
        return;
    }
    finish_update(run_update(path, true));
}

// ---- the firmware server ---------------------------------------------------

QString CUpdateEngine::firmware_server_url()
{
    QString url = ZERE::readConfig(FIRMWARE_SERVER_KEY).trimmed();
    // Every trailing slash goes, so a configured value of slashes alone ends up empty and counts
    // as no server.
    while (url.endsWith('/'))
        url.chop(1);
    return url;
}

QString CUpdateEngine::web_firmware_cache_path()
{
    return ZERE::GetAppDir() + WEB_FIRMWARE_CACHE;
}

bool CUpdateEngine::download(const QString& url, QByteArray& out)
{
    return CMyHttp::get_instance()->download_file(url, out);
}

// Both lists are cleared only once the directory has been parsed, so an earlier failure leaves the
// caller's lists untouched. Row i and suffix i belong to the same pack, and the suffix is what
// update_web_firmware() expects.
CUpdateEngine::EFirmwareListResult CUpdateEngine::fetch_firmware_list(QStringList& rows,
                                                                      QStringList& urlSuffixes)
{
    if (is_busy())
        return FIRMWARE_LIST_BUSY;
    if (!m_pcLink->is_in_update_mode())
        return FIRMWARE_LIST_NOT_IN_UPDATE_MODE;
    const QString server = firmware_server_url();
    if (server.isEmpty())
        return FIRMWARE_LIST_NO_SERVER;
    QByteArray body;
    {
        // The inner scope ends the busy state as soon as the download is over, before the parsing
        // and its message box.
        CBusy busy(*this);
        if (!download(server + FIRMWARE_DIRECTORY_PATH, body))
            return FIRMWARE_LIST_DOWNLOAD_FAILED;
    }
    const SModelInfo* model = get_model_info(m_pcLink->getDeviceInfo().dwChipId);
    CHttpXmlFile directory;
    if (!directory.open(body))
    {
        ZERE::AfxMessageBox(tr("Open web firmware info failed !"));
        return FIRMWARE_LIST_PARSE_FAILED;
    }
    // Pads the id with zeros to at least five digits: 123 becomes 00123, 10026 stays as it is, and
    // a six-digit id is not cut.
    const QByteArray filter = QString::asprintf("%05d", int(model->dwChipId)).toLatin1();
    rows.clear();
    urlSuffixes.clear();
    for (const SFirmwareEntry& entry : directory.get_firmware_entries(filter.constData()))
    {
        rows.append(entry.strName);
        urlSuffixes.append(entry.strUrlSuffix);
    }
    return FIRMWARE_LIST_OK;
}

bool CUpdateEngine::update_web_firmware(const QString& urlSuffix)
{
    if (is_busy())
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "an update or download is running; refused";
        return false;
    }
    CBusy busy(*this);
    const QString cache = web_firmware_cache_path();
    if (!ZERE::is_path_file_exist(cache))
    {
        const QString server = firmware_server_url();
        QByteArray body;
        if (server.isEmpty() || !download(server + urlSuffix, body))
        {
            ZERE::AfxMessageBox(tr("Download firmware failed !"));
            return false;
        }
        if (!ZERE::WriteFile(cache, body.constData(), UINT(body.size())))
            return false;
    }
    // Calls run_update() and not update_firmware(), which would refuse because this method already
    // holds the busy guard.
    const bool ok = run_update(cache, false);
    // A cached pack that does not open is damaged: it is never tried again.
    if (m_boPackRefused)
        ZERE::remove_if_exist(cache);
    return ok;
}
