#include "UI/Dialog/IRBox/IRBox.h"

#include "UI/Dialog/BaseDialog/BindingTable.h"
#include "UI/Dialog/IRBox/Data/IRBoxFiles.h"
#include "UI/Dialog/InputAscii/InputAsciiDialog.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"
#include "ui_IRBox.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimerEvent>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace
{
int s_nPollPeriodMs = IRBOX_POLL_MS;

// What an EQ box of the control table edits.
enum EEqControlKind
{
    EQ_CTRL_Q,
    EQ_CTRL_FREQ,
    EQ_CTRL_GAIN,
    EQ_CTRL_ENABLE,
};

// The 30 EQ boxes: Q of the peaks, frequencies, gains, enable flags; each
// with the section it edits.
// clang-format off
const struct
{
    const char* name;
    int kind;
    int section;
} EQ_CONTROL_ROWS[] = {
    {"m_eq1Q",   EQ_CTRL_Q,      EQ_SECTION_PEAK1},
    {"m_eq2Q",   EQ_CTRL_Q,      EQ_SECTION_PEAK1 + 1},
    {"m_eq3Q",   EQ_CTRL_Q,      EQ_SECTION_PEAK1 + 2},
    {"m_eq4Q",   EQ_CTRL_Q,      EQ_SECTION_PEAK1 + 3},
    {"m_eq5Q",   EQ_CTRL_Q,      EQ_SECTION_PEAK1 + 4},
    {"m_eqHpHz", EQ_CTRL_FREQ,   EQ_SECTION_HP},
    {"m_eqLsHz", EQ_CTRL_FREQ,   EQ_SECTION_LS},
    {"m_eq1Hz",  EQ_CTRL_FREQ,   EQ_SECTION_PEAK1},
    {"m_eq2Hz",  EQ_CTRL_FREQ,   EQ_SECTION_PEAK1 + 1},
    {"m_eq3Hz",  EQ_CTRL_FREQ,   EQ_SECTION_PEAK1 + 2},
    {"m_eq4Hz",  EQ_CTRL_FREQ,   EQ_SECTION_PEAK1 + 3},
    {"m_eq5Hz",  EQ_CTRL_FREQ,   EQ_SECTION_PEAK1 + 4},
    {"m_eqHsHz", EQ_CTRL_FREQ,   EQ_SECTION_HS},
    {"m_eqLpHz", EQ_CTRL_FREQ,   EQ_SECTION_LP},
    {"m_eqLsDb", EQ_CTRL_GAIN,   EQ_SECTION_LS},
    {"m_eq1Db",  EQ_CTRL_GAIN,   EQ_SECTION_PEAK1},
    {"m_eq2Db",  EQ_CTRL_GAIN,   EQ_SECTION_PEAK1 + 1},
    {"m_eq3Db",  EQ_CTRL_GAIN,   EQ_SECTION_PEAK1 + 2},
    {"m_eq4Db",  EQ_CTRL_GAIN,   EQ_SECTION_PEAK1 + 3},
    {"m_eq5Db",  EQ_CTRL_GAIN,   EQ_SECTION_PEAK1 + 4},
    {"m_eqHsDb", EQ_CTRL_GAIN,   EQ_SECTION_HS},
    {"m_eqHpEn", EQ_CTRL_ENABLE, EQ_SECTION_HP},
    {"m_eqLsEn", EQ_CTRL_ENABLE, EQ_SECTION_LS},
    {"m_eq1En",  EQ_CTRL_ENABLE, EQ_SECTION_PEAK1},
    {"m_eq2En",  EQ_CTRL_ENABLE, EQ_SECTION_PEAK1 + 1},
    {"m_eq3En",  EQ_CTRL_ENABLE, EQ_SECTION_PEAK1 + 2},
    {"m_eq4En",  EQ_CTRL_ENABLE, EQ_SECTION_PEAK1 + 3},
    {"m_eq5En",  EQ_CTRL_ENABLE, EQ_SECTION_PEAK1 + 4},
    {"m_eqHsEn", EQ_CTRL_ENABLE, EQ_SECTION_HS},
    {"m_eqLpEn", EQ_CTRL_ENABLE, EQ_SECTION_LP},
};

constexpr int CAB_LEVEL_MAX = 127;
constexpr int LEVEL_AT = int(offsetof(SIRBoxPreset, cab) + offsetof(SCabHeader, level));

// The switches and the cab level; the EQ boxes go through the control table.
const SBinding SWITCH_LEVEL_ROWS[] = {
    toggle("ir_on").at(int(offsetof(SIRBoxPreset, irSwitch))),
    toggle("eq_on").at(int(offsetof(SIRBoxPreset, eqSwitch))),
    slider_spin("m_irlv", "level").at(LEVEL_AT).range(0, CAB_LEVEL_MAX),
};

// Writes report their failures only: a successful edit says nothing.
const SStoreTexts EDIT_TEXTS     = {nullptr, "Write data failed !",   nullptr, nullptr, nullptr};
const SStoreTexts COMMAND_TEXTS  = {nullptr, "Data write failure!",   nullptr, nullptr, nullptr};
const SStoreTexts STORE_TEXTS    = {nullptr, "Failed to write data!", nullptr, nullptr, nullptr, "Failed to erase data!"};
// clang-format on

constexpr const char* CONV_IR_DIR_KEY = "/Config/ConvIRDir";
constexpr const char* WAV_LOAD_DIR_KEY = "/Config/WavLoadDir";
constexpr const char* WAV_FILTER = "Wav Files(*.wav)";

// One write into the device's data area, without erase or verification.
SStoreRequest write_request(DWORD addr, const void* data, UINT len, bool progress,
                            EFlashType type = FLASH_TYPE_DATA)
{
    SStoreRequest r;
    r.eType = type;
    r.dwAddr = addr;
    r.pData = static_cast<const BYTE*>(data);
    r.dwLen = len;
    r.eVerify = VERIFY_NONE;
    r.boProgress = progress;
    return r;
}

QString range_key(const SImageRange& r)
{
    return QStringLiteral("bytes %1+%2").arg(r.offset).arg(r.length);
}
} // namespace

