#include "programs/thumbnail/area_scale.h"

#include <algorithm>

namespace {
constexpr int CHANNELS = 3;
constexpr int CHANNEL_SHIFT[CHANNELS] = {16, 8, 0};
constexpr uint32_t CHANNEL_MASK = 0xFF;

// One target pixel along an axis: the source pixels it covers and their
// weights, in units where the whole target pixel weighs `source` (exact
// integers: target boundaries fall at multiples of source / target).
struct Span {
  int first = 0;
  std::vector<uint64_t> weights;
};

std::vector<Span> spans(int source, int target) {
  std::vector<Span> out(static_cast<size_t>(target));
  for (int t = 0; t < target; ++t) {
    // The target pixel covers [t * source, (t + 1) * source) in units of
    // 1 / target of a source pixel.
    const int64_t start = int64_t{t} * source, end = start + source;
    Span& span = out[static_cast<size_t>(t)];
    span.first = static_cast<int>(start / target);
    for (int64_t s = span.first; s * target < end; ++s) {
      const int64_t from = std::max(start, s * target), to = std::min(end, (s + 1) * target);
      span.weights.push_back(static_cast<uint64_t>(to - from));
    }
  }
  return out;
}
}  // namespace

std::vector<uint32_t> area_scale(const std::vector<uint32_t>& source, int source_width,
                                 int source_height, int target_width, int target_height) {
  const std::vector<Span> columns = spans(source_width, target_width);
  const std::vector<Span> rows = spans(source_height, target_height);
  // Across first, keeping the sums exact; each row's weights add up to source_width.
  std::vector<uint64_t> wide(static_cast<size_t>(target_width) * source_height * CHANNELS);
  for (int y = 0; y < source_height; ++y) {
    const uint32_t* in = &source[static_cast<size_t>(y) * source_width];
    for (int x = 0; x < target_width; ++x) {
      const Span& span = columns[static_cast<size_t>(x)];
      uint64_t* sum = &wide[(static_cast<size_t>(y) * target_width + x) * CHANNELS];
      for (size_t k = 0; k < span.weights.size(); ++k) {
        const uint32_t pixel = in[span.first + static_cast<int>(k)];
        for (int c = 0; c < CHANNELS; ++c)
          sum[c] += span.weights[k] * ((pixel >> CHANNEL_SHIFT[c]) & CHANNEL_MASK);
      }
    }
  }
  const uint64_t whole =
      uint64_t{static_cast<uint64_t>(source_width)} * static_cast<uint64_t>(source_height);
  std::vector<uint32_t> out(static_cast<size_t>(target_width) * target_height);
  for (int y = 0; y < target_height; ++y) {
    const Span& span = rows[static_cast<size_t>(y)];
    for (int x = 0; x < target_width; ++x) {
      uint64_t sum[CHANNELS] = {};
      for (size_t k = 0; k < span.weights.size(); ++k) {
        const uint64_t* in =
            &wide[(static_cast<size_t>(span.first + static_cast<int>(k)) * target_width + x) *
                  CHANNELS];
        for (int c = 0; c < CHANNELS; ++c) sum[c] += span.weights[k] * in[c];
      }
      uint32_t pixel = 0;
      for (int c = 0; c < CHANNELS; ++c) {
        const auto value = static_cast<uint32_t>((sum[c] + whole / 2) / whole);  // rounded
        pixel |= std::min(value, CHANNEL_MASK) << CHANNEL_SHIFT[c];
      }
      out[static_cast<size_t>(y) * target_width + x] = pixel;
    }
  }
  return out;
}

ThumbnailSize four_by_three(int longest) {
  constexpr int ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
  return {longest, std::max(1, (longest * ASPECT_HEIGHT + ASPECT_WIDTH / 2) / ASPECT_WIDTH)};
}
