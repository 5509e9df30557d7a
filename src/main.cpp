#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/FontSetup.h"
#include "UI/WidgetPrompts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallFontStandIns();
    // Texts that come as GB18030 are decoded where they are read; a process
    // wide GB18030 codec would garble UTF-8 file names here.
    InstallWidgetPrompts();
    CMainDialog* launcher = new CMainDialog(nullptr, Qt::WindowFlags());
    launcher->show();
    return app.exec();
}
