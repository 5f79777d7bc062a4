/*
 * Checks that probe_header reads the version and texts of a film file without disturbing a loaded
 * film or keeping memory. The tests build a file's bytes with the zm_writer, put them on the test
 * machine and probe them by name. The results arrive in the global animation.header, which the
 * next probe overwrites, so the checks follow each probe directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/heap.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/anim/loader.h"

namespace {

class Probe : public ::testing::Test {
 protected:
  LoadStatus probe(const std::string& bytes) {
    machine_.write_file("FILM.ZM", bytes);
    return probe_header("FILM.ZM");
  }

  TestMachine machine_;
};

std::string v1(const std::string& title) {
  zmw::AnimationV1 a;
  a.title = title;
  a.frames = {1};
  return zmw::write_v1(a);
}

std::string v2(const std::string& title, const std::string& author) {
  zmw::AnimationV2 a;
  a.screen_format = 1;
  a.title = title;
  a.author = author;
  a.frames = {0};
  return zmw::write_v2(a);
}

std::string v3(const std::string& title, const std::string& author) {
  zmw::AnimationV3 a;
  a.title = title;
  a.author = author;
  a.pictures = {zmw::solid_picture(1, 1, 0)};
  a.frames = {0};
  return zmw::write_v3(a);
}

// A file that ends early still probes as LOAD_OK: a text keeps the characters that were there and
// later ones are empty. The version 3 title starts at byte 52, so 52 + 3 bytes leave "Hel" of
// "Hello" and no author.
TEST_F(Probe, TextsOfEachVersion) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const std::string forty = twenty + "abcdefghijklmnopqrst";
  const std::string accented = "Citt\x85 \x8A";  // code page characters above 127
  const struct {
    const char* name;
    std::string file;
    uint8_t version;
    std::string title;
    std::string author;
  } cases[] = {
      {"version 1", v1("One"), 1, "One", ""},
      {"version 1, 20 characters", v1(twenty), 1, twenty, ""},
      {"version 2", v2("Two", "Writer"), 2, "Two", "Writer"},
      {"version 2, 20 characters each", v2(twenty, twenty), 2, twenty, twenty},
      {"version 3", v3("Three", "Author"), 3, "Three", "Author"},
      {"version 3, 40 characters each", v3(forty, forty), 3, forty, forty},
      {"version 3, empty texts", v3("", ""), 3, "", ""},
      {"version 3, high codes", v3(accented, "x"), 3, accented, "x"},
      {"version 3 cut inside its title", v3("Hello", "Author").substr(0, 52 + 3), 3, "Hel", ""},
      {"version 2, only the version byte", std::string(1, '\2'), 2, "", ""},
  };
  for (const auto& c : cases) {
    // A long text first, so that a shorter one must not keep its tail.
    ASSERT_EQ(probe(v3(forty, forty)), LOAD_OK);
    // Taken after the long probe, so memory kept by the second one shows up as a difference.
    const uint32_t free_before = heap_free_bytes();
    EXPECT_EQ(probe(c.file), LOAD_OK) << c.name;
    EXPECT_EQ(heap_free_bytes(), free_before) << c.name;
    EXPECT_EQ(animation.header.version, c.version) << c.name;
    EXPECT_EQ(std::string(animation.header.title), c.title) << c.name;
    EXPECT_EQ(std::string(animation.header.author), c.author) << c.name;
  }
}

TEST_F(Probe, UnknownVersionAndMissingFile) {
  // Versions 1 to 3 are known: 0 and 4 lie just outside them, and 255 is the largest a byte holds.
  // The header takes the version even when it is refused.
  for (const uint8_t version : {uint8_t{0}, uint8_t{4}, uint8_t{255}}) {
    std::string file = v3("T", "A");
    file[0] = static_cast<char>(version);
    EXPECT_EQ(probe(file), LOAD_UNKNOWN_VERSION) << int{version};
    EXPECT_EQ(animation.header.version, version);
  }
  EXPECT_EQ(probe(""), LOAD_UNKNOWN_VERSION);
  EXPECT_EQ(probe_header("NOFILE.ZM"), LOAD_NOT_FOUND);
}

TEST_F(Probe, LeavesTheLoadedCountsAlone) {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(1, 1, 0), zmw::solid_picture(1, 1, 0)};
  a.frames = {0, 1, 0};
  machine_.write_file("LOADED.ZM", zmw::write_v3(a));
  ASSERT_EQ(load_animation("LOADED.ZM"), LOAD_OK);
  // The probed film has a single frame, so the frame count of 3 below can only come from the load
  // before.
  EXPECT_EQ(probe(v1("One")), LOAD_OK);
  EXPECT_EQ(animation.header.picture_count, 2);
  EXPECT_EQ(animation.header.frame_list_length, 3);
  const uint32_t loaded = heap_free_bytes();
  release_animation();
  // The release must still find the loaded film's memory after the probe.
  EXPECT_GT(heap_free_bytes(), loaded);
}

}  // namespace
