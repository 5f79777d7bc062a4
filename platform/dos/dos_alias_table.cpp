// The aliases a parent gave travel to its child, so both name the same host
// file for one short name, whatever changed in the folder meanwhile.
#include "platform/dos/dos_internal.h"

namespace {

// Environment strings of this size pass any host's limit.
constexpr size_t ALIAS_TABLE_MAX = 96 * 1024;

void put(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// A length-prefixed text: host names may hold any byte but NUL.
bool take(const std::string& in, size_t& at, std::string& text) {
  size_t colon = in.find(':', at);
  if (colon == std::string::npos || colon == at || colon - at > 9) return false;
  size_t length = 0;
  for (size_t i = at; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    length = length * 10 + static_cast<size_t>(in[i] - '0');
  }
  if (length > in.size() - colon - 1) return false;
  text = in.substr(colon + 1, length);
  at = colon + 1 + length;
  return true;
}

std::string encode_folder(const std::string& folder,
                          const std::map<std::string, std::string>& given) {
  std::string out;
  put(out, folder);
  put(out, std::to_string(given.size()));
  for (const auto& [host_name, alias] : given) {
    put(out, host_name);
    put(out, alias);
  }
  return out;
}

}  // namespace

std::string dos_encode_aliases(const std::string& current_folder) {
  std::string all;
  for (const auto& [folder, given] : dos_state.aliases) all += encode_folder(folder, given);
  if (all.size() <= ALIAS_TABLE_MAX) return all;
  // Too many to hand on: the folder the child starts in matters most.
  auto it = dos_state.aliases.find(current_folder);
  if (it == dos_state.aliases.end()) return "";
  std::string one = encode_folder(it->first, it->second);
  return one.size() <= ALIAS_TABLE_MAX ? one : "";
}

void dos_decode_aliases(const std::string& table) {
  size_t at = 0;
  while (at < table.size()) {
    std::string folder, count_text;
    if (!take(table, at, folder) || !take(table, at, count_text)) return;
    size_t count = 0;
    for (char c : count_text) {
      if (c < '0' || c > '9' || count > table.size()) return;
      count = count * 10 + static_cast<size_t>(c - '0');
    }
    std::map<std::string, std::string>& given = dos_state.aliases[folder];
    for (size_t i = 0; i < count; ++i) {
      std::string host_name, alias;
      if (!take(table, at, host_name) || !take(table, at, alias)) return;
      given[host_name] = alias;
    }
  }
}
