#pragma once
// The extended memory driver as a DOS program meets it: found through the
// multiplex interrupt, called far with the function number in AH. Answers
// follow the published XMS 2.0 interface: AX = 1 on success, else AX = 0
// with the error code in BL.
#include <cstdint>

constexpr uint8_t XMS_MULTIPLEX_VECTOR = 0x2F;
constexpr uint16_t XMS_INSTALLED_CHECK = 0x4300;  // answers AL = XMS_INSTALLED
constexpr uint8_t XMS_INSTALLED = 0x80;
constexpr uint16_t XMS_GET_ENTRY = 0x4310;  // entry in ES:BX

// Function numbers (AH).
constexpr uint8_t XMS_GET_VERSION = 0x00;
constexpr uint8_t XMS_QUERY_FREE = 0x08;
constexpr uint8_t XMS_ALLOCATE = 0x09;
constexpr uint8_t XMS_FREE = 0x0A;
constexpr uint8_t XMS_MOVE = 0x0B;
constexpr uint8_t XMS_LOCK = 0x0C;
constexpr uint8_t XMS_UNLOCK = 0x0D;
constexpr uint8_t XMS_HANDLE_INFO = 0x0E;
constexpr uint8_t XMS_REALLOCATE = 0x0F;

// Error codes (BL).
constexpr uint8_t XMS_ERROR_NOT_IMPLEMENTED = 0x80;
constexpr uint8_t XMS_ERROR_OUT_OF_MEMORY = 0xA0;
constexpr uint8_t XMS_ERROR_OUT_OF_HANDLES = 0xA1;
constexpr uint8_t XMS_ERROR_INVALID_HANDLE = 0xA2;
constexpr uint8_t XMS_ERROR_INVALID_SOURCE_HANDLE = 0xA3;
constexpr uint8_t XMS_ERROR_INVALID_SOURCE_OFFSET = 0xA4;
constexpr uint8_t XMS_ERROR_INVALID_DEST_HANDLE = 0xA5;
constexpr uint8_t XMS_ERROR_INVALID_DEST_OFFSET = 0xA6;
constexpr uint8_t XMS_ERROR_INVALID_LENGTH = 0xA7;
constexpr uint8_t XMS_ERROR_BLOCK_NOT_LOCKED = 0xAA;
constexpr uint8_t XMS_ERROR_BLOCK_LOCKED = 0xAB;
constexpr uint8_t XMS_ERROR_LOCK_OVERFLOW = 0xAC;

// The version the driver reports (BCD, in AX of function 00h).
constexpr uint16_t XMS_VERSION_BCD = 0x0200;
constexpr uint16_t XMS_DRIVER_REVISION_BCD = 0x0100;

// The move record of function 0Bh, at DS:SI: offsets of its fields. With
// handle 0 an offset is a real-mode far address, offset word first.
constexpr uint16_t XMS_MOVE_LENGTH_AT = 0;
constexpr uint16_t XMS_MOVE_SOURCE_HANDLE_AT = 4;
constexpr uint16_t XMS_MOVE_SOURCE_OFFSET_AT = 6;
constexpr uint16_t XMS_MOVE_DEST_HANDLE_AT = 10;
constexpr uint16_t XMS_MOVE_DEST_OFFSET_AT = 12;
constexpr uint16_t XMS_MOVE_RECORD_SIZE = 16;

// The most that function 08h can report, in KB.
constexpr uint32_t XMS_MAX_KB = 0xFFFF;
// Handles the driver can hand out at once: more than a film's pictures.
constexpr uint32_t XMS_HANDLE_COUNT = 1024;
