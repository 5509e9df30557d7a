#pragma once

#include "support/PromptRecorder.h"
#include "support/SoxTool.h"

#include "Wave/WaveFormatex.h"
#include "ZERE/BaseType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Helpers of the Wave tests live in their own namespace: the shared test
// support library is linked into every test program.
namespace wavetest
{
// ---- Hand-made RIFF files ------------------------------------------------
// A format chunk body: the first `size` bytes of the 18-byte record (bytes
// past 18 are zeros).
QByteArray FmtBody(WORD tag, WORD channels, DWORD rate, WORD bits, int size = 16, WORD cbSize = 0);
QByteArray FmtBodyRaw(const SWaveFormatex& fmt, int size);

class CRiffBuilder
{
  public:
    // Appends a chunk; odd-sized bodies get the RIFF pad byte unless told
    // otherwise. statedSize replaces the size field when not negative.
    CRiffBuilder& chunk(const char* id, const QByteArray& body, bool pad = true, int64_t statedSize = -1);
    CRiffBuilder& raw(const QByteArray& bytes);
    QByteArray bytes() const;

  private:
    QByteArray m_body;
};

QByteArray Le16(int v);
QByteArray Le24(int v);
QByteArray Le32(int64_t v);

// Little-endian sample bytes of the given width.
QByteArray PcmBytes(const std::vector<int32_t>& samples, int bytesPerSample);
// The signed sample of the given width at p.
int32_t ReadLe(const BYTE* p, int bytesPerSample);

// ---- What the loader says when it refuses a file (%1: the file's path) ----
constexpr const char* NO_RIFF = "Wave file '%1' has no RIFF flag";
constexpr const char* NO_WAVE = "Wave file '%1' has no WAVE flat";
constexpr const char* NO_FORMAT = "Wave file '%1' has no format chunk";
constexpr const char* NO_DATA = "Wave file '%1' has no data chunk";
constexpr const char* INVALID_FORMAT = "Wave file '%1' has an invalid format chunk";
constexpr const char* UNSUPPORTED = "Wave file '%1' is not 16, 24 or 32-bit PCM with one or two channels";
// The messages a load of path shows: that one, or none for a null text.
QStringList LoadMessages(const char* text, const QString& path);

} // namespace wavetest

// ---- Fixture ---------------------------------------------------------------
class CWaveTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Writes bytes to a file in the test folder and returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    CPromptRecorder& prompts() { return CPromptRecorder::instance(); }

    QTemporaryDir m_dir;
};
