#pragma once
// Measuring recorded sound in tests: WAV files read back, tones found and
// their pitch, loudness and spectrum measured.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavData {
  uint32_t rate_hz = 0;
  uint16_t channels = 0;
  uint16_t bits_per_sample = 0;
  uint32_t riff_size = 0;  // as the header gives it
  uint32_t data_size = 0;  // as the header gives it
  std::vector<int16_t> samples;
};

// A canonical 44-byte-header WAV image; false when it is not one or its
// sizes do not match the bytes.
bool parse_wav(const std::string& bytes, WavData& wav);

// Amplitude of the component at `hz` (a sine of amplitude A gives A), over
// samples [first, first + count).
double tone_amplitude(const std::vector<int16_t>& samples, uint32_t rate_hz, double hz,
                      size_t first, size_t count);

// Pitch from the rising zero crossings in [first, first + count), each
// placed between its samples; 0 with fewer than two.
double zero_crossing_hz(const std::vector<int16_t>& samples, uint32_t rate_hz, size_t first,
                        size_t count);

// Power spectrum (Blackman-Harris window) of a power-of-two run of samples
// from `first`: bin k is k * rate / count hertz.
std::vector<double> power_spectrum(const std::vector<int16_t>& samples, size_t first, size_t count);
// Sum of the bins whose frequency lies in [low_hz, high_hz).
double band_power(const std::vector<double>& spectrum, uint32_t rate_hz, double low_hz,
                  double high_hz);

// Where `hz` sounds: the centres of the first and the last window of one
// period in which its amplitude exceeds `level`. With `level` half the
// tone's amplitude they fall within a quarter period of its start and end.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};
Span tone_span(const std::vector<int16_t>& samples, uint32_t rate_hz, double hz, double level);
