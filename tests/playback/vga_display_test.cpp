/*
 * Checks what is shown before the first picture: the title's fade in, hold and fade out, the fade
 * of the background colour, and the palette load. start_display runs through all of them and
 * returns 0 to go on or 1 after Esc. The evidence is the log of DAC writes, the pixels and the
 * machine clock. As the palette load also writes colours 0 and 7, the helpers cut the log where
 * that load begins, so that the fades can be judged alone.
 */
#include "viewer/playback/vga_display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "tests/playback/playback_fixture.h"
#include "viewer/anim/loader.h"

namespace {

constexpr size_t ALL_COLOURS = DAC_COLOURS;

class VgaDisplayTest : public PlaybackTest {
 protected:
  // The default colour 0 has three different components, so a swap of red, green and blue would be
  // noticed.
  void with_title(const char* title, std::initializer_list<uint8_t> colour0 = {20, 30, 40}) {
    zmw::AnimationV3 a = numbered_pictures(1, {0});
    a.title = title;
    std::copy(colour0.begin(), colour0.end(), a.palette.begin());
    install(a);
  }
  // The DAC writes before the palette load, which writes all 256 colours in
  // order (all of them when there is none).
  std::vector<DacWrite> writes_before_palette() const {
    const std::vector<DacWrite>& all = dac_writes();
    // Looks for the first run of 256 writes with indexes 0 to 255 in order. A fade's last write of
    // colour 0 just before the load is not taken for its start: the next index is 0 again and not
    // 1, so the search moves on by one.
    for (size_t start = 0; start + ALL_COLOURS <= all.size(); ++start) {
      size_t i = 0;
      while (i < ALL_COLOURS && all[start + i].index == i) ++i;
      if (i == ALL_COLOURS) return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(start)};
    }
    return all;
  }
  // The fades' writes of one colour register.
  std::vector<DacWrite> writes_of(uint8_t index) const {
    std::vector<DacWrite> out;
    for (const DacWrite& w : writes_before_palette()) {
      if (w.index == index) out.push_back(w);
    }
    return out;
  }
  static bool dac_holds_palette() {
    const DacColour* dac = vga_state().dac;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* p = animation.header.palette + 3 * i;
      if (dac[i].r != p[0] || dac[i].g != p[1] || dac[i].b != p[2]) return false;
    }
    return true;
  }
  // Bounding box of the pixels of one colour, or an empty box.
  struct Box {
    // Begins inside out, so the first pixel found sets all four sides. If none is found x1 stays
    // -1, which the tests use as the sign that a colour is absent.
    int x0 = 320, y0 = 200, x1 = -1, y1 = -1;
  };
  static Box box_of(uint8_t colour) {
    Box b;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (pixel(x, y) != colour) continue;
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
    }
    return b;
  }
};

TEST_F(VgaDisplayTest, LoadPaletteWritesEveryColourWithInterruptsBackOn) {
  with_title("");
  load_palette();
  EXPECT_TRUE(dac_holds_palette());
  EXPECT_TRUE(cpu_interrupts_enabled());
}

struct DacPortWrite {
  uint16_t port;
  uint8_t value;
  bool in_retrace;
  bool interrupts_on;
  Nanos at;
};
// Kept outside the fixture because the port handler is a plain function. It outlives a test, so a
// test that uses it clears it first.
std::vector<DacPortWrite> dac_port_writes;

void record_dac_port(void*, uint16_t port, uint8_t value) {
  dac_port_writes.push_back(
      {port, value, vga_in_retrace(clock_now()), cpu_interrupts_enabled(), clock_now()});
}

