#include "UI/Dialog/MicPhone/MicPhone.h"

#include "ZERE/GeneralFunctions.h"

#include <cstddef>
#include <cstring>

namespace
{
// A closed link lets a write run and fail with the editor's message.
constexpr int OP_MIC = OP_CHECK_DEVICE | OP_RUN_IF_CLOSED;
constexpr DWORD SETTINGS_ADDR = 0;
const char* const KEY_RELOAD = "reload";
// Accent of the switches' on state.
const QColor ACCENT(51, 234, 184);
} // namespace

MicPhone::MicPhone(CUSBConnect* usb, QWidget* parent, Qt::WindowFlags flags)
    : CDeviceEditorBase(usb, parent, flags)
{
    // Shown as zeros when the very first read fails.
    std::memset(&m_sSettings, 0, sizeof(m_sSettings));
    m_ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(size());
    m_ui.m_switchNeilu->setColor(ACCENT);
    m_ui.m_switchDirect->setColor(ACCENT);
    // Connected last: the settings read now are not written back.
    initView();
    initEventSlot();
}

MicPhone::~MicPhone() = default;

void MicPhone::initView()
{
    m_ui.m_treble->set_range_step(MIC_TONE_MIN, MIC_TONE_MAX, 1);
    m_ui.m_bass->set_range_step(MIC_TONE_MIN, MIC_TONE_MAX, 1);
    m_ui.m_hpvol->set_range_step(MIC_VOLUME_MIN, MIC_VOLUME_MAX, 1);
    for (QDial* dial : {static_cast<QDial*>(m_ui.m_treble), static_cast<QDial*>(m_ui.m_bass),
                        static_cast<QDial*>(m_ui.m_hpvol)})
        dial->setPageStep(1);
    run_operation(
        OP_MIC,
        [this]()
        {
            // A failed read is not reported: the controls show the last
            // values read or set.
            SMicSettings got;
            if (m_pUSB->flash_read(FLASH_TYPE_CTRL_PANEL, SETTINGS_ADDR, reinterpret_cast<BYTE*>(&got),
                                   MIC_SETTINGS_SIZE))
                m_sSettings = got;
            show_settings();
        },
        KEY_RELOAD);
}

void MicPhone::show_settings()
{
    m_ui.m_switchNeilu->setToggle(m_sSettings.loopback != 0);
    m_ui.m_switchDirect->setToggle(m_sSettings.monitor != 0);
    // A dial whose value changes here writes it back once this read is over.
    m_ui.m_treble->setValue(m_sSettings.treble);
    m_ui.m_bass->setValue(m_sSettings.bass);
    m_ui.m_hpvol->setValue(m_sSettings.hpvol);
}

void MicPhone::initEventSlot()
{
    connect(m_ui.m_switchNeilu, SIGNAL(toggled(bool)), this, SLOT(switchClick(bool)));
    connect(m_ui.m_switchDirect, SIGNAL(toggled(bool)), this, SLOT(switchClick(bool)));
    connect(m_ui.m_treble, SIGNAL(valueChanged(int)), this, SLOT(OnDialChanged(int)));
    connect(m_ui.m_bass, SIGNAL(valueChanged(int)), this, SLOT(OnDialChanged(int)));
    connect(m_ui.m_hpvol, SIGNAL(valueChanged(int)), this, SLOT(OnDialChanged(int)));
    connect(m_ui.m_treble, SIGNAL(sliderMoved(int)), this, SLOT(OnDialMoved(int)));
    connect(m_ui.m_bass, SIGNAL(sliderMoved(int)), this, SLOT(OnDialMoved(int)));
    connect(m_ui.m_hpvol, SIGNAL(sliderMoved(int)), this, SLOT(OnDialMoved(int)));
}

void MicPhone::OnDeviceConnectStatusChanged(int status)
{
    if (status != 0)
        initView();
}

void MicPhone::write_byte(int k)
{
    run_operation(
        OP_MIC, [this, k]() { sendDataToDevice(UINT(k), &block()[k], 1, this); }, QString("byte %1").arg(k));
}

bool MicPhone::sendDataToDevice(UINT addr, const BYTE* data, UINT len, QObject* progress)
{
    if (m_pUSB->flash_write(FLASH_TYPE_CTRL_PANEL, addr, data, len, progress))
        return true;
    ZERE::AfxMessageBox(tr("Write data failed !"));
    return false;
}

void MicPhone::OnDialMoved(int value)
{
    // The dials do not track: every position of a drag takes effect here.
    if (QDial* dial = qobject_cast<QDial*>(sender()))
        dial->setValue(value);
}

UINT MicPhone::byte_of(const QObject* control) const
{
    // clang-format off
    const struct
    {
        const QObject* control;
        UINT offset;
    } rows[] = {
        {m_ui.m_treble,       offsetof(SMicSettings, treble)},
        {m_ui.m_bass,         offsetof(SMicSettings, bass)},
        {m_ui.m_hpvol,        offsetof(SMicSettings, hpvol)},
        {m_ui.m_switchNeilu,  offsetof(SMicSettings, loopback)},
        {m_ui.m_switchDirect, offsetof(SMicSettings, monitor)},
    };
    // clang-format on
    for (const auto& row : rows)
        if (row.control == control)
            return row.offset;
    return NOT_A_BYTE;
}

void MicPhone::OnDialChanged(int value)
{
    // A dial's value is a signed byte for the tones, unsigned for the volume.
    const UINT k = qobject_cast<QDial*>(sender()) ? byte_of(sender()) : NOT_A_BYTE;
    if (k == NOT_A_BYTE)
        return;
    block()[k] = BYTE(value & 0xFF);
    write_byte(int(k));
}

void MicPhone::switchClick(bool on)
{
    const UINT k = qobject_cast<SwitchControl*>(sender()) ? byte_of(sender()) : NOT_A_BYTE;
    if (k == NOT_A_BYTE)
        return;
    block()[k] = on ? 1 : 0;
    write_byte(int(k));
}

void MicPhone::spinBoxChange(int value)
{
    m_sSettings.reserved3 = BYTE(value - 1);
    write_byte(offsetof(SMicSettings, reserved3));
}

void MicPhone::sdBoxChange(int value)
{
    spinBoxChange(value);
}

void MicPhone::btnClick() {}
