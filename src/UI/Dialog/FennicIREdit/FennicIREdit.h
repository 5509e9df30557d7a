#pragma once

#include "ui_FennicIREdit.h"

#include "UI/Dialog/IREditor/IrSlotEditor.h"

// The IR record of one bank slot: 1,024 float taps, the file's first 512
// scaled by the gain and 512 zeros. No header: the gain is in the taps.
#pragma pack(push, 1)
struct SBankIrRecord
{
    float arrTaps[1024];
};
#pragma pack(pop)
static_assert(sizeof(SBankIrRecord) == 4096, "SBankIrRecord fills one 4 KiB sector");

// The IR editor of the bank-organised IR loader: eight banks A to H of nine
// slots, a preview of the clicked file scaled by a gain dial, save with the
// link's checksum-verified write and a restore of the whole IR area.
class CFennicIREditDlg : public CIrSlotEditor
{
    Q_OBJECT

  public:
    static constexpr int BANKS = 8;
    static constexpr int SLOTS_PER_BANK = 9;
    // One bank is nine consecutive slot sectors.
    static constexpr DWORD BANK_STRIDE = SLOTS_PER_BANK * IR_SLOT_STRIDE;
    static constexpr UINT RECORD_TAPS = 1024;
    // The preview holds the 512 scaled taps alone, at the start of the live area.
    static constexpr DWORD PREVIEW_ADDR = 0;
    static constexpr UINT PREVIEW_LEN = IR_TAPS * sizeof(float);
    static constexpr int DIAL_MIN = 1;
    static constexpr int DIAL_MAX = 150;
    static constexpr int DIAL_START = 100;
    static constexpr int STYLE_VERSION = 2;
    static const char* const FACTORY_FILE;
    static const SIrSlotEditorConfig CONFIG;

    CFennicIREditDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    // Where bank b (0 = "A") and slot s (0 = "1") lie, from the IR base.
    static DWORD slot_address(DWORD irBase, int bank, int slot);

    Ui_FennicIR& form() { return m_ui; }

  public slots:
    void OnOpenFile() { OnOpenIRFile(); }
    void OnRevertToFactory() { OnFactoryIR(); }

  protected:
    void setIconFont() override;
    void send_core_data() override;
    void level_changed() override;
    bool get_packed_data(boost::shared_array<unsigned char>& data, unsigned int& len) override;
    bool slot_store(SStoreRequest& request, const SStoreTexts*& texts) override;
    bool factory_store(QByteArray& image, SStoreRequest& request, const SStoreTexts*& texts) override;

  private:
    // Every store of this editor is verified by the link's checksum and
    // moves no progress bar (the form has none).
    static void checksum_store(SStoreRequest& request, const SStoreTexts*& texts);

    Ui_FennicIR m_ui;
    // What the preview sends: the first 512 taps times the gain.
    float m_arrPreview[IR_TAPS];
};