void IRBox::set_poll_period(int ms)
{
    s_nPollPeriodMs = ms > 0 ? ms : IRBOX_POLL_MS;
}

IRBox::IRBox(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CDeviceEditorBase(usb, parent, flags), ui(new Ui_IRBox)
{
    std::memset(&m_preset, 0, sizeof(m_preset));
    m_preset.cab.lengthCode = CAB_LENGTH_CODE_2048;
    std::memset(m_names, 0, sizeof(m_names));
    m_eqPara = FillEqPara(m_preset.eq, m_eqArrays);

    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(width(), height());
    initView();
    // Connected after the first fill, so opening the editor sends nothing.
    initEventSlot();
    m_nTimerId = startTimer(s_nPollPeriodMs, Qt::CoarseTimer);
    ui->m_connectMask->hide();
}

IRBox::~IRBox() = default;

void IRBox::initView()
{
    ui->m_ImportMask->hide();
    ui->m_irlv->setTracking(false);
    ui->m_irlv->setRange(0, CAB_LEVEL_MAX);
    m_pTable = new CBindingTable(this, SWITCH_LEVEL_ROWS, int(std::size(SWITCH_LEVEL_ROWS)), this);
    m_pTable->set_image(reinterpret_cast<BYTE*>(&m_preset), int(sizeof(m_preset)));
    m_pTable->set_writer(
        [this](int offset, int length)
        {
            const SImageRange r{UINT(offset), UINT(length)};
            send_edit({r}, offset == LEVEL_AT ? IRBOX_REFRESH_LEVEL : IRBOX_REFRESH_SWITCH_OR_CAB,
                      range_key(r));
        });
    for (const auto& row : EQ_CONTROL_ROWS)
    {
        QWidget* w = findChild<QWidget*>(row.name);
        if (!w)
        {
            qWarning() << __FILE__ << __LINE__ << "EQ control missing:" << row.name;
            continue;
        }
        m_vecEqControls.push_back(SEqControl{w, row.kind, row.section});
        // A frequency typed digit by digit passes through values a decade
        // away from the one meant (123 Hz on the way to 1234 Hz), and the
        // device would play each: a frequency box sends what is typed once,
        // on Return or when it loses the focus. Its arrow keys, buttons and
        // wheel steps still send each step as it comes.
        if (auto* box = qobject_cast<QAbstractSpinBox*>(w); box && row.kind == EQ_CTRL_FREQ)
            box->setKeyboardTracking(false);
    }
    CDeviceOperation op(this, OP_LIVE);
    initData(op ? INIT_READ : INIT_SHOW);
}

void IRBox::initEventSlot()
{
    connect(ui->m_comboxBank, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &IRBox::onBankChanged);
    connect(ui->m_listCAB, &QListWidget::itemClicked, this, &IRBox::onCabItemClicked);
    connect(ui->m_btnOpenIR, &QPushButton::clicked, this, &IRBox::onOpenIrFiles);
    connect(ui->m_eqPic, &EQPic::peakChange, this, &IRBox::onEqPeakChanged);
    connect(ui->m_saveIrAndEq, &QPushButton::clicked, this, &IRBox::onSavePreset);
    for (const SEqControl& c : m_vecEqControls)
    {
        switch (c.nKind)
        {
        case EQ_CTRL_Q:
        case EQ_CTRL_GAIN:
            connect(c.pWidget, SIGNAL(valueChanged(double)), this, SLOT(doubleSpinBoxChange(double)));
            break;
        case EQ_CTRL_FREQ:
            connect(c.pWidget, SIGNAL(valueChanged(int)), this, SLOT(spinBoxChange(int)));
            break;
        case EQ_CTRL_ENABLE:
            connect(c.pWidget, SIGNAL(stateChanged(int)), this, SLOT(checkBoxChange(int)));
            break;
        }
    }
    connect(ui->m_resetFactory, &QPushButton::clicked, this, &IRBox::onResetFactory);
    connect(ui->m_importCurrentPreset, &QPushButton::clicked, this, &IRBox::onImportPreset);
    connect(ui->m_exportCurrentPreset, &QPushButton::clicked, this, &IRBox::onExportPreset);
    connect(ui->m_importEQ, &QPushButton::clicked, this, &IRBox::onImportEq);
    connect(ui->m_exportEQ, &QPushButton::clicked, this, &IRBox::onExportEq);
    connect(ui->m_importAllPreset, &QPushButton::clicked, this, &IRBox::onImportAllPresets);
    connect(ui->m_exportAllPreset, &QPushButton::clicked, this, &IRBox::onExportAllPresets);
    connect(ui->m_reseteq, &QPushButton::clicked, this, &IRBox::onResetEq);
}

// ---- loading --------------------------------------------------------------------------

bool IRBox::read_live_preset()
{
    // Into a scratch image: a read that fails half-way must not leave the
    // copy half old, half new, since edits and exports write it back.
    SIRBoxPreset scratch;
    if (!m_pUSB->flash_read(FLASH_TYPE_DATA, EDIT_BUFFER_ADDR, reinterpret_cast<BYTE*>(&scratch),
                            IRBOX_PRESET_SIZE, nullptr))
    {
        qCDebug(lcEditor) << __FILE__ << __LINE__ << "live preset not read; the copy stays as it was";
        m_boPresetRead = false;
        return false;
    }
    m_preset = scratch;
    m_boPresetRead = true;
    return true;
}

bool IRBox::initData(EInitMode mode)
{
    bool read = true;
    if (mode == INIT_READ)
    {
        read = read_live_preset();
        char names[IRBOX_PRESET_COUNT][IRBOX_NAME_LEN];
        if (m_pUSB->flash_read(FLASH_TYPE_DATA, IRBOX_NAMES_ADDR, reinterpret_cast<BYTE*>(names),
                               IRBOX_NAMES_SIZE, nullptr))
        {
            std::memcpy(m_names, names, sizeof(m_names));
        }
        else
        {
            qCDebug(lcEditor) << __FILE__ << __LINE__ << "preset names not read";
            read = false;
        }
    }
    {
        const QSignalBlocker quiet(ui->m_comboxBank);
        ui->m_comboxBank->clear();
        for (int n = 0; n < int(IRBOX_PRESET_COUNT); ++n)
            ui->m_comboxBank->addItem(IRBoxPresetEntryText(n, IRBoxPresetName(m_names[n])), n);
    }
    updateAllData();
    return read;
}

bool IRBox::switchBank()
{
    const bool read = read_live_preset();
    updateAllData();
    return read;
}

void IRBox::updateAllData()
{
    ClampEqBlock(m_preset.eq);
    {
        const QSignalBlocker quiet(ui->m_comboxBank);
        // A preset number the list does not hold leaves it without a current entry.
        ui->m_comboxBank->setCurrentIndex(IRBoxPresetValid(m_nCurrent) ? m_nCurrent : -1);
    }
    for (const SEqControl& c : m_vecEqControls)
    {
        const QSignalBlocker quiet(c.pWidget);
        if (auto* box = qobject_cast<QDoubleSpinBox*>(c.pWidget))
        {
            const bool q = c.nKind == EQ_CTRL_Q;
            box->setDecimals(1);
            box->setRange((q ? IRBOX_Q_MIN : IRBOX_GAIN_MIN) / 10.0,
                          (q ? IRBOX_Q_MAX : IRBOX_GAIN_MAX) / 10.0);
            box->setSingleStep(0.1);
            box->setValue((q ? IRBoxEqQ(m_preset.eq, c.nSection) : IRBoxEqGain(m_preset.eq, c.nSection)) /
                          10.0);
        }
        else if (auto* spin = qobject_cast<QSpinBox*>(c.pWidget))
        {
            spin->setRange(IRBOX_FREQ_MIN, IRBOX_FREQ_MAX);
            spin->setValue(IRBoxEqFreq(m_preset.eq, c.nSection));
        }
    }
    m_pTable->refill();
    updateEq();
}

void IRBox::updateEq()
{
    for (const SEqControl& c : m_vecEqControls)
    {
        if (c.nKind != EQ_CTRL_ENABLE)
            continue;
        const QSignalBlocker quiet(c.pWidget);
        static_cast<QCheckBox*>(c.pWidget)->setChecked(m_preset.eq.enable[c.nSection] != 0);
    }
    m_eqPara = FillEqPara(m_preset.eq, m_eqArrays);
    ui->m_eqPic->setEQ(m_eqPara);
}

// ---- the poll and the connection ------------------------------------------------------

void IRBox::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimerId)
        poll_tick();
    else
        CDeviceEditorBase::timerEvent(event);
}

