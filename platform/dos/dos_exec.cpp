// Run a program and wait (4Bh): the installed programs and the user's shell.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"

extern char** environ;

namespace {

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
std::vector<std::string> child_environment(bool shell) {
  std::vector<std::string> out;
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
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  for (const std::string& entry : dos_state.environment)
    if (env_name(entry) != "PATH" && env_name(entry) != "ZM_MACHINE") set(entry);
  set("ZM_MACHINE=" + dos_state.machine_options);
  // An installed program's arguments are DOS strings already; the user's
  // shell starts programs with host arguments of its own.
  if (!shell) set(std::string(DOS_ARGUMENTS_VARIABLE) + "=1");
  return out;
}

uint16_t child_error(int error) {
  switch (error) {
    case ENOMEM:
    case E2BIG:
      return DOS_ERROR_INSUFFICIENT_MEMORY;
    case EACCES:
    case EPERM:
      return DOS_ERROR_ACCESS_DENIED;
    default:
      return DOS_ERROR_FILE_NOT_FOUND;
  }
}

// fork/exec with an argument vector; the child reports a failed exec
// through a close-on-exec pipe.
uint16_t run_and_wait(const std::string& host_program, const std::vector<std::string>& args,
                      const std::string& host_cwd, bool shell, uint16_t& exit_code) {
  std::vector<std::string> env = child_environment(shell);
  std::vector<char*> argv_ptrs, env_ptrs;
  for (const std::string& a : args) argv_ptrs.push_back(const_cast<char*>(a.c_str()));
  argv_ptrs.push_back(nullptr);
  for (const std::string& e : env) env_ptrs.push_back(const_cast<char*>(e.c_str()));
  env_ptrs.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return DOS_ERROR_INSUFFICIENT_MEMORY;
  // As the host's own command runner does: the parent ignores the keyboard
  // signals while the child owns the terminal.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  if (dos_state.before_child) dos_state.before_child(shell);

  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (chdir(host_cwd.c_str()) == 0)
      execve(host_program.c_str(), argv_ptrs.data(), env_ptrs.data());
    error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  uint16_t result = DOS_OK;
  if (pid < 0) {
    result = DOS_ERROR_INSUFFICIENT_MEMORY;
  } else {
    int error = 0;
    ssize_t n;
    do {
      n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof error)) {
      result = child_error(error);
    } else if (WIFEXITED(status)) {
      exit_code = static_cast<uint16_t>(WEXITSTATUS(status));
    } else {
      exit_code = 0x0100;  // ended by a break, as DOS reports it in AH
    }
  }
  close(report[0]);
  if (dos_state.after_child) dos_state.after_child(shell);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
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
  if (shell) {
    if (!interactive_shell_arguments(argv)) return DOS_ERROR_INVALID_FUNCTION;
    if (!isatty(STDIN_FILENO)) return DOS_ERROR_FILE_NOT_FOUND;
    const char* user_shell = getenv("SHELL");
    host_program = (user_shell && user_shell[0]) ? user_shell : "/bin/sh";
    args.push_back(host_program);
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
    struct stat st {};
    if (stat(host_program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(host_program.c_str(), X_OK) != 0)
      return DOS_ERROR_FILE_NOT_FOUND;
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
  return run_and_wait(host_program, args, host_cwd, shell, exit_code);
}
