#pragma once

#include "ZERE/BaseType.h"

#include <QByteArray>
#include <QString>

#include <vector>

// One erase sector of a pack entry's flash layout.
struct SFlashSector
{
    DWORD dwFlashType; // an EFlashType value, checked when the layout loads
    DWORD dwStartAddr;
    DWORD dwSize;
};

// The flash layout of one pack entry: sections "FLASH 1" to "FLASH 99" of an
// INI text, each a run of equal erase sectors, all in one flash area and
// following each other without a gap.
class CFlashConfig
{
  public:
    // Reads the layout from a file; false when the file is missing (last
    // error unchanged) or the layout is refused (last error set).
    bool load_flash_config(const QString& iniPath);
    // Reads the layout from the text itself. The text is never round-tripped
    // through a file: a settings reader may hand back a cached, stale copy of
    // a file rewritten within the same second at the same size.
    bool load_flash_config_text(const QByteArray& text);

    const std::vector<SFlashSector>& get_flash_sectors() const { return m_vecSectors; }
    UINT get_flash_free_size() const { return m_dwFreeSize; }
    QString get_last_error() const { return m_strLastError; }
    // How many sectors, from the first, it takes to hold len bytes (all of
    // them when they are too few; at least one of a non-empty list).
    UINT envaluate_sector_count_to_save_data(UINT len) const;

  private:
    bool fail(const QString& text);

    std::vector<SFlashSector> m_vecSectors;
    UINT m_dwFreeSize = 0;
    QString m_strLastError;
};