void IRBox::poll_tick()
{
    // A tick during another operation is dropped (the next one looks
    // again); behind the cover, or with another device on the link, the
    // poll idles.
    if (!m_boConnected || !is_own_device())
        return;
    run_operation(
        OP_LIVE,
        [this]()
        {
            BYTE current = 0;
            if (!m_pUSB->flash_read(FLASH_TYPE_CTRL_PANEL, IRBOX_CURRENT_PRESET_ADDR, &current, 1, nullptr))
                return;
            if (int(current) == m_nCurrent)
            {
                // A live preset that did not come whole is asked for again.
                if (!m_boPresetRead)
                    switchBank();
                return;
            }
            m_nCurrent = current;
            switchBank();
        });
}

void IRBox::OnDeviceConnectStatusChanged(int status)
{
    m_boConnected = status != 0;
    set_disconnection_mask(ui->m_connectMask, !m_boConnected);
}

void IRBox::customEvent(QEvent* event)
{
    if (event->type() == QEvent::Type(EVENT_TYPE_PROGRESS))
    {
        const int percent = ProgressShare(*static_cast<const CEventBase*>(event), 100);
        if (percent >= 0)
            ui->m_ImportMask->setText(QStringLiteral("%1%2").arg(percent).arg("%"));
    }
    CDeviceEditorBase::customEvent(event);
}

