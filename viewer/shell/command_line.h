#pragma once
// The viewer's one command-line argument: a drive, a directory, or an
// animation that is played at once.

constexpr int PATH_PART_SIZE = 128;
constexpr int NAME_PART_SIZE = 9;       // 8 characters and NUL
constexpr int EXTENSION_PART_SIZE = 5;  // dot, 3 characters and NUL

// A DOS path in its parts: the drive keeps its colon, the directory its
// leading and trailing backslash, the extension its dot. Parts that do not
// fit are cut.
struct DosPathParts {
  char drive[3] = {};
  char directory[PATH_PART_SIZE] = {};
  char name[NAME_PART_SIZE] = {};
  char extension[EXTENSION_PART_SIZE] = {};
};

void split_dos_path(const char* path, DosPathParts& parts);

// Changes drive and directory as the argument says and plays the animation
// it names; a failed load leaves its status in pending_status.
void handle_command_line(const char* argument);
