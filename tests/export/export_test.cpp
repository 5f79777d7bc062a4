// zm-export as a user runs it: the lossless video is, frame for frame, the
// display of the viewer at the same virtual times; the GIF's frames and
// delays are the film's; the WAV is what the viewer records; films that
// cannot be played and bad command lines are said, with their statuses, and
// leave nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/export/export_fixture.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/e2e/window_probe.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t TEST_SPEED = 3;  // 20 ms before each picture
constexpr Nanos FRAME = NS_PER_S / 70;

// Three pictures of their own colours and sizes, a text and a rectangle,
// a wait, then the end: a few seconds of playback with a title.
std::string small_film() {
  zmw::AnimationV3 a;
  a.title = "EXPORT";
  a.pictures = {zmw::solid_picture(64, 40, 40), zmw::pattern_picture(320, 200, 7),
                zmw::solid_picture(100, 60, 200)};
  a.frames = {0,
              1,
              CMD_POSITION,
              10,
              20,
              2,
              CMD_TEXT_STYLE,
              2,
              3,
              15,
              CMD_TEXT,
              'H',
              'I',
              0,
              CMD_FILL_RECT,
              5,
              5,
              60,
              30,
              90,
              CMD_WAIT,
              12,
              0,
              CMD_END};
  return zmw::write_v3(a);
}

// Pictures 0 and 1 for ever: it loops without an end.
std::string endless_film() {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(80, 50, 60), zmw::solid_picture(80, 50, 120)};
  a.frames = {0, 1};
  return zmw::write_v3(a);
}

// A film with a clip of `seconds` at 4000 bytes a second and `frames`:
// pictures 0 and 1 of colours 40 and 120.
std::string film_with_clip(double seconds, const std::vector<uint16_t>& frames) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(100, 80, 40), zmw::solid_picture(120, 90, 120)};
  zmw::VoiceClipBuilder clip;
  clip.voice(6, 0, zmw::square_wave(static_cast<uint32_t>(seconds * 4000), 40)).end();
  zmw::Clip sound;
  sound.data = clip.bytes();
  a.clips = {sound};
  a.frames = frames;
  return zmw::write_v3(a);
}

// Colour i of the test palette as the display shows it.
uint32_t shown_colour(int i) {
  static const auto palette = zmw::test_palette();
  auto c = [&](int k) -> uint32_t {
    const uint8_t v = palette[static_cast<size_t>(3 * i + k)];
    return static_cast<uint8_t>(v * 4 + v / 16);
  };
  return (c(0) << 16) | (c(1) << 8) | c(2);
}

constexpr const char* SOUND_DEVICES[] = {"--sound=speaker", "--sound=card"};

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zm-export"))) GTEST_SKIP() << "zm-export not built";
  }
  // The film placed as the export places it, for a run of the viewer.
  ViewerRun reference(const std::string& film, uint8_t speed = TEST_SPEED) {
    make_folder(dir_.path("ref"));
    write_file(dir_.path("ref/FILM.ZM"), film);
    write_file(dir_.path("ref/ZMVIEW.CFG"), settings_file(speed, 1, 0));
    return play_in_viewer(dir_.path("ref"));
  }
  // The files in the test folder but the reference's: what an export left.
  std::vector<std::string> left_behind(const std::vector<std::string>& expected) {
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(dir_.root())) {
      std::string name = e.path().filename().string();
      if (name == "ref" || name == "film.zm") continue;
      bool known = false;
      for (const std::string& x : expected) known = known || x == name;
      if (!known) extra.push_back(name);
    }
    return extra;
  }
  TempFolder dir_;
};

// The picture of `run` shown at `at`: the last frame that started by then.
const Picture* shown_at(const ViewerRun& run, Nanos at) {
  const Picture* found = nullptr;
  for (const Picture& p : run.frames)
    if (p.at <= at) found = &p;
  return found;
}

