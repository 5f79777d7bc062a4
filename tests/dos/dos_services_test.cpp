// The DOS clock, the critical-error and break vectors, the environment, exec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "tests/support/no_desktop.h"
#include "tests/support/test_machine.h"

namespace {

// Writes the tick count straight into the BIOS data area, so a test can start at a chosen time of
// day without waiting for the timer. Call it after the TestMachine stands and before the first
// dos_get_time.
void set_ticks(uint32_t ticks) { mem_write32(FarPtr{BIOS_DATA_SEGMENT, BIOS_TICK_OFFSET}, ticks); }

// The time is the tick count scaled to the day and cut, not rounded, to hundredths. A day has
// 0x1800B0 (1573040) ticks and 8640000 hundredths, so one tick is about 5.4925 hundredths: 3 ticks
// give 16.47, read as 16, and 19 give 104.36, read as 1.04 seconds. The count 0x1800B0 itself
// reads as midnight again.
TEST(DosClock, TimeFromTheTickCount) {
  struct Case {
    uint32_t ticks;
    DosTime time;
  } cases[] = {
      {0, {0, 0, 0, 0}},        {1, {0, 0, 0, 5}},     {2, {0, 0, 0, 10}},
      {3, {0, 0, 0, 16}},       {18, {0, 0, 0, 98}},   {19, {0, 0, 1, 4}},
      {65543, {0, 59, 59, 98}}, {65544, {1, 0, 0, 3}}, {0x1800AF, {23, 59, 59, 94}},
      {0x1800B0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A fresh machine each: reads in a row are a polling loop, in which the
    // timer moves the count on.
    TestMachine m;
    set_ticks(c.ticks);
    DosTime t = dos_get_time();
    EXPECT_EQ(t.hour, c.time.hour) << c.ticks;
    EXPECT_EQ(t.minute, c.time.minute) << c.ticks;
    EXPECT_EQ(t.second, c.time.second) << c.ticks;
    EXPECT_EQ(t.hundredths, c.time.hundredths) << c.ticks;
  }
}

// A program waiting for the clock to move sees every hundredth in turn: the
// part of the present tick counts, and the BIOS timer moves the count on,
// through midnight.
TEST(DosClock, MovesInHundredthsAcrossMidnight) {
  TestMachine m;
  // Two ticks are 10.98 hundredths, so the cut time is 11 hundredths before midnight. The twenty
  // values seen are then those 11 and the 9 from 0 to 8 of the new day.
  set_ticks(0x1800B0 - 2);
  std::vector<int> seen;
  // Starts at 1 so that the last check fails if the loop never meets midnight.
  uint32_t ticks_at_midnight = 1;
  // The bound on the reads ends the test with a failed size check, not a hang, if the clock stands
  // still.
  for (int i = 0; i < 100000 && seen.size() < 20; ++i) {
    DosTime t = dos_get_time();
    int now = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    // Many reads in a row may give the same hundredth; only a change is recorded.
    if (seen.empty() || seen.back() != now) {
      if (now == 0) ticks_at_midnight = bios_tick_count();
      seen.push_back(now);
    }
  }
  ASSERT_EQ(seen.size(), 20u);
  constexpr int DAY = 24 * 60 * 60 * 100;
  EXPECT_EQ(seen.front(), DAY - 11) << "two ticks before midnight";
  for (size_t i = 1; i < seen.size(); ++i) {
    // Adding a day before the remainder makes the step over midnight count as 1 as well: 0 -
    // 8639999 + 8640000 = 1.
    EXPECT_EQ((seen[i] - seen[i - 1] + DAY) % DAY, 1) << "step " << i;
  }
  EXPECT_EQ(ticks_at_midnight, 0u) << "0:00:00.00 comes with the tick that passes midnight";
}

// A tick lasts about 55 ms, so steps of 10 ms land inside ticks. A clock that showed whole ticks
// only would still read 0 after 50 ms, where 4 or 5 hundredths are asked for.
TEST(DosClock, HundredthsFollowTheTimeWithinATick) {
  TestMachine m;
  set_ticks(0);
  const Nanos start = clock_now();
  const DosTime t0 = dos_get_time();
  for (int ms = 10; ms <= 1000; ms += 10) {
    // Each wait aims at a point counted from the start, so the time spent in the reads does not
    // add up over the hundred steps.
    clock_wait_until(start + static_cast<Nanos>(ms) * NS_PER_MS);
    DosTime t = dos_get_time();
    // Minutes are left out: the count starts at 0 and the test ends after one second, inside the
    // first minute.
    int elapsed = (t.second - t0.second) * 100 + (t.hundredths - t0.hundredths);
    EXPECT_GE(elapsed, ms / 10 - 1) << ms << " ms";
    EXPECT_LE(elapsed, ms / 10) << ms << " ms";
  }
}

// A program's critical-error handler: it records what DOS passed and answers
// with `answer`, after running `on_call` once.
struct CriticalLog {
  // The handler is a plain function and can carry no state, so the log is global, and the fixture
  // resets it before each test. The default answer 3 means fail; 1 means retry.
  int calls = 0;
  CpuRegs seen;
  uint8_t answer = 3;
  void (*on_call)() = nullptr;
} critical_log;

void program_critical_handler(CpuRegs& regs) {
  ++critical_log.calls;
  // Copied before the answer goes into AL, which on entry holds the drive number. For drive D that
  // is 3, the same number as the default answer, so a later copy would prove nothing.
  critical_log.seen = regs;
  if (critical_log.on_call) {
    critical_log.on_call();
    // Cleared after its one run, so that further retries find the disk as the first call left it.
    critical_log.on_call = nullptr;
  }
  regs.set_al(critical_log.answer);
}

// Global because on_call is a plain function pointer: the lambda that brings the folder back
// cannot capture the fixture.
std::string vanished_folder;
void restore_vanished_folder() { std::filesystem::create_directories(vanished_folder); }

// Gives drive D: a folder of its own that a test can delete while DOS runs, as if a disk were
// taken out. C: stays present, so the same calls can be tried on a healthy drive. Tests set their
// vector after this boot.
class DosCriticalError : public ::testing::Test {
 protected:
  void SetUp() override {
    critical_log = CriticalLog();
    vanished_folder = m.host_path("removable");
    std::filesystem::create_directories(vanished_folder);
    m.write_file("removable/film.zm", "data");
    DosConfig c;
    c.drives = {{'C', m.root()}, {'D', vanished_folder}};
    c.current_host_dir = m.root();
    dos_boot(c);
  }
  TestMachine m;
};

// No program handler is set here, so the answer comes from the handler DOS starts with, and the
// open returns an error.
TEST_F(DosCriticalError, DefaultHandlerFailsTheCall) {
  std::filesystem::remove_all(vanished_folder);
  uint16_t h = 0;
  EXPECT_EQ(dos_open("D:\\FILM.ZM", DOS_OPEN_READ, h), DOS_ERROR_FAIL_ON_INT24);
}

TEST_F(DosCriticalError, VanishedFolderGoesToTheHandler) {
  dos_set_vector(0x24, register_native(program_critical_handler));
  std::filesystem::remove_all(vanished_folder);
  uint16_t h = 0;
  EXPECT_EQ(dos_open("D:\\FILM.ZM", DOS_OPEN_READ, h), DOS_ERROR_FAIL_ON_INT24);
  ASSERT_EQ(critical_log.calls, 1);
  EXPECT_EQ(critical_log.seen.ah() & 0x80, 0);  // a disk
  EXPECT_EQ(critical_log.seen.ah() & 0x01, 0);  // reading
  // Drives count from A as 0, hence 3 for D.
  EXPECT_EQ(critical_log.seen.al(), 3);         // D:
  EXPECT_EQ(critical_log.seen.di, 2);           // drive not ready
  DosFindData f;
  EXPECT_EQ(dos_find_first("D:\\*.*", DOS_ATTR_DIRECTORY, f), DOS_ERROR_FAIL_ON_INT24);
  EXPECT_EQ(dos_chdir("D:\\"), DOS_ERROR_FAIL_ON_INT24);
  // One call each for the open, the search and the change of directory.
  EXPECT_EQ(critical_log.calls, 3);
  // Ordinary failures on a present disk are not critical.
  EXPECT_EQ(dos_open("C:\\MISSING.ZM", DOS_OPEN_READ, h), DOS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_chdir("C:\\MISSING"), DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(critical_log.calls, 3);
}

// The handler restores the folder and answers retry, so the same dos_open call succeeds on its
// second attempt. The new file holds "back" where the old one held "data", which shows that the
// read reaches the restored file.
TEST_F(DosCriticalError, RetryAfterTheDiskIsBack) {
  dos_set_vector(0x24, register_native(program_critical_handler));
  std::filesystem::remove_all(vanished_folder);
  critical_log.answer = 1;  // retry
  critical_log.on_call = [] {
    restore_vanished_folder();
    std::ofstream(vanished_folder + "/film.zm") << "back";
  };
  uint16_t h = 0;
  ASSERT_EQ(dos_open("D:\\FILM.ZM", DOS_OPEN_READ, h), DOS_OK);
  EXPECT_EQ(critical_log.calls, 1);
  char buffer[8] = {};
  uint16_t done = 0;
  EXPECT_EQ(dos_read_bytes(h, buffer, sizeof buffer, done), DOS_OK);
  EXPECT_EQ(std::string(buffer, done), "back");
  dos_close(h);
}

// The folder stays away and the handler keeps answering retry, so dos_open itself must give up.
// The test asks for more than one call but leaves the exact number open.
TEST_F(DosCriticalError, EndlessRetriesEndInFailure) {
  dos_set_vector(0x24, register_native(program_critical_handler));
  std::filesystem::remove_all(vanished_folder);
  critical_log.answer = 1;
  uint16_t h = 0;
  EXPECT_EQ(dos_open("D:\\FILM.ZM", DOS_OPEN_READ, h), DOS_ERROR_FAIL_ON_INT24);
  EXPECT_GT(critical_log.calls, 1);
}

int break_calls = 0;
void program_break_handler(CpuRegs&) { ++break_calls; }

// A request only marks the break; the handler runs inside the next DOS call, and once per request.
// It returns with carry clear, so the program goes on and the call still gives its own result. The
// status call does not take the key, which is why the second one is true too.
TEST(DosBreak, RequestRunsTheBreakVectorAtTheNextCall) {
  TestMachine m;
  break_calls = 0;
  dos_set_vector(0x23, register_native(program_break_handler));
  EXPECT_FALSE(dos_input_status());
  EXPECT_EQ(break_calls, 0);
  keyboard_request_break();
  keyboard_push(0x1E, 'a');
  EXPECT_TRUE(dos_input_status());
  EXPECT_EQ(break_calls, 1);
  EXPECT_TRUE(dos_input_status());
  EXPECT_EQ(break_calls, 1);
}

// Carry set on return tells DOS to end the program, which shows here as a MachinePowerOff
// exception.
void ending_break_handler(CpuRegs& regs) { regs.carry = true; }

TEST(DosBreak, DefaultHandlerOrCarrySetEndsTheProgram) {
  TestMachine m;
  keyboard_request_break();
  EXPECT_THROW(dos_input_status(), MachinePowerOff);
  dos_set_vector(0x23, register_native(ending_break_handler));
  keyboard_request_break();
  // Any DOS call that looks for a break will do; this one has nothing to do with the keyboard.
  EXPECT_THROW(dos_get_disk(), MachinePowerOff);
}

TEST(DosEnvironment, GetPutReplaceRemove) {
  TestMachine m;
  EXPECT_STREQ(dos_getenv("COMSPEC"), "Z:\\COMMAND.COM");
  EXPECT_EQ(dos_getenv("PROMPT"), nullptr);
  EXPECT_EQ(dos_putenv("PROMPT=[ZM VIEWER] $p$g"), 0);
  EXPECT_STREQ(dos_getenv("PROMPT"), "[ZM VIEWER] $p$g");
  // A name must match whole: the beginning of an existing name finds nothing.
  EXPECT_EQ(dos_getenv("PROMP"), nullptr);
  EXPECT_EQ(dos_putenv("PROMPT=$p$g"), 0);
  EXPECT_STREQ(dos_getenv("PROMPT"), "$p$g");
  // An empty value removes the variable, so the next lookup gives null and not an empty string.
  EXPECT_EQ(dos_putenv("PROMPT="), 0);
  EXPECT_EQ(dos_getenv("PROMPT"), nullptr);
  EXPECT_EQ(dos_putenv("NOEQUALS"), -1);
}

class DosExec : public ::testing::Test {
 protected:
  // The script writes its arguments one to a line, then its folder and four variables, and exits
  // with 3. It finds its output file through ZM_TEST_OUT, which is set only in the DOS
  // environment, so output at all means that environment reached the child. The space in "work
  // dir" tests that the path is passed whole.
  void SetUp() override {
    std::filesystem::create_directories(m.host_path("work dir"));
    // Our stand-in for an installed converter: it reports what it was given.
    m.write_file(
        "bin/zm-conv",
        "#!/bin/sh\n"
        "out=\"$ZM_TEST_OUT\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
        "pwd >> \"$out\"\n"
        "printf '%s\\n' \"$PROMPT\" \"$ZM_MACHINE\" \"$PATH\" \"$ZM_DOS_ARGUMENTS\" >> \"$out\"\n"
        "exit 3\n");
    chmod(m.host_path("bin/zm-conv").c_str(), 0755);
    DosConfig c;
    c.drives = {{'C', m.root()}};
    c.current_host_dir = m.host_path("work dir");
    c.program_host_dir = m.host_path("bin");
    c.config_host_dir = m.host_path("cfg");
    c.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\",
                     "ZM_TEST_OUT=" + m.host_path("out.txt")};
    c.machine_options = "--display=none --clock=sim";
    dos_boot(c);
    dos_putenv("PROMPT=[ZM VIEWER] $p$g");
  }
  TestMachine m;
};

TEST_F(DosExec, RunsTheInstalledProgramWithArgumentsDirectoryAndEnvironment) {
  // The semicolon, the dollar and the backquotes must arrive unchanged; a shell between DOS and
  // the program would act on them.
  const char* argv[] = {"Z:\\ZM-CONV.EXE", "FILM.ZM", "a;b $(echo no) `x`", nullptr};
  uint16_t code = 0;
  ASSERT_EQ(dos_exec("Z:\\ZM-CONV.EXE", argv, code), DOS_OK);
  EXPECT_EQ(code, 3);
  // The child sees the host's PATH, not the "Z:\" of the DOS environment, while PROMPT comes from
  // DOS. The last line, 1, is ZM_DOS_ARGUMENTS.
  std::string expected = "FILM.ZM\na;b $(echo no) `x`\n" +
                         std::filesystem::canonical(m.host_path("work dir")).string() +
                         "\n[ZM VIEWER] $p$g\n--display=none --clock=sim\n" +
                         std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + "\n1\n";
  EXPECT_EQ(m.read_file("out.txt"), expected);
}

TEST_F(DosExec, InstalledProgramInAFolderOfAMappedDrive) {
  const char* argv[] = {"C:\\BIN\\ZM-CONV.EXE", "HIDDEN", nullptr};
  uint16_t code = 0;
  ASSERT_EQ(dos_chdir("\\"), DOS_OK);
  ASSERT_EQ(dos_exec("C:\\BIN\\ZM-CONV.EXE", argv, code), DOS_OK);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(m.read_file("out.txt").substr(0, 7), "HIDDEN\n");
}

TEST_F(DosExec, MissingProgramsAreNotFound) {
  const char* argv[] = {"X", nullptr};
  // Starts at 77 so that the first case shows a failed call setting the code to 0.
  uint16_t code = 77;
  m.write_file("bin/other.exe", "#!/bin/sh\n");
  chmod(m.host_path("bin/other.exe").c_str(), 0755);
  struct Case {
    // The names fail for different reasons: no such program, the extension left out, an executable
    // host file that is not an installed program, the wrong folder, and a drive that is not
    // mapped.
    const char* program;
  } cases[] = {{"Z:\\ZMCONV12.EXE"},   {"Z:\\NOTHING.EXE"}, {"C:\\BIN\\ZM-CONV"},
               {"C:\\BIN\\OTHER.EXE"}, {"C:\\ZM-CONV.EXE"}, {"Q:\\A.EXE"}};
  for (const Case& c : cases) {
    EXPECT_EQ(dos_exec(c.program, argv, code), DOS_ERROR_FILE_NOT_FOUND) << c.program;
    EXPECT_EQ(code, 0);
  }
  EXPECT_FALSE(m.file_exists("out.txt"));
}

// The interpreter is refused for any other command, here a DEL, with invalid function. Asked to
// run itself it is allowed, but with neither terminal nor desktop it ends as not found.
TEST_F(DosExec, ShellOnlyInteractivelyAndOnlyAsItself) {
  uint16_t code = 0;
  const char* other[] = {"Z:\\COMMAND.COM", "/C", "DEL *.*", nullptr};
  EXPECT_EQ(dos_exec("Z:\\COMMAND.COM", other, code), DOS_ERROR_INVALID_FUNCTION);
  if (isatty(0)) GTEST_SKIP() << "stdin is a terminal: the shell would start";
  NoDesktop no_desktop;
  const char* shell[] = {"Z:\\COMMAND.COM", "/C", "command.com", nullptr};
  EXPECT_EQ(dos_exec("Z:\\COMMAND.COM", shell, code), DOS_ERROR_FILE_NOT_FOUND);
}

bool keyboard_signals_ignored() {
  struct sigaction interrupt {
  }, quit{};
  // A null new action only reads the present one and changes nothing.
  sigaction(SIGINT, nullptr, &interrupt);
  sigaction(SIGQUIT, nullptr, &quit);
  return interrupt.sa_handler == SIG_IGN && quit.sa_handler == SIG_IGN;
}

struct ChildHookLog {
  int before = 0, after = 0;
  bool ignored_before = false, ignored_after = false;
};
ChildHookLog child_hooks;

// Does nothing; its address is the mark by which the test knows that its own handler was put back,
// and not merely the default.
void note_keyboard_signals(int) {}

// While the child runs the viewer ignores the keyboard's signals (the child
// owns the terminal); the child gets them back, and so does the viewer after.
TEST_F(DosExec, KeyboardSignalsGoToTheChildAndComeBackAfter) {
  // Overwrites the script that SetUp made executable. The shell ends with the status of grep,
  // hence the exit code 0 expected below. An ignored signal stays ignored across exec, so the mask
  // shows whether the child got its signals back.
  m.write_file("bin/zm-conv", "#!/bin/sh\ngrep SigIgn /proc/$$/status > \"$ZM_TEST_OUT\"\n");
  struct sigaction handled {
  }, old_int{}, old_quit{};
  handled.sa_handler = note_keyboard_signals;
  sigemptyset(&handled.sa_mask);
  sigaction(SIGINT, &handled, &old_int);
  sigaction(SIGQUIT, &handled, &old_quit);
  child_hooks = ChildHookLog{};
  dos_set_child_hooks(
      [](bool) {
        ++child_hooks.before;
        child_hooks.ignored_before = keyboard_signals_ignored();
      },
      [](bool) {
        ++child_hooks.after;
        // Still ignored at this point: the second hook runs before the viewer's own handlers
        // return.
        child_hooks.ignored_after = keyboard_signals_ignored();
      });

  const char* argv[] = {"Z:\\ZM-CONV.EXE", nullptr};
  uint16_t code = 77;
  uint16_t result = dos_exec("Z:\\ZM-CONV.EXE", argv, code);
  struct sigaction now_int {
  }, now_quit{};
  // Puts the old action back and fetches the present one in one step. This and the clearing of the
  // hooks come before the assertions, since a failed ASSERT leaves the test at once.
  sigaction(SIGINT, &old_int, &now_int);
  sigaction(SIGQUIT, &old_quit, &now_quit);
  dos_set_child_hooks(nullptr, nullptr);

  ASSERT_EQ(result, DOS_OK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(child_hooks.before, 1);
  EXPECT_EQ(child_hooks.after, 1);
  EXPECT_TRUE(child_hooks.ignored_before);
  EXPECT_TRUE(child_hooks.ignored_after);
  EXPECT_EQ(now_int.sa_handler, note_keyboard_signals);
  EXPECT_EQ(now_quit.sa_handler, note_keyboard_signals);
  // The child's ignored signals, a hexadecimal mask with bit n-1 for signal n.
  std::string line = m.read_file("out.txt");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // 7 is the length of "SigIgn:"; the blanks after it are skipped. SIGINT is 2 and SIGQUIT 3, so
  // their bits are 0x2 and 0x4.
  uint64_t mask = std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
  EXPECT_EQ(mask & (uint64_t{1} << (SIGINT - 1)), 0u) << line;
  EXPECT_EQ(mask & (uint64_t{1} << (SIGQUIT - 1)), 0u) << line;
}

// The interpreter on a terminal of our own: the shell reads what we typed
// ahead, runs it in the current DOS directory with the DOS prompt, and exits.
TEST_F(DosExec, ShellRunsInTheTerminalAndAnswersItsExitCode) {
  // O_NOCTTY, here and at the open below, keeps the terminal from becoming the controlling
  // terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  std::string typed = "printf '%s|%s\\n' \"$PROMPT\" \"$(pwd)\" > \"$ZM_TEST_OUT\"; exit 4\n";
  // Typed before the shell exists: the terminal holds the line until the shell reads it.
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int saved[3] = {dup(0), dup(1), dup(2)};
  // dos_exec starts the shell only on a terminal, so the three standard descriptors point at ours
  // for the length of the call.
  for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
  const char* old_shell = std::getenv("SHELL");
  // A copy, because setenv may invalidate the pointer from getenv. Afterwards the pointer only
  // tells whether SHELL was set at all.
  std::string saved_shell = old_shell ? old_shell : "";
  setenv("SHELL", "/bin/sh", 1);

  const char* argv[] = {"Z:\\COMMAND.COM", "/C", "command.com", nullptr};
  uint16_t code = 0;
  uint16_t result = dos_exec("Z:\\COMMAND.COM", argv, code);

  // Everything is put back before the first assertion, or a failure message would go into the
  // terminal and be lost.
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  if (old_shell)
    setenv("SHELL", saved_shell.c_str(), 1);
  else
    unsetenv("SHELL");
  close(terminal);
  close(master);
  ASSERT_EQ(result, DOS_OK);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(
      m.read_file("out.txt"),
      "[ZM VIEWER] $p$g|" + std::filesystem::canonical(m.host_path("work dir")).string() + "\n");
}

}  // namespace
