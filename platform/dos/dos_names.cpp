// DOS 8.3 names for host names, and DOS wildcard matching.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/dos/dos_internal.h"

namespace {

char upper(char c) { return dos_upper(c); }

// Alias text from a host name part (already in code page 437): characters
// DOS refuses become '_', blanks and dots are dropped.
std::string alias_part(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (dos_valid_name_char(c))
      out += upper(c);
    else if (c != ' ' && c != '.')
      out += '_';
  }
  return out;
}

// `next` remembers, per stem and extension, the number to try first, so a
// folder of many similar long names is named in one pass.
std::string make_alias(const std::string& host_name, const std::set<std::string>& taken,
                       std::map<std::string, unsigned>& next) {
  std::string cp437 = dos_from_host_name(host_name, nullptr);
  size_t first = cp437.find_first_not_of('.');
  std::string s = first == std::string::npos ? std::string() : cp437.substr(first);
  size_t dot = s.rfind('.');
  std::string stem = alias_part(dot == std::string::npos ? s : s.substr(0, dot));
  std::string ext = dot == std::string::npos ? "" : alias_part(s.substr(dot + 1)).substr(0, 3);
  if (stem.empty()) stem = "_";
  stem.resize(std::min<size_t>(stem.size(), 8));
  // Every candidate keeps at most the stem's first six letters, so stems
  // that share them share one count: a folder of names alike in their
  // first six letters costs one try a name, not one a name before it.
  unsigned& n = next[stem.substr(0, 6) + "." + ext];
  for (n = std::max(n, 1u);; ++n) {
    std::string suffix = "~" + std::to_string(n);
    std::string candidate = stem.substr(0, 8 - suffix.size()) + suffix;
    if (!ext.empty()) candidate += "." + ext;
    if (taken.count(candidate) == 0) return candidate;
  }
}

constexpr uint32_t OWNER_WRITE_BIT = 0200;
constexpr int DOS_FIRST_YEAR = 1980;
constexpr int DOS_LAST_YEAR = DOS_FIRST_YEAR + 127;

uint16_t dos_time_of(const HostLocalTime& t) {
  if (t.year < DOS_FIRST_YEAR) return 0;
  return static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint16_t dos_date_of(const HostLocalTime& t) {
  if (t.year < DOS_FIRST_YEAR) return (1 << 5) | 1;  // 1980-01-01
  int year = std::min(t.year, DOS_LAST_YEAR) - DOS_FIRST_YEAR;
  return static_cast<uint16_t>((year << 9) | (t.month << 5) | t.day);
}

}  // namespace

bool dos_valid_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (dos_cp437_letter(c)) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool dos_fits_83(const std::string& host_utf8, std::string& dos_name) {
  bool exact = false;
  const std::string host_name = dos_from_host_name(host_utf8, &exact);
  if (!exact) return false;
  size_t dot = host_name.find('.');
  std::string stem = host_name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : host_name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : stem + ext)
    if (!dos_valid_name_char(c)) return false;
  dos_name.clear();
  for (char c : host_name) dos_name += upper(c);
  return true;
}

bool dos_component(const std::string& raw, std::string& out) {
  size_t dot = raw.find('.');
  std::string stem = raw.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : raw.substr(dot + 1);
  if (stem.empty()) return false;
  for (char c : stem + ext)
    if (!dos_valid_name_char(c)) return false;
  out.clear();
  for (char c : stem.substr(0, 8)) out += upper(c);
  if (!ext.empty()) {
    out += '.';
    for (char c : ext.substr(0, 3)) out += upper(c);
  }
  return true;
}

void dos_fcb_pattern(const std::string& raw, char out[11]) {
  std::memset(out, ' ', 11);
  size_t i = 0;
  for (int field = 0; field < 2; ++field) {
    int start = field == 0 ? 0 : 8, width = field == 0 ? 8 : 3;
    for (int k = 0; i < raw.size() && raw[i] != '.'; ++i) {
      if (raw[i] == '*') {
        for (; k < width; ++k) out[start + k] = '?';
      } else if (k < width) {
        out[start + k++] = upper(raw[i]);
      }
    }
    if (i < raw.size()) ++i;  // the dot
  }
}

void dos_fcb_name(const char* dos_name, char out[11]) {
  std::memset(out, ' ', 11);
  if (std::strcmp(dos_name, ".") == 0 || std::strcmp(dos_name, "..") == 0) {
    std::memcpy(out, dos_name, std::strlen(dos_name));
    return;
  }
  const char* dot = std::strchr(dos_name, '.');
  size_t stem = dot ? static_cast<size_t>(dot - dos_name) : std::strlen(dos_name);
  std::memcpy(out, dos_name, std::min<size_t>(stem, 8));
  if (dot) std::memcpy(out + 8, dot + 1, std::min<size_t>(std::strlen(dot + 1), 3));
}

bool dos_fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

void dos_assign_names(const std::string& host_dir, std::vector<std::string>& host_names,
                      std::vector<std::string>& dos_names) {
  std::sort(host_names.begin(), host_names.end());
  dos_names.assign(host_names.size(), std::string());
  std::map<std::string, std::string>& given = dos_state.aliases[host_dir];
  std::set<std::string> taken;
  std::map<std::string, unsigned> next;
  for (size_t i = 0; i < host_names.size(); ++i) {
    std::string own;
    if (dos_fits_83(host_names[i], own) && taken.insert(own).second) dos_names[i] = own;
  }
  // Aliases given earlier keep their names (and the numbers of names that
  // went away stay reserved), so a DOS path stays good while others change.
  for (size_t i = 0; i < host_names.size(); ++i) {
    auto it = given.find(host_names[i]);
    if (dos_names[i].empty() && it != given.end() && taken.insert(it->second).second)
      dos_names[i] = it->second;
  }
  for (const auto& [host_name, alias] : given) taken.insert(alias);
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (!dos_names[i].empty()) continue;
    dos_names[i] = make_alias(host_names[i], taken, next);
    taken.insert(dos_names[i]);
    given[host_names[i]] = dos_names[i];
  }
}

void dos_entry_from_info(const HostInfo& info, const std::string& host_path, DosDirEntry& entry) {
  entry.host_path = host_path;
  if (info.kind == HostKind::folder) {
    entry.attributes = DOS_ATTR_DIRECTORY;
  } else if (info.kind == HostKind::file) {
    entry.attributes = DOS_ATTR_ARCHIVE;
    // The owner's write bit protects the file whoever this process is;
    // whether it may write (another owner, a read-only disk) is not the file's.
    entry.write_protected = (info.permissions & OWNER_WRITE_BIT) == 0;
  } else {
    entry.attributes = DOS_ATTR_SYSTEM;  // devices, pipes and sockets are no files for DOS
  }
  entry.time = dos_time_of(info.modified);
  entry.date = dos_date_of(info.modified);
  entry.size = info.kind == HostKind::file
                   ? static_cast<uint32_t>(std::min<uint64_t>(info.size, 0xFFFFFFFFu))
                   : 0;
}