TEST_F(Export, LosslessVideoIsTheViewersDisplayFrameForFrame) {
  write_file(dir_.path("film.zm"), small_film());
  RunResult r = run_export({"--lossless", "--speed=3", "--sound=speaker", "--size=960x600",
                            dir_.path("film.zm"), dir_.path("out.mkv")});
  ASSERT_EQ(r.status, 0) << r.err;
  ViewerRun ref = reference(small_film());
  ASSERT_GT(ref.frames.size(), 10u);
  Video v = decode_video(dir_.path("out.mkv"));
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.width, 960);
  EXPECT_EQ(v.height, 600);
  // 960 x 600 shows at 4:3 with pixels of 5:6.
  EXPECT_EQ(v.aspect_num * 6, v.aspect_den * 5);
  ASSERT_GE(v.frames.size(), 2u);
  // Each picture is the display at every frame start until the next picture
  // (times in Matroska's milliseconds), and no change of the display is
  // missing: the frames between two pictures show the earlier one.
  size_t next_ref = 0;
  for (size_t i = 0; i < v.frames.size(); ++i) {
    Picture got = shrink(v.frames[i], 3, 3);
    Nanos from = v.frames[i].at;
    Nanos until = i + 1 < v.frames.size() ? v.frames[i + 1].at : ref.end;
    int covered = 0;
    for (; next_ref < ref.frames.size() && ref.frames[next_ref].at < until - NS_PER_MS / 2;
         ++next_ref) {
      const Picture& want = ref.frames[next_ref];
      ASSERT_EQ(got.rgb, want.rgb)
          << "frame " << i << " at " << from << " ns, display at " << want.at << " ns";
      ++covered;
    }
    // The last picture repeats at the end, so the video lasts as long.
    if (i + 1 < v.frames.size()) {
      EXPECT_GT(covered, 0) << "frame " << i;
    }
  }
  EXPECT_EQ(next_ref, ref.frames.size());
  EXPECT_NEAR(static_cast<double>(v.frames.back().at), static_cast<double>(ref.end), NS_PER_MS);
  EXPECT_EQ(left_behind({"out.mkv"}), std::vector<std::string>{});
}

