/*
 * Completes a film name typed without its extension by listing the folder it lies in and matching
 * entries byte for byte, except for the case of the extension.
 */
#include "platform/host/film_name.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* FILM_EXTENSION = ".zm";

bool is_film_extension(const std::string& text) {
  const std::string want = FILM_EXTENSION;
  if (text.size() != want.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != want[i]) return false;
  }
  return true;
}

}  // namespace

std::string host_film_path(const std::string& named) {
  std::error_code ec;
  // The link itself is looked at, not its target, so the name of a dangling link is also kept as
  // it stands.
  if (named.empty() || named.back() == '/' || fs::exists(fs::symlink_status(named, ec)))
    return named;
  const size_t slash = named.rfind('/');
  // "a/b" splits into "a/" and "b", so a match comes back as "a/b.ZM"; the "." of a bare name
  // serves the listing only.
  const std::string folder = slash == std::string::npos ? "." : named.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? named : named.substr(slash + 1);
  std::vector<std::string> films;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == leaf.size() + 3 && name.compare(0, leaf.size(), leaf) == 0 &&
        is_film_extension(name.substr(leaf.size())))
      films.push_back(name);
  }
  if (films.empty()) return named;
  // Directory order is unspecified; sorting by bytes makes the choice repeatable, with "b.ZM"
  // before "b.zm".
  std::sort(films.begin(), films.end());
  return (slash == std::string::npos ? std::string() : folder) + films.front();
}
