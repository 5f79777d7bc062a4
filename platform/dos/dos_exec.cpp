// Run a program and wait (4Bh): the installed programs and the user's shell.
#include "platform/dos/dos_internal.h"
#include "platform/host/os/host_environment.h"
#include "platform/host/os/host_process.h"
#include "platform/host/os/host_terminal_emulator.h"

namespace {

// A child ended by a break, as DOS reports it in AH.
constexpr uint16_t DOS_EXIT_BY_BREAK = 0x0100;

bool same_text_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

bool same_path(const DosPath& a, const DosPath& b) {
  return a.drive == b.drive && a.parts == b.parts;
}

// The interpreter runs only interactively: bare, or as "/C command.com".
bool interactive_shell_arguments(const char* const* argv) {
  if (argv == nullptr || argv[0] == nullptr || argv[1] == nullptr) return true;
  if (!same_text_ignoring_case(argv[1], "/C") || argv[2] == nullptr || argv[3] != nullptr)
    return false;
  return same_text_ignoring_case(argv[2], "command.com") ||
         same_text_ignoring_case(argv[2], "command");
}

std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The host environment keeps what the host needs (HOME, TERM, PATH...); the
// DOS variables go over it, except the DOS search path, which names DOS folders.
std::vector<std::string> child_environment(bool shell, const std::string& host_cwd) {
  std::vector<std::string> out = host_environment_entries();
  auto set = [&out](const std::string& entry) {
    std::string name = env_name(entry);
    for (std::string& e : out) {
      if (env_name(e) == name) {
        e = entry;
        return;
      }
    }
    out.push_back(entry);
  };
  for (const std::string& entry : dos_state.environment)
    if (env_name(entry) != "PATH" && env_name(entry) != "ZM_MACHINE") set(entry);
  set("ZM_MACHINE=" + dos_state.machine_options);
  // An installed program's arguments are DOS strings already; the user's
  // shell starts programs with host arguments of its own.
  if (!shell) {
    set(std::string(DOS_ARGUMENTS_VARIABLE) + "=1");
    set(std::string(DOS_ALIASES_VARIABLE) + "=" + dos_encode_aliases(host_cwd));
  }
  return out;
}

uint16_t start_error(HostStartError error) {
  switch (error) {
    case HostStartError::NO_MEMORY:
      return DOS_ERROR_INSUFFICIENT_MEMORY;
    case HostStartError::ACCESS_DENIED:
      return DOS_ERROR_ACCESS_DENIED;
    case HostStartError::NOT_FOUND:
    case HostStartError::NONE:
      break;
  }
  return DOS_ERROR_FILE_NOT_FOUND;
}

// The host reports the child's end; DOS answers its exit code, or a break.
uint16_t run_and_wait(const std::string& host_program, const std::vector<std::string>& args,
                      const std::string& host_cwd, bool shell, bool own_window, bool quiet,
                      uint16_t& exit_code) {
  HostProgramStart start{host_program, args, child_environment(shell, host_cwd), host_cwd, {}};
  start.quiet = quiet;
  // A child in a window of its own leaves ours on the screen, to be kept up.
  if (own_window && dos_state.while_child != nullptr) start.while_waiting = dos_state.while_child;
  HostProgramEnd end = host_run_program(
      start,
      [shell] {
        if (dos_state.before_child) dos_state.before_child(shell);
      },
      [shell] {
        if (dos_state.after_child) dos_state.after_child(shell);
      });
  if (end.start_error != HostStartError::NONE) return start_error(end.start_error);
  exit_code = end.exited ? end.exit_status : DOS_EXIT_BY_BREAK;
  return DOS_OK;
}

}  // namespace

uint16_t dos_exec(const char* program, const char* const* argv, uint16_t& exit_code) {
  dos_enter();
  exit_code = 0;
  DosPath path;
  if (dos_parse_path(program, false, path, nullptr) != DOS_OK || path.parts.empty())
    return DOS_ERROR_FILE_NOT_FOUND;

  bool shell =
      path.drive == DOS_PROGRAM_DRIVE && path.parts.size() == 1 && path.parts[0] == "COMMAND.COM";
  DosPath comspec;
  const char* comspec_text = dos_getenv("COMSPEC");
  if (comspec_text && dos_parse_path(comspec_text, false, comspec, nullptr) == DOS_OK &&
      same_path(comspec, path))
    shell = true;

  std::string host_program;
  std::vector<std::string> args;
  bool own_window = false;
  if (shell) {
    if (!interactive_shell_arguments(argv)) return DOS_ERROR_INVALID_FUNCTION;
    host_program = host_user_shell();
    args.push_back(host_program);
    // Without a terminal (started from the desktop) the shell gets one of
    // the desktop's; with none there is no shell to run.
    if (!host_stdin_is_terminal()) {
      std::string emulator = host_terminal_emulator();
      if (emulator.empty()) return DOS_ERROR_FILE_NOT_FOUND;
      args = {emulator, "-e", host_program};
      host_program = emulator;
      own_window = true;
    }
  } else {
    // Only the installed programs run: on Z:, or a copy in a folder of a
    // mapped drive under its host name.
    const char* name = dos_program_host_name(path.parts.back());
    if (name == nullptr) return DOS_ERROR_FILE_NOT_FOUND;
    std::string folder;
    uint16_t found = dos_with_critical(
        [&] { return dos_resolve_folder(path.drive, path.parts, path.parts.size() - 1, folder); });
    if (found != DOS_OK) return found == DOS_ERROR_FAIL_ON_INT24 ? found : DOS_ERROR_FILE_NOT_FOUND;
    if (path.drive == DOS_PROGRAM_DRIVE) folder = dos_state.program_dir;
    if (folder.empty()) return DOS_ERROR_FILE_NOT_FOUND;
    host_program = (folder == "/" ? "" : folder) + "/" + name;
    if (!host_is_executable_file(host_program)) return DOS_ERROR_FILE_NOT_FOUND;
    args.push_back(host_program);
    for (size_t i = 1; argv != nullptr && argv[0] != nullptr && argv[i] != nullptr; ++i)
      args.emplace_back(argv[i]);
  }

  std::string host_cwd;
  uint8_t drive = dos_state.current_drive;
  uint16_t r = dos_with_critical([&] {
    return dos_resolve_folder(drive, dos_state.drives[drive].cwd,
                              dos_state.drives[drive].cwd.size(), host_cwd);
  });
  if (r != DOS_OK) return r;
  if (host_cwd.empty()) host_cwd = dos_state.program_dir;
  return run_and_wait(host_program, args, host_cwd, shell, own_window, false, exit_code);
}

uint16_t dos_run_installed_quietly(const char* dos_name, const std::vector<std::string>& arguments,
                                   const std::string& host_folder, uint16_t& exit_code) {
  exit_code = 0;
  const char* name = dos_program_host_name(dos_name);
  if (name == nullptr) return DOS_ERROR_FILE_NOT_FOUND;
  std::string host_program = dos_state.program_dir + "/" + name;
  if (!host_is_executable_file(host_program)) return DOS_ERROR_FILE_NOT_FOUND;
  std::vector<std::string> args = {host_program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return run_and_wait(host_program, args, host_folder, false, false, true, exit_code);
}
