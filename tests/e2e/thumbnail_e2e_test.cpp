// zm-thumbnail gives the picture the viewer shows once a film's title has
// gone, scaled to the 4:3 shape: checked against the viewer's own dump for
// films of every version and for the commands that place and paint before
// the first picture; a film that cannot be played leaves nothing behind,
// and the film itself is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/thumbnail_support.h"

namespace {

bool have_programs() {
  // One missing program is enough to skip a test, even one that starts only zm-thumbnail.
  for (const char* p : {"zmview", "zm-conv", "zmconv12", "zm-thumbnail"})
    if (!file_exists(built_program(p))) return false;
  return true;
}

// File names in `args` may be relative: the program runs with `folder` as its working folder.
RunResult thumbnail(const std::vector<std::string>& args, const std::string& folder,
                    double seconds = DEFAULT_RUN_SECONDS) {
  return run_program(built_program("zm-thumbnail"), args, folder, {}, seconds);
}

// Colours far apart, so a wrong index or palette cannot pass.
zmw::Bytes spread_palette() {
  zmw::Bytes p(ZM_PALETTE_SIZE);
  for (size_t i = 0; i < 256; ++i) {
    // The remainder by 64 keeps every component in 0 to 63, the range of a VGA palette. Entry 1,
    // for example, becomes 7, 18, 40.
    p[3 * i] = static_cast<uint8_t>((i * 7) % 64);
    p[3 * i + 1] = static_cast<uint8_t>((i * 13 + 5) % 64);
    p[3 * i + 2] = static_cast<uint8_t>((i * 29 + 11) % 64);
  }
  return p;
}

// A version 3 film whose frame list starts with `before`, shows picture
// `first`, waits, and shows another.
std::string film_v3(const std::vector<uint16_t>& before, uint16_t first) {
  zmw::AnimationV3 a;
  a.title = "The opening title";
  a.palette = spread_palette();
  // The sizes of these three pictures are added up again in
  // AFilmThatCannotBePlayedLeavesNoPictureAndSaysWhy to find where the frame list starts; change
  // both together.
  a.pictures = {zmw::pattern_picture(81, 51, 100), zmw::solid_picture(320, 200, 9),
                zmw::pattern_picture(120, 90, 7)};
  zmw::Clip clip;
  clip.data = zmw::VoiceClipBuilder().voice(156, 0, zmw::square_wave(4000, 20)).end().bytes();
  a.clips = {clip};
  a.frames = before;
  // The entries of `before` come first, so they act on the screen before `first` is drawn. A
  // braced list in a range-for needs one element type, which is why the wait and the picture
  // number are made uint16_t.
  for (uint16_t e : {first, CMD_WAIT, static_cast<uint16_t>(FIRST_PICTURE_WAIT), uint16_t{1},
                     CMD_WAIT_KEY, CMD_END})
    a.frames.push_back(e);
  return zmw::write_v3(a);
}

// Screen blocks whose every tile differs from every other.
std::vector<zmw::Bytes> screens(int count) {
  std::vector<zmw::Bytes> out;
  for (int b = 0; b < count; ++b) {
    zmw::Bytes block(SCREEN_BLOCK_SIZE);
    for (size_t i = 0; i < block.size(); ++i) {
      size_t x = i % 320, y = i / 320;
      // The sum is cut to a byte, so it wraps at 256. x / 80 * 11 adds a step for each 80-pixel
      // column: block 1 at x = 80, y = 0 gives 240 + 0 + 50 + 11 = 301, stored as 45.
      block[i] = static_cast<uint8_t>(x * 3 + y * 7 + static_cast<size_t>(b) * 50 + x / 80 * 11);
    }
    out.push_back(block);
  }
  return out;
}

// `format` chooses how the two screens are divided: 0 whole, 1 quarters, 2 sixteenths. `first`
// counts in those units, so the 6 and 21 used in films() are more than a single screen's 4
// quarters or 16 sixteenths can supply.
std::string film_v2(uint8_t format, uint16_t first) {
  zmw::AnimationV2 a;
  a.screen_format = format;
  a.title = "Old title";
  a.palette = spread_palette();
  a.screens = screens(2);
  a.frames = {CMD_PLACE_FREE,
              CMD_POSITION,
              30,
              20,
              first,
              CMD_WAIT,
              static_cast<uint16_t>(FIRST_PICTURE_WAIT),
              0,
              CMD_WAIT_KEY,
              CMD_END};
  return zmw::write_v2(a);
}

// Version 1 lists hold pictures only, each shown for 100 ms: the first one
// stays up by being shown over and over.
std::string film_v1(uint8_t first, uint8_t then) {
  zmw::AnimationV1 a;
  a.title = "Very old";
  a.palette = spread_palette();
  a.screens = screens(2);
  // A hundred entries of 100 ms hold the first picture for 10 s before `then` replaces it. The
  // list is made of bytes, so picture numbers end at 255 here.
  a.frames = zmw::Bytes(100, first);
  a.frames.push_back(then);
  return zmw::write_v1(a);
}

// `film` holds the bytes of a complete film file, ready to be written out; `name` only labels a
// failure.
struct FilmCase {
  const char* name;
  std::string film;
};

// The version 3 cases put different commands before the same closing sequence from film_v3.
// Picture 2 is 120 x 90, so counted from 280, 170 it runs past the right and bottom edges of a 320
// x 200 screen, which is what the wrapping and keeping-inside cases need. The number 900 is far
// beyond the three pictures there are.
std::vector<FilmCase> films() {
  return {
      {"version 3, centred", film_v3({}, 0)},
      {"version 3, a full screen", film_v3({}, 1)},
      {"version 3, text, rectangle and moving placement before the picture",
       film_v3({CMD_TEXT_STYLE,
                3,
                2,
                200,
                CMD_TEXT,
                'Z',
                'M',
                ' ',
                'f',
                'i',
                'l',
                'm',
                0,
                CMD_FILL_RECT,
                10,
                120,
                150,
                190,
                77,
                CMD_PLACE_FREE,
                CMD_POSITION,
                250,
                150,
                CMD_MOVE_RIGHT,
                CMD_MOVE_UP},
               2)},
      {"version 3, wrapping at the edges", film_v3({CMD_PLACE_WRAP, CMD_POSITION, 280, 170}, 2)},
      {"version 3, kept inside the screen", film_v3({CMD_PLACE_INSIDE, CMD_POSITION, 280, 170}, 2)},
      {"version 3, waits, a loop, a sound and numbers past the pictures first",
       film_v3({CMD_WAIT,
                30,
                CMD_LOOP_START,
                2,
                CMD_FILL_RECT,
                0,
                0,
                40,
                40,
                5,
                CMD_LOOP_END,
                CMD_SOUND_ONCE,
                0,
                900,
                CMD_SKIP_FIVE,
                1,
                2,
                3,
                4,
                5,
                CMD_SPEED_SLOWEST},
               0)},
      {"version 2, whole screens", film_v2(0, 1)},
      {"version 2, quarters", film_v2(1, 6)},
      {"version 2, sixteenths", film_v2(2, 21)},
      {"version 1, plain list", film_v1(2, 1)},
      {"version 1, screen and tile numbers", film_v1(23, 11)},
  };
}

TEST(Thumbnail, IsTheViewersFirstPictureScaledForEveryVersion) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  for (const FilmCase& c : films()) {
    SCOPED_TRACE(c.name);
    RgbImage shot;
    std::string why;
    // The viewer's picture does not depend on the thumbnail size, so it is taken once for each
    // film and compared with all four sizes below. A failure here ends the whole test, since there
    // is nothing to compare with.
    ASSERT_TRUE(viewer_first_picture(c.film, shot, why)) << why;
    TempFolder dir;
    write_file(dir.path("film.zm"), c.film);
    struct stat before {};
    ASSERT_EQ(stat(dir.path("film.zm").c_str(), &before), 0);
    // The argument is the width; at 4:3 the heights are 96, 192, 75 and 480. 640 is twice the
    // width of the film's screen, so enlarging is tried as well as shrinking.
    for (int size : {128, 256, 100, 640}) {
      SCOPED_TRACE(size);
      RunResult r = thumbnail({"-s", std::to_string(size), "film.zm", "out.png"}, dir.path(""));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      RgbImage picture;
      ASSERT_TRUE(read_png(dir.path("out.png"), picture));
      EXPECT_TRUE(thumbnail_matches(picture, shot, size));
    }
    // Read, never written: the same bytes and the same time stamp.
    struct stat after {};
    ASSERT_EQ(stat(dir.path("film.zm").c_str(), &after), 0);
    EXPECT_EQ(read_text(dir.path("film.zm")), c.film);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The nanoseconds matter: a rewrite with the same bytes within the same second would show up
    // only here.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

// The most a film holds: 1000 full-screen pictures, 64 MB; the one shown
// first is the last in the file.
TEST(Thumbnail, TheBiggestFilmGivesTheViewersPictureToo) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  zmw::AnimationV3 a;
  a.title = "The biggest film";
  a.palette = spread_palette();
  // The pattern number is cut to a byte: picture 999 gets 6993 modulo 256, which is 81.
  for (int i = 0; i < ZM_MAX_PICTURES; ++i)
    a.pictures.push_back(zmw::pattern_picture(320, 200, static_cast<uint8_t>(i * 7)));
  a.frames = {999, CMD_WAIT, FIRST_PICTURE_WAIT, 0, CMD_WAIT_KEY, CMD_END};
  const std::string film = zmw::write_v3(a);
  // The pixels alone are 1000 * 320 * 200 = 64000000 bytes, so a larger file means that all the
  // pictures were written, with the header and records on top.
  ASSERT_GT(film.size(), size_t{64000000});
  RgbImage shot;
  std::string why;
  ASSERT_TRUE(viewer_first_picture(film, shot, why)) << why;
  TempFolder dir;
  write_file(dir.path("big.zm"), film);
  RunResult r = thumbnail({"-s", "256", "big.zm", "big.png"}, dir.path(""));
  EXPECT_EQ(r.status, 0) << r.err;
  RgbImage picture;
  ASSERT_TRUE(read_png(dir.path("big.png"), picture));
  EXPECT_TRUE(thumbnail_matches(picture, shot, 256));
}

// Files of the folder other than the ones named.
std::vector<std::string> leftovers(const TempFolder& dir, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  // With -A, ls also lists names that begin with a dot, so a hidden temporary is found too, while
  // "." and ".." stay out.
  RunResult r = run_program("/bin/ls", {"-A", dir.root()});
  for (const std::string& name : lines_of(r.out)) {
    bool expected = false;
    // The check goes one way: a name in `known` that is absent from the folder is not reported.
    // Tests that need a file to exist must check that themselves.
    for (const std::string& k : known) expected = expected || k == name;
    if (!expected) out.push_back(name);
  }
  return out;
}

TEST(Thumbnail, AFilmThatCannotBePlayedLeavesNoPictureAndSaysWhy) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  std::string whole = film_v3({}, 0);
  // CMD_END stands before everything film_v3 adds, so the list is over before its first picture
  // although the file is complete.
  std::string no_picture = film_v3({CMD_END}, 0);
  // Header, three picture records and the pixels, 4131 + 64000 + 10800 = 78931 bytes of them, come
  // before the frame list. The cut six bytes further on leaves three of the list's six 16-bit
  // entries.
  const size_t frame_list_start =
      ANIMATION_HEADER_SIZE + 3 * PICTURE_RECORD_SIZE + 81 * 51 + 320 * 200 + 120 * 90;
  // The first byte of the file carries the version.
  std::string unknown = whole;
  unknown[0] = 7;
  zmw::AnimationV3 bad_size;
  // One pixel more than the 320 the screen is wide, to meet the limit exactly.
  bad_size.pictures = {zmw::solid_picture(321, 10, 1)};
  bad_size.frames = {0};
  zmw::AnimationV3 bad_check;
  bad_check.author = "Someone";
  // The check value is set by hand so that it does not fit the author's name; the rest of this
  // film is in order.
  bad_check.author_check_value = 1234;
  bad_check.pictures = {zmw::solid_picture(10, 10, 1)};
  bad_check.frames = {0};
  zmw::AnimationV2 no_screens;
  no_screens.frames = {0};
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"header only", whole.substr(0, ANIMATION_HEADER_SIZE)},
      {"cut in the first picture", whole.substr(0, ANIMATION_HEADER_SIZE + 100)},
      {"cut in the frame list", whole.substr(0, frame_list_start + 6)},
      {"cut in the sound clip", whole.substr(0, whole.size() - 10)},
      {"unknown version", unknown},
      {"a picture wider than the screen", zmw::write_v3(bad_size)},
      {"a wrong author check", zmw::write_v3(bad_check)},
      {"ends before any picture", no_picture},
      {"version 2 without screens", zmw::write_v2(no_screens)},
      {"version 2 cut short", film_v2(1, 6).substr(0, 70000)},
      {"version 1 cut short", film_v1(2, 1).substr(0, 100000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    write_file(dir.path("film.zm"), c.file);
    RunResult r = thumbnail({"-s", "128", "film.zm", "out.png"}, dir.path(""));
    // Status 1 stands for a film that cannot be used; a command line that cannot be used gives 2.
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the very start, so the message has to begin with the
    // program and the film's name.
    EXPECT_EQ(r.err.rfind("zm-thumbnail: film.zm: ", 0), 0u) << r.err;
    // Neither out.png nor a temporary may remain, whatever point the reading had reached.
    EXPECT_EQ(leftovers(dir, {"film.zm"}), std::vector<std::string>{});
  }
}

