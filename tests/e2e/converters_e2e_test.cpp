// The converters as a user runs them: a version 1 film through ZMCONV12 and
// ZM-CONV plays in the viewer with the pictures its old frame list names;
// the viewer upgrades a version 2 film by itself; plain lines when the
// output is a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"

namespace {

// Every index its own colour, so a picture cut one tile off cannot pass.
zmw::Bytes distinct_palette() {
  zmw::Bytes p(ZM_PALETTE_SIZE);
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>(i % 64);
    p[3 * i + 1] = static_cast<uint8_t>(i / 64 * 16);
    p[3 * i + 2] = static_cast<uint8_t>((i * 5) % 64);
  }
  return p;
}

zmw::Bytes numbered_block(int block) {
  zmw::Bytes b(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      b[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(x * 3 + y * 7 + block * 101);
  return b;
}

// Tile `tile` (0..3) of a block cut in four, by its coordinates.
zmw::Picture quarter(const zmw::Bytes& block, int tile) {
  zmw::Picture p{160, 100, {}};
  const int left = (tile % 2) * 160, top = (tile / 2) * 100;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x)
      p.pixels.push_back(block[static_cast<size_t>((top + y) * 320 + left + x)]);
  return p;
}

zmw::Picture full(const zmw::Bytes& block) { return zmw::Picture{320, 200, block}; }

// Frame bytes of the two-digit form: 10 x screen + tile, from 1.
constexpr uint8_t V1_WAIT_KEY = 206;  // becomes the wait-for-a-key command
constexpr uint8_t V1_END = 1;         // becomes the end command
constexpr double RUN_SECONDS = 60;

bool have_programs() {
  return file_exists(built_program("zmview")) && file_exists(built_program("zm-conv")) &&
         file_exists(built_program("zmconv12"));
}

RunResult converter(const std::string& name, const TempFolder& dir,
                    const std::vector<std::string>& args = {}) {
  std::vector<std::string> all = {"--display=none"};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(built_program(name), all, dir.path(""), {}, RUN_SECONDS);
}

RunResult viewer(const TempFolder& dir, const std::string& folder, const std::string& script,
                 const std::vector<std::string>& args) {
  write_file(dir.path("play.txt"), script);
  std::vector<std::string> all = {"--display=none", "--clock=sim",
                                  "--script=" + dir.path("play.txt")};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(built_program("zmview"), all, dir.path(folder),
                     {"XDG_CONFIG_HOME=" + dir.path("cfg")}, RUN_SECONDS);
}

bool shows(const TempFolder& dir, const std::string& dump, const std::vector<zmw::Picture>& drawn) {
  Screen13 screen;
  for (const zmw::Picture& p : drawn) screen.draw_centred(p);
  RgbImage image;
  return read_png(dir.path(dump), image) &&
         pixels_differing(image, screen, distinct_palette()) == 0;
}

TEST(ConvertersE2e, AVersionOneFilmThroughBothConvertersPlaysItsPictures) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  zmw::AnimationV1 old;
  old.title = "";
  old.palette = distinct_palette();
  old.screens = {numbered_block(0), numbered_block(1)};
  // Screen 2 tile 2, a key; screen 1 tile 3, a key; the end.
  old.frames = {22, V1_WAIT_KEY, 13, V1_WAIT_KEY, V1_END};
  write_file(dir.path("OLD.ZM"), zmw::write_v1(old));

  RunResult first = converter("zmconv12", dir);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "FILE :       OLD.ZM >\n");
  EXPECT_EQ(read_text(dir.path("OLD.ZM")).substr(0, 2), std::string("\x02\x01", 2));
  RunResult second = converter("zm-conv", dir, {"OLD"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "FILE :       OLD.ZM >\n");

  RunResult play = viewer(dir, "",
                          "wait 2500\ndump-png first.png\nkey SPACE\nwait 500\n"
                          "dump-png second.png\nkey SPACE\nwait 500\n",
                          {"OLD"});
  EXPECT_EQ(play.status, 0) << play.err;
  const zmw::Picture fifth = quarter(old.screens[1], 1), third = quarter(old.screens[0], 2);
  EXPECT_TRUE(shows(dir, "first.png", {fifth}));
  EXPECT_TRUE(shows(dir, "second.png", {fifth, third}));
}

