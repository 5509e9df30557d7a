#pragma once

#include "support/TestFixtures.h"

#include "CustomControl/CustomDail/switchcontrol.h"
#include "UI/Dialog/MidiDeviceEditor/MidiDeviceEditorBase.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A scale and arpeggiator record with a value of its own in every field:
// "Minor", scale "OFF", chord "7th", mode 3, octave 2, gate 60, swing 55,
// latch on, time 5, sync off, port "Pedal", and in the reserved bytes 0xAA
// and 0xBB.
inline SArpScaleRecord SampleArpScale(WORD tempo)
{
    return SArpScaleRecord{1, OFF_BYTE, 1, 3, 2, 60, 55, 1, 5, 0, 0xAA, tempo, 0, 0xBB};
}

// A link opened to a simulated keyboard or control surface found by its
// name, the editors' timers held off (tests run the ticks themselves), a
// factory file on demand and readers of the device's request log.
class CMidiEditorTest : public CBusTest
{
  protected:
    // Long enough that no tick comes while a test runs.
    static constexpr int TIMER_OFF_MS = 3600 * 1000;

    struct SWrite
    {
        uint8_t area;
        uint32_t addr;
        std::vector<uint8_t> data;

        bool operator==(const SWrite& o) const { return area == o.area && addr == o.addr && data == o.data; }
        friend void PrintTo(const SWrite& w, std::ostream* os)
        {
            *os << "area " << int(w.area) << " at " << w.addr << ":";
            for (uint8_t b : w.data)
                *os << ' ' << std::hex << int(b) << std::dec;
        }
    };
    struct SRead
    {
        uint8_t area;
        uint32_t addr;
        uint32_t len;

        bool operator==(const SRead& o) const { return area == o.area && addr == o.addr && len == o.len; }
        friend void PrintTo(const SRead& r, std::ostream* os)
        {
            *os << "area " << int(r.area) << " at " << r.addr << ", " << r.len << " bytes";
        }
    };

    void SetUp() override
    {
        CBusTest::SetUp();
        CMidiDeviceEditorBase::set_timer_periods(TIMER_OFF_MS, TIMER_OFF_MS);
    }

    void TearDown() override
    {
        link.reset();
        dev.reset();
        if (!m_strFactory.isEmpty())
            QFile::remove(m_strFactory);
        CMidiDeviceEditorBase::set_timer_periods(0, 0);
        CBusTest::TearDown();
    }

    // A device identified by the device-name table under name.
    void openDevice(const std::string& name)
    {
        dev.reset(new CSimDevice("Keys Device"));
        dev->setName(name);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        dev->clearLog();
    }

