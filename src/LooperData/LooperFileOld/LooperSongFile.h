#pragma once

#include "LooperData/LooperChainSong.h"

// Format 1: a tagged record ("HD") appended page by page to the slot's info
// block; the last tagged page of the run from page 0 is current. A delete
// leaves the object without a record, so the next write starts the log at
// page 0 of the erased block.
class CLooperSongFile : public CLooperChainSong<CLooperChainFile::CHAIN_TAGGED>
{
  public:
    BYTE get_record_flag() const { return m_byRecordFlag; }

  protected:
    BYTE* record_flag() override { return &m_byRecordFlag; }

  private:
    BYTE m_byRecordFlag = 0xFF;
};
