/*
 * Keeps the name of the last film opened for reading, fed by a DOS hook, and reports it only while
 * the VGA is in 320 x 200 graphics. Text mode hides the name without forgetting it.
 */
#include "platform/host/film_watch.h"

#include "platform/devices/vga.h"
#include "platform/dos/dos_boot.h"

namespace {
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE_CODE = 0x7F;

std::string g_last_film;

bool is_film(const std::string& name) {
  // At least one character must precede the extension, so ".zm" alone is no film.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 3);
  return ext[0] == '.' && (ext[1] == 'z' || ext[1] == 'Z') && (ext[2] == 'm' || ext[2] == 'M');
}

void note_open(const std::string& host_path) {
  std::string name = film_display_name(host_path);
  if (is_film(name)) g_last_film = name;
}
}  // namespace

std::string film_display_name(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  for (char& c : name) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and UTF-8 names would turn
    // into underscores.
    auto u = static_cast<unsigned char>(c);
    if (u < FIRST_PRINTABLE || u == DELETE_CODE) c = '_';
  }
  return name;
}

void film_watch_start() {
  g_last_film.clear();
  dos_set_read_open_hook(note_open);
}

std::string film_playing() {
  if (vga_state().mode != VideoMode::GRAPHICS_320X200) return "";
  return g_last_film;
}
