#pragma once

#include "support/MidiEditorFixture.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/FootCtrl/FootCtrl.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// A simulated foot controller found by its name, an editor of it and the
// writes that reached it, with a transfer's chunks joined into one range.
class CFootEditorTest : public CMidiEditorTest
{
  public:
    enum EEditor
    {
        FOOT, // the 4-switch controller
        PLUS, // the extended controller
    };

  protected:
    struct SRange
    {
        uint32_t offset;
        uint32_t length;

        bool operator==(const SRange& o) const { return offset == o.offset && length == o.length; }
        friend void PrintTo(const SRange& r, std::ostream* os)
        {
            *os << "(" << r.offset << ", " << r.length << ")";
        }
    };

    static const char* device_name(EEditor e) { return e == FOOT ? "FootCtrl" : "FootCtrlPlus"; }
    static uint32_t image_size(EEditor e) { return e == FOOT ? 1858 : 23646; }

    // The device holds image (zero-padded to the editor's size).
    void openWith(EEditor e, std::vector<uint8_t> image)
    {
        openDevice(device_name(e));
        image.resize(image_size(e), 0);
        dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0, image);
    }

    // Opens the editor; the request log starts after its load unless asked.
    void makeEditor(EEditor e, bool keepLoadLog = false)
    {
        if (e == FOOT)
            editor.reset(new CFootCtrlDlg(link.get()));
        else
            editor.reset(new FootCtrlPlusDlg(link.get()));
        if (!keepLoadLog)
            dev->clearLog();
    }

    CFootCtrlDlg& foot() { return *static_cast<CFootCtrlDlg*>(editor.get()); }
    FootCtrlPlusDlg& plus() { return *static_cast<FootCtrlPlusDlg*>(editor.get()); }

    // The editor's image as bytes.
    std::vector<uint8_t> image() const
    {
        if (auto* f = dynamic_cast<CFootCtrlDlg*>(editor.get()))
            return bytes_of(f->image_data());
        return bytes_of(static_cast<FootCtrlPlusDlg*>(editor.get())->image_data());
    }

    std::vector<uint8_t> deviceBytes(uint32_t offset, uint32_t length) const
    {
        return dev->memory(FLASH_TYPE_CTRL_PANEL, offset, length);
    }

    // Writes as ranges of the control-panel area, the only area the editors
    // write: a write request of a whole packet followed by one at the next
    // address is one transfer.
    std::vector<SRange> written() const
    {
        std::vector<SRange> out;
        const uint32_t chunk = CUSBConnect::s_dwWritePacketSize;
        bool continues = false;
        for (const SWrite& w : writes())
        {
            EXPECT_EQ(w.area, FLASH_TYPE_CTRL_PANEL) << "write at " << w.addr;
            const uint32_t length = uint32_t(w.data.size());
            if (continues && out.back().offset + out.back().length == w.addr)
                out.back().length += length;
            else
                out.push_back({w.addr, length});
            continues = length == chunk;
        }
        return out;
    }

    template <class T> T* widget(const char* name) const
    {
        T* w = editor->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* name) { widget<QAbstractButton>(name)->click(); }
    // Device bytes at offsets, each against its expected value.
    void expectDeviceBytes(std::initializer_list<std::pair<uint32_t, int>> bytes) const
    {
        for (const auto& b : bytes)
            EXPECT_EQ(deviceBytes(b.first, 1)[0], b.second) << "device byte " << b.first;
    }
    void choose(const char* name, int index) { widget<QComboBox>(name)->setCurrentIndex(index); }
    bool shown(const char* name) const { return widget<QWidget>(name)->isVisibleTo(editor.get()); }
    QStringList lines(const char* list) const
    {
        QStringList out;
        QListWidget* l = widget<QListWidget>(list);
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }

    // Double-clicks row of a list; fill sets the entry dialog's controls
    // while it runs, then it is accepted (or cancelled).
    void editEntry(const char* list, int row, const std::function<void(QDialog&)>& fill, bool accept = true)
    {
        bool ran = false;
        QTimer::singleShot(0,
                           [&]
                           {
                               QDialog* d = editor->entry_dialog();
                               if (!d)
                                   return;
                               ran = true;
                               fill(*d);
                               if (accept)
                                   d->accept();
                               else
                                   d->reject();
                           });
        QListWidget* l = widget<QListWidget>(list);
        emit l->itemDoubleClicked(l->item(row));
        EXPECT_TRUE(ran) << "no entry dialog for " << list << " row " << row;
    }

    static void setCombo(QDialog& d, const char* name, int index)
    {
        d.findChild<QComboBox*>(name)->setCurrentIndex(index);
    }
    static void setSpin(QDialog& d, const char* name, int value)
    {
        d.findChild<QSpinBox*>(name)->setValue(value);
    }
    static void setText(QDialog& d, const QString& text)
    {
        d.findChild<QTextEdit*>("m_txtCustomCode")->setPlainText(text);
    }

    // A right click at pos of a list.
    void rightClick(const char* list, const QPoint& pos)
    {
        QListWidget* l = widget<QListWidget>(list);
        emit l->customContextMenuRequested(pos);
    }

    void TearDown() override
    {
        editor.reset();
        CMidiEditorTest::TearDown();
    }

    CInstantWaits instant;
    std::unique_ptr<CFootEditorBase> editor;
};

// Bytes of an image under construction, set at hand-computed offsets.
struct SImageBytes
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(23646, 0);
    SImageBytes& set(uint32_t offset, std::initializer_list<int> values)
    {
        for (int v : values)
            bytes[offset++] = uint8_t(v);
        return *this;
    }
};
