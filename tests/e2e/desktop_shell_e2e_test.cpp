// F10 without a terminal, as when the viewer is started from the desktop:
// the shell opens in the desktop's terminal emulator, found safely, started
// with an argument vector and the DOS environment; the viewer waits for it
// with the shell's banner on its screen, and comes back when it closes.
// A stand-in emulator on the PATH records how it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/program_window.h"

namespace {

// Records its arguments, environment and folder beside RECORD, then holds
// the shell's place until RELEASE exists (when one is named). Absolute
// paths only: the PATH it is found on may hold nothing else.
constexpr const char* STAND_IN = R"(#!/bin/sh
record="$ZM_STAND_IN_RECORD"
: > "$record.argv"
for a in "$0" "$@"; do printf '%s\n' "$a" >> "$record.argv"; done
/usr/bin/env > "$record.env"
pwd > "$record.cwd"
if [ -n "$ZM_STAND_IN_RELEASE" ]; then
  i=0
  while [ ! -e "$ZM_STAND_IN_RELEASE" ] && [ "$i" -lt 300 ]; do /bin/sleep 0.1; i=$((i + 1)); done
fi
)";

void install_stand_in(const std::string& path) {
  write_file(path, STAND_IN);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

struct ShellCase {
  const char* name;
  std::string path;      // PATH of the run, with {bin} and {here} filled in
  std::string terminal;  // TERMINAL, with {bin} filled in
  std::string display;   // DISPLAY
  const char* runs;      // the stand-in expected to run, by file name; "" for none
};

std::string filled(std::string s, const TempFolder& dir) {
  for (auto [key, value] :
       {std::pair<std::string, std::string>{"{bin}", dir.path("bin")}, {"{here}", dir.path("")}}) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  }
  return s;
}

