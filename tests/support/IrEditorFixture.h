#pragma once

#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "UI/Dialog/IREditor/IrEditorStyle.h"

#include <QDialog>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

// The window conventions every IR editor shares: title, fixed size, the
// family's style sheet and the window flags.
inline void ExpectIrEditorWindow(const QDialog& dlg, const QSize& size, int styleVersion)
{
    EXPECT_EQ(dlg.windowTitle(), "IR cabinets simulation editor");
    EXPECT_EQ(dlg.size(), size);
    EXPECT_EQ(dlg.styleSheet(), IrEditorStyleSheet(styleVersion));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

// A link opened to a simulated IR loader identified by its hardware block,
// a private folder for WAV files and factory files, and readers of the
// device's request log.
class CIrEditorTest : public CBusTest
{
  protected:
    // Opens the link to a device of chip chipId whose IR area starts at irBase.
    void openDevice(DWORD chipId, DWORD irBase, DWORD version = 0x010000)
    {
        dev.reset(new CSimDevice("IR Device"));
        dev->setName("Gizmo");
        dev->setHardwareInfo(version, chipId, 0x7E000, irBase);
        link.reset(new CUSBConnect());
        ASSERT_TRUE(link->open(PortOf(*dev)));
        dev->clearLog();
    }

    void TearDown() override
    {
        link.reset();
        dev.reset();
        CBusTest::TearDown();
    }

    // A mono 16-bit WAV of the test impulse, n frames.
    QString makeWav(const QString& name, int frames = 600, int rate = 44100, int channels = 1)
    {
        const QString path = tmp.filePath(name);
        std::vector<int> samples;
        const std::vector<int> ir = TestImpulse(frames);
        for (int v : ir)
            for (int c = 0; c < channels; ++c)
                samples.push_back(c == 0 ? v : -v);
        EXPECT_TRUE(WriteTestWav(path, channels, rate, 16, samples));
        return path;
    }

    // A factory file in bin/ of the resource folder.
    void makeFactoryFile(const QString& name, const QByteArray& content)
    {
        QDir().mkpath(ZERE::GetAppDir() + "bin");
        QFile f(ZERE::GetAppDir() + "bin/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    static QByteArray pattern(int n, int seed = 1)
    {
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = char((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
        return b;
    }

    std::vector<SSimRequest> packets(uint8_t cmd) const
    {
        std::vector<SSimRequest> out;
        for (const SSimRequest& r : dev->requests())
            if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == cmd)
                out.push_back(r);
        return out;
    }

    float floatAt(uint8_t area, uint32_t addr) const
    {
        const std::vector<uint8_t> b = dev->memory(area, addr, 4);
        float f;
        std::memcpy(&f, b.data(), 4);
        return f;
    }

    QTemporaryDir tmp;
    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CUSBConnect> link;
};
