// Extended memory as a user meets it: the machine option sets its size or
// takes it away, the free-memory field counts it, and a film larger than
// conventional memory plays from the browser only when it is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"

namespace {

constexpr int FILM_PICTURES = 40;  // 2.5 MB: far beyond conventional memory

zmw::AnimationV3 large_film() {
  zmw::AnimationV3 a;
  a.title = "Large";
  for (int i = 0; i < FILM_PICTURES; ++i)
    a.pictures.push_back(zmw::pattern_picture(320, 200, static_cast<uint8_t>(i * 5)));
  for (uint16_t i = 0; i < FILM_PICTURES; ++i) a.frames.push_back(i);
  a.frames.push_back(CMD_WAIT_KEY);
  a.frames.push_back(CMD_END);
  return a;
}

class ExtendedMemoryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  }
  RunResult run(const std::string& machine, const std::string& script) const {
    write_file(dir_.path("run.txt"), script);
    std::vector<std::string> args = {"--display=none", "--clock=sim", "--script=run.txt"};
    if (!machine.empty()) args.push_back("--machine=" + machine);
    return run_program(built_program("zmview"), args, dir_.path(""),
                       {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
  }
  // Row 21 of a text dump, cells 20-33: the free-memory field.
  std::string memory_field(const std::string& dump) const {
    const std::vector<std::string> rows = lines_of(read_text(dir_.path(dump)));
    return rows.size() < 21 ? std::string() : cells(rows[20], 20, 14);
  }
  TempFolder dir_;
};

TEST_F(ExtendedMemoryRun, TheMemoryFieldCountsWhatTheOptionGives) {
  const struct {
    const char* machine;
    const char* field;
  } cases[] = {
      {"", "67722240 Bytes"},  // 600 KB and 65535 KB
      {"xms=1024", " 1662976 Bytes"}, {"xms=0", "  614400 Bytes"},
      {"xms=off", "  614400 Bytes"},  {"heap=300,xms=64", "  372736 Bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    RunResult r = run(c.machine, "wait 3000\ndump-text screen.txt\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(memory_field("screen.txt"), c.field);
  }
}

TEST_F(ExtendedMemoryRun, ALargeFilmPlaysFromTheBrowserOnlyWithExtendedMemory) {
  const zmw::AnimationV3 film = large_film();
  write_file(dir_.path("LARGE.ZM"), zmw::write_v3(film));
  Screen13 last;
  last.draw_centred(film.pictures.back());
  const std::string script = "wait 3000\nkey ENTER\nwait 12000\ndump-png shown.png\nquit\n";

  RunResult with = run("", script);
  EXPECT_EQ(with.status, 0);
  RgbImage image;
  ASSERT_TRUE(read_png(dir_.path("shown.png"), image));
  EXPECT_EQ(pixels_differing(image, last, film.palette), 0);

  // Without it the length test refuses the film: the browser stays up.
  RunResult without = run("xms=off", script);
  EXPECT_EQ(without.status, 0);
  ASSERT_TRUE(read_png(dir_.path("shown.png"), image));
  EXPECT_EQ(pixels_differing(image, last, film.palette), -1);  // text mode, 640 x 350
}

}  // namespace
