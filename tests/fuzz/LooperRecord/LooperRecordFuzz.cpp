// Any bytes as the info record of a looper slot, in each of the formats the
// stores read: a record is refused or accepted, and an accepted chain never
// leads past the chain, the record or the block map.
//
// A record whose checksum fails is told as a write cut short or a complete
// record damaged since; a complete record with one bit flipped is never
// taken for a cut write.
//
// Input: geometry (1 byte, an index into the models' geometries), format
// and flags (1 byte), chain length and data blocks to replace the
// geometry's (2 bytes each, used when flag 0x80 is set), then the record.
// Flag 0x40 stores the right checksum, so that the checks behind it run;
// with flag 0x20 as well, one bit of that complete record (chosen by the
// input's bytes) is flipped before it is read.
#include "LooperData/LooperChainFile.h"
#include "LooperData/LooperFileOld/LooperSongOld.h"
#include "LooperData/LooperNand.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/GeneralFunctions.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
const SNandFlashConfig* const GEOMETRIES[] = {
    &g_sNand_256K_1970_BLOCKS,
    &g_sNand_128K_1980_MONO_BLOCKS,
    &g_sNand_128K_1980_STEREO_BLOCKS,
    &g_sNand_256K_480_MONO_BLOCKS,
    &g_sNand_128K_960_MONO_BLOCKS,
    &g_sNand_128K_980_MONO_BLOCKS,
    &g_sNand_256K_2000_MONO_BLOCKS,
    &g_sNand_256K_2000_46875_MONO_BLOCKS,
    &g_sNand_256K_1900_46875_MONO_BLOCKS,
    &cyclet_pro_2021_7_7,
    &cyclet_pro_2022_06_08,
    &cyclet_new_2024_07_24,
    &cyclet_auto_x_2023_8_24,
    &cyclet_auto,
    &g_sNand_256K_2000_330_46875_MONO_BLOCKS,
    &g_sNand_256K_2000_200_46875_MONO_BLOCKS,
    &g_sNandZOLT_128K_4000_46875_MONO_BLOCKS,
    &g_sNand_2021_04_25_MONO_BLOCKS,
    &g_sNandZOLT_128K_4000_46875_MONO_BLOCKS_FENNIC,
    &looperDrum,
    &IRBOX,
};
constexpr size_t HEADER = 6;

// The bit of rec that flag 0x20 flips: any bit, chosen by the input.
void flip_one_bit(std::vector<BYTE>& rec, const uint8_t* data, size_t size)
{
    if (rec.empty())
        return;
    uint64_t pick = 0;
    for (size_t i = 0; i < size; ++i)
        pick = pick * 131 + data[i];
    const uint64_t bit = pick % (uint64_t(rec.size()) * 8);
    rec[size_t(bit / 8)] ^= BYTE(1u << (bit % 8));
}

enum EFormat
{
    FORMAT_SONG,
    FORMAT_DRUM,
    FORMAT_TAGGED,
    FORMAT_OLD,
};

// What a load does with an accepted chain: mark its blocks, which must all
// lie in the map and inside the chain.
void accept(const SNandFlashConfig& cfg, uint64_t len, const WORD* chain, DWORD entries,
            ELooperChainMessage style)
{
    if (!looper_accept_chain(cfg, len, chain, entries, style))
        return;
    const uint64_t k = looper_blocks_for(cfg, len);
    if (k > entries)
        std::abort();
    CNandBlockBits bits;
    looper_mark_chain(bits, chain, k);
    for (uint64_t j = 0; j < k; ++j)
        if (chain[j] >= looper_data_block_limit(cfg))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Damaged chains are reported in message boxes and the debug stream;
    // here nobody reads them.
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER)
        return 0;
    SNandFlashConfig cfg = *GEOMETRIES[data[0] % (sizeof(GEOMETRIES) / sizeof(GEOMETRIES[0]))];
    const EFormat format = EFormat(data[1] & 0x03);
    if (data[1] & 0x80)
    {
        cfg.maxChainBlocks = DWORD(data[2] | (data[3] << 8));
        cfg.dataBlocks = DWORD(data[4] | (data[5] << 8));
    }
    const bool fixSum = data[1] & 0x40;
    const bool flipBit = fixSum && (data[1] & 0x20);
    const DWORD entries = cfg.maxChainBlocks;
    const DWORD chainBytes = CLooperRecordCodec::padded_chain_bytes(entries);
    std::vector<BYTE> rec(data + HEADER, data + size);
    std::vector<WORD> chain(entries + 1);
    DWORD units = 0;

    switch (format)
    {
    case FORMAT_SONG:
    case FORMAT_DRUM:
    {
        const CLooperRecordCodec codec(entries, format == FORMAT_DRUM
                                                    ? CLooperRecordCodec::SUM_CHAIN_ONLY
                                                    : CLooperRecordCodec::SUM_CHAIN_AND_FILL);
        rec.resize(codec.record_length(), 0xFF);
        if (fixSum)
            looper_put_u32(&rec[codec.checksum_offset()], codec.checksum(rec.data()));
        if (flipBit)
            flip_one_bit(rec, data, size);
        if (codec.decode(rec.data(), units, chain.data()))
            accept(cfg, uint64_t(units) * cfg.unit, chain.data(), entries, CHAIN_MESSAGE_WITH_ENTRY);
        else if (codec.reads_cut_short(rec.data()) && flipBit)
            std::abort();
        break;
    }
    case FORMAT_TAGGED:
    {
        rec.resize(chainBytes + 9, 0xFF);
        if (fixSum)
        {
            const UINT sum = ZERE::GetChecksumByByte(&rec[2], int(chainBytes + 5));
            rec[chainBytes + 7] = BYTE(sum);
            rec[chainBytes + 8] = BYTE(sum >> 8);
        }
        if (flipBit)
            flip_one_bit(rec, data, size);
        BYTE flag = 0;
        if (CLooperChainFile::decode_tagged_record(entries, rec.data() + 2, flag, units, chain.data()))
            accept(cfg, uint64_t(units) * cfg.unit, chain.data(), entries, CHAIN_MESSAGE_INDEX_ONLY);
        else if (CLooperChainFile::tagged_record_cut_short(entries, rec.data() + 2) && flipBit)
            std::abort();
        break;
    }
    case FORMAT_OLD:
    {
        rec.resize(OLD_SONG_RECORD_LEN, 0xFF);
        SOldLoopSongData song;
        song.from_bytes(rec.data());
        if (!song.is_empty())
            accept(cfg, CLooperSongOld::record_length(song, cfg), song.arrSongBlockChain,
                   std::min(OLD_SONG_CHAIN_ENTRIES, entries), CHAIN_MESSAGE_INDEX_ONLY);
        break;
    }
    }

    // The current record of a log: the input's bytes as used and free pages.
    if (cfg.pagesPerBlock > 0)
    {
        int probes = 0;
        const DWORD page = looper_find_last_used_page(0, cfg.pagesPerBlock - 1,
                                                      [&](DWORD p)
                                                      {
                                                          ++probes;
                                                          const BYTE b = p < rec.size() ? rec[p] : 0;
                                                          return b == 0xEE ? -1 : (b & 1);
                                                      });
        if (probes > 32 || (page != LOOPER_NO_PAGE && page >= cfg.pagesPerBlock))
            std::abort();
    }
    return 0;
}
