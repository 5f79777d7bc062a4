/*
 * Calls the driver's function dispatcher against a simulated card and checks which functions are
 * taken in which state, what they answer and what they leave behind. Tests boot a machine, bring
 * the driver up with start_driver and then call voice_driver with a function number and, where
 * needed, a value, length or pointer. Effects are read from the DSP command log, the interrupt
 * vectors, the mask port and the shared driver structure. Order matters: port and line can be set
 * before initialisation, while the status word is refused until the driver is ready.
 */
#include "viewer/sound/voicedrv/voice_driver.h"

#include <gtest/gtest.h>

#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "platform/machine/ports.h"
#include "platform/machine/vectors.h"
#include "tests/sound/card_sound_fixture.h"
#include "viewer/sound/voicedrv/driver_state.h"

namespace {

using zmw::Bytes;
using zmw::VoiceClipBuilder;

class VoiceDriverTest : public CardSoundTest {};

TEST_F(VoiceDriverTest, BeforeInitialisationOnlyTheFirstFourFunctionsAreTaken) {
  boot();
  EXPECT_EQ(voice_driver(VD_VERSION), DRIVER_VERSION);
  for (uint16_t function = VD_SPEAKER; function < VD_FUNCTION_COUNT; ++function) {
    SCOPED_TRACE(function);
    EXPECT_EQ(voice_driver(function), VD_REFUSED);
  }
  // A refusal must leave the card alone, so neither speaker on (0xD1) nor speaker off (0xD3) may
  // have been sent.
  EXPECT_TRUE(commands_of(0xD1).empty());
  EXPECT_TRUE(commands_of(0xD3).empty());
  for (uint16_t function : {uint16_t{14}, uint16_t{0x100}, uint16_t{0xFFFF}})
    EXPECT_EQ(voice_driver(function), VD_REFUSED) << function;
  // Out of range stays refused once the driver is ready too.
  ASSERT_EQ(start_driver(), INIT_OK);
  EXPECT_EQ(voice_driver(14), VD_REFUSED);
  EXPECT_EQ(voice_driver(VD_VERSION), DRIVER_VERSION);
}

TEST_F(VoiceDriverTest, PortAndLineAreTakenOnlyFromTheirLists) {
  struct Case {
    uint16_t function, value, result;
  };
  // The port is compared as a whole word, so 0x2200 is refused. The line goes by its low byte:
  // 0x0107 counts as 7, while 0x0701 counts as 1 and is refused.
  const Case cases[] = {
      {VD_SET_PORT, 0x210, 0},
      {VD_SET_PORT, 0x220, 0},
      {VD_SET_PORT, 0x260, 0},
      {VD_SET_PORT, 0x221, VD_REFUSED},
      {VD_SET_PORT, 0x280, VD_REFUSED},
      {VD_SET_PORT, 0x200, VD_REFUSED},
      {VD_SET_PORT, 0x2200, VD_REFUSED},
      {VD_SET_IRQ, 2, 0},
      {VD_SET_IRQ, 3, 0},
      {VD_SET_IRQ, 5, 0},
      {VD_SET_IRQ, 7, 0},
      {VD_SET_IRQ, 0x0107, 0},
      {VD_SET_IRQ, 0, VD_REFUSED},
      {VD_SET_IRQ, 4, VD_REFUSED},
      {VD_SET_IRQ, 9, VD_REFUSED},
      {VD_SET_IRQ, 0x0701, VD_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << std::hex << c.value);
    boot();
    EXPECT_EQ(voice_driver(c.function, VoiceDriverArgs{.value = c.value}), c.result);
    const uint16_t kept = c.function == VD_SET_PORT ? driver.driver_port : driver.driver_irq;
    const uint16_t expected = c.function == VD_SET_PORT ? 0x220 : 7;
    const uint16_t taken = c.function == VD_SET_PORT ? c.value : (c.value & 0xFF);
    EXPECT_EQ(kept, c.result == 0 ? taken : expected);
  }
}

TEST_F(VoiceDriverTest, InitialisationReportsTheFirstStepThatFails) {
  struct Case {
    const char* what;
    bool card;
    uint16_t dsp_version;
    uint8_t card_irq, driver_irq;
    uint16_t result;
  };
  const Case cases[] = {
      {"a working card", true, 0x0302, 7, 7, INIT_OK},
      {"the oldest DSP taken", true, 0x0103, 5, 5, INIT_OK},
      {"a DSP of version 1.02", true, 0x0102, 7, 7, INIT_OLD_DSP},
      {"no answer to the reset", false, 0x0302, 7, 7, INIT_NO_DSP},
      {"the card on another line", true, 0x0302, 5, 7, INIT_NO_INTERRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCard card = c.card ? card_present() : TestCard{};
    card.dsp_version = c.dsp_version;
    card.irq = c.card_irq;
    boot(card);
    const FarPtr vector_before = vector_get(static_cast<uint8_t>(8 + c.driver_irq));
    EXPECT_EQ(start_driver(c.driver_irq), c.result);
    EXPECT_EQ(driver.driver_ready, c.result == INIT_OK ? 1 : 0);
    // The test interrupt's handler is gone and its line disabled again.
    EXPECT_EQ(vector_get(static_cast<uint8_t>(8 + c.driver_irq)), vector_before);
    if (c.result == INIT_NO_INTERRUPT || c.result == INIT_OK) {
      EXPECT_NE(port_in8(0x21) & (1 << c.driver_irq), 0);
    }
    // The status word is refused unless the driver is ready.
    EXPECT_EQ(voice_driver(VD_SET_STATUS, VoiceDriverArgs{.pointer = status_word()}),
              c.result == INIT_OK ? 0 : VD_REFUSED);
    EXPECT_EQ(commands_of(0xD1).empty(), c.result != INIT_OK);
  }
}

TEST_F(VoiceDriverTest, SecondInitialisationSwitchesTheSpeakerOnAndTakesBackTheStatusWord) {
  boot();
  ASSERT_EQ(start_driver(), INIT_OK);
  const size_t resets = commands_of(0xE1).size();
  EXPECT_EQ(voice_driver(VD_INIT), INIT_OK);
  EXPECT_EQ(commands_of(0xE1).size(), resets);  // no second identification
  EXPECT_EQ(commands_of(0xD1).size(), 2u);
  // Output now reports into the driver's own word, not the test's.
  mem_write16(status_word(), 0x4321);
  ASSERT_EQ(play(chain_of(VoiceClipBuilder().voice(131, 0, ramp(50)).end())), 0);
  // 0x4321 surviving the start of output shows that the driver writes elsewhere.
  EXPECT_EQ(status(), 0x4321);
  EXPECT_EQ(mem_read16(driver.internal_status), 0xFFFF);
  EXPECT_TRUE(run_until_stopped());
  EXPECT_EQ(mem_read16(driver.internal_status), 0);
}

TEST_F(VoiceDriverTest, IdleDriverAnswersOneToEverythingThatNeedsARunningTransfer) {
  boot();
  ASSERT_EQ(start_driver(), INIT_OK);
  struct Case {
    uint16_t function, result;
  };
  const Case cases[] = {{VD_STOP, 1}, {VD_PAUSE, 1}, {VD_CONTINUE, 1}, {VD_BREAK_LOOP, 1}};
  for (const Case& c : cases) EXPECT_EQ(voice_driver(c.function), c.result) << c.function;
  EXPECT_TRUE(commands_of(0xD0).empty());
  EXPECT_TRUE(commands_of(0xD4).empty());
  // Later checks count from here: terminating adds one speaker-off command, and the value 0x0100,
  // whose low byte is zero, adds another.
  const size_t offs = commands_of(0xD3).size();
  EXPECT_EQ(voice_driver(VD_TERMINATE), 0);
  EXPECT_EQ(commands_of(0xD3).size(), offs + 1);
  // Terminated is still initialised.
  EXPECT_EQ(voice_driver(VD_SPEAKER, VoiceDriverArgs{.value = 0x0100}), 0);
  EXPECT_EQ(commands_of(0xD3).size(), offs + 2);  // only the low byte counts
}

TEST_F(VoiceDriverTest, CallersInterruptFlagComesBackAsItWas) {
  boot();
  ASSERT_EQ(start_driver(), INIT_OK);
  for (bool enabled : {false, true}) {
    cpu_restore(enabled);
    // The chain is a lone end block, so the stop below meets an idle driver. Both calls must
    // restore the flag and not simply enable interrupts, hence the run with it off.
    voice_driver(VD_OUTPUT, VoiceDriverArgs{.length = 1, .pointer = place({0}, 0x30000)});
    EXPECT_EQ(cpu_interrupts_enabled(), enabled);
    voice_driver(VD_STOP);
    EXPECT_EQ(cpu_interrupts_enabled(), enabled);
  }
}

TEST_F(VoiceDriverTest, CallbackIsSetWithItsOffsetAnswered) {
  boot();
  ASSERT_EQ(start_driver(), INIT_OK);
  // The answer carries the offset alone, so the segment is checked in the driver's state.
  EXPECT_EQ(voice_driver(VD_SET_CALLBACK, VoiceDriverArgs{.pointer = FarPtr{0x1234, 0x5678}}),
            0x5678);
  EXPECT_EQ(driver.block_callback, (FarPtr{0x1234, 0x5678}));
  voice_driver(VD_SET_CALLBACK, VoiceDriverArgs{.pointer = NULL_FAR});
  EXPECT_TRUE(driver.block_callback.is_null());
}

}  // namespace