zmw::AnimationV2 version_two_film() {
  zmw::AnimationV2 a;
  // No title: the picture is up about a second in.
  a.title = "";
  a.palette = distinct_palette();
  a.screens = {numbered_block(3)};
  a.frames = {0, CMD_WAIT_KEY, CMD_END};
  return a;
}

// Run from another folder than the viewer's own, as the user would.
TEST(ConvertersE2e, TheViewerUpgradesAVersionTwoFilmInItsFolderAndPlaysIt) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  const struct {
    const char* what;
    const char* folder;
    std::vector<std::string> args;
    const char* script;
  } cases[] = {
      {"named on the command line", "anim", {"FILM"}, "wait 2500\n"},
      {"named with its folder", "", {"anim\\FILM"}, "wait 2500\n"},
      {"chosen in the browser", "anim", {}, "wait 1500\nkey ENTER\nwait 2500\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_TRUE(make_folder(dir.path("anim")));
    const zmw::AnimationV2 film = version_two_film();
    write_file(dir.path("anim/FILM.ZM"), zmw::write_v2(film));
    // The dump goes where the test looks, whatever the viewer's folder.
    RunResult r =
        viewer(dir, c.folder,
               std::string(c.script) + "dump-png " + dir.path("shown.png") + "\nquit\n", c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shows(dir, "shown.png", {full(film.screens[0])}));
    const std::string now = read_text(dir.path("anim/FILM.ZM"));
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now[0], 3);
    EXPECT_FALSE(file_exists(dir.path("anim/FILM.ZM$")));
  }
}

// Where the film may not be written (the host protects it, as a copy from a
// CD), the viewer plays a converted private copy kept in memory and leaves
// the file as it is; nothing of the copy is left after.
TEST(ConvertersE2e, AnOldFilmThatCannotBeWrittenPlaysFromAPrivateCopy) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  zmw::AnimationV1 one;
  one.title = "";
  one.palette = distinct_palette();
  one.screens = {numbered_block(0)};
  one.frames = {11, V1_WAIT_KEY, V1_END};
  const struct {
    const char* what;
    std::string bytes;
    zmw::Picture shown;
    std::vector<std::string> args;
    const char* script;
  } cases[] = {
      {"version 2 in the browser",
       zmw::write_v2(version_two_film()),
       full(version_two_film().screens[0]),
       {},
       "wait 1500\nkey ENTER\nwait 2500\n"},
      {"version 2 on the command line",
       zmw::write_v2(version_two_film()),
       full(version_two_film().screens[0]),
       {"FILM"},
       "wait 2500\n"},
      {"version 1 in the browser",
       zmw::write_v1(one),
       quarter(one.screens[0], 0),
       {},
       "wait 1500\nkey ENTER\nwait 2500\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_TRUE(make_folder(dir.path("anim")));
    ASSERT_TRUE(make_folder(dir.path("run")));
    write_file(dir.path("anim/FILM.ZM"), c.bytes);
    std::filesystem::permissions(dir.path("anim/FILM.ZM"), std::filesystem::perms(0444));
    write_file(dir.path("play.txt"),
               std::string(c.script) + "dump-png " + dir.path("shown.png") + "\nquit\n");
    std::vector<std::string> args = {"--display=none", "--script=" + dir.path("play.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_program(
        built_program("zmview"), args, dir.path("anim"),
        {"XDG_CONFIG_HOME=" + dir.path("cfg"), "XDG_RUNTIME_DIR=" + dir.path("run")}, RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shows(dir, "shown.png", {c.shown}));
    EXPECT_EQ(read_text(dir.path("anim/FILM.ZM")), c.bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("anim")),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("run")));
  }
}

