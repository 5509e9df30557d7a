/*
 * Writes small WAV files byte by byte and computes a signal to put in them.
 */
#include "support/TestWav.h"

#include <QFile>

#include <cmath>

namespace
{
void put(QByteArray& b, quint32 v, int bytes)
{
    // Lowest byte first, dropping the higher ones: -2 in two bytes becomes FE FF.
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
} // namespace

bool WriteTestWav(const QString& path, int channels, int rate, int bits, const std::vector<int>& samples)
{
    const int bytesPerSample = bits / 8;
    QByteArray data;
    for (int s : samples)
        put(data, quint32(s), bytesPerSample);
    QByteArray file("RIFF");
    // The size counts what follows this field: 36 bytes of headers and the data. Ten mono 16-bit
    // samples give 56, in a file of 64 bytes.
    put(file, quint32(36 + data.size()), 4);
    file.append("WAVEfmt ");
    put(file, 16, 4);
    put(file, 1, 2);
    put(file, quint32(channels), 2);
    put(file, quint32(rate), 4);
    put(file, quint32(rate * channels * bytesPerSample), 4);
    put(file, quint32(channels * bytesPerSample), 2);
    put(file, quint32(bits), 2);
    file.append("data");
    put(file, quint32(data.size()), 4);
    file.append(data);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(file) == file.size();
}

std::vector<int> TestImpulse(int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    // Starts at 30000; the envelope falls to about 11036 by frame 40.
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = int(std::lround(30000.0 * std::exp(-i / 40.0) * std::cos(i * 0.7)));
    return v;
}
