/*
 * Scales a picture by working out, once per geometry, which source texels each target column and
 * row reads and with what weight. scale_area goes down the target, has wide_row stretch the source
 * rows it needs to target width, and copies one or mixes two of them into each target row.
 * reached_by uses the same tables backwards to find which target pixels a changed source area
 * touches. The tables, the two stretched rows and the blend buffers are members reused between
 * calls, so calls on one scaler must not overlap.
 */
#include "platform/host/picture_scaler.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
constexpr uint32_t RED_BLUE = 0xFF00FF, GREEN = 0x00FF00;
constexpr int WEIGHT_BITS = 8;
constexpr int PIXELS_PER_VECTOR = 4;

// The mixers divide by shifting right WEIGHT_BITS, which is right only if a full weight is exactly
// 256.
static_assert(SCALE_WEIGHT_ONE == 1u << WEIGHT_BITS);

// Two rows mixed by weight/256, channel by channel as bytes, rounded, in a
// form the compiler turns into vector code.
void mix_rows(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t width, uint32_t weight) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const auto w = static_cast<uint16_t>(weight);
  const auto keep = static_cast<uint16_t>(SCALE_WEIGHT_ONE - weight);
  constexpr uint16_t HALF = 1u << (WEIGHT_BITS - 1);
  for (size_t i = 0; i < width * sizeof(uint32_t); ++i) {
    // The two weights add up to 256, so the sum is at most 255 * 256 + 128 = 65408 and fits 16
    // bits. Mixing 100 and 200 with weight 64 gives 100 * 192 + 200 * 64 + 128 = 32128, and the
    // shift makes it 125.
    auto sum = static_cast<uint16_t>(pa[i] * keep + pb[i] * w + HALF);
    po[i] = static_cast<uint8_t>(sum >> WEIGHT_BITS);
  }
}

// Pixels mixed each by its own weight: `weights` holds one per channel
// byte, `keeps` the 256 - weight beside it, so the loop is vector code.
void mix_pixels(const uint32_t* a, const uint32_t* b, const uint16_t* keeps,
                const uint16_t* weights, uint32_t* out, size_t count) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  constexpr uint16_t HALF = 1u << (WEIGHT_BITS - 1);
  for (size_t i = 0; i < count * sizeof(uint32_t); ++i) {
    auto sum = static_cast<uint16_t>(pa[i] * keeps[i] + pb[i] * weights[i] + HALF);
    po[i] = static_cast<uint8_t>(sum >> WEIGHT_BITS);
  }
}

// 0.25 becomes 64. A fraction just under 1, such as 0.999, rounds up to the full 256, which
// clamped_tap has to handle.
uint32_t to_weight(double fraction) {
  auto w = static_cast<uint32_t>(std::lround(fraction * SCALE_WEIGHT_ONE));
  return std::min(w, SCALE_WEIGHT_ONE);
}

// A tap between source texels `first` and `first + 1`, clamped to the edges.
ScaleTap clamped_tap(double position, int source_size) {
  double floor_position = std::floor(position);
  int first = static_cast<int>(floor_position);
  // Both edges get weight 0, so a tap that does carry a weight can rely on texel first + 1 being
  // in the source.
  if (first < 0) return {0, 0};
  if (first >= source_size - 1) return {source_size - 1, 0};
  uint32_t weight = to_weight(position - floor_position);
  // A full weight is the next texel alone; in this form weight 0 is the one sign that a single
  // texel is read.
  if (weight == SCALE_WEIGHT_ONE) return {first + 1, 0};
  return {first, weight};
}
}  // namespace

