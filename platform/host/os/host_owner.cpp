/*
 * Builds, parses and judges marks that tie a process id to its start time. This process's mark is
 * made once and kept; a mark read back must parse strictly before its start time is compared with
 * what /proc now gives for that id. Where /proc cannot be read, signal 0 to the id decides
 * instead.
 */
#include "platform/host/os/host_owner.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot.
// Counted from the end of the command name, which may hold any character.
constexpr int START_FIELD_AFTER_NAME = 20;

bool start_time_of(const std::string& pid, std::string& start) {
  std::string path = "/proc/";
  path += pid;
  path += "/stat";
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return false;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::string stat(buffer, n);
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return false;
  // The first space after the ')' stands before field 3, so the twentieth stands before field 22.
  for (int field = 0; field < START_FIELD_AFTER_NAME && at != std::string::npos; ++field)
    at = stat.find(' ', at + 1);
  if (at == std::string::npos) return false;
  size_t end = stat.find(' ', at + 1);
  start = stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  return !start.empty();
}

bool all_digits(const std::string& s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const std::string& host_owner_mark() {
  static const std::string own = [] {
    std::string mark = std::to_string(getpid()), start;
    if (!start_time_of(mark, start)) start.assign(1, '0');
    mark += '-';
    mark += start;
    return mark;
  }();
  return own;
}

// In "4242-98765-3.tmp" the dash is at 4 and the digits end at 10, giving "4242-98765" and the
// rest "-3.tmp". On failure `rest` keeps its old value.
std::string host_owner_mark_in(const std::string& text, std::string* rest) {
  size_t dash = text.find('-');
  if (dash == std::string::npos) return std::string();
  size_t end = text.find_first_not_of("0123456789", dash + 1);
  const size_t length = end == std::string::npos ? text.size() : end;
  std::string mark = text.substr(0, length);
  if (!all_digits(mark.substr(0, dash)) || !all_digits(mark.substr(dash + 1))) return std::string();
  if (rest != nullptr) *rest = text.substr(length);
  return mark;
}

bool host_owner_gone(const std::string& mark) {
  std::string rest;
  if (mark.empty() || host_owner_mark_in(mark, &rest) != mark || !rest.empty()) return false;
  if (mark == host_owner_mark()) return false;
  const std::string pid = mark.substr(0, mark.find('-'));
  const std::string start = mark.substr(mark.find('-') + 1);
  std::string now;
  if (start_time_of(pid, now)) return now != start;
  // Without /proc only the id can be asked after.
  std::string own;
  // This process surely runs, so when /proc shows it but not the other id, that other process has
  // ended.
  if (start_time_of(std::to_string(getpid()), own)) return true;
  const long id = std::strtol(pid.c_str(), nullptr, 10);
  // Only ESRCH proves the end; EPERM means the id is in use by another user's process.
  return id > 0 && kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}
