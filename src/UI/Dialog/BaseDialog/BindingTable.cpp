/*
 * Ties controls to fields of a byte image, with one table row describing each tie. A user's change
 * travels from the control's signal through apply_user_value() or the text handler into the image,
 * then to the writer callback and the changed() signal. The other direction is refill(), which
 * reads the image and sets the controls; the counter m_nRefilling keeps the signals this causes
 * from being taken for user input, unless the refill is meant to write. set_image() has to supply
 * the image before values can be read, stored or shown.
 */
#include "UI/Dialog/BaseDialog/BindingTable.h"

#include "CustomControl/CustomDail/switchcontrol.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QSpinBox>

CBindingTable::CBindingTable(QWidget* root, const SBinding* rows, int count, QObject* parent)
    : QObject(parent)
{
    // Sized once before binding, so the row reference given to bind_row() stays valid; the
    // connected lambdas find their row again by index.
    m_vecRows.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        m_vecRows[size_t(i)].binding = rows[i];
        bind_row(root, m_vecRows[size_t(i)], i);
    }
}

// Only the pointer is kept, so the image must outlive its use here, and the controls show it only
// after a refill().
void CBindingTable::set_image(BYTE* image, int size)
{
    m_pImage = image;
    m_nImageSize = size;
}

void CBindingTable::bind_row(QWidget* root, SRow& row, int index)
{
    const SBinding& b = row.binding;
    auto find = [root](const QString& name) { return root->findChild<QWidget*>(name); };
    auto missing = [&b]()
    { qWarning() << __FILE__ << __LINE__ << "binding without its control:" << b.pszName; };
    // A check box or switch stores its row's on value, or 0.
    auto onOff = [this, index](bool on)
    { apply_user_value(index, on ? m_vecRows[size_t(index)].binding.nOnValue : 0); };

    switch (b.eKind)
    {
    case BIND_SLIDER_SPIN:
    {
        auto* s = qobject_cast<QAbstractSlider*>(find(b.pszName));
        auto* partner = qobject_cast<QSpinBox*>(find(b.pszPartner));
        // A row that fails here keeps no widgets, and show_row() and refresh_enabled() pass over
        // such rows.
        if (!s || !partner)
            return missing();
        // The ranges are set before the signals are connected: a new range can move the current
        // value, and that change must not be stored as the user's.
        s->setMinimum(b.nMin);
        s->setMaximum(b.nMax);
        partner->setMinimum(b.nMin);
        partner->setMaximum(b.nMax);
        row.widgets.push_back(s);
        row.widgets.push_back(partner);
        // The spin box follows the slider and drives it; only the slider's
        // change is stored, so a pair writes once.
        connect(s, &QAbstractSlider::valueChanged, partner, &QSpinBox::setValue);
        // The two connections do not chase each other, because setValue() with the value already
        // held emits nothing.
        connect(partner, QOverload<int>::of(&QSpinBox::valueChanged), s, &QAbstractSlider::setValue);
        connect(s, &QAbstractSlider::valueChanged, this,
                [this, index](int v) { apply_user_value(index, v); });
        break;
    }
    case BIND_SPIN:
    {
        auto* s = qobject_cast<QSpinBox*>(find(b.pszName));
        if (!s)
            return missing();
        s->setMinimum(b.nMin);
        s->setMaximum(b.nMax);
        row.widgets.push_back(s);
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, index](int v) { apply_user_value(index, v); });
        break;
    }
    case BIND_COMBO:
    {
        auto* c = qobject_cast<QComboBox*>(find(b.pszName));
        if (!c)
            return missing();
        row.widgets.push_back(c);
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, index](int i)
                {
                    // With nNoneItem 255 and nValueBase 1, item 0 stores 255, item 1 stores 1 and
                    // item 2 stores 2. Without a none item, item 0 stores nValueBase itself.
                    // show_row() holds the inverse, so both must change together.
                    const SBinding& r = m_vecRows[size_t(index)].binding;
                    if (i < 0)
                        apply_user_value(index, r.nNoneValue);
                    else if (r.nNoneItem >= 0)
                        apply_user_value(index, i == 0 ? r.nNoneItem : i - 1 + r.nValueBase);
                    else
                        apply_user_value(index, i + r.nValueBase);
                });
        break;
    }
    case BIND_CHECK:
    {
        auto* c = qobject_cast<QAbstractButton*>(find(b.pszName));
        if (!c)
            return missing();
        row.widgets.push_back(c);
        // clicked, not toggled: showing a value never counts as the user's.
        connect(c, &QAbstractButton::clicked, this, onOff);
        break;
    }
    case BIND_SWITCH:
    {
        auto* s = qobject_cast<SwitchControl*>(find(b.pszName));
        if (!s)
            return missing();
        row.widgets.push_back(s);
        connect(s, &SwitchControl::toggled, this, onOff);
        break;
    }
    case BIND_RADIO:
    {
        for (int id = 0; id < b.nCount; ++id)
        {
            // The number in the name and the stored value differ: with nFirst 1 and nCount 3, the
            // names take 1, 2 and 3 while the buttons store 0, 1 and 2.
            auto* r = qobject_cast<QAbstractButton*>(find(QString(b.pszName).arg(b.nFirst + id)));
            if (!r)
            {
                row.widgets.clear();
                return missing();
            }
            row.widgets.push_back(r);
            connect(r, &QAbstractButton::clicked, this, [this, index, id]() { apply_user_value(index, id); });
        }
        break;
    }
    case BIND_TEXT:
    {
        auto* e = qobject_cast<QLineEdit*>(find(b.pszName));
        if (!e)
            return missing();
        // Text is stored as Latin-1, one byte per character, so this limit matches the field. A
        // text of full length leaves no room for a closing zero, which show_row() allows for.
        e->setMaxLength(b.nSize);
        row.widgets.push_back(e);
        connect(e, &QLineEdit::editingFinished, this,
                [this, index]()
                {
                    if (m_nRefilling && !m_boRefillWrites)
                        return;
                    const SRow& r = m_vecRows[size_t(index)];
                    store_text(r.binding, static_cast<QLineEdit*>(r.widgets[0])->text());
                    after_user_change(index);
                });
        break;
    }
    }
}