PixelRect four_by_three_in(int width, int height) {
  PixelRect r;
  if (width <= 0 || height <= 0) return r;
  // Cross-multiplying in 64 bits decides which side limits the picture without rounding or
  // overflow. That side is used whole and the other is rounded down.
  if (static_cast<int64_t>(width) * SHOWN_ASPECT_HEIGHT <=
      static_cast<int64_t>(height) * SHOWN_ASPECT_WIDTH) {
    r.width = width;
    r.height =
        static_cast<int>(static_cast<int64_t>(width) * SHOWN_ASPECT_HEIGHT / SHOWN_ASPECT_WIDTH);
  } else {
    r.height = height;
    r.width =
        static_cast<int>(static_cast<int64_t>(height) * SHOWN_ASPECT_WIDTH / SHOWN_ASPECT_HEIGHT);
  }
  // Half the spare room goes on each side; an odd pixel is left at the right or bottom.
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

std::vector<ScaleTap> scale_taps(int source_size, int target_size, ScaleMethod method) {
  std::vector<ScaleTap> taps(static_cast<size_t>(std::max(target_size, 0)));
  if (source_size <= 0 || target_size <= 0) return taps;
  // The enlargement before the smooth reduction; 1 for plain bilinear.
  int whole = method == ScaleMethod::SHARP ? (target_size + source_size - 1) / source_size : 1;
  // For SHARP, 320 texels onto 800 pixels give whole = 1119 / 320 = 3 and enlarged = 960, so the
  // smooth step only ever shrinks or keeps the size.
  int enlarged = source_size * whole;
  for (int i = 0; i < target_size; ++i) {
    double centre = (i + 0.5) * enlarged / target_size;
    if (method == ScaleMethod::NEAREST) {
      taps[static_cast<size_t>(i)] = {std::min(static_cast<int>(centre), source_size - 1), 0};
      continue;
    }
    // Texel centres of the enlarged picture sit at half steps.
    ScaleTap t = clamped_tap(centre - 0.5, enlarged);
    // Back from enlarged to source texels. In the 320 to 800 case pixel 0 reads enlarged texels 0
    // and 1, both copies of source texel 0, and needs no mixing. Pixel 2 has its centre at 3.0,
    // reads enlarged texels 2 and 3, and becomes source texel 0 mixed with 1 at weight 128.
    int from = t.first / whole;
    int to = (t.weight == 0 ? t.first : t.first + 1) / whole;
    taps[static_cast<size_t>(i)] = from == to ? ScaleTap{from, 0} : ScaleTap{from, t.weight};
  }
  return taps;
}

void PictureScaler::prepare(int source_width, int source_height, int target_width,
                            int target_height, ScaleMethod method) {
  // The tables depend on these five values and not on the pixels, so an unchanged geometry costs
  // nothing.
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
  runs_.clear();
  blended_columns_.clear();
  int longest = 1;
  for (size_t x = 0; x < columns_.size(); ++x) {
    const auto column = static_cast<int>(x);
    // A run is the stretch of neighbouring columns with the same first texel, blended ones
    // included. 320 onto 800 starts with columns 0 to 2 for texel 0 and 3 to 4 for texel 1.
    if (runs_.empty() || runs_.back().source != columns_[x].first)
      runs_.push_back({column, columns_[x].first});
    longest = std::max(longest, column + 1 - runs_.back().start);
    if (columns_[x].weight != 0) blended_columns_.push_back(column);
  }
  // Enough vectors for the longest run, rounded up: 3 columns need one, 5 need two.
  run_vectors_ = (longest + PIXELS_PER_VECTOR - 1) / PIXELS_PER_VECTOR;
  blend_keeps_.clear();
  blend_weights_.clear();
  blend_sources_.clear();
  for (int x : blended_columns_) {
    const uint32_t weight = columns_[static_cast<size_t>(x)].weight;
    blend_sources_.push_back(columns_[static_cast<size_t>(x)].first);
    // The weight is repeated for each of a pixel's four bytes, so mix_pixels can use one index for
    // bytes and weights; blended column k owns entries 4k to 4k + 3.
    for (size_t byte = 0; byte < sizeof(uint32_t); ++byte) {
      blend_keeps_.push_back(static_cast<uint16_t>(SCALE_WEIGHT_ONE - weight));
      blend_weights_.push_back(static_cast<uint16_t>(weight));
    }
  }
  for (std::vector<uint32_t>* v : {&blend_left_, &blend_right_, &blend_out_})
    v->assign(blended_columns_.size(), 0);
  // The margin takes the stores of the last runs, which write whole vectors and may pass the
  // target width.
  for (std::vector<uint32_t>& row : wide_)
    row.assign(static_cast<size_t>(target_width + PIXELS_PER_VECTOR * run_vectors_), 0);
}

namespace {
// Each run's pixel stored over its columns, `vectors` whole vectors of four
// at a time: the next run's stores cover the excess, the row's margin the
// last one's. Known vector counts unroll.
template <int FIXED_VECTORS>
void store_runs(const PictureScaler::ColumnRun* run, const PictureScaler::ColumnRun* end,
                const uint32_t* in, uint32_t* out, int from, int to, int vectors) {
  if (FIXED_VECTORS > 0) vectors = FIXED_VECTORS;
  // The runs must go from left to right, as each may spill over the start of the next, which then
  // overwrites the excess.
  for (; run != end && run->start < to; ++run) {
    const uint32_t pixel = in[run->source] & (RED_BLUE | GREEN);
    // An area may begin in the middle of a run; starting at `from` leaves the columns before it
    // untouched.
    uint32_t* at = out + std::max(run->start, from);
#ifdef __SSE2__
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    for (int v = 0; v < vectors; ++v)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + PIXELS_PER_VECTOR * v), four);
#else
    for (int v = 0; v < PIXELS_PER_VECTOR * vectors; ++v) at[v] = pixel;
#endif
  }
}
}  // namespace

