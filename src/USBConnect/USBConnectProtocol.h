#pragma once

#include "ZERE/BaseType.h"

// Packet layout (little-endian): 00 59, command, 24-bit payload length N,
// N payload bytes, NOT of the 8-bit payload sum. A packet is N + 7 bytes.

enum EFlashType
{
    FLASH_TYPE_SYSTEM = 0,     // hardware-information block, IR slots, bank configuration, settings
    FLASH_TYPE_NAND = 1,       // looper songs and drum files
    FLASH_TYPE_FX_DEBUG = 3,   // effect debug data
    FLASH_TYPE_CTRL_PANEL = 4, // live parameters and controller configuration
    FLASH_TYPE_DATA = 5,       // effect and preset data
    FLASH_TYPE_DRUM = 6,       // drum patterns
};

enum EQueryCmd
{
    QUERY_DEVICE_NAME = 17,
    QUERY_SYSTEM_MODE = 18,
    QUERY_CODEC = 32,
};

enum EPacketCmd
{
    PACKET_CMD_RESPONDS = 0x00,
    PACKET_CMD_FLASH_ERASE = 0x21,
    PACKET_CMD_FLASH_WRITE = 0x22,
    PACKET_CMD_FLASH_READ = 0x23,
    PACKET_CMD_FLASH_CHECKSUM = 0x24,
    PACKET_CMD_DEVICE_REQUEST = 0x30,
    PACKET_CMD_FX_DEBUG = 0x31,
    PACKET_CMD_MODE_CHANGE = 0x50,
    PACKET_CMD_EFF_PLAY = 0x51,
    PACKET_CMD_CODEC_WRITE = 0x52,
    PACKET_CMD_CODEC_READ = 0x53,
};

// Microphone sub-commands; no caller in the program fixes their values.
typedef BYTE EMicSubCmd;

extern const BYTE s_arrSysexHead[2];

constexpr UINT PACKET_OVERHEAD = 7;         // head, command, length, checksum
constexpr UINT READ_REPLY_OVERHEAD = 15;    // a read reply is L + 15 bytes
constexpr UINT READ_REPLY_DATA_OFFSET = 14; // head, command, length, area, address, echoed length
constexpr UINT WRITE_PACKET_OVERHEAD = 15;  // a write packet is L + 15 bytes
constexpr UINT ACK_REPLY_LEN = 8;
constexpr UINT CHECKSUM_REPLY_LEN = 18;
constexpr UINT DEVICE_REQUEST_LEN = 15;
constexpr UINT NAME_REPLY_LEN = 34;
constexpr UINT MODE_REPLY_LEN = 13;
constexpr UINT CODEC_REPLY_LEN = 9;

// Reply time-outs, in 1 ms polls.
constexpr UINT POLLS_ERASE = 30000; // erasing a sector can take seconds on this flash
constexpr UINT POLLS_WRITE = 10000;
constexpr UINT POLLS_READ = 2000;
constexpr UINT POLLS_CHECKSUM = 30000; // the device sums the whole range before it answers
constexpr UINT POLLS_DEVICE_REQUEST = 5000;
constexpr UINT POLLS_MIC_STATUS = 1000;
constexpr UINT POLLS_CODEC = 200;
constexpr UINT POLLS_CHECK_CONNECT = 50;

// The area a device byte names; false, leaving type alone, for a byte that
// names none (a device byte is never held in the enum unchecked).
bool flash_type_from_byte(BYTE raw, EFlashType& type);

// Checksum byte: NOT of the 8-bit sum of the payload.
BYTE packet_checksum(const BYTE* payload, UINT n);
// Writes the checksum at cursor and advances it; nothing for n = 0.
void add_checksum(BYTE*& cursor, const BYTE* payload, UINT n);

// Each maker writes one packet into buf and returns its length.
UINT make_flash_erase_packet(BYTE* buf, EFlashType type, DWORD addr);
UINT make_flash_write_packet(BYTE* buf, EFlashType type, DWORD addr, const BYTE* data, UINT len);
UINT make_falsh_save_0(BYTE* buf, EFlashType type, DWORD addr);
UINT make_flash_read_packet(BYTE* buf, EFlashType type, DWORD addr, UINT len);
UINT make_flash_checksum_packet(BYTE* buf, EFlashType type, DWORD addr, UINT len);
UINT make_flash_update_packet(BYTE* buf, EFlashType type, DWORD addr, const BYTE* data, UINT len);
UINT make_fx_debug_on_off_packet(BYTE* buf, bool on);
UINT make_mode_change_packet(BYTE* buf);
UINT make_eff_play_packet(BYTE* buf, BYTE a, BYTE b, BYTE c);
UINT make_codec_write_packet(BYTE* buf, WORD first, WORD second);
UINT make_codec_read_packet(BYTE* buf);
UINT make_query_packet(BYTE* buf, EQueryCmd cmd);
UINT make_responds_packet(BYTE* buf, bool ok);

// Little-endian field access of packets.
inline UINT get_u24(const BYTE* p)
{
    return UINT(p[0]) | (UINT(p[1]) << 8) | (UINT(p[2]) << 16);
}
inline DWORD get_u32(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
inline void put_u24(BYTE*& p, UINT v)
{
    *p++ = BYTE(v);
    *p++ = BYTE(v >> 8);
    *p++ = BYTE(v >> 16);
}
inline void put_u32(BYTE*& p, DWORD v)
{
    *p++ = BYTE(v);
    *p++ = BYTE(v >> 8);
    *p++ = BYTE(v >> 16);
    *p++ = BYTE(v >> 24);
}
