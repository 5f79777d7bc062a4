#include "viewer/sound/card_detect.h"

#include <gtest/gtest.h>

#include "platform/devices/pit.h"
#include "platform/machine/cpu.h"
#include "platform/machine/delay.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "tests/sound/card_sound_fixture.h"

namespace {

constexpr uint16_t BASE = 0x220;
constexpr uint8_t CANDIDATE_VECTORS[] = {0x0A, 0x0B, 0x0D, 0x0F};

class CardDetectTest : public CardSoundTest {};

// Ports that answer base + 0xA with what was last written to base + 6, and
// record whatever reaches the DSP's command port.
struct EchoPorts {
  uint8_t last_reset_write = 0xFF;
  int command_writes = 0;
};
EchoPorts g_echo;
uint8_t echo_read(void*, uint16_t port) {
  return port == BASE + 0xA ? g_echo.last_reset_write : 0xFF;
}
void echo_write(void*, uint16_t port, uint8_t value) {
  if (port == BASE + 6) g_echo.last_reset_write = value;
  if (port == BASE + 0xC) ++g_echo.command_writes;
}

// A DSP that answers its reset and identification but whose interrupt is
// wired to no line: it never raises one.
struct MuteDsp {
  std::vector<uint8_t> answers;
  bool identify_next = false;
};
MuteDsp g_mute;
uint8_t mute_read(void*, uint16_t port) {
  if (port == BASE + 0xE) return g_mute.answers.empty() ? 0x00 : 0x80;
  if (port == BASE + 0xA && !g_mute.answers.empty()) {
    const uint8_t byte = g_mute.answers.front();
    g_mute.answers.erase(g_mute.answers.begin());
    return byte;
  }
  return port == BASE + 0xC ? 0x00 : 0xFF;
}
void mute_write(void*, uint16_t port, uint8_t value) {
  if (port == BASE + 6 && value == 0) g_mute.answers = {0xAA};
  if (port != BASE + 0xC) return;
  if (g_mute.identify_next) g_mute.answers.push_back(static_cast<uint8_t>(~value));
  g_mute.identify_next = value == 0xE0;
}

void claim_card_ports(PortHandlers handlers) {
  for (uint16_t p = BASE; p < BASE + 0x10; ++p) port_claim(p, handlers);
}

struct Vectors {
  FarPtr candidates[4];
  FarPtr timer;
  uint8_t mask;
};
Vectors vectors_now() {
  Vectors v{};
  for (int i = 0; i < 4; ++i) v.candidates[i] = vector_get(CANDIDATE_VECTORS[i]);
  v.timer = vector_get(0x08);
  v.mask = port_in8(0x21);
  return v;
}
void expect_same(const Vectors& before, const Vectors& after) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.candidates[i], before.candidates[i]) << i;
  EXPECT_EQ(after.timer, before.timer);
  EXPECT_EQ(after.mask, before.mask);
}

void dummy_handler(CpuRegs&) {}

