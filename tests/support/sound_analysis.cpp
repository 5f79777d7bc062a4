/*
 * Checks and decodes a WAV image, and measures samples by correlation with one frequency, by the
 * timing of zero crossings and by a windowed Fourier transform. band_power works out the bin width
 * from the length of the spectrum power_spectrum returns, and tone_span slides tone_amplitude
 * along the recording. The functions share no state.
 */
#include "tests/support/sound_analysis.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace {
// Little-endian; the step through uint8_t keeps bytes from 0x80 up from being sign-extended. The
// caller makes sure four bytes are there.
uint32_t u32_at(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t u16_at(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// In-place radix-2 transform; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  // Puts the values in bit-reversed order: for n = 8, index 1 swaps with 4 and 3 with 6, and `i <
  // j` makes each swap happen once.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}
}  // namespace

bool parse_wav(const std::string& b, WavData& wav) {
  constexpr size_t HEADER = 44;
  if (b.size() < HEADER || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      u32_at(b, 16) != 16 || u16_at(b, 20) != 1 || b.compare(36, 4, "data") != 0)
    return false;
  wav.riff_size = u32_at(b, 4);
  wav.channels = u16_at(b, 22);
  wav.rate_hz = u32_at(b, 24);
  wav.bits_per_sample = u16_at(b, 34);
  wav.data_size = u32_at(b, 40);
  // For 1000 mono samples the data size is 2000, the image 2044 bytes and the RIFF size 2036. On a
  // mismatch `wav` keeps the header fields already read.
  if (wav.bits_per_sample != 16 || wav.data_size != b.size() - HEADER ||
      wav.riff_size != b.size() - 8 || u32_at(b, 28) != wav.rate_hz * wav.channels * 2 ||
      u16_at(b, 32) != wav.channels * 2)
    return false;
  wav.samples.resize(wav.data_size / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i)
    wav.samples[i] = static_cast<int16_t>(u16_at(b, HEADER + 2 * i));
  return true;
}

double tone_amplitude(const std::vector<int16_t>& s, uint32_t rate_hz, double hz, size_t first,
                      size_t count) {
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < count && first + i < s.size(); ++i) {
    // Summing against both cosine and sine makes the result independent of where in its period the
    // tone starts, given whole periods in the window.
    double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate_hz;
    re += s[first + i] * std::cos(phase);
    im += s[first + i] * std::sin(phase);
  }
  // Divides by `count` even when the samples ran out earlier, so a window past the end reads low.
  return count == 0 ? 0.0 : 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

double zero_crossing_hz(const std::vector<int16_t>& s, uint32_t rate_hz, size_t first,
                        size_t count) {
  double first_at = -1.0, last_at = -1.0;
  int crossings = 0;
  for (size_t i = first + 1; i < first + count && i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      // Samples -100 and 300 put the crossing a quarter of the way from the first to the second.
      double at = static_cast<double>(i - 1) +
                  static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
      if (first_at < 0) first_at = at;
      last_at = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // Three crossings over 200 samples enclose two periods, which at 44100 Hz makes 441 Hz.
  return (crossings - 1) * static_cast<double>(rate_hz) / (last_at - first_at);
}

std::vector<double> power_spectrum(const std::vector<int16_t>& s, size_t first, size_t count) {
  std::vector<std::complex<double>> a(count);
  for (size_t i = 0; i < count; ++i) {
    double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1);
    double window =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    a[i] = first + i < s.size() ? s[first + i] * window : 0.0;
  }
  fft(a);
  // For real input the upper half of the bins mirrors the lower, so half is enough.
  std::vector<double> power(count / 2);
  for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
  return power;
}

double band_power(const std::vector<double>& spectrum, uint32_t rate_hz, double low_hz,
                  double high_hz) {
  // 512 bins come from 1024 samples, so at 44100 Hz a bin is about 43.07 Hz wide.
  double bin_hz = rate_hz / (2.0 * static_cast<double>(spectrum.size()));
  double sum = 0.0;
  for (size_t k = 0; k < spectrum.size(); ++k) {
    double f = static_cast<double>(k) * bin_hz;
    if (f >= low_hz && f < high_hz) sum += spectrum[k];
  }
  return sum;
}

Span tone_span(const std::vector<int16_t>& s, uint32_t rate_hz, double hz, double level) {
  auto period = static_cast<size_t>(std::lround(rate_hz / hz));
  Span span;
  bool found = false;
  // A 441 Hz tone at 44100 Hz gives a window of 100 samples moved by 25. When no window exceeds
  // `level`, the span stays 0 to 0.
  for (size_t at = 0; at + period <= s.size(); at += period / 4) {
    if (tone_amplitude(s, rate_hz, hz, at, period) <= level) continue;
    if (!found) span.begin = at + period / 2;
    found = true;
    span.end = at + period / 2;
  }
  return span;
}
