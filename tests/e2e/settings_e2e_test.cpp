// The viewer saving its settings against a full disk (a tiny file system of
// our own, in a private mount namespace) and against a link planted at the
// settings file's place: no setting and no other file is lost, and a save
// that failed is said once on standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t SETTINGS_SIZE = 31;
constexpr size_t LANGUAGE_BYTE = 24;
constexpr size_t SPEED_BYTE = 26;
constexpr size_t COUNTER_BYTE = 29;
constexpr const char* QUIT_BY_ESC = "wait 1500\nkey ESC\n";
// Status of the shell below when the namespace has no room for a mount.
constexpr int NO_MOUNT = 77;
constexpr double RUN_SECONDS = 30;

std::string old_settings(uint8_t language) {
  std::string bytes(SETTINGS_SIZE, '\x10');
  bytes[LANGUAGE_BYTE] = static_cast<char>(language);
  bytes[LANGUAGE_BYTE + 1] = 0;
  bytes[SPEED_BYTE] = 5;
  bytes[SPEED_BYTE + 1] = 0;
  bytes[SPEED_BYTE + 2] = 0;
  bytes[COUNTER_BYTE] = 7;
  bytes[COUNTER_BYTE + 1] = 0;
  return bytes;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// In a namespace of its own: a 64 KiB file system over FULL holds the
// config folder with the old settings, and is filled to the last block
// before the viewer starts. What it left is copied out after.
constexpr const char* FULL_DISK_RUN = R"(
mount -t tmpfs -o size=64k none "$FULL" || exit 77
mkdir -p "$FULL/cfg/zmview" && cp old.cfg "$FULL/cfg/zmview/ZMVIEW.CFG" || exit 1
dd if=/dev/zero of="$FULL/filler" bs=4096 2>/dev/null
"$ZMVIEW" --display=none --script=run.txt
status=$?
cp "$FULL/cfg/zmview/ZMVIEW.CFG" after.cfg
ls -A "$FULL/cfg/zmview" > listing.txt
exit $status
)";

TEST(SettingsSave, AFullDiskKeepsTheOldSettingsAndSaysSoOnce) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  if (run_program("/usr/bin/unshare", {"-Urm", "true"}, dir.path(""), {}, RUN_SECONDS).status != 0)
    GTEST_SKIP() << "no private mount namespace here";
  struct Case {
    uint8_t language;
    const char* message;
  } cases[] = {{0, "ZMVIEW: impostazioni non salvate: disco pieno\r\n"},
               {1, "ZMVIEW: settings not saved: disk full\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(make_folder(dir.path("full")));
    write_file(dir.path("old.cfg"), old_settings(c.language));
    write_file(dir.path("run.txt"), QUIT_BY_ESC);
    RunResult r =
        run_program("/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", FULL_DISK_RUN}, dir.path(""),
                    {"FULL=" + dir.path("full"), "ZMVIEW=" + built_program("zmview"),
                     "XDG_CONFIG_HOME=" + dir.path("full/cfg")},
                    RUN_SECONDS);
    if (r.status == NO_MOUNT) GTEST_SKIP() << "no tmpfs mount in the namespace";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(dir.path("after.cfg")), old_settings(c.language));
    EXPECT_EQ(read_text(dir.path("listing.txt")), "ZMVIEW.CFG\n");  // no temporary left
    EXPECT_EQ(count_of(r.err, c.message), 1u) << r.err;
    EXPECT_EQ(r.err, c.message);
    fs::remove_all(dir.path("full"));
  }
}

TEST(SettingsSave, ALinkAtTheSettingsPlaceIsReplacedAndItsTargetKept) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  ASSERT_TRUE(make_folder(dir.path("cfg")));
  ASSERT_TRUE(make_folder(dir.path("cfg/zmview")));
  write_file(dir.path("victim.txt"), "victim");
  fs::create_symlink(dir.path("victim.txt"), dir.path("cfg/zmview/ZMVIEW.CFG"));
  write_file(dir.path("run.txt"), QUIT_BY_ESC);
  RunResult r = run_program(built_program("zmview"), {"--display=none", "--script=run.txt"},
                            dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")}, RUN_SECONDS);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(dir.path("victim.txt")), "victim");
  fs::path settings = dir.path("cfg/zmview/ZMVIEW.CFG");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settings)));
  EXPECT_EQ(read_text(settings.string()).size(), SETTINGS_SIZE);
}

