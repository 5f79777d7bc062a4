/*
 * Places films in the export's folder and follows a chain from one to the next. For each name a
 * film's course ends with, follow_chain finds the host file beside the first film, has
 * prepare_film copy, convert and check it, then reads the finished copy back to work out the next
 * course. The set of names already placed is what makes a circular chain stop.
 */
#include "programs/export/film_chain.h"

#include <dirent.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/format/animation_format.h"
#include "common/format/frame_commands.h"
#include "programs/export/film_run.h"
#include "viewer/anim/load_status.h"

namespace {

constexpr const char* CHAIN_EXTENSION = ".ZM";

std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string folder_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// The host file in `folder` whose name is `name` but for case: the exact
// spelling first, else the first in name order.
std::string find_beside(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return "";
  std::vector<std::string> found;
  while (const dirent* e = readdir(dir)) {
    std::string entry = e->d_name;
    // Only the entry is folded, so `name` must arrive in upper case.
    if (upper_ascii(entry) == name) found.push_back(entry);
  }
  closedir(dir);
  if (found.empty()) return "";
  // readdir gives no fixed order; sorting makes the choice repeatable. For FILM.ZM, "Film.zm" wins
  // over "film.zm", as capitals sort first.
  std::sort(found.begin(), found.end());
  auto exact = std::find(found.begin(), found.end(), name);
  return folder + "/" + (exact != found.end() ? *exact : found.front());
}

}  // namespace

uint8_t prepare_film(FilmFolder& folder, const std::string& host_path, const std::string& name,
                     bool title) {
  uint8_t status = folder.copy_film(host_path, name);
  if (status != LOAD_OK) return status;
  uint8_t version = folder.film_version(name);
  // convert_film returns no result, so the probe after it is what shows whether a loadable film
  // came out.
  if (version == ZM_VERSION_1 || version == ZM_VERSION_2)
    convert_film(folder.path(), version, name);
  status = probe_film(folder.path(), name);
  if (status != LOAD_OK) return status;
  if (!title && !folder.clear_title(name)) return FILM_NOT_PREPARED;
  return LOAD_OK;
}

FilmChain follow_chain(FilmFolder& folder, const std::string& first_host_path,
                       const FilmCourse& first, bool title) {
  FilmChain chain;
  chain.last = first;
  // The first film is known here by its folder name, not its host name. If A.ZM chains to A, it is
  // therefore copied again as A.ZM and counted as a second film; only the next return to A.ZM sets
  // `endless`.
  std::set<std::string> placed = {FILM_HOST_NAME};
  const std::string beside = folder_of(first_host_path);
  while (chain.last.ending == FilmEnding::ENDS && !chain.last.chain_to.empty()) {
    const std::string& to = chain.last.chain_to;
    if (!chain_name_allowed(to.c_str(), static_cast<uint32_t>(to.size())) ||
        to.find('\0') != std::string::npos)
      break;
    std::string name = upper_ascii(to) + CHAIN_EXTENSION;
    if (placed.count(name) != 0) {
      chain.endless = true;
      break;
    }
    std::string host_path = find_beside(beside, name);
    if (host_path.empty() || prepare_film(folder, host_path, name, title) != LOAD_OK) break;
    placed.insert(name);
    std::string bytes;
    if (!folder.read_film(bytes, name)) break;
    // `to` refers into chain.last and is no longer valid after this assignment.
    chain.last = film_course(bytes);
    ++chain.films;
  }
  return chain;
}