void IRBox::show_import_mask(bool show)
{
    ui->m_ImportMask->setVisible(show);
}

// ---- edits ----------------------------------------------------------------------------

bool IRBox::sendDataToDevice(DWORD offset, const BYTE* data, UINT len)
{
    return store(write_request(offset, data, len, true), EDIT_TEXTS) == STORE_OK;
}

bool IRBox::refresh(int code)
{
    // The device acts on the new bytes once told; a live edit has nothing
    // to report if not, an import does not call itself done.
    const BYTE value = BYTE(code);
    return m_pUSB->flash_write(FLASH_TYPE_DATA, REFRESH_CMD_ADDR, &value, 1, nullptr);
}

void IRBox::send_edit(const std::vector<SImageRange>& ranges, int refreshCode, const QString& key)
{
    // The bytes as the user left them. An edit that arrives during another
    // operation goes out once afterwards (a later one of the same field
    // replaces it); if that operation read the preset meanwhile, the bytes
    // are put back into the copy and shown before they are sent.
    std::vector<std::pair<SImageRange, QByteArray>> pieces;
    const auto* image = reinterpret_cast<const char*>(&m_preset);
    for (const SImageRange& r : ranges)
        pieces.emplace_back(r, QByteArray(image + r.offset, int(r.length)));
    run_operation(
        OP_LIVE_EDIT,
        [this, pieces, refreshCode]()
        {
            auto* copy = reinterpret_cast<BYTE*>(&m_preset);
            bool restored = false;
            for (const auto& p : pieces)
            {
                if (std::memcmp(copy + p.first.offset, p.second.constData(), p.first.length) == 0)
                    continue;
                std::memcpy(copy + p.first.offset, p.second.constData(), p.first.length);
                restored = true;
            }
            if (restored)
                updateAllData();
            for (const auto& p : pieces)
            {
                // A write that failed leaves the copy unlike the device; the
                // next poll that reaches it reads the preset again.
                if (!sendDataToDevice(p.first.offset, reinterpret_cast<const BYTE*>(p.second.constData()),
                                      p.first.length))
                {
                    m_boPresetRead = false;
                    // With the device gone the rest could only fail again.
                    if (is_link_down())
                        return;
                }
                refresh(refreshCode);
            }
        },
        key);
}