// What a file manager may hand over instead of a film: nothing hangs,
// nothing is followed, and a link in the output's place is replaced.
TEST(Thumbnail, FoldersFifosAndLinksAreMetSafely) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  write_file(dir.path("film.zm"), film_v3({}, 0));
  ASSERT_EQ(mkfifo(dir.path("fifo.zm").c_str(), 0600), 0);
  ASSERT_TRUE(make_folder(dir.path("folder.zm")));
  for (const char* input : {"fifo.zm", "folder.zm", "missing.zm"}) {
    SCOPED_TRACE(input);
    // Nobody writes to the fifo, so a blocking open would wait forever. The limit of 5 s turns
    // such a hang into timed_out.
    RunResult r = thumbnail({"-s", "64", input, "out.png"}, dir.path(""), 5);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(file_exists(dir.path("out.png")));
  }
  write_file(dir.path("precious"), "keep me");
  // The link's target is relative, so it leads to the file "precious" beside it. Output written
  // through the link would overwrite that file.
  ASSERT_EQ(symlink("precious", dir.path("link.png").c_str()), 0);
  RunResult r = thumbnail({"-s", "64", "film.zm", "link.png"}, dir.path(""));
  EXPECT_EQ(r.status, 0) << r.err;
  // The old text shows that the link was not followed; the picture read from link.png below shows
  // that the output did arrive under the name asked for.
  EXPECT_EQ(read_text(dir.path("precious")), "keep me");
  RgbImage picture;
  EXPECT_TRUE(read_png(dir.path("link.png"), picture));
  EXPECT_EQ(picture.width, 64);
  // A failed run leaves an older picture as it was.
  write_file(dir.path("cut.zm"), film_v3({}, 0).substr(0, 1000));
  // Taken before the failing run, to compare with afterwards. cut.zm ends after 1000 bytes, long
  // before the pixels of the first picture are complete.
  std::string old = read_text(dir.path("link.png"));
  EXPECT_EQ(thumbnail({"-s", "64", "cut.zm", "link.png"}, dir.path("")).status, 1);
  EXPECT_EQ(read_text(dir.path("link.png")), old);
  // out.png is not among the known names, so this also confirms that the three unusable inputs
  // left nothing.
  EXPECT_EQ(leftovers(dir, {"film.zm", "fifo.zm", "folder.zm", "precious", "link.png", "cut.zm"}),
            std::vector<std::string>{});
}

