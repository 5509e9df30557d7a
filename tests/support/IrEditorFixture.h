#pragma once

#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "UI/Dialog/IREditor/IrSlotEditor.h"
#include "Wave/Wave.h"

#include <QDialog>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

// The rules of the family's style sheet, version by version, written down
// by hand (selector, declarations). Rules are compared with their white
// space removed.
inline std::vector<std::pair<QString, QString>> FamilyStyleRules(int version)
{
    // clang-format off
    std::vector<std::pair<QString, QString>> rules = {
        {"QDialog", "color: rgba(255, 255, 255, 200)"},
        {"QDialog", "background-color:rgb(0, 0, 0); background-image: url(:/background/Resources/Pictures/background3.png)"},
        {"QListWidget", "color:rgb(51, 234, 184); border: 1px solid #33EAB8; border-radius:15; background-color:rgba(51, 234, 184,40)"},
        {"QListWidget::item:selected", "border: 1px solid rgb(255, 255, 255); border-radius:15; color:rgb(255, 255, 255); background-color:rgba(255, 255, 255,40)"},
        {"QListWidget::item:hover", "border: 1px solid rgb(255, 255, 255); border-radius:15; color:rgb(255, 255, 255); background-color:rgba(255, 255, 255,40)"},
        {"QToolButton", "padding:4px; border: 1px solid #33EAB8; border-radius:10; background-color:rgba(51, 234, 184,40); color:rgb(51, 234, 184)"},
        {"QPushButton", "padding:4px; border: 1px solid #33EAB8; border-radius:10; background-color:rgba(51, 234, 184,40); color:rgb(51, 234, 184)"},
        {"QToolButton:hover", "border: 1px solid rgb(255, 255, 255); border-radius:10; background-color:rgba(255, 255, 255,40); color:rgb(255, 255, 255)"},
        {"QPushButton:hover", "border: 1px solid rgb(255, 255, 255); border-radius:10; background-color:rgba(255, 255, 255,40); color:rgb(255, 255, 255)"},
        {"QProgressBar", "border: 1px solid #33EAB8; border-radius:10; background-color:rgba(51, 234, 184,40); color:rgb(51, 234, 184)"},
        {"QProgressBar::chunk", "border: 1px solid rgb(255, 255, 255); border-radius:10; background-color:rgba(255, 255, 255,40); color:rgb(255, 255, 255)"},
        {"QGroupBox", "color: rgba(255, 255, 255, 200); border: 2px solid rgb(51, 234, 184); margin-top: 10px; border-radius: 10px"},
        {"QGroupBox::title", "left:15px; top:+5px; subcontrol-origin: margin; subcontrol-position: top left; color:rgb(51, 234, 184)"},
        {"QLabel", version >= 3 ? "color:rgb(51, 234, 184); font-size:14px" : "color:rgb(51, 234, 184)"},
        {"QComboBox", "border: 1px solid #33EAB8; border-radius:10; background-color:rgba(51, 234, 184,40); color:rgb(51, 234, 184)"},
        {"QParamDail", "background-color: rgb(0, 170, 255)"},
    };
    const std::vector<std::pair<QString, QString>> sliders = {
        {"QSlider", "border-style: outset; border-radius: 10px"},
        {"QSlider::groove:horizontal", "background: #C0C0C0; height: 5px; border-radius: 10px"},
        {"QSlider::handle:horizontal", "background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0.4 #33EAB8, stop:0.7 #FFFFFF); width: 11px; margin-top: -3px; margin-bottom: -3px; border-radius: 5px"},
        {"QSlider::add-page:horizontal", "border-radius:15; background-color: #33EAB8; height: 4px"},
        {"QSlider::sub-page:horizontal", "border-radius:15; background-color:rgb(255, 255, 255); height: 4px"},
        {"QSlider::handle:horizontal :hover", "background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0.4 #FFFFFF, stop:0.5 #33EAB8); width: 11px; margin-top: -3px; margin-bottom: -3px; border-radius: 5px"},
    };
    const std::vector<std::pair<QString, QString>> disabledSliders = {
        {"QSlider::add-page:horizontal:disabled", "border-radius:15; background-color: rgb(168, 168, 168); height: 4px"},
        {"QSlider::sub-page:horizontal:disabled", "border-radius:15; background-color: rgb(106, 13, 14); height: 4px"},
        {"QSlider::handle:horizontal:disabled", "background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0.4 rgb(168, 168, 168), stop:0.7 rgb(106, 13, 14)); width: 11px; margin-top: -3px; margin-bottom: -3px; border-radius: 5px"},
    };
    const std::pair<QString, QString> spinBox =
        {"QSpinBox", "color:rgb(51, 234, 184); border: 1px solid #33EAB8; border-radius:15; background-color:rgba(51, 234, 184,40)"};
    const std::vector<std::pair<QString, QString>> tail = {
        {"QSpinBox:disabled", "color:rgb(168, 168, 168); border: 1px solid rgb(168, 168, 168); border-radius:15; background-color:rgba(168, 168, 168,40)"},
        {"QCheckBox", "color:rgb(51, 234, 184)"},
        {"QCheckBox::indicator", "width: 20px; height: 20px; border: 4px solid #33EAB8; border-radius:14"},
        {"QCheckBox::indicator:unchecked", "color:rgb(51, 234, 184); border: 4px solid #33EAB8; border-radius:14; background-color:rgba(51, 234, 184,40)"},
        {"QCheckBox::indicator:checked", "color:rgb(51, 234, 184); border: 4px solid #FFFFFF; border-radius:14; background-color:rgb(51, 234, 184)"},
    };
    // clang-format on
    if (version >= 2)
    {
        rules.insert(rules.end(), sliders.begin(), sliders.end());
        if (version >= 3)
            rules.insert(rules.end(), disabledSliders.begin(), disabledSliders.end());
        rules.push_back(spinBox);
        if (version >= 3)
            rules.insert(rules.end(), tail.begin(), tail.end());
    }
    for (auto& r : rules)
        r.second.remove(QRegularExpression("\\s"));
    return rules;
}