bool CBindingTable::field(const SBinding& b, int& at) const
{
    at = m_nBase + b.nOffset;
    // The sum is taken in 64 bits so that a large size cannot wrap past the check. In an image of
    // 64 bytes, a 2-byte field at 62 passes and a 3-byte field there does not.
    if (!m_pImage || at < 0 || b.nSize <= 0 || qint64(at) + b.nSize > m_nImageSize)
    {
        qWarning() << __FILE__ << __LINE__ << "binding outside the image:" << b.pszName << at;
        return false;
    }
    return true;
}

int CBindingTable::read_number(const SBinding& b, int at) const
{
    const int size = qMin(b.nSize, 4);
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v |= quint32(m_pImage[at + i]) << (8 * i);
    // Extends the sign of a short field: the single byte 0xF6 becomes 0xFFFFFFF6, that is -10. The
    // size test also keeps the shift below 32 bits, where it would be undefined.
    if (b.boSigned && size < 4 && (v & (1u << (8 * size - 1))))
        v |= ~0u << (8 * size);
    return int(v);
}

int CBindingTable::value(int index) const
{
    const SBinding& b = row(index);
    int at = 0;
    // Text rows and fields outside the image give -1, a value that a signed field can hold as
    // well.
    if (b.eKind == BIND_TEXT || !field(b, at))
        return -1;
    return read_number(b, at);
}

void CBindingTable::store(const SBinding& b, int value)
{
    int at = 0;
    if (!field(b, at))
        return;
    // Low byte first, as read_number() expects. Higher bits that do not fit are dropped: 300 in a
    // one-byte field is stored as 44.
    for (int i = 0; i < b.nSize && i < 4; ++i)
        m_pImage[at + i] = BYTE(quint32(value) >> (8 * i));
}

void CBindingTable::store_text(const SBinding& b, const QString& text)
{
    int at = 0;
    if (!field(b, at))
        return;
    const QByteArray bytes = text.toLatin1();
    // The rest of the field is zeroed, so a shorter text leaves nothing of the longer one before
    // it.
    for (int i = 0; i < b.nSize; ++i)
        m_pImage[at + i] = i < bytes.size() ? BYTE(bytes[i]) : 0;
}

