#pragma once

#include "ZERE/BaseType.h"

#include <QString>
#include <QtGlobal>

#include <map>

// The two amp-and-cab loaders are one dialog with different constants.
struct SAmpCabLoaderConfig
{
    const char* szFormName; // object name of the form
    const char* szWindowTitle;
    BYTE byLengthCode;             // the cab header's length code: the samples of a cab record
    const char* szFirmwarePattern; // in the resource folder; %1 = the stem
    const char* szFirmwareStem;
    UINT dwUpgradeWaitMs; // the device starts its loader after the upgrade command
};

extern const SAmpCabLoaderConfig KT40_CONFIG;
extern const SAmpCabLoaderConfig QUILLO_CONFIG;

constexpr BYTE LOADER_REFRESH_AMP = 1; // after an amp packet
constexpr BYTE LOADER_REFRESH_CAB = 2; // after a cab packet

// The resource folder's firmware file of a loader.
QString LoaderFirmwarePath(const SAmpCabLoaderConfig& config);

// The raw System Exclusive message that starts the device's loader, sent as it
// stands; from then on the device asks for pieces of the firmware file.
constexpr UINT UPGRADE_COMMAND_LEN = 6;
extern const BYTE UPGRADE_COMMAND[UPGRADE_COMMAND_LEN];

// A device request for len bytes of the firmware file from addr.
enum EUpgradeSlice
{
    UPGRADE_SLICE_OK = 0,
    UPGRADE_SLICE_OUTSIDE_FILE = 1, // reaches past the file's end: not answered, the upgrade fails
    UPGRADE_SLICE_TOO_LONG = 2,     // does not fit one message of the link
};
// Checked in 64-bit arithmetic against the file's size and the link's buffers.
EUpgradeSlice CheckUpgradeRequest(quint64 fileSize, DWORD addr, UINT len);

// What of the firmware file has been served. Repeated and overlapping
// requests count each byte once; the upgrade is complete once every byte of
// the file has gone out at least once (at once for an empty file).
class CUpgradeCoverage
{
  public:
    explicit CUpgradeCoverage(quint64 fileSize) : m_qwFileSize(fileSize) {}

    // Records a served request; the part beyond the file, if any, is ignored.
    void Serve(DWORD addr, UINT len);
    quint64 Remaining() const { return m_qwFileSize - m_qwServed; }
    bool IsComplete() const { return m_qwServed >= m_qwFileSize; }

  private:
    quint64 m_qwFileSize;
    quint64 m_qwServed = 0;
    std::map<quint64, quint64> m_mapServed; // start -> end of disjoint served ranges
};