TEST_F(VgaDisplayTest, LoadPaletteNamesEachColourAndStartsEachGroupInARetrace) {
  with_title("");
  dac_port_writes.clear();
  PortHandlers spy;
  spy.write = record_dac_port;
  port_claim(VGA_DAC_WRITE_INDEX_PORT, spy);
  port_claim(VGA_DAC_DATA_PORT, spy);
  // Started inside a retrace, which is let go: the first colour waits for
  // the next one.
  const Nanos retrace = vga_next_retrace(clock_now());
  // A quarter of the way into a retrace. If the load used what is left of it, the first write
  // would come before the retrace is over.
  clock_wait_until(retrace + VGA_RETRACE_NS / 4);
  load_palette();
  // Four port writes for a colour: its index, then red, green and blue.
  ASSERT_EQ(dac_port_writes.size(), 4u * 256u);
  EXPECT_GE(dac_port_writes[0].at, retrace + VGA_RETRACE_NS);
  for (size_t i = 0; i < 256; ++i) {
    const DacPortWrite* w = &dac_port_writes[4 * i];
    EXPECT_EQ(w[0].port, VGA_DAC_WRITE_INDEX_PORT) << i;
    EXPECT_EQ(w[0].value, i) << i;
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(w[1 + c].port, VGA_DAC_DATA_PORT) << i;
      EXPECT_EQ(w[1 + c].value, animation.header.palette[3 * i + c]) << i;
    }
    // Groups start at colours 0, 35, 70 and so on up to 245, eight in all, the last with 11
    // colours.
    if (i % 35 == 0) {
      EXPECT_TRUE(w[0].in_retrace) << "group of colour " << i;
    }
    // Interrupts stay off through the four writes, so that nothing can come between an index and
    // its three values.
    for (size_t k = 0; k < 4; ++k) EXPECT_FALSE(w[k].interrupts_on) << i;
  }
  EXPECT_TRUE(cpu_interrupts_enabled());
}

// 99 steps of 15 ms between the fades; the fade levels themselves are not paced.
TEST_F(VgaDisplayTest, TitleFadesInRedHoldsAndFadesOut) {
  with_title("HELLO");
  // Halfway through the hold the title stands in colour 7 at cell (19, 8).
  Box during;
  clock_schedule(
      700 * NS_PER_MS, [](void* out, Nanos) { *static_cast<Box*>(out) = box_of(7); }, &during);
  Nanos start = clock_now();
  EXPECT_EQ(start_display(), 0);
  Nanos took = clock_now() - start;

  // Black first, then the odd levels 1 to 43 going up and 45 to 1 coming down, with green and blue
  // staying 0. That is 1 + 22 + 23 = 46 writes.
  std::vector<DacWrite> expected{{7, 0, 0, 0}};
  for (int level = 1; level <= 43; level += 2)
    expected.push_back({7, static_cast<uint8_t>(level), 0, 0});
  for (int level = 45; level >= 1; level -= 2)
    expected.push_back({7, static_cast<uint8_t>(level), 0, 0});
  EXPECT_EQ(writes_of(7), expected);
  // 99 x 15 ms = 1485 ms for the hold. The rest of the allowance is for the background fade and
  // the palette load, which waits for retraces.
  EXPECT_GE(took, 1485 * NS_PER_MS);
  EXPECT_LT(took, 1700 * NS_PER_MS);

  // 21 - 5 / 2 = column 19, row 8: pixels 144..183, 98..111.
  EXPECT_GE(during.x0, 144);
  EXPECT_LE(during.x1, 183);
  EXPECT_GE(during.y0, 98);
  EXPECT_LE(during.y1, 111);
  EXPECT_LT(during.x0, 152) << "the first letter is in the first cell";
  EXPECT_GT(during.x1, 175) << "the last letter is in the fifth cell";
  EXPECT_EQ(box_of(7).x1, -1) << "the blanks wipe the title";
  EXPECT_TRUE(dac_holds_palette());
}

TEST_F(VgaDisplayTest, EmptyTitleSkipsTheFadesAndTheHold) {
  with_title("");
  Nanos start = clock_now();
  EXPECT_EQ(start_display(), 0);
  EXPECT_LT(clock_now() - start, 200 * NS_PER_MS);
  EXPECT_TRUE(writes_of(7).empty());
  // Colour 0 is (20, 30, 40): written from step 24, when blue rises above 0.
  std::vector<DacWrite> fade = writes_of(0);
  // The fade has 63 steps, and a component of value v leaves 0 at step 64 - v. Blue, 40, is the
  // first to do so, at step 24, and steps 24 to 63 make 40 writes.
  ASSERT_EQ(fade.size(), 40u);
  EXPECT_EQ(fade.front(), (DacWrite{0, 0, 0, 1}));
  EXPECT_EQ(fade.back(), (DacWrite{0, 20, 30, 40}));
  EXPECT_TRUE(dac_holds_palette());
}