const IRBox::SEqControl* IRBox::eq_control_of(QObject* widget) const
{
    for (const SEqControl& c : m_vecEqControls)
        if (c.pWidget == widget)
            return &c;
    return nullptr;
}

void IRBox::send_eq_edit(const SImageRange& range)
{
    if (range.length == 0)
        return;
    updateEq();
    send_edit({range}, IRBOX_REFRESH_EQ, range_key(range));
}

void IRBox::spinBoxChange(int value)
{
    const SEqControl* c = eq_control_of(sender());
    if (c && c->nKind == EQ_CTRL_FREQ)
        send_eq_edit(SetIRBoxEqFreq(m_preset, c->nSection, value));
}

void IRBox::checkBoxChange(int state)
{
    const SEqControl* c = eq_control_of(sender());
    if (c && c->nKind == EQ_CTRL_ENABLE)
        send_eq_edit(SetIRBoxEqEnable(m_preset, c->nSection, state != Qt::Unchecked));
}

void IRBox::doubleSpinBoxChange(double value)
{
    const SEqControl* c = eq_control_of(sender());
    if (!c)
        return;
    if (c->nKind == EQ_CTRL_Q)
        send_eq_edit(SetIRBoxEqQ(m_preset, c->nSection, value));
    else if (c->nKind == EQ_CTRL_GAIN)
        send_eq_edit(SetIRBoxEqGain(m_preset, c->nSection, value));
}

void IRBox::onEqPeakChanged(uint16_t hz, int8_t db, int band)
{
    SImageRange writes[2];
    const int n = ApplyIRBoxEqPeakChange(m_preset, band, hz, db, writes);
    if (n == 0)
        return;
    // The curve already shows the drag; the boxes of the band follow.
    for (const SEqControl& c : m_vecEqControls)
    {
        if (c.nSection != band)
            continue;
        const QSignalBlocker quiet(c.pWidget);
        if (c.nKind == EQ_CTRL_FREQ)
            static_cast<QSpinBox*>(c.pWidget)->setValue(IRBoxEqFreq(m_preset.eq, band));
        else if (c.nKind == EQ_CTRL_GAIN)
            static_cast<QDoubleSpinBox*>(c.pWidget)->setValue(IRBoxEqGain(m_preset.eq, band) / 10.0);
    }
    send_edit(std::vector<SImageRange>(writes, writes + n), IRBOX_REFRESH_EQ,
              QStringLiteral("peak %1").arg(band));
}

// ---- presets --------------------------------------------------------------------------

void IRBox::onBankChanged(int index)
{
    if (index < 0)
        return;
    run_operation(
        OP_LIVE_EDIT, [this, index]() { select_preset(index); }, QStringLiteral("select"));
}

bool IRBox::select_preset(int index)
{
    m_nCurrent = index;
    const BYTE value = BYTE(index);
    const bool selected =
        store(write_request(IRBoxSelectCmdAddr(index), &value, 1, false, FLASH_TYPE_CTRL_PANEL),
              COMMAND_TEXTS) == STORE_OK;
    // The device loads the chosen preset into its edit buffer meanwhile.
    ZERE::Sleep(IRBOX_SELECT_WAIT_MS);
    switchBank();
    return selected;
}

void IRBox::onSavePreset()
{
    // The header written with the name is the copy's.
    if (!preset_known())
        return;
    QStringList items;
    for (int i = 0; i < ui->m_comboxBank->count(); ++i)
        items << ui->m_comboxBank->itemText(i);
    const int index = ui->m_comboxBank->currentIndex();
    const QString proposed = index >= 0 ? IRBoxProposedName(items.value(index), index) : QString();
    QByteArray name;
    int slot = -1;
    {
        InputAsciiDialog dlg(proposed, index, items, nullptr);
        if (dlg.exec() != QDialog::Accepted)
            return;
        name = QByteArray(dlg.getInputText());
        slot = dlg.getIndex();
    }
    if (!IRBoxPresetValid(slot))
        return;
    // A save like the others: greyed while the name and the store command
    // go out, and what is typed or clicked meanwhile is dropped, not applied
    // to the live preset once the save is over.
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    if (store_preset(slot, name))
        ZERE::AfxMessageBox(tr("Save successfully!"));
}

