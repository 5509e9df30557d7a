#pragma once

#include "support/TestFixtures.h"

#include "UI/Dialog/MidiDeviceEditor/MidiDeviceEditorBase.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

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
        ASSERT_TRUE(link->open(PortOf(*dev)));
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

    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;

  private:
    QString m_strFactory;
};