// The same from a disk mounted read-only, in a namespace of its own.
constexpr int NO_MOUNT = 77;
constexpr const char* READ_ONLY_DISK_RUN = R"(
mount -t tmpfs none "$DISK" || exit 77
cp "$OUT/source.zm" "$DISK/FILM.ZM" || exit 1
mount -o remount,ro "$DISK" || exit 77
cd "$DISK" && "$VIEWER" --display=none --script="$OUT/play.txt"
status=$?
ls -A "$DISK" > "$OUT/listing.txt"
cp "$DISK/FILM.ZM" "$OUT/after.zm"
exit $status
)";

TEST(ConvertersE2e, AnOldFilmOnAReadOnlyDiskPlaysFromAPrivateCopy) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  if (run_program("/usr/bin/unshare", {"-Urm", "true"}, dir.path(""), {}, RUN_SECONDS).status != 0)
    GTEST_SKIP() << "no private mount namespace here";
  ASSERT_TRUE(make_folder(dir.path("disk")));
  ASSERT_TRUE(make_folder(dir.path("run")));
  const std::string bytes = zmw::write_v2(version_two_film());
  write_file(dir.path("source.zm"), bytes);
  write_file(dir.path("play.txt"),
             "wait 1500\nkey ENTER\nwait 2500\ndump-png " + dir.path("shown.png") + "\nquit\n");
  RunResult r = run_program(
      "/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", READ_ONLY_DISK_RUN}, dir.path(""),
      {"DISK=" + dir.path("disk"), "OUT=" + dir.path(""), "VIEWER=" + built_program("zmview"),
       "XDG_CONFIG_HOME=" + dir.path("cfg"), "XDG_RUNTIME_DIR=" + dir.path("run")},
      RUN_SECONDS);
  if (r.status == NO_MOUNT) GTEST_SKIP() << "no tmpfs mount in the namespace";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(shows(dir, "shown.png", {full(version_two_film().screens[0])}));
  EXPECT_EQ(read_text(dir.path("after.zm")), bytes);
  EXPECT_EQ(read_text(dir.path("listing.txt")), "FILM.ZM\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path("run")));
}

// A file ZM-CONV cannot convert is still reported as needing it.
TEST(ConvertersE2e, AVersionOneFilmStaysAndTheViewerSaysItNeedsUpgrading) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  zmw::AnimationV1 old;
  old.screens = {numbered_block(0)};
  old.frames = {1};
  const std::string bytes = zmw::write_v1(old);
  write_file(dir.path("OLD.ZM"), bytes);
  RunResult r = viewer(dir, "", "wait 3000\ndump-text screen.txt\nquit\n", {"OLD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(dir.path("OLD.ZM")), bytes);
  EXPECT_NE(read_text(dir.path("screen.txt")).find("UPGRADING NEEDED"), std::string::npos)
      << read_text(dir.path("screen.txt"));
}

// The pattern may be a film's host name without its extension.
TEST(ConvertersE2e, AConverterTakesAHostNameWithoutItsExtension) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  write_file(dir.path("old card.zm"), zmw::write_v2(version_two_film()));
  RunResult r = converter("zm-conv", dir, {"old card"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string now = read_text(dir.path("old card.zm"));
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now[0], 3);
}

TEST(ConvertersE2e, ExitStatusAndPlainLinesOfABatch) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  write_file(dir.path("A.ZM"), zmw::write_v2(version_two_film()));
  write_file(dir.path("B.ZM"), std::string("\x09", 1));
  RunResult r = converter("zm-conv", dir);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "FILE :         A.ZM >\nFILE :         B.ZM >  Versione sconosciuta\n");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  RunResult hidden = converter("zm-conv", dir, {"*.ZM", "hidden"});
  EXPECT_EQ(hidden.out, "");
}

// A DOS name holds code page 437 (\x9A and \x90 for these two, C1 controls
// to a terminal): the plain lines carry the UTF-8 of what they show.
TEST(ConvertersE2e, PlainLinesCarryTheNamesCharactersAsUtf8) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  write_file(dir.path("\xC3\xBC\xC3\xA9.zm"), zmw::write_v2(version_two_film()));
  RunResult r = converter("zm-conv", dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "FILE :        \xC3\x9C\xC3\x89.ZM >\n");
}

}  // namespace