bool IRBox::store_preset(int slot, const QByteArray& name)
{
    PrepareIRBoxPresetStore(m_preset, name.constData());
    if (store(write_request(EDIT_BUFFER_ADDR, &m_preset, IRBOX_STORE_HEADER_LEN, false), COMMAND_TEXTS) !=
        STORE_OK)
        return false;
    const BYTE command = STORE_CMD_VALUE;
    // The device copies the edit buffer into the slot for seconds; a second
    // command arriving meanwhile would start another copy over it.
    SStoreRequest storeCommand = write_request(IRBoxStoreCmdAddr(slot), &command, 1, false);
    storeCommand.eRepeat = SEND_ONCE;
    storeCommand.carriedOut = [this, slot]() { return preset_stored(slot); };
    if (store(storeCommand, COMMAND_TEXTS) != STORE_OK)
        return false;
    // Only a stored name goes into the list: the device's names read the same.
    std::memcpy(m_names[slot], m_preset.name, IRBOX_NAME_LEN);
    ui->m_comboxBank->setItemText(slot, IRBoxPresetEntryText(slot, IRBoxPresetName(m_names[slot])));
    return true;
}

bool IRBox::preset_stored(int slot)
{
    // A stored slot carries the live preset's name in the device's names.
    char entry[IRBOX_NAME_LEN];
    if (!m_pUSB->flash_read(FLASH_TYPE_DATA, IRBOX_NAMES_ADDR + DWORD(slot) * IRBOX_NAME_LEN,
                            reinterpret_cast<BYTE*>(entry), IRBOX_NAME_LEN) ||
        std::memcmp(entry, m_preset.name, IRBOX_NAME_LEN) != 0)
        return false;
    if (std::memcmp(m_names[slot], m_preset.name, IRBOX_NAME_LEN) != 0)
        return true;
    // The slot had that name before: only its bytes tell.
    std::vector<BYTE> stored(IRBOX_PRESET_SIZE);
    return m_pUSB->flash_read(FLASH_TYPE_DATA, IRBOX_STORE_ADDR + DWORD(slot) * IRBOX_SLOT_SIZE,
                              stored.data(), IRBOX_PRESET_SIZE) &&
           std::memcmp(stored.data(), &m_preset, IRBOX_PRESET_SIZE) == 0;
}

// ---- cab IR ---------------------------------------------------------------------------

void IRBox::onOpenIrFiles()
{
    const QStringList paths =
        ZERE::GetOpenFileNames(this, tr(IR_FILE_CAPTION), ZERE::readConfig(CONV_IR_DIR_KEY), WAV_FILTER);
    if (paths.isEmpty())
        return;
    ZERE::writeConfig(CONV_IR_DIR_KEY, ZERE::get_folder_from_path(paths.first()));
    ui->m_listCAB->clear();
    ui->m_listCAB->addItems(paths);
}

void IRBox::onCabItemClicked(QListWidgetItem* item)
{
    if (!item || item->text().isEmpty())
        return;
    const QList<QListWidgetItem*> selected = ui->m_listCAB->selectedItems();
    if (selected.isEmpty())
    {
        ZERE::AfxMessageBox(QStringLiteral("You need to select the import location !"));
        return;
    }
    const QString path = selected.first()->text();
    if (path.isEmpty())
        return;
    // A write of several chunks: the editor is greyed under its import mask
    // and what is typed meanwhile is not kept.
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    ZERE::writeConfig(WAV_LOAD_DIR_KEY, ZERE::get_folder_from_path(path));
    if (!m_ir.Load(path))
    {
        // The loader's box for a format chunk that describes no audio says
        // what is wrong; no second box follows it.
        if (m_ir.LastLoadResult() != WAVE_LOAD_INVALID_FORMAT)
            ZERE::AfxMessageBox(tr("Load File Failure!"));
        return;
    }
    const SImageRange record = SetIRBoxCab(m_preset, m_ir, BYTE(ui->m_irlv->value()));
    show_import_mask(true);
    const auto* image = reinterpret_cast<const BYTE*>(&m_preset);
    if (store(write_request(record.offset, image + record.offset, record.length, true), COMMAND_TEXTS) ==
        STORE_OK)
        refresh(IRBOX_REFRESH_SWITCH_OR_CAB);
    show_import_mask(false);
}