TEST_F(Export, GifHasTheFilmsColoursFramesAndDelays) {
  write_file(dir_.path("film.zm"), small_film());
  RunResult r =
      run_export({"--speed=3", "--sound=none", dir_.path("film.zm"), dir_.path("out.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  ViewerRun ref = reference(small_film());
  GifMovie gif = decode_gif(dir_.path("out.gif"));
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  EXPECT_FALSE(gif.loops);
  // The delays carry their rounding: the whole lasts as the film did.
  EXPECT_EQ(gif.total_hundredths, (ref.end + 5 * NS_PER_MS) / (10 * NS_PER_MS));
  ASSERT_GE(gif.frames.size(), 2u);
  // Each frame, shown when its delays say, is the display then, within the
  // two hundredths a frame lasts at least.
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    bool matches = false;
    const auto at = static_cast<int64_t>(gif.frames[i].at);
    const auto slack = static_cast<int64_t>(20 * NS_PER_MS);
    for (int64_t t = at - slack; t <= at + slack && !matches;
         t += static_cast<int64_t>(FRAME / 2)) {
      const Picture* want = t < 0 ? nullptr : shown_at(ref, static_cast<Nanos>(t));
      matches = want != nullptr && want->rgb == gif.frames[i].rgb;
    }
    EXPECT_TRUE(matches) << "frame " << i << " at " << gif.frames[i].at;
  }
  // The last picture of the film is the GIF's last.
  EXPECT_EQ(gif.frames.back().rgb, ref.frames.back().rgb);
}

// Every frame of a GIF as ImageMagick shows it (its own decoder, which
// honours each frame's transparent colour), as 0xRRGGBB pictures.
std::vector<std::vector<uint32_t>> frames_by_imagemagick(const std::string& gif,
                                                         const std::string& raw) {
  std::vector<std::vector<uint32_t>> frames;
  if (run_program("convert", {gif, "-coalesce", "rgb:" + raw}).status != 0) return frames;
  const std::string bytes = read_text(raw, size_t{1} << 30);
  constexpr size_t PIXELS = 320 * 200, FRAME_BYTES = 3 * PIXELS;
  for (size_t at = 0; at + FRAME_BYTES <= bytes.size(); at += FRAME_BYTES) {
    std::vector<uint32_t> rgb(PIXELS);
    for (size_t i = 0; i < PIXELS; ++i) {
      auto c = [&](size_t k) { return uint32_t{static_cast<uint8_t>(bytes[at + 3 * i + k])}; };
      rgb[i] = c(0) << 16 | c(1) << 8 | c(2);
    }
    frames.push_back(std::move(rgb));
  }
  return frames;
}

// The GIF's frames, each made of the pixels that changed over the frame
// before, are the distinct pictures --frames writes, in their order (a
// picture shown less than two hundredths is taken over by the next), the
// title's fades and the film's last picture among them.
TEST_F(Export, GifFramesDecodedByAnotherReaderAreThePngFrames) {
  write_file(dir_.path("film.zm"), small_film());
  ASSERT_EQ(
      run_export({"--speed=3", "--sound=none", dir_.path("film.zm"), dir_.path("out.gif")}).status,
      0);
  ASSERT_EQ(run_export(
                {"--frames", "--speed=3", "--sound=none", dir_.path("film.zm"), dir_.path("p.png")})
                .status,
            0);
  std::vector<std::vector<uint32_t>> pngs;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "p-%04d.png", n);
    RgbImage image;
    if (!read_png(dir_.path(name), image)) break;
    std::vector<uint32_t> rgb(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        rgb[static_cast<size_t>(y) * image.width + x] = image.at(x, y);
    pngs.push_back(std::move(rgb));
  }
  ASSERT_GE(pngs.size(), 3u);
  const auto gif = frames_by_imagemagick(dir_.path("out.gif"), dir_.path("frames.rgb"));
  ASSERT_GE(gif.size(), 2u);
  size_t next = 0;
  for (size_t i = 0; i < gif.size(); ++i) {
    while (next < pngs.size() && pngs[next] != gif[i]) ++next;
    ASSERT_LT(next, pngs.size()) << "GIF frame " << i << " is no PNG frame after the one before";
  }
  EXPECT_EQ(gif.front(), pngs.front());
  EXPECT_EQ(gif.back(), pngs.back());
}

bool same_picture(const RgbImage& image, const Picture& p) {
  if (image.width != p.width || image.height != p.height) return false;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (image.at(x, y) != p.rgb[static_cast<size_t>(y) * p.width + x]) return false;
  return true;
}

TEST_F(Export, PngIsThePictureShownAtTheMomentAsked) {
  write_file(dir_.path("film.zm"), small_film());
  ViewerRun ref = reference(small_film());
  ASSERT_FALSE(ref.frames.empty());
  // The moment given, and by default the first picture after the title
  // sequence: picture 0, the solid one, centred on the film's colour 0.
  RunResult at = run_export(
      {"--at=1.7", "--speed=3", "--sound=speaker", dir_.path("film.zm"), dir_.path("at.png")});
  ASSERT_EQ(at.status, 0) << at.err;
  RunResult first =
      run_export({"--speed=3", "--sound=speaker", dir_.path("film.zm"), dir_.path("first.png")});
  ASSERT_EQ(first.status, 0) << first.err;
  RgbImage image;
  ASSERT_TRUE(read_png(dir_.path("at.png"), image));
  EXPECT_TRUE(same_picture(image, *shown_at(ref, 1700 * NS_PER_MS)));
  ASSERT_TRUE(read_png(dir_.path("first.png"), image));
  EXPECT_EQ(image.at(160, 100), shown_colour(40));
  EXPECT_EQ(image.at(5, 5), shown_colour(0));
  bool shown = false;
  for (const Picture& p : ref.frames) shown = shown || same_picture(image, p);
  EXPECT_TRUE(shown);
}

// The film waits seconds for its clip, which raises nothing until its end
// on the card: the export still plays all of the clip and what follows.
TEST_F(Export, AFilmWaitingForALongClipPlaysToItsEndOnEitherDevice) {
  constexpr double CLIP_S = 3;
  const struct {
    const char* what;
    std::vector<uint16_t> frames;
    int last_colour;
  } films[] = {
      {"wait for the sound", {0, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, 1, CMD_WAIT, 10, CMD_END}, 120},
      {"end after the sound", {0, CMD_SOUND_ONCE, 0, CMD_END_AFTER_SOUND}, 40},
  };
  for (const auto& f : films) {
    write_file(dir_.path("film.zm"), film_with_clip(CLIP_S, f.frames));
    for (const char* device : SOUND_DEVICES) {
      SCOPED_TRACE(std::string(f.what) + ", " + device);
      RunResult r = run_export({device, "--lossless", "--size=320x200", "--no-title",
                                dir_.path("film.zm"), dir_.path("out.mkv")});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("--duration"), std::string::npos) << r.err;
      Video v = decode_video(dir_.path("out.mkv"));
      ASSERT_TRUE(v.ok);
      ASSERT_FALSE(v.frames.empty());
      // The first picture's delay, the clip, then what comes after it.
      const auto clip_ns = static_cast<Nanos>(CLIP_S * NS_PER_S);
      EXPECT_GE(v.frames.back().at, clip_ns);
      EXPECT_LT(v.frames.back().at, clip_ns + 500 * NS_PER_MS);
      EXPECT_EQ(v.frames.back().rgb[100 * 320 + 160], shown_colour(f.last_colour));
      // The clip is heard to its end.
      size_t last_heard = 0;
      for (size_t i = 0; i < v.samples.size(); ++i)
        if (std::abs(v.samples[i]) > 1000) last_heard = i;
      EXPECT_GE(last_heard, static_cast<size_t>(48000 * CLIP_S));
    }
  }
}

// The list ends, but only once a clip that repeats for ever on the card has
// ended: the export is bounded as a film that never ends is, and says so.
TEST_F(Export, AWaitForAnEndlessClipIsCutByTheDefaultDuration) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(32, 32, 9)};
  zmw::VoiceClipBuilder clip;
  clip.repeat(0xFFFF).voice(6, 0, zmw::square_wave(400, 40)).repeat_end().end();
  zmw::Clip sound;
  sound.data = clip.bytes();
  a.clips = {sound};
  a.frames = {0, CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, CMD_END};
  write_file(dir_.path("film.zm"), zmw::write_v3(a));
  RunResult r =
      run_export({"--sound=card", "--no-title", dir_.path("film.zm"), dir_.path("out.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cut at 60 s by the default --duration"), std::string::npos) << r.err;
  GifMovie gif = decode_gif(dir_.path("out.gif"));
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.total_hundredths, 6000);
}

