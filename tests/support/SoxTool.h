#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Another program's view of WAV files. sox and soxi are part of the test
// environment: a missing tool fails the test instead of skipping it.
namespace wavetest
{
// Runs sox with the arguments; false (and a test failure) when it cannot be
// started or fails. Its standard output goes to pOut when given.
bool RunSox(const QStringList& args, QByteArray* pOut = nullptr);
// One value from soxi, e.g. "-r" for the rate; empty on failure.
QString Soxi(const QString& option, const QString& path);
// Every sample of the file as sox reads it, interleaved, scaled to 32 bits.
std::vector<int32_t> SoxSamples32(const QString& path);
} // namespace wavetest