void CBindingTable::apply_user_value(int index, int value)
{
    // In a plain refill the signals end here and the image stays as loaded. In a writing refill
    // they pass, so a slider that moves to its maximum for a larger stored value puts that maximum
    // into the image and hands it to the writer.
    if (m_nRefilling && !m_boRefillWrites)
        return;
    store(row(index), value);
    after_user_change(index);
}

void CBindingTable::after_user_change(int index)
{
    const SBinding& b = row(index);
    int at = 0;
    // The image already holds the new value when the writer runs, and the writer is told just the
    // offset and size of this field.
    if (field(b, at) && m_fnWriter)
        m_fnWriter(at, b.nSize);
    // During a refill this waits for the single pass at the end of refill().
    if (!m_nRefilling)
        refresh_enabled();
    emit changed(index);
}

void CBindingTable::show_row(const SRow& row)
{
    const SBinding& b = row.binding;
    if (row.widgets.empty())
        return;
    int at = 0;
    if (!field(b, at))
        return;
    if (b.eKind == BIND_TEXT)
    {
        // The length is given explicitly because a full field has no closing zero; otherwise the
        // text ends at the first zero byte.
        QByteArray bytes(reinterpret_cast<const char*>(m_pImage + at), b.nSize);
        const int end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        static_cast<QLineEdit*>(row.widgets[0])->setText(QString::fromLatin1(bytes));
        return;
    }
    const int v = read_number(b, at);
    switch (b.eKind)
    {
    case BIND_SLIDER_SPIN:
        // A value above the range shows as the maximum; the image keeps it.
        static_cast<QAbstractSlider*>(row.widgets[0])->setValue(v);
        break;
    case BIND_SPIN:
        static_cast<QSpinBox*>(row.widgets[0])->setValue(v);
        break;
    case BIND_COMBO:
    {
        auto* c = static_cast<QComboBox*>(row.widgets[0]);
        // An index at or beyond the item count selects no item.
        int index = v - b.nValueBase;
        // With nNoneItem 255 and nValueBase 1, a stored 255 selects item 0 and a stored 2 selects
        // item 2.
        if (b.nNoneItem >= 0)
            index = v == b.nNoneItem ? 0 : index + 1;
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
        break;
    }
    case BIND_CHECK:
        static_cast<QAbstractButton*>(row.widgets[0])->setChecked(v != 0);
        break;
    case BIND_SWITCH:
        static_cast<SwitchControl*>(row.widgets[0])->setToggle(v != 0);
        break;
    // An incomplete group was emptied in bind_row(), so nCount buttons exist here and the bounded
    // value is a valid index.
    case BIND_RADIO:
        // A byte beyond the last id checks the last button.
        static_cast<QAbstractButton*>(row.widgets[size_t(qBound(0, v, b.nCount - 1))])->setChecked(true);
        break;
    case BIND_TEXT:
        break;
    }
}

void CBindingTable::refill(ERefill mode)
{
    // Counter and mode must be set before the first control changes, since the controls' signals
    // arrive while show_row() is still running.
    ++m_nRefilling;
    m_boRefillWrites = mode == REFILL_WRITE_CHANGES;
    for (const SRow& r : m_vecRows)
        show_row(r);
    m_boRefillWrites = false;
    --m_nRefilling;
    refresh_enabled();
}

void CBindingTable::refresh_enabled()
{
    for (const SRow& r : m_vecRows)
    {
        if (r.binding.nEnabledBy < 0 || r.widgets.empty())
            continue;
        // nEnabledBy is an offset from the same base as the fields, and one nonzero byte there
        // enables the row. Without an image, or outside it, the row is disabled.
        const int at = m_nBase + r.binding.nEnabledBy;
        const bool on = m_pImage && at >= 0 && at < m_nImageSize && m_pImage[at] != 0;
        for (QWidget* w : r.widgets)
            w->setEnabled(on);
    }
}

int CBindingTable::row_of(const QObject* w) const
{
    // Both halves of a slider and spin box pair, and each button of a radio group, lead to the
    // same row.
    for (size_t i = 0; i < m_vecRows.size(); ++i)
        for (QWidget* x : m_vecRows[i].widgets)
            if (x == w)
                return int(i);
    return -1;
}

QWidget* CBindingTable::widget(int index) const
{
    // The index is not checked here. For a pair this gives the slider, for a radio group its first
    // button.
    const SRow& r = m_vecRows[size_t(index)];
    return r.widgets.empty() ? nullptr : r.widgets[0];
}