// ---- files ----------------------------------------------------------------------------

bool IRBox::read_import_file(const char* caption, const char* filter, BYTE* dst, qint64 size)
{
    const QString path =
        ZERE::GetOpenFileName(this, caption, ZERE::readConfig(PRESET_IMPORT_DIR_KEY), filter);
    if (path.isEmpty())
        return false;
    const EImageFileResult result = read_image_file(path, dst, size);
    if (result == IMAGE_FILE_OPEN_FAILED)
        return false;
    ZERE::writeConfig(PRESET_IMPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    if (result != IMAGE_FILE_OK)
    {
        // Refused before anything reaches the copy or the device.
        ZERE::AfxMessageBox(image_file_size_text(path, size));
        return false;
    }
    return true;
}

void IRBox::import_into_copy(const char* caption, const char* filter, BYTE* target, qint64 size)
{
    QByteArray bytes(int(size), '\0');
    if (!read_import_file(caption, filter, reinterpret_cast<BYTE*>(bytes.data()), size))
        return;
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    std::memcpy(target, bytes.constData(), size_t(size));
    const bool written =
        sendDataToDevice(EDIT_BUFFER_ADDR, reinterpret_cast<const BYTE*>(&m_preset), IRBOX_PRESET_SIZE);
    ZERE::Sleep(IRBOX_IMPORT_WAIT_MS);
    const bool refreshed = refresh(IRBOX_REFRESH_SWITCH_OR_CAB);
    ZERE::Sleep(IRBOX_IMPORT_WAIT_MS);
    // The controls show what the device holds now, whatever came of it.
    const bool shown = switchBank();
    // One box: the first step that failed (a failed write has said so), or
    // success once the device has taken the file, acted on it and shown it.
    if (!written)
        return;
    if (!refreshed)
        ZERE::AfxMessageBox(tr("Write data failed !"));
    else if (!shown)
        ZERE::AfxMessageBox(tr("Read data failed !"));
    else
        ZERE::AfxMessageBox(tr("Import success!"));
}

QString IRBox::ask_export_path(const char* caption, const char* filter)
{
    return ZERE::GetSaveFileName(this, caption, ZERE::readConfig(PRESET_EXPORT_DIR_KEY), filter);
}

void IRBox::write_export(const QString& path, const BYTE* data, qint64 size)
{
    // Through a temporary file: a failed write leaves the old file as it was.
    if (!write_image_file(path, data, size))
    {
        ZERE::AfxMessageBox(tr("Export failure!"));
        return;
    }
    ZERE::writeConfig(PRESET_EXPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    ZERE::AfxMessageBox(tr("Export success!"));
}

bool IRBox::preset_known()
{
    if (m_boPresetRead)
        return true;
    ZERE::AfxMessageBox(tr("Read data failed !"));
    return false;
}

void IRBox::onImportPreset()
{
    import_into_copy(IBX_IMPORT_CAPTION, IBX_FILTER, reinterpret_cast<BYTE*>(&m_preset), IRBOX_PRESET_SIZE);
}

void IRBox::onImportEq()
{
    // The file's EQ goes out with the rest of the copy.
    if (!preset_known())
        return;
    import_into_copy(IEQ_IMPORT_CAPTION, IEQ_FILTER, reinterpret_cast<BYTE*>(&m_preset.eq),
                     IRBOX_EQ_BLOCK_SIZE);
}

void IRBox::onExportPreset()
{
    if (!preset_known())
        return;
    const QString path = ask_export_path(IBX_EXPORT_CAPTION, IBX_FILTER);
    if (!path.isEmpty())
        write_export(path, reinterpret_cast<const BYTE*>(&m_preset), IRBOX_PRESET_SIZE);
}

void IRBox::onExportEq()
{
    if (!preset_known())
        return;
    const QString path = ask_export_path(IEQ_EXPORT_CAPTION, IEQ_FILTER);
    if (!path.isEmpty())
        write_export(path, reinterpret_cast<const BYTE*>(&m_preset.eq), IRBOX_EQ_BLOCK_SIZE);
}

void IRBox::onExportAllPresets()
{
    const QString path = ask_export_path(AIBX_EXPORT_CAPTION, AIBX_FILTER);
    if (path.isEmpty())
        return;
    // The file first: one that cannot be created costs no read of the device,
    // and its open's message is the only one. It is written beside the target
    // and renamed over it only when whole, so the file receives nothing but
    // bytes the device gave and a failed export leaves an older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        ZERE::AfxMessageBox(
            tr("Open file '%1' failed, it may be occupied by other process").arg(QFileInfo(path).fileName()));
        return;
    }
    ZERE::writeConfig(PRESET_EXPORT_DIR_KEY, ZERE::get_folder_from_path(path));
    // The read of the whole store takes seconds: greyed meanwhile, and its
    // input is dropped.
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    std::unique_ptr<SIRBoxStore> image(new SIRBoxStore);
    if (!m_pUSB->flash_read(FLASH_TYPE_DATA, IRBOX_STORE_ADDR, reinterpret_cast<BYTE*>(image.get()),
                            IRBOX_STORE_SIZE, this))
    {
        ZERE::AfxMessageBox(tr("Failed to read data!"));
        return;
    }
    if (file.write(reinterpret_cast<const char*>(image.get()), IRBOX_STORE_SIZE) !=
            qint64(IRBOX_STORE_SIZE) ||
        !file.commit())
    {
        ZERE::AfxMessageBox(tr("Export failure!"));
        return;
    }
    ZERE::AfxMessageBox(tr("Export success!"));
}

