#pragma once

#include "UI/Dialog/FootCtrlCommon/FootEditorBase.h"
#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"

#include <memory>

class QButtonGroup;
class QComboBox;
class Ui_FootCtrlPlus;

// The editor of the extended MIDI foot controller: its configuration image,
// read once, shown in the form and written change by change; the advanced
// switches, the custom keyboard keys and the mix keys; ".fcp" preset files.
class FootCtrlPlusDlg : public CFootEditorBase
{
    Q_OBJECT

  public:
    FootCtrlPlusDlg(CUSBConnect* usb, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~FootCtrlPlusDlg() override;

    const SFootCtrlPlusImage& image_data() const { return m_image; }

  public slots:
    void checkedMixKeyType();
    void checkedMode() override;
    void checkedFootSwitch();
    void checkedFootSwitchMode();
    void comBoxChange(int index);
    void btnClick();
    void onExportImage();
    void onImportImage();

  protected:
    SFootBankPlace bank_place(EFootBank bank) const override;
    SFootBankPlace interface_place() const override;

  private:
    void init();
    void initEventSlot();
    void initDataByUSB();
    // Shows the whole image.
    void initView();
    void updateGroupMaxBank();
    // The mix-key view of the current pedal (mode 11 only).
    void updateMixKey();
    // What the switch area shows in the current mode: the advanced switch
    // record, the mix-key pedal, or the mask over it.
    void show_switch_area();
    void apply_mode_panels();

    // The switch or pedal whose banks the lists show: the checked foot
    // switch in the advanced custom mode, the current mix pedal otherwise.
    int current_switch_or_pedal() const;
    BYTE& switch_mode_byte();
    // The custom keyboard key and the mix pedal being edited.
    SCustomKeyRecord& custom_key();
    SMixKeyRecord& mix_pedal();
    void show_custom_key();
    // The two modifier combos of a key: a modifier equal to the other one
    // (other than "null") is refused and its combo set back to "null".
    void modifier_changed(QComboBox* combo, int index, BYTE& mine, BYTE other);

    std::unique_ptr<Ui_FootCtrlPlus> ui;
    SFootCtrlPlusImage m_image;
    QButtonGroup* m_pMixKindGroup = nullptr;
    int m_nCustomKey = 0; // 0..3, keys A..D
    int m_nMixPedal = 0;  // 0..3, pedals A..D
};