// DOS refuses to create over a read-only file, root or not.
TEST(SettingsSave, ARefusedSaveIsSaidOnceAndTheFileKept) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  ASSERT_TRUE(make_folder(dir.path("cfg")));
  ASSERT_TRUE(make_folder(dir.path("cfg/zmview")));
  write_file(dir.path("cfg/zmview/ZMVIEW.CFG"), old_settings(1));
  fs::permissions(dir.path("cfg/zmview/ZMVIEW.CFG"), fs::perms(0444));
  write_file(dir.path("run.txt"), QUIT_BY_ESC);
  RunResult r = run_program(built_program("zmview"), {"--display=none", "--script=run.txt"},
                            dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")}, RUN_SECONDS);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ZMVIEW: settings not saved: access denied\r\n");
  EXPECT_EQ(read_text(dir.path("cfg/zmview/ZMVIEW.CFG")), old_settings(1));
}

// In a terminal the text waits until the screen is given back: said while
// the viewer's screen stood, it would be lost with that screen or garble it.
TEST(SettingsSave, InATerminalTheTextComesAfterTheScreenIsGivenBack) {
  if (!tool_available("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  ASSERT_TRUE(make_folder(dir.path("cfg")));
  ASSERT_TRUE(make_folder(dir.path("cfg/zmview")));
  write_file(dir.path("cfg/zmview/ZMVIEW.CFG"), old_settings(1));
  fs::permissions(dir.path("cfg/zmview/ZMVIEW.CFG"), fs::perms(0444));
  TmuxPane pane;
  ASSERT_TRUE(pane.start("cd " + dir.path("") + " && unset DISPLAY WAYLAND_DISPLAY; " +
                         "XDG_CONFIG_HOME=" + dir.path("cfg") + " " + built_program("zmview") +
                         " --display=terminal; echo ended > " + dir.path("ended") +
                         "; exec sleep 600"));
  bool shown = pane.shows("F1", 10);
  if (shown) pane.send("Escape");
  bool ended = wait_until([&] { return file_exists(dir.path("ended")); }, 10);
  std::string screen = pane.capture();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(ended);
  EXPECT_EQ(count_of(screen, "ZMVIEW: settings not saved: access denied"), 1u) << screen;
}

}  // namespace

// Without HOME the settings go to the home folder the password database
// names, here a file system of our own mounted over it in a namespace.
constexpr const char* PASSWORD_HOME_RUN = R"RUN(
home=$(getent passwd "$(id -u)" | cut -d: -f6)
[ -d "$home" ] || exit 77
mount -t tmpfs none "$home" || exit 77
env -u HOME -u XDG_CONFIG_HOME "$ZMVIEW" --display=none --script=run.txt
status=$?
ls -A "$home/.config/zmview" > listing.txt
exit $status
)RUN";

TEST(SettingsSave, WithoutHomeTheyGoToTheHomeThePasswordDatabaseNames) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;
  if (run_program("/usr/bin/unshare", {"-Urm", "true"}, dir.path(""), {}, RUN_SECONDS).status != 0)
    GTEST_SKIP() << "no private mount namespace here";
  write_file(dir.path("run.txt"), QUIT_BY_ESC);
  RunResult r = run_program("/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", PASSWORD_HOME_RUN},
                            dir.path(""), {"ZMVIEW=" + built_program("zmview")}, RUN_SECONDS);
  if (r.status == NO_MOUNT) GTEST_SKIP() << "no home folder to mount over";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_text(dir.path("listing.txt")), "ZMVIEW.CFG\n");
}

// A user the password database does not know, without HOME: nowhere to
// keep settings, which is said once, and nothing is made at the root.
TEST(SettingsSave, WithNoHomeAtAllTheRunSavesNothingAndSaysSoOnce) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  if (geteuid() != 0 || !tool_available("setpriv")) GTEST_SKIP() << "cannot become another user";
  constexpr const char* UNKNOWN_ID = "54321";
  TempFolder dir;
  fs::permissions(dir.root(), fs::perms::all);
  write_file(dir.path("run.txt"), QUIT_BY_ESC);
  fs::permissions(dir.path("run.txt"), fs::perms(0644));
  const bool root_had_config = fs::exists("/.config");
  RunResult r =
      run_program("setpriv",
                  {std::string("--reuid=") + UNKNOWN_ID, std::string("--regid=") + UNKNOWN_ID,
                   "--clear-groups", "env", "-u", "HOME", "-u", "XDG_CONFIG_HOME",
                   built_program("zmview"), "--display=none", "--script=run.txt"},
                  dir.path(""), {}, RUN_SECONDS);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ZMVIEW: settings not saved: no home folder\r\n");
  EXPECT_EQ(fs::exists("/.config"), root_had_config);
}