const uint32_t* PictureScaler::wide_row(const uint32_t* source, int y, int from, int to) {
  // Mixing needs rows y and y + 1 together. One is even and the other odd, so fetching the second
  // never overwrites the first.
  const int slot = y % 2;
  uint32_t* out = wide_[slot].data();
  // A kept row holds just the columns from `from` to `to`, so this is valid only while the caller
  // keeps the same range.
  if (wide_source_row_[slot] == y) return out;
  wide_source_row_[slot] = y;
  const uint32_t* in = source + static_cast<size_t>(y) * static_cast<size_t>(source_width_);
  const ColumnRun* runs = runs_.data();
  const ColumnRun* runs_end = runs + runs_.size();
  // Finds the first run starting after `from`; the one before it is the run that contains `from`.
  const ColumnRun* run =
      std::upper_bound(runs, runs_end, from, [](int x, const ColumnRun& r) { return x < r.start; });
  if (run != runs) --run;
  // One and two vectors get a copy of the loop with a fixed count; other counts are passed at run
  // time.
  switch (run_vectors_) {
    case 1:
      store_runs<1>(run, runs_end, in, out, from, to, 1);
      break;
    case 2:
      store_runs<2>(run, runs_end, in, out, from, to, 2);
      break;
    default:
      store_runs<0>(run, runs_end, in, out, from, to, run_vectors_);
      break;
  }
  // Then the blended columns: their two pixels side by side, mixed as
  // vectors, put in place.
  const int* columns = blended_columns_.data();
  const int* columns_end = columns + blended_columns_.size();
  // prepare lists the blended columns in ascending order, so a binary search finds those in the
  // range, and the same indexes serve the parallel blend arrays.
  const auto first = static_cast<size_t>(std::lower_bound(columns, columns_end, from) - columns);
  const auto end = static_cast<size_t>(std::lower_bound(columns, columns_end, to) - columns);
  const int* lefts = blend_sources_.data();
  uint32_t* left = blend_left_.data();
  uint32_t* right = blend_right_.data();
  for (size_t k = first; k < end; ++k) {
    left[k] = in[lefts[k]] & (RED_BLUE | GREEN);
    // A blended column has a weight above 0, so its right-hand texel exists.
    right[k] = in[lefts[k] + 1] & (RED_BLUE | GREEN);
  }
  const size_t at = first * sizeof(uint32_t);
  uint32_t* mixed = blend_out_.data();
  mix_pixels(left + first, right + first, blend_keeps_.data() + at, blend_weights_.data() + at,
             mixed + first, end - first);
  // Must follow store_runs, which filled these columns with their unmixed left texel.
  for (size_t k = first; k < end; ++k) out[columns[k]] = mixed[k];
  return out;
}

