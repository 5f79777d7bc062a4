// The cut-down film: only what the first picture needs is read, whatever the
// film's size, and what is cut is what the player would reach.
#include "programs/thumbnail/first_picture_film.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

// A film in memory that remembers how much of it was read.
class MemorySource final : public FilmSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  bool read(uint64_t offset, void* out, size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, size);
    bytes_read += size;
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  uint64_t bytes_read = 0;

 private:
  std::string bytes_;
};

std::vector<uint16_t> frames_of(const std::string& film) {
  const auto* b = reinterpret_cast<const uint8_t*>(film.data());
  AnimationHeader h;
  decode_animation_header(b, h);
  size_t at = ANIMATION_HEADER_SIZE;
  for (int i = 0; i < h.picture_count; ++i)
    at += PICTURE_RECORD_SIZE + size_t{read_le16(b + at)} * read_le16(b + at + 2);
  std::vector<uint16_t> out;
  for (int i = 0; i < h.frame_list_length; ++i) out.push_back(read_le16(b + at + 2 * i));
  return out;
}

TEST(FirstPictureFilm, AFullSizedFilmIsReadOnlyWhereTheFirstPictureNeedsIt) {
  zmw::AnimationV3 a;
  for (int i = 0; i < ZM_MAX_PICTURES; ++i)
    a.pictures.push_back(zmw::solid_picture(320, 200, static_cast<uint8_t>(i)));
  a.frames = {CMD_WAIT, 10, 777, CMD_WAIT, 10, 3, CMD_END};
  MemorySource source(zmw::write_v3(a));
  ASSERT_GT(source.size(), uint64_t{64000000});
  std::string film, error;
  ASSERT_TRUE(first_picture_film(source, film, error)) << error;
  // Header, a size record a picture, the list, and the one picture.
  EXPECT_LT(source.bytes_read, uint64_t{ANIMATION_HEADER_SIZE + 4 * 1000 + 64 + 64000});
  const auto* b = reinterpret_cast<const uint8_t*>(film.data());
  EXPECT_EQ(read_le16(b + HDR_PICTURE_COUNT), 1);
  EXPECT_EQ(read_le16(b + ANIMATION_HEADER_SIZE), 320);
  EXPECT_EQ(b[ANIMATION_HEADER_SIZE + PICTURE_RECORD_SIZE], 777 % 256);
  EXPECT_EQ(frames_of(film), (std::vector<uint16_t>{0, CMD_END}));
}

// What stands before the first picture: drawing commands are kept as they
// are, the ones that only wait, sound or repeat go, and a list that ends,
// chains or runs out before any picture has no first picture at all.
TEST(FirstPictureFilm, TheListIsCutWhereThePlayerWouldShowTheFirstPicture) {
  const std::vector<uint16_t> none;
  const struct {
    const char* name;
    std::vector<uint16_t> frames;
    std::vector<uint16_t> kept;  // empty: no picture
  } cases[] = {
      {"picture first", {1, 0}, {0, CMD_END}},
      {"drawing kept",
       {CMD_TEXT_STYLE, 1, 2, 3, CMD_TEXT, 'A', 0, CMD_POSITION, 5, 6, CMD_FILL_RECT, 1, 2, 3, 4, 5,
        CMD_MOVE_LEFT, CMD_PLACE_WRAP, 1},
       {CMD_TEXT_STYLE,
        1,
        2,
        3,
        CMD_TEXT,
        'A',
        0,
        CMD_POSITION,
        5,
        6,
        CMD_FILL_RECT,
        1,
        2,
        3,
        4,
        5,
        CMD_MOVE_LEFT,
        CMD_PLACE_WRAP,
        0,
        CMD_END}},
      {"waits, sounds, loops and skips dropped",
       {CMD_WAIT, 9, CMD_WAIT_KEY, CMD_SOUND_LOOP, 0, CMD_LOOP_START, 3, CMD_LOOP_END,
        CMD_SKIP_FIVE, 1, 1, 1, 1, 1, 500, 1},
       {0, CMD_END}},
      {"an operand that looks like a picture number", {CMD_WAIT, 0, 1}, {0, CMD_END}},
      {"ends first", {CMD_END, 0}, none},
      {"ends after its sound first", {CMD_END_AFTER_SOUND, 0}, none},
      {"chains first", {CMD_CHAIN, 'B', 0, 0}, none},
      {"only numbers past the pictures", {7, 8, 9}, none},
      {"a text run that never ends", {CMD_TEXT, 'A', 'B'}, none},
      {"operands past the end", {CMD_POSITION, 1}, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zmw::AnimationV3 a;
    a.pictures = {zmw::solid_picture(2, 2, 1), zmw::solid_picture(3, 3, 2)};
    a.frames = c.frames;
    MemorySource source(zmw::write_v3(a));
    std::string film, error;
    bool ok = first_picture_film(source, film, error);
    EXPECT_EQ(ok, !c.kept.empty()) << error;
    if (ok) {
      EXPECT_EQ(frames_of(film), c.kept);
    }
  }
}

// Old versions give the tile the converters would make of the block.
TEST(FirstPictureFilm, OldFilmsGiveTheTileTheConvertersCut) {
  zmw::Bytes block(SCREEN_BLOCK_SIZE);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i % 320 + i / 320);
  const struct {
    const char* name;
    std::string file;
    int width, height, left, top;
  } cases[] = {
      {"version 2, format 2, tile 6",
       zmw::write_v2({2, "", "", zmw::test_palette(), {block}, {6}, {}, {}}), 80, 50, 160, 50},
      {"version 2, format 1, tile 3",
       zmw::write_v2({1, "", "", zmw::test_palette(), {block}, {3}, {}, {}}), 160, 100, 160, 100},
      {"version 1, two-digit form, tile 2",
       zmw::write_v1({"", zmw::test_palette(), {block}, {12}, {}, {}}), 160, 100, 160, 0},
      {"version 1, plain form", zmw::write_v1({"", zmw::test_palette(), {block}, {1}, {}, {}}), 320,
       200, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.file);
    std::string film, error;
    ASSERT_TRUE(first_picture_film(source, film, error)) << error;
    const auto* b = reinterpret_cast<const uint8_t*>(film.data()) + ANIMATION_HEADER_SIZE;
    ASSERT_EQ(read_le16(b), c.width);
    ASSERT_EQ(read_le16(b + 2), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(b[PICTURE_RECORD_SIZE + y * c.width + x],
                  block[static_cast<size_t>((c.top + y) * 320 + c.left + x)])
            << x << "," << y;
  }
}

}  // namespace