// What an IR editor must take from a file: the first 512 samples of its
// first channel, zero-padded.
inline std::vector<double> FileTaps(const QString& path)
{
    CWave wave;
    EXPECT_TRUE(wave.Load(path));
    std::vector<double> taps;
    wave.get_double_samples(taps, 512);
    taps.resize(512, 0.0);
    return taps;
}

// A style sheet as its rules in order, white space removed from the
// declarations and a trailing ';' dropped.
inline std::vector<std::pair<QString, QString>> StyleRules(const QString& sheet)
{
    std::vector<std::pair<QString, QString>> rules;
    for (const QString& rule : sheet.split('}', Qt::SkipEmptyParts))
    {
        const int brace = rule.indexOf('{');
        if (brace < 0)
            continue;
        QString body = rule.mid(brace + 1).remove(QRegularExpression("\\s"));
        if (body.endsWith(';'))
            body.chop(1);
        rules.push_back({rule.left(brace).trimmed(), body});
    }
    return rules;
}

// The window conventions every IR editor shares: title, fixed size, the
// family's style sheet and the window flags.
inline void ExpectIrEditorWindow(const QDialog& dlg, const QSize& size, int styleVersion,
                                 const QString& title = "IR cabinets simulation editor")
{
    EXPECT_EQ(dlg.windowTitle(), title);
    EXPECT_EQ(dlg.size(), size);
    EXPECT_EQ(StyleRules(dlg.styleSheet()), FamilyStyleRules(styleVersion));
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
        ASSERT_TRUE(OpenLinkTo(*link, *dev));
        dev->clearLog();
    }

    // Closes the link and opens it to another device, named like the first
    // but of chip chipId; its log starts empty.
    bool openOtherDevice(DWORD chipId, DWORD irBase)
    {
        link->close();
        other.reset();
        other.reset(new CSimDevice("Other"));
        other->setName("Gizmo");
        other->setHardwareInfo(0x010000, chipId, 0, irBase);
        if (!OpenLinkTo(*link, *other))
            return false;
        other->clearLog();
        return true;
    }

    // A "No" to the factory IR question: the question with its title, and
    // nothing sent.
    void expectFactoryIrDeclined(const std::function<void()>& restore)
    {
        prompts().answerNo();
        restore();
        EXPECT_EQ(prompts().questions(), QStringList({"Continue to Revert IR to factory setting ?"}));
        EXPECT_EQ(prompts().prompts().back().strTitle, "Revert IR Tip");
        EXPECT_EQ(dev->requestCount(), 0u);
    }

    // Losing the device is not announced, nor does quiet (when given) say
    // anything; the next Save says so.
    void expectLossSaidByTheNextSave(CIrSlotEditor& dlg, const std::function<void()>& quiet = {})
    {
        const int shown = prompts().messageCount();
        link->close();
        dlg.OnDeviceConnectStatusChanged(0);
        if (quiet)
            quiet();
        EXPECT_EQ(prompts().messageCount(), shown);
        dlg.OnSave();
        EXPECT_EQ(prompts().lastMessage(), "Device Disconnection !");
    }

    void TearDown() override
    {
        link.reset();
        other.reset();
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

    // A file named like a WAV file that the WAV reader refuses.
    QString makeRefusedWav(const QString& name)
    {
        const QString path = tmp.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF....WAVEjunk");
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

    std::vector<SSimRequest> packets(uint8_t cmd) const { return dev->packets(cmd); }

    float floatAt(uint8_t area, uint32_t addr) const
    {
        const std::vector<uint8_t> b = dev->memory(area, addr, 4);
        float f;
        std::memcpy(&f, b.data(), 4);
        return f;
    }

    QTemporaryDir tmp;
    std::unique_ptr<CSimDevice> dev;
    std::unique_ptr<CSimDevice> other; // see openOtherDevice
    std::unique_ptr<CUSBConnect> link;
};
