#pragma once

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/MidiDeviceEditor/MidiDeviceEditorBase.h"
#include "UI/Dialog/MidiKeyboard/Data/KeyboardImage.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QColorDialog;
struct SRowPlace;
template <class TEntry> struct SRowField;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextEdit;
class Ui_MidiKeyboard;

// The 25-key keyboard's editor: the global block and the current one of the
// eight presets, edited control by control with a write of each change. The
// hot-spots of the keyboard picture open the page of the control they cover.
class MidiKeyboardDlg : public CMidiDeviceEditorBase
{
    Q_OBJECT

  public:
    // The rows that the editor builds on the pad, knob, transport and keybed
    // pages; the widgets belong to their page.
    struct PodEntry
    {
        QLabel* pTypeCaption;
        QLabel* pChannelCaption;
        QLabel* pData1Caption;
        QLabel* pData2Caption;
        QLabel* pData3Caption;
        QLabel* pColorCaption;
        QLabel* pName;
        QComboBox* pType;
        QComboBox* pChannel;
        QSpinBox* pData1;
        QSpinBox* pData2;
        QSpinBox* pData3;
        QPushButton* pColor;
    };
    struct KonbsEntry
    {
        QLabel* pTypeCaption;
        QLabel* pSpeedCaption;
        QLabel* pChannelCaption;
        QLabel* pCcCaption;
        QLabel* pMinCaption;
        QLabel* pMaxCaption;
        QLabel* pName;
        QComboBox* pType;
        QComboBox* pSpeed;
        QComboBox* pChannel;
        QSpinBox* pCc;
        QSpinBox* pMin;
        QSpinBox* pMax;
    };
    struct PPREntry
    {
        QLabel* pModeCaption;
        QLabel* pChannelCaption;
        QLabel* pValue1Caption;
        QLabel* pValue2Caption;
        QLabel* pValue3Caption;
        QLabel* pSysExCaption;
        QLabel* pName;
        QComboBox* pMode;
        QComboBox* pChannel;
        QSpinBox* pValue1;
        QSpinBox* pValue2;
        QSpinBox* pValue3;
        QTextEdit* pSysEx;
    };
    struct KeypadEntry
    {
        QPushButton* pSwitch; // "ON" / "OFF"
        QSpinBox* pNote;
        QLabel* pNumber;
        QLabel* pName;
    };

    MidiKeyboardDlg(CUSBConnect* pUSB, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~MidiKeyboardDlg() override;

    const SKeyboardGlobal& glob() const { return m_glob; }
    const TKeyboardPresets& presets() const { return m_presets; }
    // The preset the pages show and edit.
    int current_preset() const { return keyboard_current_preset(m_glob.preset); }
    // False while the editor holds no complete image of the device: then
    // it shows nothing of it and lets nothing be edited.
    bool is_image_read() const { return mirror_blocks_read(); }
    // The colour chooser opened last, while it is open.
    QColorDialog* color_dialog() const;
    const QList<QPushButton*>& hot_spots() const { return m_lstHotSpot; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void refill_widgets() override;
    // Without a complete image the pages are greyed out (and a colour
    // chooser closed) until one is read.
    void enable_editing(bool on) override;
    void poll() override;
    void on_button(QObject* button) override;

  private slots:
    // A click on a tab of the per-control pages: its group of hot-spots is
    // marked.
    void tabAloneToggle(int index);
    // The preset list: the device plays that preset and the pages show it.
    void comBoxChange(int index);
    void podData6Click();
    void colorChanged(QColor color);
    void pprCustomMidiChanged();
    void keypadSpinBoxChange(int value);
    void keypadBtnClick();

  private:
    void initRange();
    void initView();
    void initEventSlot();
    void build_pad_rows();
    void build_knob_rows();
    void build_transport_rows();
    void build_key_cells();
    // The captioned lists and number boxes of one row, each bound to its
    // byte of the record at recordOffset in a preset; view follows the
    // changes of the fields that ask for it.
    template <class TEntry, size_t N>
    TEntry build_row(const SRowField<TEntry> (&fields)[N], const SRowPlace& at, int recordOffset,
                     const std::function<void()>& view);

    // Global widgets from the global mirror.
    void initGlobData();
    // The widgets of preset p from the preset mirror.
    void changeUserConfig(int p);
    // Captions and visibility that follow the stored type of a row.
    void updatePodView(int k);
    void updateKnobView(int k);
    void updatePprView(int t);
    void updateKeyPodText(int k);
    void update_views();

    // The write-through of bytes of the mirror (a field of m_glob or of
    // m_presets).
    void write_global(const void* field, UINT length);
    void write_preset(const void* field, UINT length);

    void export_preset();
    void import_preset();

    // Hot-spots and the pages they open.
    int hot_spot_group(int hotSpot) const;
    bool is_group_selected(int group) const;
    void set_group_style(int group, const QString& style);
    void clear_hot_spot_styles();

    std::unique_ptr<Ui_MidiKeyboard> ui;
    SKeyboardGlobal m_glob{};
    TKeyboardPresets m_presets{};
    SKeyboardGlobal m_globRead{};
    BYTE m_presetHeadRead[KEYBOARD_POLL_HEAD_SIZE] = {};
    int m_nColorTarget = 0; // the pad whose colour the chooser edits
    QPointer<QColorDialog> m_pColorDialog;
    QList<QPushButton*> m_lstHotSpot;
    QList<PodEntry> m_lstPod;
    QList<KonbsEntry> m_lstKnob;
    QList<PPREntry> m_lstPpr;
    QList<KeypadEntry> m_lstKeypad;

    CBindingTable* m_pGlobTable = nullptr;
    CBindingTable* m_pPresetTable = nullptr; // the preset widgets of the form
    CBindingTable* m_pRowTable = nullptr;    // the rows built in code
    std::vector<SBinding> m_vecRowBindings;
    std::deque<QByteArray> m_dqRowNames;              // the bindings' names live as long as the table
    std::vector<std::function<void()>> m_vecRowViews; // per row binding: what follows its change
};