TEST(Thumbnail, ACommandLineItCannotUseIsRefusedTheGnuWay) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  write_file(dir.path("film.zm"), film_v3({}, 0));
  // In turn: too few names, too many, a size of zero, one that is no number, one too large, an
  // empty one, an option without its value, and an unknown option. film.zm is a good film, so only
  // the command line can be the cause of a refusal.
  const std::vector<std::vector<std::string>> cases = {
      {"film.zm"},
      {"film.zm", "a.png", "b.png"},
      {"-s", "0", "film.zm", "out.png"},
      {"-s", "big", "film.zm", "out.png"},
      {"-s", "99999", "film.zm", "out.png"},
      {"--size=", "film.zm", "out.png"},
      {"film.zm", "out.png", "-s"},
      {"--frobnicate", "film.zm", "out.png"},
  };
  for (const auto& args : cases) {
    // Only the first argument is shown, so several cases share the label "-s" or "film.zm"; the
    // message in r.err helps to tell them apart.
    SCOPED_TRACE(args.front());
    RunResult r = thumbnail(args, dir.path(""));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = lines_of(r.err);
    // This has to stop the test, because both lines are read by index next: the complaint first,
    // then the hint.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("zm-thumbnail: ", 0), 0u);
    EXPECT_EQ(lines[1], "Try 'zm-thumbnail --help' for more information.");
    EXPECT_FALSE(file_exists(dir.path("out.png")));
  }
  // Every spelling of the size gives the same picture.
  for (const auto& size : std::vector<std::vector<std::string>>{
           {"-s", "96"}, {"-s96"}, {"--size=96"}, {"--size", "96"}}) {
    std::vector<std::string> args = size;
    // The size goes in front and the two file names follow, whether the size took one argument or
    // two.
    args.insert(args.end(), {"film.zm", "out.png"});
    RunResult r = thumbnail(args, dir.path(""));
    EXPECT_EQ(r.status, 0) << r.err;
    RgbImage picture;
    ASSERT_TRUE(read_png(dir.path("out.png"), picture));
    EXPECT_EQ(picture.width, 96);
    // 96 * 3 / 4 = 72, the 4:3 shape.
    EXPECT_EQ(picture.height, 72);
  }
}

