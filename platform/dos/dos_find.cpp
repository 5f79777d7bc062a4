// Find first / find next (4Eh / 4Fh).
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace {

// Answers directory searches from a list taken once. Find first lists the folder, filters it by
// attributes and pattern, and stores the matches in dos_state.searches under a new id. That id
// travels in the caller's DosFindData, and take_next uses it for both calls to hand out the next
// match. A search is dropped when it runs out or when newer ones need its place.
constexpr uint8_t ATTR_NEEDS_ASKING = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

DosFindData found_from(const DosDirEntry& e) {
  DosFindData f;
  f.attributes = e.attributes;
  f.write_time = e.time;
  f.write_date = e.date;
  f.size = e.size;
  std::memcpy(f.name, e.dos_name, sizeof f.name);
  return f;
}

// The directory's own entries, as DOS lists them in every subdirectory.
void add_dot_entries(uint8_t drive, const std::string& host_dir,
                     std::vector<DosDirEntry>& entries) {
  DosDirEntry self;
  if (!dos_stat_entry(drive, host_dir, self)) return;
  self.attributes = DOS_ATTR_DIRECTORY;
  // The parent entry is a copy, so ".." shows the folder's own date and time and keeps the
  // folder's host path, which take_next checks.
  DosDirEntry parent = self;
  std::strcpy(self.dos_name, ".");
  std::strcpy(parent.dos_name, "..");
  entries.insert(entries.begin(), {self, parent});
}

uint16_t take_next(DosFindData& found) {
  for (auto it = dos_state.searches.begin(); it != dos_state.searches.end(); ++it) {
    if (it->id != found.search_id) continue;
    // An entry removed since find-first is gone from the folder, as on a
    // DOS disk, and is not found.
    DosDirEntry still;
    while (it->next < it->results.size() &&
           !dos_stat_entry(it->drive, it->host_paths[it->next], still))
      ++it->next;
    if (it->next >= it->results.size()) {
      // Once dropped, the id matches nothing, and further calls get the same answer from the end
      // of the function.
      dos_state.searches.erase(it);
      return DOS_ERROR_NO_MORE_FILES;
    }
    // The stored result carries no id of its own, so the caller's is saved and put back, or the
    // next call could not find its search.
    uint32_t id = found.search_id;
    found = it->results[it->next++];
    found.search_id = id;
    return DOS_OK;
  }
  return DOS_ERROR_NO_MORE_FILES;
}

}  // namespace

uint16_t dos_find_first(const char* pattern, uint8_t attributes, DosFindData& found) {
  dos_enter();
  if (attributes == DOS_ATTR_VOLUME) return DOS_ERROR_NO_MORE_FILES;  // no disk has a label
  std::vector<DosFindData> results;
  std::vector<std::string> host_paths;
  uint8_t drive = 0;
  uint16_t r = dos_with_critical([&]() -> uint16_t {
    // A retry after a critical error runs this again, and matches from the failed attempt must not
    // stay in the lists.
    results.clear();
    host_paths.clear();
    DosPath parsed;
    std::string raw;
    uint16_t p = dos_parse_path(pattern, true, parsed, &raw);
    if (p != DOS_OK) return p;
    drive = parsed.drive;
    std::string host_dir;
    p = dos_resolve_folder(parsed.drive, parsed.parts, parsed.parts.size(), host_dir);
    if (p != DOS_OK) return p;
    std::vector<DosDirEntry> entries;
    p = dos_list_folder(parsed.drive, host_dir, entries);
    if (p != DOS_OK) return p;
    if (!parsed.parts.empty()) add_dot_entries(parsed.drive, host_dir, entries);
    char want[11], name[11];
    dos_fcb_pattern(raw, want);
    for (const DosDirEntry& e : entries) {
      // Skips an entry with a special attribute the caller did not ask for: a hidden directory
      // (0x12) stays out when only directories (0x10) are asked for. Read-only files are listed
      // regardless.
      if (e.attributes & ATTR_NEEDS_ASKING & ~attributes) continue;
      dos_fcb_name(e.dos_name, name);
      if (raw.empty() || !dos_fcb_match(want, name)) continue;
      results.push_back(found_from(e));
      host_paths.push_back(e.host_path);
    }
    return DOS_OK;
  });
  if (r != DOS_OK) return r;
  if (results.empty()) return DOS_ERROR_NO_MORE_FILES;
  // Programs do not close a search, so the oldest gives way at the limit.
  if (dos_state.searches.size() >= DOS_MAX_SEARCHES)
    dos_state.searches.erase(dos_state.searches.begin());
  DosSearch search;
  search.id = dos_state.next_search_id++;
  // Id 0 is passed over when the counter wraps.
  if (dos_state.next_search_id == 0) dos_state.next_search_id = 1;
  search.drive = drive;
  search.results = std::move(results);
  search.host_paths = std::move(host_paths);
  dos_state.searches.push_back(std::move(search));
  found.search_id = dos_state.searches.back().id;
  return take_next(found);
}

uint16_t dos_find_next(DosFindData& found) {
  dos_enter();
  return take_next(found);
}
