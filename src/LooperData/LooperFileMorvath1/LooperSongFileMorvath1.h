#pragma once

#include "LooperData/LooperChainSong.h"

// The song file of every looper model (format 2): one record at page 0 of
// the slot's info block lists the block chain and the length in units.
class CLooperSongFileMorvath1 : public CLooperChainSong<CLooperChainFile::CHAIN_SONG>
{
};
