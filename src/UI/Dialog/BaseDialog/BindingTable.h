#pragma once

#include "ZERE/BaseType.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// What kind of control a row binds to image bytes.
enum EBindKind
{
    BIND_SLIDER_SPIN, // a slider and a spin box that always show the same value
    BIND_SPIN,
    BIND_COMBO,  // value = current index + value base; no current item stores the none value;
                 // with a none item ("OFF") first, item 0 is that value and the others shift by one
    BIND_CHECK,  // a check box or other checkable button: on value when checked, else 0
    BIND_SWITCH, // a SwitchControl: on value when on, else 0
    BIND_RADIO,  // numbered buttons (a name pattern with %1): value = the id of the clicked one
    BIND_TEXT,   // a line edit: ASCII bytes, zero-padded to the field's size
};

// One row of an editor's binding table: which widget edits which bytes of
// the image. Rows are written with the named builders below, so that a
// swapped offset and range cannot go unnoticed:
//     slider_spin("m_effect2", "m_effectFine2").at(9).range(0, 8).enabled_by(10)
struct SBinding
{
    EBindKind eKind = BIND_SPIN;
    const char* pszName = nullptr;    // object name; BIND_RADIO: a pattern with %1
    const char* pszPartner = nullptr; // the spin box of BIND_SLIDER_SPIN
    int nOffset = 0;                  // in the image, added to the table's base
    int nSize = 1;                    // bytes, little-endian; BIND_TEXT: field length
    int nMin = 0;
    int nMax = 255;
    int nEnabledBy = -1; // offset of the byte whose non-zero value enables the row
    int nFirst = 0;      // BIND_RADIO: number of the first button
    int nCount = 0;      // BIND_RADIO: buttons, ids 0 .. count - 1
    int nOnValue = 1;    // BIND_CHECK, BIND_SWITCH
    int nNoneValue = 255;
    int nValueBase = 0;
    bool boSigned = false; // the bytes hold a two's complement number
    int nNoneItem = -1;    // BIND_COMBO: item 0 stands for this byte, item k for k - 1 (-1: no such item)

    constexpr SBinding at(int offset) const
    {
        SBinding b = *this;
        b.nOffset = offset;
        return b;
    }
    constexpr SBinding bytes(int size) const
    {
        SBinding b = *this;
        b.nSize = size;
        return b;
    }
    constexpr SBinding range(int lo, int hi) const
    {
        SBinding b = *this;
        b.nMin = lo;
        b.nMax = hi;
        return b;
    }
    constexpr SBinding enabled_by(int offset) const
    {
        SBinding b = *this;
        b.nEnabledBy = offset;
        return b;
    }
    constexpr SBinding on_value(int value) const
    {
        SBinding b = *this;
        b.nOnValue = value;
        return b;
    }
    constexpr SBinding none_value(int value) const
    {
        SBinding b = *this;
        b.nNoneValue = value;
        return b;
    }
    constexpr SBinding value_base(int base) const
    {
        SBinding b = *this;
        b.nValueBase = base;
        return b;
    }
    constexpr SBinding is_signed() const
    {
        SBinding b = *this;
        b.boSigned = true;
        return b;
    }
    constexpr SBinding none_item(int value) const
    {
        SBinding b = *this;
        b.nNoneItem = value;
        return b;
    }
};

constexpr SBinding bind_of(EBindKind kind, const char* name, const char* partner = nullptr)
{
    SBinding b;
    b.eKind = kind;
    b.pszName = name;
    b.pszPartner = partner;
    return b;
}
constexpr SBinding slider_spin(const char* slider, const char* spin)
{
    return bind_of(BIND_SLIDER_SPIN, slider, spin);
}
constexpr SBinding spin(const char* name)
{
    return bind_of(BIND_SPIN, name);
}
constexpr SBinding combo(const char* name)
{
    return bind_of(BIND_COMBO, name);
}
constexpr SBinding check(const char* name)
{
    return bind_of(BIND_CHECK, name);
}
constexpr SBinding toggle(const char* name)
{
    return bind_of(BIND_SWITCH, name);
}
constexpr SBinding radios(const char* pattern, int first, int count)
{
    SBinding b = bind_of(BIND_RADIO, pattern);
    b.nFirst = first;
    b.nCount = count;
    b.nMax = count - 1;
    return b;
}
constexpr SBinding text(const char* name, int length)
{
    return bind_of(BIND_TEXT, name).bytes(length);
}

// Binds the widgets of a form to the bytes of an image. A user's change is
// stored in the image and handed to the writer (write-through); refilling
// the widgets from the image writes nothing.
class CBindingTable : public QObject
{
    Q_OBJECT

  public:
    // Receives the image offset (base included) and length of changed bytes.
    typedef std::function<void(int offset, int length)> Writer;

    enum ERefill
    {
        REFILL_QUIET,         // nothing is written
        REFILL_WRITE_CHANGES, // a control whose value the refill changes writes it
    };

    // Finds the widgets of the rows below root and gives them their ranges.
    CBindingTable(QWidget* root, const SBinding* rows, int count, QObject* parent = nullptr);

    void set_image(BYTE* image, int size);
    // Added to every row's offset: the preset being edited.
    void set_base(int base) { m_nBase = base; }
    void set_writer(Writer writer) { m_fnWriter = std::move(writer); }

    // Shows the image in the controls and sets the rows' enable states.
    void refill(ERefill mode = REFILL_QUIET);
    // Enables each row whose enabling byte is not 0.
    void refresh_enabled();

    int count() const { return int(m_vecRows.size()); }
    const SBinding& row(int index) const { return m_vecRows[size_t(index)].binding; }
    // The row whose control w is, or -1.
    int row_of(const QObject* w) const;
    // The image value of a row (current base), or -1 when it lies outside.
    int value(int index) const;
    // The main widget of a row (the slider of a pair, the first radio button).
    QWidget* widget(int index) const;
    bool is_bound(int index) const { return !m_vecRows[size_t(index)].widgets.empty(); }

    // Stores a value as the user's change of a row: image, writer, enable states.
    void apply_user_value(int index, int value);

  signals:
    // After a user's change was stored and written.
    void changed(int row);

  private:
    struct SRow
    {
        SBinding binding;
        std::vector<QWidget*> widgets; // main widget first (the pair's spin box second)
    };

    void bind_row(QWidget* root, SRow& row, int index);
    void show_row(const SRow& row);
    bool field(const SBinding& b, int& at) const;
    // The row's bytes at at as a number (sign-extended for signed rows).
    int read_number(const SBinding& b, int at) const;
    void store(const SBinding& b, int value);
    void store_text(const SBinding& b, const QString& text);
    // After a user's change of a row's bytes: the writer, the enable states
    // and the signal.
    void after_user_change(int index);

    std::vector<SRow> m_vecRows;
    BYTE* m_pImage = nullptr;
    int m_nImageSize = 0;
    int m_nBase = 0;
    int m_nRefilling = 0;
    bool m_boRefillWrites = false;
    Writer m_fnWriter;
};
