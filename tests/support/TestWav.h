#pragma once

#include <QString>

#include <vector>

// Writes a PCM WAV file: interleaved integer samples of the given width
// (16 or 24 bits). Returns false when the file cannot be written.
bool WriteTestWav(const QString& path, int channels, int rate, int bits, const std::vector<int>& samples);

// A decaying test impulse response of n frames (16-bit values).
std::vector<int> TestImpulse(int n);
