#pragma once

#include "ui_Cab.h"

#include "UI/Dialog/IREditor/IrSlotEditor.h"
#include "Wave/Resample/irUtils.h"
#include "Wave/WaveFormatex.h"

class QListWidgetItem;

// The IR record of a cab slot: 2,047 float taps resampled to 44,100 Hz and
// scaled by the distance gain, then the letters "CAB" and a zero byte.
#pragma pack(push, 1)
struct SCabIrRecord
{
    float arrTaps[2047];
    char szTag[4]; // "CAB" and its terminating zero
};
#pragma pack(pop)
static_assert(sizeof(SCabIrRecord) == 8192, "SCabIrRecord is two 4 KiB sectors");

// The editor of the IR cab device: WAV files resampled to 44,100 Hz, an
// audition of the clicked file scaled by a distance dial, nine slots and a
// factory restore of the slot area.
class CabDlg : public CIrSlotEditor
{
    Q_OBJECT

  public:
    static constexpr int TAPS = 2047;
    static constexpr int SLOTS = 9;
    static constexpr UINT RECORD_LEN = sizeof(SCabIrRecord);
    // Every address of this device lies in its live parameter area.
    static constexpr EFlashType AREA_TYPE = FLASH_TYPE_CTRL_PANEL;
    static constexpr DWORD AUDITION_ADDR = 0;
    // Written after each audition of the record: the device takes it up.
    static constexpr DWORD TRIGGER_ADDR = 0x10000000;
    static constexpr BYTE TRIGGER_VALUE = 1;
    static constexpr DWORD SLOT_BASE = 0x20000000;
    static constexpr DWORD SLOT_STRIDE = 0x2000;
    static constexpr UINT SECTOR = 0x1000;
    // The factory image: slots 1 to 8 and the first 6,144 bytes of slot 9.
    static constexpr UINT FACTORY_BYTES = 71680;
    static constexpr UINT FACTORY_OFFSET = 0;
    static const char* const FACTORY_FILE;
    static constexpr int DIAL_MIN = 1;
    static constexpr int DIAL_MAX = 100;
    static constexpr int DIAL_START = 50;
    static constexpr int STYLE_VERSION = 1;
    // The flash needs a moment after an erase and after each audition.
    static constexpr UINT SETTLE_MS = 100;
    static const SIrSlotEditorConfig CONFIG;

    CabDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    static DWORD slot_address(int slot) { return SLOT_BASE + DWORD(slot) * SLOT_STRIDE; }
    // The distance dial's gain: 1.0 at 50, 1.98 at 1, silence at 100.
    static double gain_of(int dialValue) { return (100 - dialValue) / 50.0; }

    Ui_Cab& form() { return m_ui; }
    const SCabIrRecord& record() const { return m_sRecord; }

  protected:
    bool load_ir(const QString& path) override;
    bool has_ir() const override;
    void send_core_data() override;
    void level_changed() override;
    bool get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len) override;
    bool slot_store(SStoreRequest& request, const SStoreTexts*& texts) override;
    bool factory_store(QByteArray& image, SStoreRequest& request, const SStoreTexts*& texts) override;

  private:
    // The slot area's store of a range that starts at addr (bounds, sector erase).
    static void slot_area_store(DWORD addr, SStoreRequest& request);
    // The last conversion scaled by the gain of a dial value.
    void build_record(SCabIrRecord& record, int dialValue);
    bool write_audition();

    Ui_Cab m_ui;
    // The record last built; its taps are the editor's taps.
    SCabIrRecord m_sRecord;
    IRUtils m_irUtils;
    SWaveFormatex m_sTargetFormat;
    // True while m_irUtils holds a conversion of the listed file last loaded.
    bool m_boConverted = false;
};