TEST_F(VgaDisplayTest, BackgroundFadeRisesEachComponentToItsValue) {
  with_title("", {63, 10, 0});
  start_display();
  std::vector<DacWrite> fade = writes_of(0);
  // Red is 63 and rises from the first step, so each step writes. Green is 10 and first shows at
  // step 54, reaching 63 - 53 = 10 at the last.
  ASSERT_EQ(fade.size(), 63u);
  for (int step = 1; step <= 63; ++step) {
    const DacWrite& w = fade[static_cast<size_t>(step - 1)];
    EXPECT_EQ(w.red, step) << step;
    EXPECT_EQ(w.green, step < 54 ? 0 : step - 53) << step;
    EXPECT_EQ(w.blue, 0) << step;
  }
}

// With all three components 0 no step rises above black, so the fade writes nothing and colour 0
// is first written by the palette load.
TEST_F(VgaDisplayTest, BlackBackgroundIsNeverWritten) {
  with_title("", {0, 0, 0});
  start_display();
  EXPECT_TRUE(writes_of(0).empty());
  EXPECT_TRUE(dac_holds_palette());
}

TEST_F(VgaDisplayTest, KeyDuringHoldCutsEverythingShortAndIsConsumed) {
  with_title("HELLO");
  press_at(500 * NS_PER_MS, 'a');
  Nanos start = clock_now();
  EXPECT_EQ(start_display(), 0);
  // The palette load takes up to eight display frames after the key.
  EXPECT_LT(clock_now() - start, 650 * NS_PER_MS);
  // Fade-in only: no fade-out, no background fade.
  EXPECT_EQ(writes_of(7).size(), 1u + 22u);
  EXPECT_TRUE(writes_of(0).empty());
  EXPECT_EQ(box_of(7).x1, -1) << "the blanks are still written";
  EXPECT_FALSE(keyboard_has_key());
  EXPECT_TRUE(dac_holds_palette());
}

// Esc is taken from the buffer and reported as 1, and the palette is left unloaded, since nothing
// will be played.
TEST_F(VgaDisplayTest, EscDuringTheTitleSkipsThePalette) {
  with_title("HELLO");
  press_at(500 * NS_PER_MS, KEY_ESC);
  EXPECT_EQ(start_display(), 1);
  EXPECT_FALSE(keyboard_has_key());
  EXPECT_FALSE(dac_holds_palette());
}

// Only one key is read during the title. The 'a' ends the hold, so the result is 0 and the Esc
// behind it is still in the buffer for playback to act on.
TEST_F(VgaDisplayTest, EscAfterAnotherKeyStaysForThePlayer) {
  with_title("HELLO");
  press('a');
  press(KEY_ESC);
  EXPECT_EQ(start_display(), 0);
  EXPECT_TRUE(dac_holds_palette());
  ASSERT_TRUE(keyboard_has_key());
  EXPECT_EQ(keyboard_peek() & 0xFF, 27);
}

TEST_F(VgaDisplayTest, FortyCharacterTitleStartsInTheFirstColumn) {
  // 21 - 40 / 2 gives column 1, so the title fills the row from x 0 to 319.
  with_title("0123456789012345678901234567890123456789");
  Box during;
  clock_schedule(
      700 * NS_PER_MS, [](void* out, Nanos) { *static_cast<Box*>(out) = box_of(7); }, &during);
  start_display();
  EXPECT_LT(during.x0, 8);
  EXPECT_GT(during.x1, 311);
  EXPECT_GE(during.y0, 98);
  EXPECT_LE(during.y1, 111);
}

}  // namespace
