#include "support/PromptRecorder.h"
#include "support/VirtualMidiBus.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The benchmarks run with an application object (the link processes events
// between chunks; the editors' benchmarks need widgets, offscreen unless the
// environment asks for another platform), the in-memory MIDI driver and the
// prompt recorder answering the editors' boxes and file dialogs.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InstallTestMidiDriver();
    CPromptRecorder::instance().install();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