void IRBox::onImportAllPresets()
{
    std::unique_ptr<SIRBoxStore> image(new SIRBoxStore);
    if (!read_import_file(AIBX_IMPORT_CAPTION, AIBX_FILTER, reinterpret_cast<BYTE*>(image.get()),
                          IRBOX_STORE_SIZE))
        return;
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return;
    switch (write_preset_store(reinterpret_cast<const BYTE*>(image.get())))
    {
    case PRESET_STORE_SHOWN:
        ZERE::AfxMessageBox(tr("Import success!"));
        break;
    case PRESET_STORE_UNSEEN:
        ZERE::AfxMessageBox(tr("Read data failed !"));
        break;
    case PRESET_STORE_FAILED:
        break;
    }
}

IRBox::EPresetStoreOutcome IRBox::write_preset_store(const BYTE* data)
{
    SStoreRequest r = write_request(IRBOX_STORE_ADDR, data, IRBOX_STORE_SIZE, true);
    r.qwAreaEnd = quint64(IRBOX_STORE_ADDR) + IRBOX_STORE_SIZE;
    r.dwEraseUnit = IRBOX_STORE_SECTOR;
    show_import_mask(true);
    EPresetStoreOutcome outcome = PRESET_STORE_FAILED;
    if (store(r, STORE_TEXTS) == STORE_OK)
        outcome = show_stored_presets();
    show_import_mask(false);
    return outcome;
}

IRBox::EPresetStoreOutcome IRBox::show_stored_presets()
{
    // A device that did not answer the first read is asked nothing more.
    if (!switchBank() || !initData(INIT_READ))
        return PRESET_STORE_UNSEEN;
    // The rebuilt list starts at preset 1, and the device is told so.
    if (!select_preset(0))
        return PRESET_STORE_FAILED;
    return m_boPresetRead ? PRESET_STORE_SHOWN : PRESET_STORE_UNSEEN;
}

void IRBox::onResetFactory()
{
    std::vector<char> buffer(IRBOX_STORE_SIZE);
    ResetFactory(
        IRBOX_FACTORY_STEM, buffer.data(), int(buffer.size()),
        [this, &buffer]() { return writeFactoryImage(reinterpret_cast<const BYTE*>(buffer.data())); },
        QString(), QString());
}

bool IRBox::writeFactoryImage(const BYTE* data)
{
    // The restore reads up to the store's size whatever the file's length:
    // a file of another size is no preset store and erases nothing.
    if (!IRBoxFactoryFileHasStoreSize())
    {
        ZERE::AfxMessageBox(image_file_size_text(IRBoxFactoryFilePath(), IRBOX_STORE_SIZE));
        return false;
    }
    CDeviceOperation op(this, OP_LONG);
    if (!op)
        return false;
    // A store that could not be read back is no recovery either; the
    // restore's own failure box is the one said.
    return write_preset_store(data) == PRESET_STORE_SHOWN;
}

void IRBox::onResetEq()
{
    CDeviceOperation op(this, OP_CHECK_DEVICE);
    if (!op)
        return;
    ResetEqBlock(m_preset.eq);
    const SImageRange eq = ImageRangeOf(m_preset, m_preset.eq);
    sendDataToDevice(eq.offset, reinterpret_cast<const BYTE*>(&m_preset) + eq.offset, eq.length);
    refresh(IRBOX_REFRESH_EQ);
    updateAllData();
}
