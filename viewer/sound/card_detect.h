#pragma once
// Finding the sound card before the voice driver starts: whether a DSP
// answers at the base port, and which interrupt line the card raises.
#include <cstdint>

#include "platform/machine/far_ptr.h"

using CardProbe = uint8_t;
constexpr CardProbe PROBE_ECHO = 1;  // the ports only echo: the DSP was not tested
constexpr CardProbe PROBE_FM = 2;
constexpr CardProbe PROBE_DSP = 4;

struct CardDetectState {
  uint16_t probe_irq = 0;
  uint8_t saved_pic_mask = 0;
  // Loop counts after an FM register index and its data; 0 runs 65536 passes.
  uint16_t fm_index_delay = 0;
  uint16_t fm_data_delay = 0;
  // Inverted by the calibration's tick handler.
  uint16_t tick_flag = 0;
};
extern CardDetectState card_detect;
void reset_card_detect_state();

CardProbe detect_card();
// The line (2, 3, 5 or 7) the DSP's forced interrupt arrives on, or 0.
uint16_t detect_irq();

bool card_dsp_reset();
bool card_dsp_read(uint8_t& byte);
bool card_dsp_write(uint8_t byte);
void card_dsp_write_wait(uint8_t byte);
void fm_write(uint8_t reg, uint8_t value);
bool fm_wait_status(uint8_t expected);
void calibrate_fm_delays();

// The vector table with interrupts held off during the access.
FarPtr get_vector(uint8_t number);
void set_vector(uint8_t number, FarPtr handler);