TEST_F(CardDetectTest, ProbeResultsForWhatAnswersAtTheBasePort) {
  struct Case {
    const char* what;
    bool card;
    PortHandlers fake;
    CardProbe expected;
  };
  const Case cases[] = {
      {"no card: empty ports read 0xFF", false, {}, 0},
      {"ports that echo the reset port", false, {nullptr, echo_read, echo_write}, PROBE_ECHO},
      {"a DSP without FM chip", false, {nullptr, mute_read, mute_write}, PROBE_DSP},
      {"the card with its FM chip", true, {}, PROBE_DSP + PROBE_FM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot(c.card ? card_present() : TestCard{});
    reset_card_detect_state();
    g_echo = EchoPorts{};
    g_mute = MuteDsp{};
    if (c.fake.read != nullptr) claim_card_ports(c.fake);
    EXPECT_EQ(detect_card(), c.expected);
    // The echo is taken for a card without testing its DSP.
    EXPECT_EQ(g_echo.command_writes, 0);
    // Only a DSP that identified itself calibrates the FM delays.
    EXPECT_EQ(card_detect.fm_index_delay != 0, (c.expected & PROBE_DSP) != 0);
  }
}

TEST_F(CardDetectTest, NoCardIsFoundWithinTheBoundsOfEveryWait) {
  boot(TestCard{});
  const Nanos start = clock_now();
  EXPECT_EQ(detect_card(), 0);
  // 32 reset attempts of 512 polls, then FM writes with uncalibrated
  // delays (65536 passes each way) up to the first status check: well
  // under a second, and never a hang.
  const Nanos spent = clock_now() - start;
  EXPECT_GT(spent, 3 * 2 * 65536 * LOOP_PASS_NS);
  EXPECT_LT(spent, NS_PER_S);
  EXPECT_FALSE(card_dsp_reset());
}

TEST_F(CardDetectTest, CardOnEachLineIsFoundThereAndEverythingIsPutBack) {
  for (uint8_t line : {uint8_t{2}, uint8_t{3}, uint8_t{5}, uint8_t{7}}) {
    SCOPED_TRACE(static_cast<int>(line));
    TestCard card = card_present();
    card.irq = line;
    boot(card);
    // Vectors and a mask of the program's own that must survive.
    vector_set(0x0D, register_native(dummy_handler));
    port_out8(0x21, 0xA8);
    const Vectors before = vectors_now();
    EXPECT_EQ(detect_card(), PROBE_DSP + PROBE_FM);
    EXPECT_EQ(detect_irq(), line);
    EXPECT_EQ(card_detect.probe_irq, line);
    expect_same(before, vectors_now());
    EXPECT_EQ(pit_divisor(0), 0xFFFFu);
    EXPECT_TRUE(cpu_interrupts_enabled());
  }
}

TEST_F(CardDetectTest, DspThatRaisesNoInterruptLeavesMaskAndVectorsAsTheyWere) {
  boot(TestCard{});
  claim_card_ports({nullptr, mute_read, mute_write});
  g_mute = MuteDsp{};
  vector_set(0x0B, register_native(dummy_handler));
  port_out8(0x21, 0xFC);
  const Vectors before = vectors_now();
  EXPECT_EQ(detect_card(), PROBE_DSP);
  const Nanos start = clock_now();
  EXPECT_EQ(detect_irq(), 0);
  // 65536 polls of the line, as timed passes.
  EXPECT_GE(clock_now() - start, 65536 * LOOP_PASS_NS);
  EXPECT_LT(clock_now() - start, 2 * 65536 * LOOP_PASS_NS);
  expect_same(before, vectors_now());
}

TEST_F(CardDetectTest, FmDelaysComeFromOneTimerPeriodCountedInLoopPasses) {
  boot();
  const Vectors before = vectors_now();
  const uint32_t ticks_before = mem_read32(FarPtr{0x40, 0x6C});
  calibrate_fm_delays();
  // One period of 7000 timer clocks, counted in passes of the delay loop.
  const double period_passes = 7000.0 * 1e9 / 1193182.0 / static_cast<double>(LOOP_PASS_NS);
  const auto count = static_cast<uint32_t>(period_passes);
  const uint32_t expected_index = 9 * count / 1024;
  EXPECT_NEAR(card_detect.fm_index_delay, expected_index, 1);
  EXPECT_EQ(card_detect.fm_data_delay, 7 * card_detect.fm_index_delay);
  expect_same(before, vectors_now());
  EXPECT_EQ(pit_divisor(0), 0xFFFFu);
  // The clock handler is back and counting.
  clock_wait_until(clock_now() + 200 * NS_PER_MS);
  EXPECT_GT(mem_read32(FarPtr{0x40, 0x6C}), ticks_before);
}

TEST_F(CardDetectTest, FmWritesWaitTheirCalibratedDelays) {
  struct Case {
    const char* what;
    uint16_t index, data;
    Nanos expected;
  };
  const Case cases[] = {
      {"calibrated", 51, 357, (51 + 357) * LOOP_PASS_NS},
      {"never calibrated: full loops", 0, 0, 2 * 65536 * LOOP_PASS_NS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    card_detect.fm_index_delay = c.index;
    card_detect.fm_data_delay = c.data;
    const Nanos start = clock_now();
    fm_write(0x04, 0x60);
    const Nanos spent = clock_now() - start;
    EXPECT_GE(spent, c.expected);
    EXPECT_LT(spent, c.expected + 10 * NS_PER_US);  // the two port writes
  }
}

TEST_F(CardDetectTest, VectorAccessKeepsTheCallersInterruptFlag) {
  boot(TestCard{});
  const FarPtr handler = register_native(dummy_handler);
  for (bool enabled : {true, false}) {
    cpu_restore(enabled);
    set_vector(0x0F, handler);
    EXPECT_EQ(cpu_interrupts_enabled(), enabled);
    EXPECT_EQ(get_vector(0x0F), handler);
    EXPECT_EQ(cpu_interrupts_enabled(), enabled);
  }
  cpu_sti();
}

}  // namespace
