#include "converters/search_path.h"

#include <cstring>

namespace {

constexpr const char* SEARCH_EXTENSION = ".ZM";
constexpr const char* ANY_NAME = "*";

// After split the pointers look into its argument, which must outlive the struct. The parts have
// no terminator of their own, so use the lengths.
struct PathParts {
  const char* drive = "";  // "C:" or ""
  size_t drive_length = 0;
  const char* directory = "";
  size_t directory_length = 0;
  const char* name = "";  // up to the extension's dot
  size_t name_length = 0;
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

PathParts split(const char* path) {
  PathParts parts;
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    parts.drive = p;
    parts.drive_length = 2;
    p += 2;
  }
  const char* name = p;
  for (const char* q = p; *q != '\0'; ++q)
    if (is_separator(*q)) name = q + 1;
  parts.directory = p;
  parts.directory_length = static_cast<size_t>(name - p);
  parts.name = name;
  // Searching from name ignores dots in folders: A.B\C has no extension. Of several dots the last
  // counts, so A.B.ZM gives the name A.B.
  const char* dot = std::strrchr(name, '.');
  parts.name_length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  return parts;
}

// Appends; false when the text would not fit.
bool append(char* out, size_t& length, const char* text, size_t count) {
  if (length + count > static_cast<size_t>(CONVERTER_PATH_MAX)) return false;
  std::memcpy(out + length, text, count);
  length += count;
  out[length] = '\0';
  return true;
}

bool join_folder(const PathParts& parts, char* out, size_t& length) {
  out[0] = '\0';
  length = 0;
  if (!append(out, length, parts.drive, parts.drive_length)) return false;
  if (!append(out, length, parts.directory, parts.directory_length)) return false;
  if (parts.directory_length > 0 && !is_separator(parts.directory[parts.directory_length - 1]))
    return append(out, length, "\\", 1);
  return true;
}

}  // namespace

bool build_search(const char* argument, char* prefix, char* pattern) {
  prefix[0] = pattern[0] = '\0';
  if (std::strlen(argument) > static_cast<size_t>(CONVERTER_PATH_MAX)) return false;
  const PathParts parts = split(argument);
  size_t prefix_length = 0, pattern_length = 0;
  bool fits =
      join_folder(parts, prefix, prefix_length) && join_folder(parts, pattern, pattern_length);
  if (fits) {
    fits = parts.name_length == 0 ? append(pattern, pattern_length, ANY_NAME, 1)
                                  : append(pattern, pattern_length, parts.name, parts.name_length);
  }
  fits = fits && append(pattern, pattern_length, SEARCH_EXTENSION, std::strlen(SEARCH_EXTENSION));
  // One of the two may already be built when the other does not fit, so both are emptied.
  if (!fits) prefix[0] = pattern[0] = '\0';
  return fits;
}