TEST(DesktopShell, WithoutATerminalTheShellOpensInTheDesktopsTerminalEmulator) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  const ShellCase cases[] = {
      {"x-terminal-emulator on the PATH", "{bin}:/usr/bin:/bin", "", ":77", "x-terminal-emulator"},
      {"TERMINAL by name", "{bin}/only-terminal", "stand-in-term", ":77", "stand-in-term"},
      {"TERMINAL by path", "/nowhere", "{bin}/only-terminal/stand-in-term", ":77", "stand-in-term"},
      {"x-terminal-emulator before TERMINAL", "{bin}", "{bin}/only-terminal/stand-in-term", ":77",
       "x-terminal-emulator"},
      // The current folder is wherever the user stands: not a place to run from.
      {"only in a relative PATH folder", ".:sub:", "", ":77", ""},
      {"TERMINAL a command line, not a name", "{bin}/only-terminal",
       "stand-in-term; touch {here}pwned", ":77", ""},
      {"no display to open on", "{bin}:/usr/bin:/bin", "stand-in-term", "", ""},
      {"no emulator at all", "/nowhere", "", ":77", ""},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    ASSERT_TRUE(make_folder(dir.path("bin")));
    ASSERT_TRUE(make_folder(dir.path("bin/only-terminal")));
    ASSERT_TRUE(make_folder(dir.path("sub")));
    install_stand_in(dir.path("bin/x-terminal-emulator"));
    install_stand_in(dir.path("bin/only-terminal/stand-in-term"));
    install_stand_in(dir.path("x-terminal-emulator"));  // in the current folder
    install_stand_in(dir.path("sub/x-terminal-emulator"));
    write_file(dir.path("play.txt"),
               "wait 1000\nkey F10\nwait 1000\ndump-text back.txt\nkey ESC\n");
    RunResult r = run_program(
        built_program("zmview"), {"--display=none", "--script=play.txt"}, dir.path(""),
        {"XDG_CONFIG_HOME=" + dir.path("cfg"), "PATH=" + filled(c.path, dir),
         "TERMINAL=" + filled(c.terminal, dir), "DISPLAY=" + c.display,
         "WAYLAND_DISPLAY=", "SHELL=/bin/sh", "ZM_STAND_IN_RECORD=" + dir.path("record")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Back in the browser either way.
    EXPECT_NE(read_text(dir.path("back.txt")).find("F1  Help"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.path("pwned")));
    const bool ran = file_exists(dir.path("record.argv"));
    ASSERT_EQ(ran, std::string(c.runs) != "");
    if (!ran) continue;
    std::vector<std::string> argv = lines_of(read_text(dir.path("record.argv")));
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(std::filesystem::path(argv[0]).filename(), c.runs);
    EXPECT_EQ(argv[1], "-e");
    EXPECT_EQ(argv[2], "/bin/sh");
    const std::string env = read_text(dir.path("record.env"));
    EXPECT_TRUE(has_line(env, "PROMPT=[ZM VIEWER] $p$g")) << env;
    EXPECT_TRUE(has_line(env, "COMSPEC=Z:\\COMMAND.COM")) << env;
    EXPECT_EQ(env.find("ZM_DOS_ARGUMENTS"), std::string::npos) << env;
    EXPECT_EQ(lines_of(read_text(dir.path("record.cwd"))),
              std::vector<std::string>{std::filesystem::canonical(dir.root()).string()});
  }
}

// The part of the window's 4:3 picture that holds text rows first to last
// (1-based, of 25).
struct Rows {
  int top, bottom, left, right;
};
Rows text_rows(const RgbImage& shot, int first, int last) {
  FourByThree area = four_by_three_area(shot.width, shot.height);
  return {area.y + area.height * (first - 1) / 25, area.y + area.height * last / 25, area.x,
          area.x + area.width};
}

// The plain screen of the shell: its banner in light grey on the first row,
// black everywhere else.
bool shows_only_the_banner(const RgbImage& shot) {
  if (shot.width == 0) return false;
  constexpr uint32_t LIGHT_GREY = 0xAAAAAA;
  Rows first = text_rows(shot, 1, 1), rest = text_rows(shot, 2, 25);
  bool grey = false;
  for (int y = first.top; y < first.bottom; ++y)
    for (int x = first.left; x < first.left + (first.right - first.left) / 2; ++x)
      grey = grey || shot.at(x, y) == LIGHT_GREY;
  for (int y = rest.top + 2; y < rest.bottom; ++y)
    for (int x = rest.left; x < rest.right; ++x)
      if (shot.at(x, y) != 0) return false;
  return grey;
}

TEST(DesktopShell, TheWindowShowsTheBannerWhileTheShellRunsAndComesBackAfter) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files, dir;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  ASSERT_TRUE(make_folder(dir.path("bin")));
  install_stand_in(dir.path("bin/x-terminal-emulator"));
  write_file(dir.path("play.txt"), "wait 1500\nkey F10\n");
  ProgramWindow viewer(dir, display);
  ASSERT_TRUE(viewer.start(
      {built_program("zmview"), "--display=window", "--script=" + dir.path("play.txt")}, "zmview",
      {"PATH=" + dir.path("bin") + ":/usr/bin:/bin", "SHELL=/bin/sh",
       "ZM_STAND_IN_RECORD=" + dir.path("record"), "ZM_STAND_IN_RELEASE=" + dir.path("release")}))
      << viewer.output();
  ASSERT_TRUE(wait_until([&] { return file_exists(dir.path("record.cwd")); }, 20))
      << viewer.output();

  RgbImage shot;
  EXPECT_TRUE(
      viewer.photograph_until(shot, [](const RgbImage& s) { return shows_only_the_banner(s); }));
  // The viewer waits, and its window goes on drawing itself: at a new size
  // too. Keys typed to it meanwhile are not the browser's.
  EXPECT_EQ(viewer.exit_status(1), -1);
  ASSERT_TRUE(viewer.resize(800, 700));
  EXPECT_TRUE(viewer.photograph_until(
      shot, [](const RgbImage& s) { return s.width == 800 && shows_only_the_banner(s); }));
  viewer.keys("Escape");

  write_file(dir.path("release"), "");
  EXPECT_TRUE(viewer.photograph_until(shot, [](const RgbImage& s) {
    return s.width > 0 && !shows_only_the_banner(s) && s.at(s.width / 2, s.height / 2) != 0;
  }));
  EXPECT_EQ(viewer.exit_status(1), -1) << "the Esc typed during the shell reached the browser";
  viewer.keys("Escape");
  EXPECT_EQ(viewer.exit_status(10), 0) << viewer.output();
}

}  // namespace
