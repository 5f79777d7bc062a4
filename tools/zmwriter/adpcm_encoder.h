#pragma once
// Packs unsigned 8-bit sound for the card's ADPCM decoders (pack 1: 4 bits a
// sample, 2: 2.6 bits, 3: 2 bits). Each code is chosen by trying them all
// on the decoder's own state and keeping the one that lands nearest.
#include <cstdint>
#include <vector>

namespace zmw {

using Bytes = std::vector<uint8_t>;

class AdpcmEncoder {
 public:
  explicit AdpcmEncoder(uint8_t pack);
  // A sound block's data: the first sample as the reference byte, then the
  // rest packed. Samples that do not fill the last byte are left out.
  Bytes start(const Bytes& samples);
  // A continuation's data, going on from where the last call left the
  // decoder.
  Bytes more(const Bytes& samples);
  // Samples a data run of `bytes` packed bytes decodes to.
  uint32_t samples_per_byte() const;

 private:
  uint8_t pack_;
  int level_ = 0x80;
  int step_ = 1;
};

}  // namespace zmw
