#pragma once
#include "platform/host_only.h"
// The DSP's own ADPCM decoders: a level and a step that each code moves,
// codes taken from the top bits of a byte down, the top bit of a code its
// sign (set: down).
#include <cstdint>

enum class AdpcmKind : uint8_t {
  FOUR_BIT,     // two codes a byte: sign and 3 bits of magnitude
  TWO_SIX_BIT,  // three codes a byte (bits 7-5, 4-2, 1-0)
  TWO_BIT,      // four codes a byte: sign and 1 bit of magnitude
};

struct AdpcmState {
  uint8_t level = 0x80;
  uint8_t step = 1;
};

// Codes in one byte of the kind.
int adpcm_codes_per_byte(AdpcmKind kind);
// Decodes code `index` (0 = the top bits) of `byte`: moves the state and
// answers the new level.
uint8_t adpcm_decode(AdpcmKind kind, AdpcmState& state, uint8_t byte, int index);
// A transfer with a reference byte starts from it: the level is the byte and
// the step starts again at 1.
void adpcm_start_from_reference(AdpcmState& state, uint8_t reference);
