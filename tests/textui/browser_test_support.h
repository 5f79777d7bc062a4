#pragma once
// Shared by the browser and main-loop tests: a fresh viewer on a test
// machine, keys fed in machine time, and what the screen shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/textscreen/text_screen.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/heap.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/main_loop.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_state.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/main_screen.h"
#include "viewer/textui/messages.h"

namespace browser_test {

// A keystroke as the BIOS buffer holds it.
struct Key {
  uint8_t scan;
  uint8_t character;
};
inline constexpr Key UP{0x48, 0}, DOWN{0x50, 0}, LEFT{0x4B, 0}, RIGHT{0x4D, 0};
inline constexpr Key PGUP{0x49, 0}, PGDN{0x51, 0}, HOME{0x47, 0}, END{0x4F, 0};
inline constexpr Key DEL{0x53, 0}, F1{0x3B, 0}, F2{0x3C, 0}, F3{0x3D, 0}, F4{0x3E, 0};
inline constexpr Key F6{0x40, 0}, F9{0x43, 0};
inline constexpr Key F10{0x44, 0};
inline constexpr Key ENTER{0x1C, 13}, ESC{0x01, 27}, SPACE{0x39, ' '};
inline Key character(char c) { return Key{0, static_cast<uint8_t>(c)}; }

inline std::vector<Key> repeat(Key key, int times) { return std::vector<Key>(times, key); }
inline std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Feeds keystrokes from a machine-time event, each once its condition holds,
// and watches the machine on every tick. A run that outlives its patience is
// switched off so a fault cannot hang the test.
class KeyFeeder {
 public:
  using Condition = std::function<bool()>;

  KeyFeeder() {
    current_ = this;
    keyboard_set_exhausted_query(&KeyFeeder::exhausted);
    arm();
  }
  ~KeyFeeder() {
    clock_cancel(event_);
    keyboard_set_exhausted_query(nullptr);
    current_ = nullptr;
  }
  KeyFeeder(const KeyFeeder&) = delete;
  KeyFeeder& operator=(const KeyFeeder&) = delete;

  void add(Key key, Condition when = nullptr) { steps_.push_back({key, std::move(when)}); }
  void add(const std::vector<Key>& keys) {
    for (Key k : keys) add(k);
  }
  // Called on every tick, for observations.
  void watch(std::function<void()> observer) { observer_ = std::move(observer); }
  bool all_fed() const { return next_ == steps_.size(); }
  bool timed_out() const { return timed_out_; }

  static constexpr Nanos TICK = 100 * NS_PER_US;
  // Virtual time a run may take.
  static constexpr Nanos PATIENCE = 5 * 60 * NS_PER_S;

 private:
  struct Step {
    Key key;
    Condition when;
  };

  void arm() { event_ = clock_schedule(clock_now() + TICK, &KeyFeeder::tick, this); }

  static void tick(void* context, Nanos /*due*/) {
    auto* self = static_cast<KeyFeeder*>(context);
    if (self->observer_) self->observer_();
    // One key at a time, and only into an empty buffer, so a key meant for
    // a later moment is not read early.
    // keyboard_has_key would count as the program's own poll.
    if (!self->all_fed() && keyboard_peek() == 0) {
      const Step& step = self->steps_[self->next_];
      if (!step.when || step.when()) {
        keyboard_push(step.key.scan, step.key.character);
        ++self->next_;
      }
    }
    if (clock_now() > self->deadline_) {
      self->timed_out_ = true;
      machine_power_off();
    }
    self->arm();
  }

  // A program that waits for a key once every step is fed waits for ever.
  static bool exhausted() {
    return current_ == nullptr || current_->timed_out_ || current_->all_fed();
  }

  static inline KeyFeeder* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::function<void()> observer_;
  EventId event_ = 0;
  Nanos deadline_ = clock_now() + PATIENCE;
  bool timed_out_ = false;
};

// Text and attributes of the text screen, 1-based cells.
inline std::string screen_text(int x, int y, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const uint16_t offset = static_cast<uint16_t>(((y - 1) * 80 + (x - 1 + i)) * 2);
    out += static_cast<char>(mem_read8(FarPtr{TEXT_SEGMENT, offset}));
  }
  return out;
}
inline uint8_t screen_attribute(int x, int y) {
  const uint16_t offset = static_cast<uint16_t>(((y - 1) * 80 + (x - 1)) * 2 + 1);
  return mem_read8(FarPtr{TEXT_SEGMENT, offset});
}
inline bool screen_row_contains(int y, const std::string& text) {
  return screen_text(1, y, 80).find(text) != std::string::npos;
}

// Takes heap memory until exactly `bytes` stay free (a multiple of 16).
inline void leave_heap_free(uint32_t bytes) {
  const uint32_t free_now = heap_free_bytes();
  if (free_now > bytes) {
    ASSERT_FALSE(heap_alloc(free_now - bytes).is_null());
  }
  ASSERT_EQ(heap_free_bytes(), bytes);
}

// Where entry n of the current page sits.
inline int entry_column(int n) { return 17 * (((n - 1) / 10) % 4) + 8; }
inline int entry_row(int n) { return 6 + (n - 1) % 10; }

inline std::string entry_text(int n) { return browser.entry_table[n].text; }

// A fresh viewer in text mode with the main screen drawn.
class ViewerTest : public ::testing::Test {
 protected:
  explicit ViewerTest(uint32_t heap_kb = 600) : machine_(heap_kb) {
    std::strcpy(shell.settings_path, "Z:\\ZMVIEW.CFG");
    restore_text_mode();
    load_screen_font(FontTarget::TEXT);
    set_cursor_shape(0);
    draw_main_screen();
  }

  // A file of `size` bytes that occupies no disk space.
  void sparse_file(const std::string& relative, uintmax_t size) {
    machine_.write_file(relative, "");
    std::filesystem::resize_file(machine_.host_path(relative), size);
  }
  void make_directory(const std::string& relative) {
    std::filesystem::create_directories(machine_.host_path(relative));
  }
  void list_directory() {
    scan_directory();
    sort_entries(1, browser.entry_count);
  }

  // Runs fn; true if it came back, false if the machine was switched off.
  template <typename Fn>
  bool runs_to_end(Fn fn) {
    try {
      fn();
      return true;
    } catch (const MachinePowerOff&) {
      return false;
    }
  }

  TestMachine machine_;
};

}  // namespace browser_test
