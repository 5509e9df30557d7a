#include "UI/WidgetPrompts.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallWidgetPrompts();
    QDialog* dlg = new QDialog(nullptr);
    dlg->setWindowTitle("Tessaly");
    dlg->show();
    return app.exec();
}
