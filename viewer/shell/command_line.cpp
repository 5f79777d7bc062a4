/*
 * Turns the command-line argument into a drive change, a directory change and, if a film name
 * remains, one playback. handle_command_line splits the path first and applies the parts in that
 * order, because each step is relative to the one before. The film goes through
 * shell.current_file_name, which the loader reads.
 */
#include "viewer/shell/command_line.h"

#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/dos/dos.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/player.h"
#include "viewer/playback/vga_display.h"
#include "viewer/shell/converter_launch.h"
#include "viewer/shell/shell_state.h"

namespace {

// Copies at most size - 1 characters and always ends the text, so size must be at least 1.
void copy_part(char* out, int size, const char* from, size_t length) {
  const size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
  std::memcpy(out, from, n);
  out[n] = '\0';
}

// An empty text does not count as dots.
bool only_dots(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '.') return false;
  }
  return length > 0;
}

void play_command_line_file() {
  fill_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, ' ', PLANE_CHARACTERS);
  fill_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, 0, PLANE_ATTRIBUTES);
  // The 1 says that the screen is still in text mode. On failure the film name is cleared while
  // pending_status keeps the reason.
  if (load_upgrading(1) != LOAD_OK) {
    release_animation();
    shell.current_file_name[0] = '\0';
    return;
  }
  fade_text_palette(FadeDirection::OUT);
  if (start_display() == 0) play_animation();
  restore_text_mode();
  load_screen_font(FontTarget::TEXT);
  set_cursor_shape(0);
  release_animation();
}

}  // namespace

void split_dos_path(const char* path, DosPathParts& parts) {
  parts = DosPathParts{};
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    constexpr size_t DRIVE_LENGTH = 2;  // letter and colon
    copy_part(parts.drive, sizeof parts.drive, p, DRIVE_LENGTH);
    p += DRIVE_LENGTH;
  }
  const char* last_separator = nullptr;
  for (const char* q = p; *q != '\0'; ++q) {
    if (*q == '\\' || *q == '/') last_separator = q;
  }
  if (last_separator != nullptr) {
    copy_part(parts.directory, sizeof parts.directory, p,
              static_cast<size_t>(last_separator + 1 - p));
    // The separator stays with the directory: "\FILMS\DEMO.ZM" gives "\FILMS\", "DEMO" and ".ZM".
    p = last_separator + 1;
  }
  const size_t rest = std::strlen(p);
  // "." and ".." are names of directories, not names with an extension.
  const char* dot = only_dots(p, rest) ? nullptr : std::strrchr(p, '.');
  const size_t name_length = dot != nullptr ? static_cast<size_t>(dot - p) : rest;
  copy_part(parts.name, sizeof parts.name, p, name_length);
  if (dot != nullptr) copy_part(parts.extension, sizeof parts.extension, dot, std::strlen(dot));
}

void handle_command_line(const char* argument) {
  DosPathParts parts;
  split_dos_path(argument, parts);

  if (parts.drive[0] != '\0') {
    char letter = parts.drive[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // DOS numbers drives from 0, so C becomes 2.
    if (letter >= 'A' && letter <= 'Z') dos_select_disk(static_cast<uint8_t>(letter - 'A'));
  }
  if (parts.directory[0] != '\0') {
    const size_t length = std::strlen(parts.directory);
    // DOS wants no trailing backslash, except for the root, which is "\" alone and has length 1.
    if (length > 1 && parts.directory[length - 1] == '\\') parts.directory[length - 1] = '\0';
    dos_chdir(parts.directory);
  }
  // A name without an extension is first tried as a directory, which also covers "..". Only if
  // that fails is it taken as a film.
  if (parts.extension[0] == '\0' && parts.name[0] != '\0' && dos_chdir(parts.name) == DOS_OK) {
    parts.name[0] = '\0';
  }
  if (parts.name[0] == '\0') return;

  // Fits the 15-byte field: at most 8 characters, 3 for ".ZM" and the NUL make 12. A typed
  // extension is replaced.
  std::strcpy(shell.current_file_name, parts.name);
  std::strcat(shell.current_file_name, ".ZM");
  play_command_line_file();
}
