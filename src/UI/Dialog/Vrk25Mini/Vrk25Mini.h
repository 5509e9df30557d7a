#pragma once

#include "UI/Dialog/MidiDeviceEditor/MidiDeviceEditorBase.h"
#include "UI/Dialog/Vrk25Mini/Data/MiniKeyboardImage.h"

#include <QList>

#include <memory>

class CBindingTable;
class QPushButton;
class Ui_Vrk25Mini;

// The 25-key mini keyboard's editor: the global and user blocks, edited
// control by control with a write of each change, on five pages that the
// hot-spots of the keyboard picture open.
class Vrk25MiniDlg : public CMidiDeviceEditorBase
{
    Q_OBJECT

  public:
    Vrk25MiniDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~Vrk25MiniDlg() override;

    const SMiniKeyboardGlobal& glob() const { return m_glob; }
    const SMiniKeyboardUser& usr() const { return m_usr; }

  public slots:
    // A click on the tab bar: its page's hot-spot becomes the disabled one.
    void tabAloneToggle(int index);
    // The SUS button's SysEx text changed.
    void txtChange();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void refill_widgets() override;
    void enable_editing(bool on) override;
    void poll() override;
    bool after_factory_restore() override;
    void on_button(QObject* button) override;

  private:
    void initRange();
    void initView();
    void initEventSlot();
    // Global widgets from m_glob; changeGlobConfig is the same.
    void initGlobData();
    void changeGlobConfig() { initGlobData(); }
    // User widgets from m_usr.
    void changeUserConfig();
    // Captions and visibility that follow the stored values.
    void updateKnobView();
    void updateSusView();
    void update_views();
    void show_page(int index);

    std::unique_ptr<Ui_Vrk25Mini> ui;
    SMiniKeyboardGlobal m_glob{};
    SMiniKeyboardUser m_usr{};
    SMiniKeyboardGlobal m_globRead{};
    SKeybedRecord m_keybedRead{};
    QList<QPushButton*> m_lstPageBtn;
    CBindingTable* m_pGlobTable = nullptr;
    CBindingTable* m_pUserTable = nullptr;
};
