#include "support/TestRun.h"

#include <QCoreApplication>

// Every test program without widgets starts here, on a core application.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunTestSuite(argc, argv);
}
