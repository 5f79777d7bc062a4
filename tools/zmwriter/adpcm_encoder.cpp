/*
 * Encodes sound by running a copy of the decoder. For each sample, more tries every code of the
 * current width through decode, keeps the one whose level lands nearest and takes over the level
 * and step it leaves. That state lives in the encoder between calls, so start must come first for
 * a block and more then carries on from it. The choice is greedy: it looks at one sample at a
 * time.
 */
#include "tools/zmwriter/adpcm_encoder.h"

#include <algorithm>
#include <cstdlib>

namespace zmw {

namespace {

struct Layout {
  int codes;    // a byte
  int bits[4];  // of each code, from the top
};

// The widths in each layout add up to 8. Any pack other than 1 or 2 gets four 2-bit codes.
Layout layout_of(uint8_t pack) {
  if (pack == 1) return {2, {4, 4, 0, 0}};
  if (pack == 2) return {3, {3, 3, 2, 0}};
  return {4, {2, 2, 2, 2}};
}

// One code through the decoder: the new level and step.
void decode(uint8_t pack, int bits, int code, int& level, int& step) {
  // The top bit is the sign, the rest the magnitude. In pack 1 at step 2, code 1011 is minus 3:
  // delta is 3 * 2 + 1 = 7 downwards, and the step stays, as 3 is below 5.
  const bool negative = (code >> (bits - 1)) & 1;
  const int magnitude = code & ((1 << (bits - 1)) - 1);
  int delta = 0;
  if (pack == 3) {
    if (magnitude == 0) {
      step /= 2;
      // At step 1 the halving gives 0: the step goes back to 1 and the level does not move.
      if (step == 0) {
        step = 1;
        return;
      }
      delta = step;
    } else {
      delta = step + step / 2;
      step = std::min(step * 2, 32);
    }
  } else {
    delta = magnitude * step + step / 2;
    // The third code of pack 2 has one magnitude bit, so it can halve the step but never reach the
    // doubling threshold of 3.
    const int doubling = pack == 1 ? 5 : 3;
    const int top = pack == 1 ? 8 : 16;
    if (magnitude == 0)
      step = std::max(step / 2, 1);
    else if (magnitude >= doubling)
      step = std::min(step * 2, top);
  }
  level = std::clamp(negative ? level - delta : level + delta, 0, 255);
}

}  // namespace

AdpcmEncoder::AdpcmEncoder(uint8_t pack) : pack_(pack) {}

uint32_t AdpcmEncoder::samples_per_byte() const {
  return static_cast<uint32_t>(layout_of(pack_).codes);
}

// The first sample is stored as it is and sets the level, with the step back at 1, so nothing
// carries over from an earlier block.
Bytes AdpcmEncoder::start(const Bytes& samples) {
  if (samples.empty()) return {};
  level_ = samples[0];
  step_ = 1;
  Bytes out{samples[0]};
  Bytes rest = more(Bytes(samples.begin() + 1, samples.end()));
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes AdpcmEncoder::more(const Bytes& samples) {
  const Layout layout = layout_of(pack_);
  Bytes out;
  // Leftover samples are dropped, not held for the next call; pass multiples of samples_per_byte
  // to lose none.
  const size_t whole = samples.size() / static_cast<size_t>(layout.codes);
  for (size_t b = 0; b < whole; ++b) {
    int byte = 0;
    int shift = 8;
    for (int c = 0; c < layout.codes; ++c) {
      const int bits = layout.bits[c];
      const int target = samples[b * static_cast<size_t>(layout.codes) + static_cast<size_t>(c)];
      // The starting error exceeds any real one (255 at most), so code 0 is always accepted first;
      // on a tie the lower code stays.
      int best = 0, best_level = 0, best_step = 0, best_error = 1 << 20;
      for (int code = 0; code < (1 << bits); ++code) {
        int level = level_, step = step_;
        decode(pack_, bits, code, level, step);
        const int error = std::abs(level - target);
        if (error < best_error) {
          best = code;
          best_error = error;
          best_level = level;
          best_step = step;
        }
      }
      level_ = best_level;
      step_ = best_step;
      // Codes fill the byte from the top: in pack 2 the shifts are 5, 2 and 0.
      shift -= bits;
      byte |= best << shift;
    }
    out.push_back(static_cast<uint8_t>(byte));
  }
  return out;
}

}  // namespace zmw
