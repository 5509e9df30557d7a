// Renders editors offscreen into PNG files, against a simulated device, so
// that their look can be checked by eye:
//     tessaly_render OUT_DIR [NAME ...]
// Without names every registered scene is rendered. Not part of the suite.
#include "render/RenderScenes.h"

#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/FontSetup.h"
#include "ZERE/GeneralFunctions.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontStandIns();
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUT_DIR [NAME ...]\nscenes:", argv[0]);
        for (const SRenderScene& s : RenderScenes())
            std::fprintf(stderr, " %s", s.pszName);
        std::fprintf(stderr, "\n");
        return 2;
    }
    QTemporaryDir home;
    ZERE::SetConfigPathOverride(home.filePath("AppConfig.ini"));
    ZERE::SetAppDirOverride(home.filePath("Resources"));
    InstallTestMidiDriver();
    CPromptRecorder::instance().install();
    // The launcher loads the icon font every editor captions its buttons with.
    {
        CMainDialog launcher;
    }

    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    int failures = 0;
    for (const SRenderScene& s : RenderScenes())
    {
        if (!wanted.isEmpty() && !wanted.contains(s.pszName))
            continue;
        CVirtualMidiBus::instance().reset();
        CPromptRecorder::instance().reset();
        const QImage image = s.render();
        const QString path = out.filePath(QString("%1.png").arg(s.pszName));
        if (image.isNull() || !image.save(path))
        {
            std::fprintf(stderr, "%s: not rendered\n", s.pszName);
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return failures ? 1 : 0;
}
