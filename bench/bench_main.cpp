#include "support/VirtualMidiBus.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The benchmarks run with an application object (the link processes events
// between chunks) and the in-memory MIDI driver.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallTestMidiDriver();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
