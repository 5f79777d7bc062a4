/*
 * Builds the machine, screen and installed animation that the playback tests share. SetUp starts a
 * fresh machine in mode 13h and then a ScreenWatch, install copies an animation into the global
 * store, and the player or drawing code runs on it. Keys go into the keyboard buffer at once or by
 * a clock event. Afterwards the watch's records are turned back into picture numbers and times,
 * using the rule that picture i is painted in colour i + 1.
 */
#include "tests/playback/playback_fixture.h"

#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/devices/keyboard.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/vga_display.h"

namespace {
// As with a person at the keyboard, a poll for a key is never hopeless.
bool never_exhausted() { return false; }

struct Keystroke {
  uint8_t scan, character;
};

// Keys from 256 up carry a scan code in their low byte and have no character: 256 + 59 gives scan
// 59, character 0. Other characters without a case of their own share one scan code, so only the
// character tells them apart.
Keystroke keystroke_for(KeyCode key) {
  switch (key) {
    case KEY_ESC:
      return {0x01, 27};
    case KEY_ENTER:
      return {0x1C, 13};
    case KEY_SPACE:
      return {0x39, ' '};
    default:
      if (key >= 256) return {static_cast<uint8_t>(key - 256), 0};
      return {0x1E, static_cast<uint8_t>(key)};
  }
}

// The key travels in the pointer value itself, so nothing has to stay alive until the event fires.
void push_key(void* context, Nanos) {
  auto key = static_cast<KeyCode>(reinterpret_cast<uintptr_t>(context));
  Keystroke k = keystroke_for(key);
  keyboard_push(k.scan, k.character);
}

// Returns a null pointer, with nothing copied, when the heap has no room.
FarPtr copy_to_heap(const uint8_t* data, size_t n) {
  FarPtr block = heap_alloc(static_cast<uint32_t>(n));
  if (!block.is_null()) mem_copy_in(block, data, static_cast<uint32_t>(n));
  return block;
}

// Only colours that name an installed picture: a filled rectangle in
// another colour is no picture.
bool is_picture(const DrawnPicture& p) { return p.colour <= animation.header.picture_count; }
}  // namespace

void PlaybackTest::SetUp() {
  watch.reset();  // before the next one starts: its end stops the observers
  // If a test calls SetUp again, the new machine is built before the assignment destroys the old
  // one.
  machine = std::make_unique<TestMachine>(card_);
  keyboard_set_exhausted_query(never_exhausted);
  set_mode_13h();
  load_screen_font(FontTarget::GRAPHICS);
  // Comes last so that setting the mode and loading the font are not recorded.
  watch = std::make_unique<ScreenWatch>();
}

void PlaybackTest::TearDown() {
  keyboard_set_exhausted_query(nullptr);
  // The watch goes before the machine whose writes it observes.
  watch.reset();
  machine.reset();
}

void PlaybackTest::install(const zmw::AnimationV3& a) {
  LoadedHeader& h = animation.header;
  h.version = 3;
  std::strncpy(h.title, a.title.c_str(), TEXT_FIELD_SIZE);
  std::strncpy(h.author, a.author.c_str(), TEXT_FIELD_SIZE);
  h.picture_count = static_cast<uint16_t>(a.pictures.size());
  h.frame_list_length = static_cast<uint16_t>(a.frames.size());
  h.sound_count = static_cast<uint16_t>(a.clips.size());
  std::memcpy(h.palette, a.palette.data(), sizeof h.palette);
  for (size_t i = 0; i < a.pictures.size(); ++i) {
    animation.pictures.width[i] = a.pictures[i].width;
    animation.pictures.height[i] = a.pictures[i].height;
    animation.pictures.conventional[i] =
        copy_to_heap(a.pictures[i].pixels.data(), a.pictures[i].pixels.size());
    ASSERT_FALSE(animation.pictures.conventional[i].is_null());
  }
  // The list is stored low byte first whatever the host's own order: 0x0105 becomes 05, 01.
  std::vector<uint8_t> bytes;
  for (uint16_t w : a.frames) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  animation.frame_list = copy_to_heap(bytes.data(), bytes.size());
  for (size_t j = 0; j < a.clips.size(); ++j) {
    animation.clip_table[j] = copy_to_heap(a.clips[j].data.data(), a.clips[j].data.size());
    animation.clip_length[j] = static_cast<uint32_t>(a.clips[j].data.size());
  }
}

zmw::AnimationV3 PlaybackTest::numbered_pictures(int count, std::vector<uint16_t> frames) {
  zmw::AnimationV3 a;
  // Colours start at 1, so no picture looks like the blank screen. They are single bytes, so count
  // may not pass 255.
  for (int i = 0; i < count; ++i)
    a.pictures.push_back(zmw::solid_picture(8, 8, static_cast<uint8_t>(i + 1)));
  a.frames = std::move(frames);
  return a;
}

void PlaybackTest::press_at(Nanos at, KeyCode key) {
  clock_schedule(at, push_key, reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
}

void PlaybackTest::press(KeyCode key) {
  Keystroke k = keystroke_for(key);
  keyboard_push(k.scan, k.character);
}

std::vector<uint16_t> PlaybackTest::drawn() const {
  std::vector<uint16_t> numbers;
  for (const DrawnPicture& p : watch->pictures()) {
    // Undoes the numbering: colour 3 is picture 2.
    if (is_picture(p)) numbers.push_back(static_cast<uint16_t>(p.colour - 1));
  }
  return numbers;
}

// Uses the same filter as drawn(), so entry n of both lists is the same picture.
std::vector<Nanos> PlaybackTest::draw_times() const {
  std::vector<Nanos> times;
  for (const DrawnPicture& p : watch->pictures()) {
    if (is_picture(p)) times.push_back(p.at);
  }
  return times;
}

uint8_t PlaybackTest::pixel(int x, int y) {
  return mem_read8(FarPtr{GRAPHICS_SEGMENT, static_cast<uint16_t>(320 * y + x)});
}

std::vector<uint16_t> words(const char* text) {
  std::vector<uint16_t> out;
  // Going through uint8_t keeps characters above 127 from being sign-extended: 0xE9 stays 0x00E9.
  for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<uint8_t>(*c));
  return out;
}

std::vector<uint16_t> list(std::initializer_list<std::vector<uint16_t>> pieces) {
  std::vector<uint16_t> out;
  for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}
