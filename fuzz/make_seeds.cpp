// Writes a few animations of each version as fuzz seeds into argv[1].
#include <filesystem>
#include <fstream>
#include <string>

#include "common/format/animation_format.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

// The string's own size sets the length, so zero bytes inside are written too, and binary mode
// keeps newline bytes from being translated.
void save(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void save_bytes(const std::filesystem::path& dir, const char* name, const zmw::Bytes& bytes) {
  save(dir, name, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  // The output directory is required; without it the exit code is 2 and nothing is written.
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  zmw::AnimationV3 a;
  a.title = "Seed";
  a.author = "Fuzz";
  a.author_check = true;
  a.pictures = {zmw::pattern_picture(4, 3), zmw::solid_picture(1, 1, 7)};
  a.frames = {0, 1, CMD_SOUND_ONCE, 0, CMD_END};
  a.clips = {{zmw::VoiceClipBuilder().voice(131, 0, zmw::square_wave(40, 8)).end().bytes(), 0, {}}};
  save(dir, "v3_small.zm", zmw::write_v3(a));

  // Added to the same animation, so this seed keeps the built clip as its first and gains a second
  // of 64001 equal bytes, made without the clip builder.
  a.clips.push_back({zmw::Bytes(64001, 0x80), 0, {}});
  save(dir, "v3_long_clip.zm", zmw::write_v3(a));

  // A bare clip with no animation around it, the form the voice chain target takes as its whole
  // input. It strings together many block kinds before its end block.
  save_bytes(dir, "clip_chain.voc",
             zmw::VoiceClipBuilder()
                 .voice(166, 0, zmw::square_wave(30, 6))
                 .continuation(zmw::Bytes(5, 0x80))
                 .silence(10, 131)
                 .marker(3)
                 .text("x")
                 .repeat(1)
                 .repeat_end()
                 .block(9, {1, 2})
                 .end()
                 .bytes());
  // Opens with a type 8 block and, unlike the chain above, gets no end() call.
  save_bytes(dir, "clip_passed_over.voc",
             zmw::VoiceClipBuilder().block(8, {0, 0, 0, 0}).voice(131, 1, {1, 2, 3}).bytes());

  zmw::AnimationV3 b;
  b.pictures = {zmw::solid_picture(1, 1, 1)};
  b.frames = {0};
  save(dir, "v3_minimal.zm", zmw::write_v3(b));

  zmw::AnimationV2 v2;
  v2.title = "Two";
  v2.author = "Author";
  v2.frames = {0};
  // Keeps at most the first 900 bytes; substr returns the whole string if it is shorter.
  save(dir, "v2.zm", zmw::write_v2(v2).substr(0, 900));

  zmw::AnimationV1 v1;
  v1.title = "One";
  v1.frames = {1};
  save(dir, "v1.zm", zmw::write_v1(v1));

  // One screen block each, for the converters' cutting and copying.
  for (uint8_t format = 0; format <= 2; ++format) {
    zmw::AnimationV2 tiles;
    tiles.screen_format = format;
    // The fill byte differs by format (1, 2, 3), so the three seeds' blocks can be told apart.
    tiles.screens = {zmw::Bytes(SCREEN_BLOCK_SIZE, static_cast<uint8_t>(format + 1))};
    tiles.frames = {0, 1, 0xFFFC};
    // The temporary name lives until the full call ends, so its c_str() stays valid inside save.
    save(dir, ("v2_format" + std::to_string(format) + ".zm").c_str(), zmw::write_v2(tiles));
  }
  zmw::AnimationV1 quarters;
  quarters.screens = {zmw::Bytes(SCREEN_BLOCK_SIZE, 9)};
  quarters.frames = {11, 14, 206, 1};
  save(dir, "v1_two_digit.zm", zmw::write_v1(quarters));
  return 0;
}
