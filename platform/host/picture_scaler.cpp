#include "platform/host/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
constexpr uint32_t RED_BLUE = 0xFF00FF, GREEN = 0x00FF00;
// Half a level in each channel's place, so the shift rounds.
constexpr uint32_t RED_BLUE_HALF = 0x800080, GREEN_HALF = 0x008000;
constexpr int WEIGHT_BITS = 8;
static_assert(SCALE_WEIGHT_ONE == 1u << WEIGHT_BITS);

// Two pixels mixed by weight/256: red and blue together in one product,
// green in another, with no carry between them.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  uint32_t keep = SCALE_WEIGHT_ONE - weight;
  uint32_t red_blue =
      (((a & RED_BLUE) * keep + (b & RED_BLUE) * weight + RED_BLUE_HALF) >> WEIGHT_BITS) & RED_BLUE;
  uint32_t green =
      (((a & GREEN) * keep + (b & GREEN) * weight + GREEN_HALF) >> WEIGHT_BITS) & GREEN;
  return red_blue | green;
}

// Two rows mixed by weight/256, channel by channel as bytes: the same sums
// as mix(), in a form the compiler turns into vector code.
void mix_rows(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t width, uint32_t weight) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const auto w = static_cast<uint16_t>(weight);
  const auto keep = static_cast<uint16_t>(SCALE_WEIGHT_ONE - weight);
  constexpr uint16_t HALF = 1u << (WEIGHT_BITS - 1);
  for (size_t i = 0; i < width * sizeof(uint32_t); ++i) {
    auto sum = static_cast<uint16_t>(pa[i] * keep + pb[i] * w + HALF);
    po[i] = static_cast<uint8_t>(sum >> WEIGHT_BITS);
  }
}

uint32_t to_weight(double fraction) {
  auto w = static_cast<uint32_t>(std::lround(fraction * SCALE_WEIGHT_ONE));
  return std::min(w, SCALE_WEIGHT_ONE);
}

// A tap between source texels `first` and `first + 1`, clamped to the edges.
ScaleTap clamped_tap(double position, int source_size) {
  double floor_position = std::floor(position);
  int first = static_cast<int>(floor_position);
  if (first < 0) return {0, 0};
  if (first >= source_size - 1) return {source_size - 1, 0};
  uint32_t weight = to_weight(position - floor_position);
  if (weight == SCALE_WEIGHT_ONE) return {first + 1, 0};
  return {first, weight};
}
}  // namespace

PixelRect four_by_three_in(int width, int height) {
  PixelRect r;
  if (width <= 0 || height <= 0) return r;
  if (static_cast<int64_t>(width) * ASPECT_HEIGHT <= static_cast<int64_t>(height) * ASPECT_WIDTH) {
    r.width = width;
    r.height = static_cast<int>(static_cast<int64_t>(width) * ASPECT_HEIGHT / ASPECT_WIDTH);
  } else {
    r.height = height;
    r.width = static_cast<int>(static_cast<int64_t>(height) * ASPECT_WIDTH / ASPECT_HEIGHT);
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

std::vector<ScaleTap> scale_taps(int source_size, int target_size, ScaleMethod method) {
  std::vector<ScaleTap> taps(static_cast<size_t>(std::max(target_size, 0)));
  if (source_size <= 0 || target_size <= 0) return taps;
  // The enlargement before the smooth reduction; 1 for plain bilinear.
  int whole = method == ScaleMethod::SHARP ? (target_size + source_size - 1) / source_size : 1;
  int enlarged = source_size * whole;
  for (int i = 0; i < target_size; ++i) {
    double centre = (i + 0.5) * enlarged / target_size;
    if (method == ScaleMethod::NEAREST) {
      taps[static_cast<size_t>(i)] = {std::min(static_cast<int>(centre), source_size - 1), 0};
      continue;
    }
    // Texel centres of the enlarged picture sit at half steps.
    ScaleTap t = clamped_tap(centre - 0.5, enlarged);
    int from = t.first / whole;
    int to = (t.weight == 0 ? t.first : t.first + 1) / whole;
    taps[static_cast<size_t>(i)] = from == to ? ScaleTap{from, 0} : ScaleTap{from, t.weight};
  }
  return taps;
}

void PictureScaler::prepare(int source_width, int source_height, int target_width,
                            int target_height, ScaleMethod method) {
  if (source_width == source_width_ && source_height == source_height_ &&
      target_width == target_width_ && target_height == target_height_ && method == method_) {
    return;
  }
  source_width_ = source_width;
  source_height_ = source_height;
  target_width_ = target_width;
  target_height_ = target_height;
  method_ = method;
  columns_ = scale_taps(source_width, target_width, method);
  rows_ = scale_taps(source_height, target_height, method);
  blended_columns_.clear();
  for (size_t x = 0; x < columns_.size(); ++x) {
    if (columns_[x].weight != 0) blended_columns_.push_back(static_cast<uint32_t>(x));
  }
  wide_rows_.assign(static_cast<size_t>(source_height) * static_cast<size_t>(target_width), 0);
}

void PictureScaler::scale(const uint32_t* source, int source_width, int source_height,
                          uint32_t* target, int target_width, int target_height, int pitch,
                          ScaleMethod method) {
  if (source_width <= 0 || source_height <= 0 || target_width <= 0 || target_height <= 0) return;
  prepare(source_width, source_height, target_width, target_height, method);
  const auto width = static_cast<size_t>(target_width);
  // Across first, each source row once; then down, where most rows are a
  // plain copy of one scaled row.
  for (int y = 0; y < source_height; ++y) {
    const uint32_t* in = source + static_cast<size_t>(y) * static_cast<size_t>(source_width);
    uint32_t* out = &wide_rows_[static_cast<size_t>(y) * width];
    // Every column its first texel, then the blended ones mixed: no branch
    // on copies and blends, which come in no pattern a predictor learns.
    for (size_t x = 0; x < width; ++x) out[x] = in[columns_[x].first] & (RED_BLUE | GREEN);
    for (uint32_t x : blended_columns_) {
      const ScaleTap& t = columns_[x];
      out[x] = mix(in[t.first], in[t.first + 1], t.weight);
    }
  }
  for (int y = 0; y < target_height; ++y) {
    const ScaleTap& t = rows_[static_cast<size_t>(y)];
    const uint32_t* a = &wide_rows_[static_cast<size_t>(t.first) * width];
    uint32_t* out = target + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    if (t.weight == 0) {
      std::memcpy(out, a, width * sizeof *out);
      continue;
    }
    mix_rows(a, a + width, out, width, t.weight);
  }
}