    template <class T> static std::vector<uint8_t> bytes_of(const T& image)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&image);
        return std::vector<uint8_t>(p, p + sizeof(T));
    }

    template <class T> void setDeviceImage(uint8_t area, const T& image)
    {
        dev->setMemory(area, 0, bytes_of(image));
    }

    // Writes with data, in order (a store command is a write of no bytes).
    std::vector<SWrite> writes() const
    {
        std::vector<SWrite> out;
        for (const SSimRequest& r : dev->requests())
            if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == PACKET_CMD_FLASH_WRITE && r.len > 0)
                out.push_back({r.type, r.addr, r.data});
        return out;
    }

    std::vector<SRead> reads() const
    {
        std::vector<SRead> out;
        for (const SSimRequest& r : dev->requests())
            if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == PACKET_CMD_FLASH_READ)
                out.push_back({r.type, r.addr, r.len});
        return out;
    }

    // The writes and reads with the packets of one transfer joined: a packet
    // that goes on in the same area where the one before ended belongs to
    // it, unless it is addressed to commandAddr (a device command that
    // merely follows a write).
    std::vector<SWrite> transfers(uint32_t commandAddr = UINT32_MAX) const
    {
        std::vector<SWrite> out;
        for (const SWrite& w : writes())
        {
            if (!out.empty() && out.back().area == w.area &&
                out.back().addr + out.back().data.size() == w.addr && w.addr != commandAddr)
                out.back().data.insert(out.back().data.end(), w.data.begin(), w.data.end());
            else
                out.push_back(w);
        }
        return out;
    }
    std::vector<SRead> readTransfers() const
    {
        std::vector<SRead> out;
        for (const SRead& r : reads())
        {
            if (!out.empty() && out.back().area == r.area && out.back().addr + out.back().len == r.addr)
                out.back().len += r.len;
            else
                out.push_back(r);
        }
        return out;
    }

    // Store commands: (area, address) of each write of length 0.
    std::vector<std::pair<uint8_t, uint32_t>> saves() const
    {
        std::vector<std::pair<uint8_t, uint32_t>> out;
        for (const SSimRequest& r : dev->requests())
            if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == PACKET_CMD_FLASH_WRITE && r.len == 0)
                out.push_back({r.type, r.addr});
        return out;
    }

    // A factory file in bin/ of the resource folder, removed after the test.
    void makeFactoryFile(const QString& relPath, const QByteArray& content)
    {
        m_strFactory = ZERE::GetAppDir() + relPath;
        QDir().mkpath(QFileInfo(m_strFactory).absolutePath());
        QFile f(m_strFactory);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }

    // The editor whose controls child() and its kin find by object name; a
    // missing control fails the test.
    virtual QObject* editorUnderTest() const { return nullptr; }
    template <class W> W* child(const char* name) const
    {
        QObject* editor = editorUnderTest();
        W* w = editor != nullptr ? editor->findChild<W*>(name) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* combo(const char* name) const { return child<QComboBox>(name); }
    QSpinBox* spin(const char* name) const { return child<QSpinBox>(name); }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    CMidiDeviceEditorBase* midiEditor() const
    {
        return qobject_cast<CMidiDeviceEditorBase*>(editorUnderTest());
    }

    // The editor as its form made it: object name and title, no maximise
    // button, the monitor read-only and limited to 100 lines, the
    // disconnection mask hidden.
    void expectEditorForm(const char* objectName, const char* title, const char* monitorName) const
    {
        const QWidget* editor = static_cast<const QWidget*>(editorUnderTest());
        EXPECT_EQ(editor->objectName(), objectName);
        EXPECT_EQ(editor->windowTitle(), title);
        EXPECT_FALSE(editor->windowFlags() & Qt::WindowMaximizeButtonHint);
        const QPlainTextEdit* monitor = child<QPlainTextEdit>(monitorName);
        EXPECT_TRUE(monitor->isReadOnly());
        EXPECT_EQ(monitor->maximumBlockCount(), 100);
        EXPECT_TRUE(label("m_connectMask")->isHidden());
    }

    // The same, the window fixed at size.
    void expectEditorWindow(const char* objectName, const char* title, const QSize& size) const
    {
        expectEditorForm(objectName, title, "m_midiCodeView");
        const QWidget* editor = static_cast<const QWidget*>(editorUnderTest());
        EXPECT_EQ(editor->size(), size);
        EXPECT_EQ(editor->minimumSize(), size);
        EXPECT_EQ(editor->maximumSize(), size);
    }

    // The disconnection mask covers the whole window of size and says why.
    void expectMask(const QSize& size) const
    {
        QLabel* mask = label("m_connectMask");
        EXPECT_EQ(mask->geometry(), QRect(QPoint(0, 0), size));
        EXPECT_EQ(mask->text(), "The device is disconnected and waiting to be connected");
    }

    // The child widget of the editor that lies above all the others.
    QWidget* topmostChild() const
    {
        QWidget* topmost = nullptr;
        for (QObject* o : editorUnderTest()->children())
            if (o->isWidgetType())
                topmost = static_cast<QWidget*>(o);
        return topmost;
    }

    // Lists of the sixteen channels, "Channel 1" to "Channel 16".
    void expectChannelLists(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
        {
            SCOPED_TRACE(name);
            ASSERT_EQ(combo(name)->count(), 16);
            EXPECT_EQ(combo(name)->itemText(0), "Channel 1");
            EXPECT_EQ(combo(name)->itemText(15), "Channel 16");
        }
    }

    // The lists of the scale and arpeggiator record that both keyboards show.
    void expectArpScaleLists() const
    {
        EXPECT_EQ(itemsOf("m_cbScale"),
                  QStringList({"OFF", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}));
        EXPECT_EQ(itemsOf("m_cbChord"), QStringList({"OFF", "Triad", "7th", "9th", "Random"}));
        EXPECT_EQ(itemsOf("m_cbMode"),
                  QStringList({"Up", "Down", "Incl", "Excl", "Random", "Order", "Repeat"}));
    }

    // The items of a list, in order.
    QStringList itemsOf(const char* name) const
    {
        QStringList out;
        for (int i = 0; i < combo(name)->count(); ++i)
            out << combo(name)->itemText(i);
        return out;
    }

    // What a list or number box shows: its current item or value.
    struct SShown
    {
        const char* name;
        int shown;
    };
    void expectShown(const std::vector<SShown>& combos, const std::vector<SShown>& spins) const
    {
        for (const SShown& c : combos)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(combo(c.name)->currentIndex(), c.shown);
        }
        for (const SShown& s : spins)
        {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(spin(s.name)->value(), s.shown);
        }
    }

    // One way a factory restore can go.
    struct SFactoryCase
    {
        const char* name;
        bool yes;        // the answer to the question
        QByteArray file; // null: no file
        bool failWrite;  // the device refuses the first write
        std::vector<SWrite> writes;
        QStringList messages;
    };

    // A factory restore as the user asks for it: the file in place (null
    // content: no file), the question answered, the first write refused when
    // failWrite, the button clicked. Whatever happens, the question was asked
    // and nothing was saved; after a No nothing reached the device.
    void restoreFactory(const char* relPath, const QByteArray& file, bool yes, bool failWrite,
                        QAbstractButton* button)
    {
        if (!file.isNull())
            makeFactoryFile(relPath, file);
        else
            QFile::remove(ZERE::GetAppDir() + relPath);
        if (yes)
            prompts().answerYes();
        else
            prompts().answerNo();
        if (failWrite)
            dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
        button->click();
        EXPECT_EQ(prompts().questions(), QStringList({"Continue to Config to factory setting ?"}));
        EXPECT_EQ(prompts().prompts().empty() ? QString() : prompts().prompts()[0].strTitle,
                  "Revert Config Tip");
        EXPECT_TRUE(saves().empty()) << "the restore is kept only by Save";
        if (!yes)
        {
            EXPECT_TRUE(dev->requests().empty());
        }
    }

    // A user's typing into a text box: one character after the other, each
    // at the end of the text.
    static void typeText(QTextEdit* box, const QString& keys)
    {
        QTextCursor cursor(box->document());
        for (const QChar c : keys)
        {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QString(c));
        }
    }

    // A user's flip of a switch: press and release over it.
    static void flip(SwitchControl* s)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        {
            QMouseEvent e(type, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s, &e);
        }
    }

    // One edit of a control and the one write it causes.
    struct SEditCase
    {
        const char* name;
        std::function<void()> edit;
        SWrite write;
    };

    // Edits of the scale, chord, arpeggiator, tempo and port controls that
    // both keyboards show, for their record at base in area. The record is
    // SampleArpScale() with a tempo other than 300 and 121, so that each
    // edit changes what is shown.
    std::vector<SEditCase> arpScaleEdits(uint8_t area, uint32_t base) const
    {
        auto at = [&](uint32_t offset, std::vector<uint8_t> bytes) {
            return SWrite{area, base + offset, bytes};
        };
        // clang-format off
        return {
            {"scale type", [this] { combo("m_cbMajor")->setCurrentIndex(0); }, at(0, {0})},
            {"scale C", [this] { combo("m_cbScale")->setCurrentIndex(1); }, at(1, {0})},
            {"scale B", [this] { combo("m_cbScale")->setCurrentIndex(12); }, at(1, {11})},
            {"scale OFF", [this] { combo("m_cbScale")->setCurrentIndex(0); }, at(1, {0xFF})},
            {"chord Random", [this] { combo("m_cbChord")->setCurrentIndex(4); }, at(2, {3})},
            {"chord OFF", [this] { combo("m_cbChord")->setCurrentIndex(0); }, at(2, {0xFF})},
            {"arp mode", [this] { combo("m_cbMode")->setCurrentIndex(6); }, at(3, {6})},
            {"arp octave", [this] { combo("m_cbOct")->setCurrentIndex(0); }, at(4, {0})},
            {"gate", [this] { spin("m_sbGate")->setValue(100); }, at(5, {100})},
            {"swing", [this] { spin("m_sbSwing")->setValue(50); }, at(6, {50})},
            {"latch off", [this] { flip(child<SwitchControl>("m_scLatch")); }, at(7, {0})},
            {"time", [this] { combo("m_cbTime")->setCurrentIndex(7); }, at(8, {7})},
            {"sync on", [this] { flip(child<SwitchControl>("m_scSync")); }, at(9, {1})},
            {"tempo 300", [this] { spin("m_sbTempo")->setValue(300); }, at(11, {0x2C, 0x01})},
            {"tempo 121", [this] { spin("m_sbTempo")->setValue(121); }, at(11, {0x79, 0x00})},
            {"port", [this] { combo("m_cbInputmode")->setCurrentIndex(1); }, at(13, {1})},
        };
        // clang-format on
    }

    // Edits of the keys' channel, octave, transpose and velocities, for a
    // record at base in area that holds none of the values set here.
    std::vector<SEditCase> keybedEdits(uint8_t area, uint32_t base) const
    {
        auto at = [&](uint32_t offset, std::vector<uint8_t> bytes) {
            return SWrite{area, base + offset, bytes};
        };
        // clang-format off
        return {
            {"keys channel", [this] { combo("m_cbKeybedChan")->setCurrentIndex(15); }, at(0, {15})},
            {"octave -3", [this] { spin("m_sbKeybedOctave")->setValue(-3); }, at(1, {0xFD})},
            {"transpose -12", [this] { spin("m_sbKeybedTranspose")->setValue(-12); }, at(2, {0xF4})},
            {"min velocity", [this] { spin("m_sbKeybedMin")->setValue(1); }, at(3, {1})},
            {"max velocity", [this] { spin("m_sbKeybedMax")->setValue(127); }, at(4, {127})},
        };
        // clang-format on
    }

    // Edits of the pedal's type, channel, controller and values, for a
    // record at base in area that holds the bytes 1, 6, 11, 20, 100.
    std::vector<SEditCase> pedalEdits(uint8_t area, uint32_t base) const
    {
        auto at = [&](uint32_t offset, std::vector<uint8_t> bytes) {
            return SWrite{area, base + offset, bytes};
        };
        // clang-format off
        return {
            {"pedal type", [this] { combo("m_cbSustainType")->setCurrentIndex(0); }, at(0, {0})},
            {"pedal channel", [this] { combo("m_cbSustainChan")->setCurrentIndex(2); }, at(1, {2})},
            {"pedal cc", [this] { spin("m_sbSustainCc")->setValue(64); }, at(2, {64})},
            {"pedal up", [this] { spin("m_sbSustainUp")->setValue(0); }, at(3, {0})},
            {"pedal down", [this] { spin("m_sbSustainDown")->setValue(127); }, at(4, {127})},
        };
        // clang-format on
    }

    // The reserved bytes of a SampleArpScale() record at base in area are as
    // the device had them: no edit writes them.
    void expectArpScaleReservedKept(uint8_t area, uint32_t base) const
    {
        EXPECT_EQ(dev->memory(area, base + 10, 1), Bytes({0xAA})) << "reserved bytes are never written alone";
        EXPECT_EQ(dev->memory(area, base + 14, 1), Bytes({0xBB}));
    }

    // The device is lost: the mask covers the editor, and neither tick shows
    // what the device sends nor asks it anything.
    void expectLostConnectionIdles(const char* monitorName = "m_midiCodeView")
    {
        CMidiDeviceEditorBase* editor = midiEditor();
        editor->OnDeviceConnectStatusChanged(0);
        EXPECT_FALSE(label("m_connectMask")->isHidden());
        EXPECT_FALSE(editor->is_connected());
        dev->sendRaw({0xC0, 0x05});
        editor->monitor_tick();
        editor->poll_tick();
        EXPECT_TRUE(child<QPlainTextEdit>(monitorName)->toPlainText().isEmpty());
        EXPECT_TRUE(dev->requests().empty());
    }

    // Save asks the device to keep its edit buffer, with a store command at
    // address of the data area, and reports one outcome: "Save Config
    // Succeed!", or "Write data failed !" when the device refuses. Neither
    // writes bytes.
    void expectSaveOutcomes(QAbstractButton* save, uint32_t address)
    {
        CInstantWaits instant;
        save->click();
        EXPECT_EQ(saves(), (std::vector<std::pair<uint8_t, uint32_t>>{{FLASH_TYPE_DATA, address}}));
        EXPECT_EQ(prompts().messages(), QStringList({"Save Config Succeed!"}));
        EXPECT_TRUE(writes().empty());

        prompts().reset();
        dev->clearLog();
        dev->injectFault({SSimFault::NAK, PACKET_CMD_FLASH_WRITE, 0, 1, 1});
        save->click();
        EXPECT_EQ(saves().size(), 1u);
        EXPECT_EQ(prompts().messages(), QStringList({"Write data failed !"}));
        EXPECT_TRUE(writes().empty());
    }

    // Runs the edits in order, each alone: it writes its bytes once, and the
    // device and the editor's mirror of the area (mirrorOf) then hold them.
    void expectEdits(const std::vector<SEditCase>& cases,
                     const std::function<const BYTE*(uint8_t area)>& mirrorOf)
    {
        for (const SEditCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            dev->clearLog();
            c.edit();
            EXPECT_EQ(writes(), std::vector<SWrite>{c.write});
            EXPECT_EQ(dev->memory(c.write.area, c.write.addr, uint32_t(c.write.data.size())), c.write.data);
            const BYTE* mirror = mirrorOf(c.write.area) + c.write.addr;
            EXPECT_EQ(std::vector<uint8_t>(mirror, mirror + c.write.data.size()), c.write.data);
        }
    }

    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;

  private:
    QString m_strFactory;
};
