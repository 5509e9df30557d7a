#pragma once

#include "LooperData/LooperFileList.h"
#include "LooperData/LooperSongBase.h"

// The song list of a connected looper: one song file per slot of the model,
// of the class that the model's song-file format names.
class CLooperSongData : public CLooperFileList<CLooperSongBase>
{
  public:
    explicit CLooperSongData(CUSBConnect* link) : CLooperFileList<CLooperSongBase>(link) {}

    // Erases the info blocks of the connected model: every slot is empty at
    // the next load. Only the song manager's OnFormatting() calls it, and no
    // control starts that.
    ELooperActionResult formatting();
    ELooperActionResult get_file_block_status_table(UINT i, CNandBlockBits& bits);

    CLooperSongBase* get_song_file(UINT i) const { return i < get_file_count() ? m_vecSongFile[i] : nullptr; }

  protected:
    CLooperSongBase* create_file(ELooperSongFormat format) override;
};
