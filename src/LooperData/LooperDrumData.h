#pragma once

#include "LooperData/LooperFileBuff.h"
#include "LooperData/LooperFileList.h"

// The drum-file list of the drum looper: one drum file per slot, whatever
// song-file format the model record names.
class CLooperDrumData : public CLooperFileList<LooperFileBuff>
{
  public:
    explicit CLooperDrumData(CUSBConnect* link) : CLooperFileList<LooperFileBuff>(link) {}

    LooperFileBuff* get_drum_file(UINT i) const { return i < get_file_count() ? m_vecSongFile[i] : nullptr; }

  protected:
    LooperFileBuff* create_file(ELooperSongFormat) override { return new LooperFileBuff(); }
};