void PictureScaler::scale(const uint32_t* source, int source_width, int source_height,
                          uint32_t* target, int target_width, int target_height, int pitch,
                          ScaleMethod method) {
  scale_area(source, source_width, source_height, target, target_width, target_height, pitch,
             method, PixelRect{0, 0, target_width, target_height});
}

void PictureScaler::scale_area(const uint32_t* source, int source_width, int source_height,
                               uint32_t* target, int target_width, int target_height, int pitch,
                               ScaleMethod method, PixelRect area) {
  if (source_width <= 0 || source_height <= 0 || target_width <= 0 || target_height <= 0) return;
  const int left = std::max(area.x, 0), top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, target_width);
  const int bottom = std::min(area.y + area.height, target_height);
  if (left >= right || top >= bottom) return;
  prepare(source_width, source_height, target_width, target_height, method);
  // The pixels or the area may have changed although the geometry did not, so no stretched row is
  // carried over from an earlier call.
  wide_source_row_[0] = wide_source_row_[1] = -1;
  const auto width = static_cast<size_t>(right - left);
  // Down the target, each source row scaled across once when first needed
  // and kept while the rows under it use it, so it stays in the cache.
  for (int y = top; y < bottom; ++y) {
    const ScaleTap& t = rows_[static_cast<size_t>(y)];
    const uint32_t* a = wide_row(source, t.first, left, right) + left;
    // pitch counts pixels, not bytes, since it is added to a uint32_t pointer.
    uint32_t* out = target + static_cast<size_t>(y) * static_cast<size_t>(pitch) + left;
    // Besides saving the mix, this keeps the last source row from asking for one below it.
    if (t.weight == 0) {
      std::memcpy(out, a, width * sizeof *out);
      continue;
    }
    const uint32_t* b = wide_row(source, t.first + 1, left, right) + left;
    mix_rows(a, b, out, width, t.weight);
  }
}

namespace {
// The run of target positions whose taps read source positions in [from,
// to); taps only ever move forward.
std::pair<int, int> reached_run(const std::vector<ScaleTap>& taps, int from, int to) {
  // With no match, first stays at the size and last at 0, and the result is an empty run at the
  // end.
  int first = static_cast<int>(taps.size()), last = 0;
  for (size_t i = 0; i < taps.size(); ++i) {
    const ScaleTap& t = taps[i];
    // A mixed tap also reads the next texel. When texel 1 changes in the 320 to 800 case, column
    // 2, which mixes 0 and 1, is reached along with 3 and 4, giving {2, 5}.
    int reads_to = t.first + (t.weight != 0 ? 1 : 0);
    if (reads_to >= from && t.first < to) {
      first = std::min(first, static_cast<int>(i));
      last = static_cast<int>(i) + 1;
    }
  }
  return {first, std::max(first, last)};
}
}  // namespace

PixelRect PictureScaler::reached_by(PixelRect changed, int source_width, int source_height,
                                    int target_width, int target_height, ScaleMethod method) {
  if (changed.width <= 0 || changed.height <= 0 || source_width <= 0 || source_height <= 0 ||
      target_width <= 0 || target_height <= 0)
    return {};
  // Uses the tables scale_area draws with, so the answer matches what it reads, and calling both
  // with one geometry builds them once.
  prepare(source_width, source_height, target_width, target_height, method);
  auto [left, right] = reached_run(columns_, changed.x, changed.x + changed.width);
  auto [top, bottom] = reached_run(rows_, changed.y, changed.y + changed.height);
  if (left >= right || top >= bottom) return {};
  return {left, top, right - left, bottom - top};
}