TEST(Thumbnail, AnOutputThatIsTheFilmItselfIsRefused) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  const std::string film = film_v3({}, 0);
  write_file(dir.path("film.zm"), film);
  ASSERT_EQ(symlink("film.zm", dir.path("link.png").c_str()), 0);
  // A hard link has no target to follow: it is a second name for the same file, which only the
  // file's identity (device and inode) gives away.
  ASSERT_EQ(link(dir.path("film.zm").c_str(), dir.path("hard.png").c_str()), 0);
  // Comparing the names as typed would catch the first case alone. Unlike the link to another file
  // in FoldersFifosAndLinksAreMetSafely, which is replaced, a link to the film is refused.
  for (const char* output : {"film.zm", "link.png", "hard.png", "./film.zm"}) {
    SCOPED_TRACE(output);
    RunResult r = thumbnail({"-s", "64", "film.zm", output}, dir.path(""));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is the film itself"), std::string::npos) << r.err;
    // Checked after every try, as the next one reads the same film again.
    EXPECT_EQ(read_text(dir.path("film.zm")), film);
  }
  EXPECT_EQ(leftovers(dir, {"film.zm", "link.png", "hard.png"}), std::vector<std::string>{});
}

// Where TMPDIR names no folder the working folder goes elsewhere, as the
// exporter's does; a run ended by a signal leaves nothing, and what a killed
// one left goes with the next run.
TEST(Thumbnail, SignalsKillsAndABadTmpdirLeaveNothingBehind) {
  if (!have_programs()) GTEST_SKIP() << "programs not built";
  TempFolder dir;
  ASSERT_TRUE(make_folder(dir.path("run")));
  write_file(dir.path("film.zm"), film_v3({}, 0));
  // TMPDIR leads nowhere, so the program has to use another place; XDG_RUNTIME_DIR offers a folder
  // of the test's own, whose contents can be inspected at the end.
  const std::vector<std::string> env = {"TMPDIR=/nonexistent",
                                        "XDG_RUNTIME_DIR=" + dir.path("run")};
  const std::vector<std::string> argv = {built_program("zm-thumbnail"), "-s", "64",
                                         dir.path("film.zm"), dir.path("out.png")};
  // An undisturbed run first: it shows that the fallback works and puts out.png in place.
  // run_program takes the program apart from its arguments, so argv[0] is left out of the list;
  // BackgroundProcess::start below takes the whole of argv.
  RunResult first = run_program(argv[0], {argv.begin() + 1, argv.end()}, dir.path(""), env);
  ASSERT_EQ(first.status, 0) << first.err;
  // The fixed seed gives the same series of delays in every run of the test.
  std::mt19937 random(2112);
  for (int k = 0; k < 40; ++k) {
    // Runs 0 to 19 get SIGTERM and 20 to 39 SIGKILL. The order matters: remains of a killed run
    // could otherwise be blamed on a later SIGTERM.
    const int number = k < 20 ? SIGTERM : SIGKILL;
    SCOPED_TRACE(testing::Message() << "run " << k << ", signal " << number);
    BackgroundProcess p;
    ASSERT_TRUE(p.start(argv, env, dir.path("log.txt")));
    // A delay of 0 to 19999 microseconds lets the signal arrive at different stages of the work,
    // perhaps even after its end.
    usleep(static_cast<useconds_t>(random() % 20000));
    p.signal(number);
    // A negative result means that it is still running. The exact status is left open, since the
    // program may have finished before the signal came.
    ASSERT_GE(p.wait(DEFAULT_RUN_SECONDS), 0);
    // SIGKILL cannot be caught, so a killed run has no chance to tidy up; its remains are looked
    // for only after the last run.
    if (number == SIGTERM) {
      EXPECT_EQ(leftovers(dir, {"film.zm", "out.png", "run", "log.txt"}),
                std::vector<std::string>{});
    }
  }
  // This run is left to finish, and is the one that has to clear away what the twenty killed runs
  // may have left.
  RunResult last = run_program(argv[0], {argv.begin() + 1, argv.end()}, dir.path(""), env);
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(leftovers(dir, {"film.zm", "out.png", "run", "log.txt"}), std::vector<std::string>{});
  std::vector<std::string> in_run;
  for (const auto& e : std::filesystem::directory_iterator(dir.path("run")))
    in_run.push_back(e.path().filename().string());
  // The check above accepts the folder "run" without looking inside, so its contents are listed
  // here: no working folder may remain in it.
  EXPECT_EQ(in_run, std::vector<std::string>{});
}

}  // namespace