// The first picture comes after seconds of sound: it is still the picture
// the export gives by default.
TEST_F(Export, APictureAfterALongSoundIsTheDefaultPng) {
  write_file(dir_.path("film.zm"),
             film_with_clip(3, {CMD_SOUND_ONCE, 0, CMD_WAIT_SOUND, 1, CMD_WAIT, 10, CMD_END}));
  for (const char* device : SOUND_DEVICES) {
    SCOPED_TRACE(device);
    RunResult r = run_export({device, dir_.path("film.zm"), dir_.path("first.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    RgbImage image;
    ASSERT_TRUE(read_png(dir_.path("first.png"), image));
    EXPECT_EQ(image.at(160, 100), shown_colour(120));
  }
}

TEST_F(Export, EndlessFilmStopsAfterItsFirstFullPassAndLoops) {
  write_file(dir_.path("film.zm"), endless_film());
  RunResult r = run_export(
      {"--speed=8", "--sound=none", "--no-title", dir_.path("film.zm"), dir_.path("out.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("--duration"), std::string::npos) << r.err;
  GifMovie gif = decode_gif(dir_.path("out.gif"));
  ASSERT_TRUE(gif.ok);
  EXPECT_TRUE(gif.loops);
  // Pictures 0 and 1, 100 ms apart: the pass ends as the second delay
  // before picture 0 again begins, well before the 60 seconds.
  EXPECT_GT(gif.total_hundredths, 20);
  EXPECT_LT(gif.total_hundredths, 60);
  // Picture 1 (colour 120 of the palette) stands last.
  EXPECT_EQ(gif.frames.back().rgb[100 * 320 + 160], shown_colour(120));
}

TEST_F(Export, DurationCutsTheFilmExactly) {
  write_file(dir_.path("film.zm"), endless_film());
  // Cut before the end of its first pass (a third of a second).
  RunResult r = run_export({"--duration=0.25", "--lossless", "--size=320x200", "--sound=none",
                            dir_.path("film.zm"), dir_.path("out.mkv")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Said, since the film would have gone on.
  EXPECT_NE(r.err.find("--duration"), std::string::npos) << r.err;
  Video v = decode_video(dir_.path("out.mkv"));
  ASSERT_TRUE(v.ok);
  ASSERT_FALSE(v.frames.empty());
  EXPECT_EQ(v.frames.back().at, 250 * NS_PER_MS);
}

TEST_F(Export, WavIsWhatTheViewerRecordsOnEitherDevice) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(32, 32, 9)};
  // Three seconds, which the card plays in one transfer.
  zmw::VoiceClipBuilder clip;
  clip.voice(156, 0, zmw::square_wave(30000, 40)).end();
  zmw::Clip sound;
  sound.data = clip.bytes();
  a.clips = {sound};
  a.frames = {CMD_SOUND_ONCE, 0, 0, CMD_WAIT_SOUND, CMD_END};
  write_file(dir_.path("film.zm"), zmw::write_v3(a));
  const struct {
    const char* option;
    uint8_t device, card_flag;
  } devices[] = {{"--sound=speaker", 1, 0}, {"--sound=card", 2, 1}};
  for (const auto& d : devices) {
    SCOPED_TRACE(d.option);
    RunResult r = run_export({d.option, dir_.path("film.zm"), dir_.path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The viewer itself, the film at the root of a drive that lists the same
    // as the export's.
    make_folder(dir_.path("view"));
    make_folder(dir_.path("cfg/zmview"));
    write_file(dir_.path("view/FILM.ZM"), zmw::write_v3(a));
    write_file(dir_.path("view/ZMVIEW.CFG"), settings_file(8, d.device, d.card_flag));
    write_file(dir_.path("cfg/zmview/ZMVIEW.CFG"), settings_file(8, d.device, d.card_flag));
    RunResult v = run_program(built_program("zmview"),
                              {"--display=none", "--audio-out=" + dir_.path("viewer.wav"),
                               "--machine=drive=D:" + dir_.path("view"), "D:\\FILM.ZM"},
                              dir_.path("view"), {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
    ASSERT_EQ(v.status, 0) << v.err;
    std::string exported = read_text(dir_.path("out.wav"));
    std::string recorded = read_text(dir_.path("viewer.wav"));
    // Switch-on, the title, then the whole clip.
    ASSERT_GT(exported.size(), 44u + 2u * 48000u * 3u);
    // Sound was made, and it is the viewer's, sample for sample.
    EXPECT_NE(exported.substr(44).find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(exported.size(), recorded.size());
    EXPECT_TRUE(exported == recorded) << "the recordings differ";
  }
}

TEST_F(Export, OldVersionsPlayWithoutTheirFileChanging) {
  zmw::AnimationV2 v2;
  v2.title = "OLD";
  v2.screens = {zmw::Bytes(64000, 3), zmw::Bytes(64000, 5)};
  v2.frames = {0, 1};
  zmw::AnimationV1 v1;
  v1.title = "OLDER";
  v1.screens = {zmw::Bytes(64000, 4)};
  v1.frames = {0, 0};
  for (const std::string& film : {zmw::write_v2(v2), zmw::write_v1(v1)}) {
    write_file(dir_.path("film.zm"), film);
    RunResult r = run_export({"--duration=1", dir_.path("film.zm"), dir_.path("out.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(file_exists(dir_.path("out.png")));
    EXPECT_EQ(read_text(dir_.path("film.zm")), film);
  }
}

// The film's host name may leave out its extension, in any script.
TEST_F(Export, TheFilmMayBeNamedWithoutItsExtension) {
  for (const std::string name : {"MORNING", "with space", "\u00fcn\u00efc\u00f6d\u00e9"}) {
    SCOPED_TRACE(name);
    write_file(dir_.path(name + ".Zm"), small_film());
    RunResult r = run_export({"--duration=1", dir_.path(name), dir_.path("out.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir_.path("out.png")));
    std::remove(dir_.path("out.png").c_str());
  }
}

TEST_F(Export, RefusalsAndFailuresSayWhyAndLeaveNothing) {
  write_file(dir_.path("film.zm"), small_film());
  write_file(dir_.path("broken.zm"), std::string(ANIMATION_HEADER_SIZE, '\3'));
  mkfifo(dir_.path("pipe.zm").c_str(), 0600);
  const std::string film = dir_.path("film.zm");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{film, dir_.path("out.avi")}, 2, "cannot tell the format"},
      {{film}, 2, "FILM and OUT"},
      {{"--speed=13", film, dir_.path("out.mp4")}, 2, "--speed"},
      {{"--sound=loud", film, dir_.path("out.mp4")}, 2, "--sound"},
      {{"--size=319x200", film, dir_.path("out.mp4")}, 2, "--size"},
      {{"--at=1", film, dir_.path("out.gif")}, 2, "--at"},
      {{"--bogus", film, dir_.path("out.mp4")}, 2, "--bogus"},
      {{dir_.path("missing.zm"), dir_.path("out.mp4")}, 1, "FILE NOT FOUND"},
      {{dir_.path("broken.zm"), dir_.path("out.mp4")}, 1, "ERROR IN FILE ZM"},
      {{dir_.path("pipe.zm"), dir_.path("out.mp4")}, 1, "DEVICE ERROR"},
      {{film, dir_.path("no/such/out.mp4")}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    RunResult r = run_export(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  fs::remove(dir_.path("pipe.zm"));
  EXPECT_EQ(left_behind({"broken.zm"}), std::vector<std::string>{});
}

// Stopped, an export leaves nothing. Killed outright, it leaves its
// temporary, which names its owner: the next export in the folder removes it.
TEST_F(Export, AKilledExportLeavesNoFileAndNoTemporary) {
  write_file(dir_.path("film.zm"), endless_film());
  auto writing = [&] {
    for (const auto& e : fs::directory_iterator(dir_.root()))
      if (e.path().filename().string().rfind(".out.mp4.", 0) == 0) return true;
    return false;
  };
  for (int number : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(number);
    BackgroundProcess p;
    ASSERT_TRUE(p.start({built_program("zm-export"), "--duration=600", "--no-title",
                         dir_.path("film.zm"), dir_.path("out.mp4")},
                        {}, dir_.path("log.txt")));
    // Killed once its temporary is being written.
    ASSERT_TRUE(wait_until(writing, 20));
    p.signal(number);
    ASSERT_GE(p.wait(20), 0);
    if (number == SIGKILL) {
      ASSERT_TRUE(writing());
      RunResult next = run_export({"--no-title", dir_.path("film.zm"), dir_.path("out.png")});
      ASSERT_EQ(next.status, 0) << next.err;
    }
    EXPECT_EQ(left_behind({"log.txt", "out.png"}), std::vector<std::string>{});
  }
}

// A picture filling the screen in colour 200: where it lies in a frame is
// where that colour is.
std::string full_screen_film() {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(320, 200, 200)};
  a.frames = {0, CMD_WAIT, 50, 0, CMD_END};
  return zmw::write_v3(a);
}

// The width over the height of the film's picture in `image`: the
// rectangle of pixels far from the black around it.
double picture_shape(const RgbImage& image) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint32_t c = image.at(x, y);
      int level = static_cast<int>((c >> 16) & 0xFF) + static_cast<int>((c >> 8) & 0xFF) +
                  static_cast<int>(c & 0xFF);
      if (level < 3 * 64) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (x1 < 0) return 0;
  return static_cast<double>(x1 - x0 + 1) / (y1 - y0 + 1);
}

TEST_F(Export, EveryOutputShowsThePictureAtFourByThree) {
  for (const char* tool : {"ffmpeg", "gifsicle", "pngcheck"})
    if (!tool_available(tool)) GTEST_SKIP() << tool << " is not installed";
  write_file(dir_.path("film.zm"), full_screen_film());
  struct Case {
    const char* out;
    std::string size;  // "" for the kind's own
    bool lossless;
  } cases[] = {
      {"v.mp4", "", false},          {"v.mp4", "960x720", false},  {"v.mp4", "800x600", false},
      {"v.mp4", "1920x1080", false}, {"v.webm", "960x720", false}, {"v.mkv", "800x600", false},
      {"v.mkv", "", true},           {"v.mkv", "960x720", true},   {"v.gif", "", false},
      {"v.gif", "960x720", false},   {"v.png", "", false},         {"v.png", "800x600", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " " + c.size + (c.lossless ? " lossless" : ""));
    std::vector<std::string> args = {"--no-title", "--sound=none", "--duration=0.5"};
    if (!c.size.empty()) args.push_back("--size=" + c.size);
    if (c.lossless) args.push_back("--lossless");
    args.push_back(dir_.path("film.zm"));
    args.push_back(dir_.path(c.out));
    RunResult r = run_export(args);
    ASSERT_EQ(r.status, 0) << r.err;
    RgbImage image;
    double pixel_aspect = 1;  // a pixel's width over its height, as the file says
    if (std::string(c.out) == "v.png") {
      // pngcheck reads the pHYs chunk: X and Y pixels to the unit.
      RunResult check = run_program("pngcheck", {"-v", dir_.path(c.out)});
      EXPECT_EQ(check.status, 0) << check.out;
      unsigned per_x = 0, per_y = 0;
      size_t at = check.out.find("pHYs");
      ASSERT_NE(at, std::string::npos) << check.out;
      ASSERT_EQ(
          std::sscanf(check.out.c_str() + check.out.find(": ", at) + 2, "%ux%u", &per_x, &per_y), 2)
          << check.out;
      pixel_aspect = static_cast<double>(per_y) / per_x;
      ASSERT_TRUE(read_png(dir_.path(c.out), image));
    } else {
      // The last picture, stretched by ffmpeg to the shape the file asks for
      // (the stream's sample aspect, the GIF's pixel aspect byte), as a
      // player shows it.
      RunResult shown =
          run_program("ffmpeg", {"-v", "error", "-i", dir_.path(c.out), "-fps_mode", "passthrough",
                                 "-vf", "scale=trunc(iw*sar):ih:flags=neighbor,setsar=1", "-update",
                                 "1", "-y", dir_.path("shown.png")});
      ASSERT_EQ(shown.status, 0) << shown.err;
      ASSERT_TRUE(read_png(dir_.path("shown.png"), image));
    }
    EXPECT_NEAR(picture_shape(image) * pixel_aspect, 4.0 / 3.0, 0.01);
    if (std::string(c.out) == "v.gif") {
      RunResult info = run_program("gifsicle", {"--info", dir_.path(c.out)});
      EXPECT_EQ(info.status, 0) << info.err;
      EXPECT_EQ(info.err, "");
    }
  }
}

// A dark screen, then at one moment a bright one and a sound.
std::string flash_and_sound_film() {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(320, 200, 0), zmw::solid_picture(320, 200, 200)};
  zmw::VoiceClipBuilder clip;
  clip.voice(156, 0, zmw::square_wave(4000, 40, 0x10, 0xF0)).end();
  zmw::Clip sound;
  sound.data = clip.bytes();
  a.clips = {sound};
  a.frames = {0, CMD_WAIT, 20, 0, 1, CMD_SOUND_ONCE, 0, 0, CMD_WAIT_SOUND, CMD_END};
  return zmw::write_v3(a);
}

// ffprobe's start time of each stream of `path`, video first.
std::vector<double> stream_starts(const std::string& path, bool edit_lists = true) {
  std::vector<std::string> args = {"-v", "error"};
  if (!edit_lists) args.insert(args.end(), {"-ignore_editlist", "1"});
  args.insert(args.end(),
              {"-show_entries", "stream=codec_type,start_time", "-of", "csv=p=0", path});
  RunResult r = run_program("ffprobe", args);
  std::vector<double> starts(2, -1000);
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    starts[line.substr(0, comma) == "video" ? 0 : 1] = std::atof(line.c_str() + comma + 1);
  }
  return starts;
}

// Seconds from the start of playback (as ffmpeg presents it) to the first
// bright picture and to the first loud sample of `path`.
struct Onsets {
  double picture = -1, sound = -1;
};
Onsets onsets(const std::string& path) {
  Onsets o;
  RunResult times = run_program("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                            "frame=pts_time", "-of", "csv=p=0", path});
  RunResult levels = run_program(
      "ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-fps_mode", "passthrough", "-vf",
                 "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  std::istringstream lines(times.out);
  std::string line;
  // One line a frame (a frame's side data may add a blank one).
  for (size_t i = 0; i < levels.out.size() && std::getline(lines, line);) {
    if (line.empty()) continue;
    if (static_cast<uint8_t>(levels.out[i++]) > 64) {
      o.picture = std::atof(line.c_str());
      break;
    }
  }
  // The sound laid out from time 0 as a player lays it out.
  RunResult pcm = run_program(
      "ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-af", "aresample=async=1:first_pts=0",
                 "-f", "s16le", "-ac", "1", "-ar", "48000", "-"});
  for (size_t i = 0; i + 1 < pcm.out.size(); i += 2) {
    auto sample = static_cast<int16_t>(static_cast<uint8_t>(pcm.out[i]) |
                                       (static_cast<uint8_t>(pcm.out[i + 1]) << 8));
    if (std::abs(sample) > 8000) {
      o.sound = static_cast<double>(i / 2) / 48000;
      break;
    }
  }
  return o;
}

TEST_F(Export, SoundAndPicturesStartTogetherInEveryContainer) {
  for (const char* tool : {"ffmpeg", "ffprobe"})
    if (!tool_available(tool)) GTEST_SKIP() << tool << " is not installed";
  write_file(dir_.path("film.zm"), flash_and_sound_film());
  // Exact pictures and samples: the reference.
  ASSERT_EQ(run_export({"--lossless", "--no-title", "--size=320x200", dir_.path("film.zm"),
                        dir_.path("ref.mkv")})
                .status,
            0);
  Onsets ref = onsets(dir_.path("ref.mkv"));
  ASSERT_GT(ref.picture, 0);
  ASSERT_GT(ref.sound, 0);
  constexpr double MS = 0.001, VGA_FRAME = 1.0 / 70;
  struct Case {
    const char* out;
    bool lossless;
  } cases[] = {
      {"v.mp4", false}, {"v.mkv", false}, {"v.webm", false}, {"v.mp4", true}, {"v.mkv", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + (c.lossless ? " lossless" : ""));
    std::vector<std::string> args = {"--no-title", "--size=320x200", dir_.path("film.zm"),
                                     dir_.path(c.out)};
    if (c.lossless) args.insert(args.begin(), "--lossless");
    RunResult r = run_export(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> starts = stream_starts(dir_.path(c.out));
    EXPECT_NEAR(starts[0], starts[1], MS);
    if (std::string(c.out) == "v.mp4") {
      // A player that reads no edit list.
      std::vector<double> raw = stream_starts(dir_.path(c.out), false);
      EXPECT_NEAR(raw[0], raw[1], VGA_FRAME);
    }
    // The flash is heard as it is seen, as in the exact file.
    Onsets got = onsets(dir_.path(c.out));
    EXPECT_NEAR(got.sound - got.picture, ref.sound - ref.picture, 2 * MS)
        << "picture at " << got.picture << " s, sound at " << got.sound << " s";
  }
}

// A film of one picture in `colour` for a fifth of a second at speed 8,
// then `chain_to` (none: the end).
std::string chaining_film(uint8_t colour, const std::string& chain_to) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(320, 200, colour)};
  a.frames = {0, CMD_WAIT, 2, 0};
  if (chain_to.empty()) {
    a.frames.push_back(CMD_END);
  } else {
    a.frames.push_back(CMD_CHAIN);
    for (char c : chain_to) a.frames.push_back(static_cast<uint8_t>(c));
    a.frames.push_back(0);
  }
  return zmw::write_v3(a);
}

// Which of `wanted` (colour numbers of the test palette) fill the centre of
// a GIF's pictures, in the order they come, each once.
std::vector<int> centre_colours(const GifMovie& gif, const std::vector<int>& wanted) {
  auto palette = zmw::test_palette();
  auto rgb = [&](int i) {
    auto c = [&](int k) {
      return static_cast<uint32_t>(palette[3 * i + k] * 4 + palette[3 * i + k] / 16);
    };
    return (c(0) << 16) | (c(1) << 8) | c(2);
  };
  std::vector<int> seen;
  for (const Picture& p : gif.frames) {
    uint32_t centre = p.rgb[static_cast<size_t>(p.height / 2) * p.width + p.width / 2];
    for (int w : wanted)
      if (rgb(w) == centre && (seen.empty() || seen.back() != w)) seen.push_back(w);
  }
  return seen;
}

TEST_F(Export, AChainGoesOnIntoTheFilmsItNamesAsTheViewerPlaysThem) {
  write_file(dir_.path("first.zm"), chaining_film(40, "second"));
  write_file(dir_.path("Second.ZM"), chaining_film(120, "THIRD"));
  write_file(dir_.path("THIRD.ZM"), chaining_film(200, ""));
  write_file(dir_.path("alone.zm"), chaining_film(40, "MISSING"));
  write_file(dir_.path("round.zm"), chaining_film(40, "BACK"));
  write_file(dir_.path("BACK.ZM"), chaining_film(120, "ROUND"));
  struct Case {
    const char* film;
    std::vector<std::string> options;
    std::vector<int> colours;  // the films' pictures, in order
    bool endless;
  } cases[] = {
      {"first.zm", {}, {40, 120, 200}, false},
      {"first.zm", {"--no-chain"}, {40}, false},
      // The viewer stops where the chain names a film that is not there.
      {"alone.zm", {}, {40}, false},
      // Round for ever: cut as any endless film is, and a GIF of it loops.
      {"round.zm", {"--duration=2"}, {40, 120, 40, 120, 40}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.film) + (c.options.empty() ? "" : " " + c.options[0]));
    std::vector<std::string> args = c.options;
    args.insert(args.end(),
                {"--no-title", "--sound=none", dir_.path(c.film), dir_.path("out.gif")});
    RunResult r = run_export(args);
    ASSERT_EQ(r.status, 0) << r.err;
    GifMovie gif = decode_gif(dir_.path("out.gif"));
    ASSERT_TRUE(gif.ok);
    std::vector<int> colours = centre_colours(gif, {40, 120, 200});
    if (c.endless) {
      ASSERT_GE(colours.size(), c.colours.size());
      colours.resize(c.colours.size());
      EXPECT_NEAR(static_cast<double>(gif.total_hundredths), 200, 1);
    }
    EXPECT_EQ(colours, c.colours);
    EXPECT_EQ(gif.loops, c.endless);
  }
  // The films beside it are only read.
  EXPECT_EQ(read_text(dir_.path("Second.ZM")), chaining_film(120, "THIRD"));
}

TEST_F(Export, TheProgressLineShowsTheTotalOnATerminal) {
  if (!tool_available("script")) GTEST_SKIP() << "script is not installed";
  write_file(dir_.path("first.zm"), chaining_film(40, "SECOND"));
  write_file(dir_.path("SECOND.ZM"), chaining_film(120, ""));
  write_file(dir_.path("endless.zm"), endless_film());
  // A chain that ends, and a loop cut at the end of its first pass before
  // the duration: the total is the whole run's, as its GIF lasts.
  const struct {
    std::string film, option;
  } cases[] = {{"first.zm", "--speed=8"}, {"endless.zm", "--duration=30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.film);
    ASSERT_EQ(
        run_export({"--no-progress", c.option, dir_.path(c.film), dir_.path("ref.gif")}).status, 0);
    GifMovie reference = decode_gif(dir_.path("ref.gif"));
    char total[32];
    std::snprintf(total, sizeof total, " of %.1f s",
                  static_cast<double>(reference.total_hundredths) / 100);
    // Standard error on a terminal of its own.
    std::string command = built_program("zm-export") + " " + c.option + " '" + dir_.path(c.film) +
                          "' '" + dir_.path("out.gif") + "'";
    RunResult r = run_program("script", {"-q", "-e", "-c", command, "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(total), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] "), std::string::npos) << r.out;
  }
}

TEST_F(Export, LosslessVideoIsTheFilmsOwnSizeUnlessTold) {
  if (!tool_available("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  write_file(dir_.path("film.zm"), full_screen_film());
  const struct {
    const char* out;
    std::string size, says;
  } cases[] = {
      {"v.mkv", "", "320,200,5:6"},
      {"v.mp4", "", "320,200,5:6"},
      {"v.mkv", "--size=640x400", "640,400,5:6"},
      {"v.mp4", "--size=1600x1200", "1600,1200,1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " " + c.size);
    std::vector<std::string> args = {"--lossless", "--no-title", "--duration=0.2"};
    if (!c.size.empty()) args.push_back(c.size);
    args.insert(args.end(), {dir_.path("film.zm"), dir_.path(c.out)});
    RunResult r = run_export(args);
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult probe = run_program(
        "ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                    "stream=width,height,sample_aspect_ratio", "-of", "csv=p=0", dir_.path(c.out)});
    EXPECT_EQ(probe.out, c.says + "\n");
  }
}

TEST_F(Export, HelpAndVersionFollowTheConventions) {
  RunResult help = run_export({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: zm-export [OPTION]... FILM OUT\n", 0), 0u) << help.out;
  for (const char* option :
       {"--speed", "--sound", "--no-title", "--no-chain", "--duration", "--size", "--lossless",
        "--at", "--frames", "--threads", "--no-progress"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  RunResult version = run_export({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("zm-export ") + ZM_PROJECT_VERSION + "\n");
}

}  // namespace
