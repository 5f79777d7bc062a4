#pragma once
// DOS services (INT 21h) over host folders mapped as drives.
//
// Every function returns 0 on success or a DOS error code (the carry-set
// case of INT 21h). Paths are DOS paths: drive, backslashes, 8.3 names,
// upper case; they resolve case-insensitively, and a host name that does not
// fit 8.3 is seen through a stable alias (NAME~1.EXT).
// A host I/O error on a disk goes through the critical-error vector (24h)
// first, as DOS does; the handler's answer of "fail" makes the call fail.
#include <cstdint>

#include "platform/machine/far_ptr.h"

// DOS error codes.
constexpr uint16_t DOS_OK = 0;
constexpr uint16_t DOS_ERROR_INVALID_FUNCTION = 1;
constexpr uint16_t DOS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_ERROR_TOO_MANY_FILES = 4;
constexpr uint16_t DOS_ERROR_ACCESS_DENIED = 5;
constexpr uint16_t DOS_ERROR_INVALID_HANDLE = 6;
constexpr uint16_t DOS_ERROR_INSUFFICIENT_MEMORY = 8;
constexpr uint16_t DOS_ERROR_INVALID_ACCESS = 12;
constexpr uint16_t DOS_ERROR_INVALID_DRIVE = 15;
constexpr uint16_t DOS_ERROR_NOT_SAME_DEVICE = 17;
constexpr uint16_t DOS_ERROR_NO_MORE_FILES = 18;
constexpr uint16_t DOS_ERROR_FAIL_ON_INT24 = 83;

// File attributes.
constexpr uint8_t DOS_ATTR_READ_ONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_VOLUME = 0x08;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

// Open modes (3Dh, low bits).
constexpr uint8_t DOS_OPEN_READ = 0;
constexpr uint8_t DOS_OPEN_WRITE = 1;
constexpr uint8_t DOS_OPEN_READ_WRITE = 2;

constexpr uint8_t DOS_SEEK_SET = 0;
constexpr uint8_t DOS_SEEK_CURRENT = 1;
constexpr uint8_t DOS_SEEK_END = 2;

// 3Ch create (truncates), 3Dh open, 3Eh close.
uint16_t dos_create(const char* path, uint8_t attributes, uint16_t& handle);
uint16_t dos_open(const char* path, uint8_t mode, uint16_t& handle);
uint16_t dos_close(uint16_t handle);
// 3Fh / 40h: up to 65535 bytes at a far address in machine memory.
uint16_t dos_read(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
uint16_t dos_write(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
// The same into or from program data (not in machine memory).
uint16_t dos_read_bytes(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t dos_write_bytes(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
// 42h.
uint16_t dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);
// Length of an open file (as the run-time's filelength: seek to end and back).
uint16_t dos_file_length(uint16_t handle, uint32_t& length);
// 44h/00h: device information of a handle. Handle 1 is the console device
// only while the host's standard output is a terminal; redirected, it is a
// file, and a console program then writes plain text lines to it.
constexpr uint16_t DOS_DEVICE_CONSOLE_INPUT = 0x01;
constexpr uint16_t DOS_DEVICE_CONSOLE_OUTPUT = 0x02;
constexpr uint16_t DOS_DEVICE_IS_DEVICE = 0x80;
uint16_t dos_device_info(uint16_t handle, uint16_t& info);
// 41h / 56h.
uint16_t dos_delete(const char* path);
uint16_t dos_rename(const char* from, const char* to);

// Not DOS's: a film of version 1 or 2 that cannot be upgraded where it lies
// (the host protects the file, or its folder or disk cannot be written) is
// converted by the installed converters into a private copy in memory; from
// then on the film opens to read as that copy, while it stays as it is. 0
// when such a copy stands for it; access denied where the film can be
// written (it is upgraded in place) or when the conversion failed.
uint16_t dos_upgrade_privately(const char* path);

// 4Eh / 4Fh: the disk transfer area result.
struct DosFindData {
  uint8_t attributes = 0;
  uint16_t write_time = 0, write_date = 0;  // of the last write, packed as DOS packs them
  uint32_t size = 0;
  char name[13] = {};  // 8.3, upper case, NUL-terminated
  // Search state, private to the DOS layer.
  uint32_t search_id = 0;
};
// Normal files are always returned; hidden, system and directory entries
// only when their bit is in `attributes` (as DOS does).
uint16_t dos_find_first(const char* pattern, uint8_t attributes, DosFindData& found);
uint16_t dos_find_next(DosFindData& found);

// 0Eh: select disk (0 = A:); answers the number of logical drives.
uint8_t dos_select_disk(uint8_t drive);
// 19h: current disk (0 = A:).
uint8_t dos_get_disk();
// 3Bh: change directory (may name a drive; changes that drive's directory).
uint16_t dos_chdir(const char* path);
// 47h: directory of drive (0 = current, 1 = A:) without drive and leading
// backslash, into a buffer of DOS_CWD_BUFFER_SIZE bytes: at most 63
// characters and the NUL. A change of directory that would pass that limit
// is refused (path not found), so the answer is never cut.
constexpr int DOS_CWD_BUFFER_SIZE = 64;
uint16_t dos_getcwd(uint8_t drive, char* buffer);
// 0 = A:, as dos_select_disk.
bool dos_drive_exists(uint8_t drive);

// 2Ch: time from the BIOS tick count.
struct DosTime {
  uint8_t hour, minute, second, hundredths;
};
DosTime dos_get_time();

// 0Bh: standard input status; true if a keystroke waits (a pending break
// request runs INT 23h first).
bool dos_input_status();

// 35h / 25h.
FarPtr dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, FarPtr handler);

// The environment: NAME=value strings, as the program's environment block.
const char* dos_getenv(const char* name);
// "NAME=value" adds or replaces; "NAME=" removes.
int dos_putenv(const char* assignment);

// 4Bh: run a program and wait. argv[0] is the program path; the child gets
// the environment, the current drive and directory. Returns 0 and sets
// exit_code, or a DOS error (file not found when there is no such program).
// The programs are the installed ones (Z:\ZM-CONV.EXE ...); COMSPEC is the
// user's interactive shell, run bare or as "/C command.com" (any other
// command: invalid function) and only from a terminal (else file not found).
uint16_t dos_exec(const char* program, const char* const* argv, uint16_t& exit_code);
