/*
 * Draws a frame of palette indices in a terminal by appending escape sequences to a string, in
 * either the kitty or the sixel protocol. The fit is worked out first, from the terminal's size in
 * cells and pixels, and both encoders take their position from it. The kitty path sends the frame
 * unscaled and lets the terminal stretch it over the fitted cells; the sixel path scales to the
 * fitted pixel size itself. No state is kept between calls.
 */
#include "platform/host/terminal_pictures.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/host/picture_scaler.h"

namespace {
// A 4:3 screen of 320 pixels across is 240 square pixels high.
constexpr int SQUARE_HEIGHT = GRAPHICS_WIDTH * SHOWN_ASPECT_HEIGHT / SHOWN_ASPECT_WIDTH;
// A terminal that gives no pixel size: cells twice as high as wide.
constexpr int ASSUMED_CELL_WIDTH = 8, ASSUMED_CELL_HEIGHT = 16;
constexpr size_t NUMBER_DIGITS = 12;

void append_number(std::string& out, unsigned value) {
  char digits[NUMBER_DIGITS];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// --- kitty ---
constexpr char KITTY_START[] = "\x1b_G";
constexpr char STRING_END[] = "\x1b\\";
// Base64 characters a chunk may carry (the protocol's limit, a multiple of 4).
constexpr size_t KITTY_CHUNK = 4096;
constexpr int RGB_BYTES = 3;
constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned SEXTET_MASK = 0x3F;
constexpr int BASE64_GROUP_BYTES = 3;

// Three bytes become four characters; a remainder of one or two is filled with zero bits and
// padded with '='. A last single byte 0xFF gives sextets 63 and 48, so "/w==".
void append_base64(std::string& out, const std::vector<uint8_t>& data) {
  size_t i = 0;
  for (; i + BASE64_GROUP_BYTES <= data.size(); i += BASE64_GROUP_BYTES) {
    unsigned group = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
    out += BASE64[(group >> 18) & SEXTET_MASK];
    out += BASE64[(group >> 12) & SEXTET_MASK];
    out += BASE64[(group >> 6) & SEXTET_MASK];
    out += BASE64[group & SEXTET_MASK];
  }
  size_t rest = data.size() - i;
  if (rest == 0) return;
  unsigned group = unsigned{data[i]} << 16;
  if (rest == 2) group |= unsigned{data[i + 1]} << 8;
  out += BASE64[(group >> 18) & SEXTET_MASK];
  out += BASE64[(group >> 12) & SEXTET_MASK];
  out += rest == 2 ? BASE64[(group >> 6) & SEXTET_MASK] : '=';
  out += '=';
}

// The terminal counts from 1 and wants the row first, while `column` and `row` count from 0.
void move_to(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, static_cast<unsigned>(row + 1));
  out += ';';
  append_number(out, static_cast<unsigned>(column + 1));
  out += 'H';
}

// --- sixel ---
constexpr char SIXEL_START[] = "\x1bP9;1;0q\"1;1;";
constexpr int SIXEL_BAND = 6;
constexpr char SIXEL_ZERO = '?';
constexpr unsigned PERCENT = 100;
constexpr unsigned FULL_COMPONENT = 255;
// Runs at least this long go as "!count" followed by the character.
constexpr int SIXEL_RUN = 4;

// At three repeats the "!3" form is as long as the plain characters, so only from four does it
// save anything.
void append_run(std::string& out, char c, int count) {
  if (count >= SIXEL_RUN) {
    out += '!';
    append_number(out, static_cast<unsigned>(count));
    out += c;
  } else {
    out.append(static_cast<size_t>(count), c);
  }
}

// Half the divisor is added to round to nearest: an 8-bit 170 gives 67, where plain division would
// give 66.
unsigned percent_of(uint8_t six_bit) {
  return (unsigned{dac_to_8bit(six_bit)} * PERCENT + FULL_COMPONENT / 2) / FULL_COMPONENT;
}
}  // namespace

PictureFit terminal_picture_fit(int columns, int rows, int width_px, int height_px) {
  bool sized = width_px > 0 && height_px > 0 && columns > 0 && rows > 0;
  int cell_w = sized ? width_px / columns : ASSUMED_CELL_WIDTH;
  int cell_h = sized ? height_px / rows : ASSUMED_CELL_HEIGHT;
  // Fewer pixels than cells divide to 0, which would then be a divisor below.
  if (cell_w <= 0) cell_w = ASSUMED_CELL_WIDTH;
  if (cell_h <= 0) cell_h = ASSUMED_CELL_HEIGHT;
  PictureFit fit;
  // The kitty picture: the largest 4:3 area of whole cells.
  int area_w = columns * cell_w, area_h = rows * cell_h;
  PixelRect shown = four_by_three_in(area_w, area_h);
  fit.columns = shown.width / cell_w > 0 ? shown.width / cell_w : 1;
  fit.rows = shown.height / cell_h > 0 ? shown.height / cell_h : 1;
  // The sixel picture: 320 x 240 times the largest whole step that fits.
  int step = 1;
  if (sized) {
    while ((step + 1) * GRAPHICS_WIDTH <= area_w && (step + 1) * SQUARE_HEIGHT <= area_h) ++step;
  }
  fit.pixel_width = step * GRAPHICS_WIDTH;
  fit.pixel_height = step * SQUARE_HEIGHT;
  // With a known pixel size these counts replace the ones above, so both protocols cover the same
  // cells. Rounding up counts partly covered cells: 80 x 25 cells in 720 x 425 pixels are 9 x 17
  // each, the step stays 1, and 320 x 240 takes 36 x 15 cells at column 22, row 5.
  if (sized) {
    fit.columns = (fit.pixel_width + cell_w - 1) / cell_w;
    fit.rows = (fit.pixel_height + cell_h - 1) / cell_h;
    // The step never goes below 1, so a small window can need more cells than it has; the limit
    // keeps the centring offsets from going negative.
    if (fit.columns > columns) fit.columns = columns;
    if (fit.rows > rows) fit.rows = rows;
  }
  fit.column = (columns - fit.columns) / 2;
  fit.row = (rows - fit.rows) / 2;
  return fit;
}

void kitty_picture(const uint8_t* frame_buffer, const DacColour* dac, const PictureFit& fit,
                   std::string& out) {
  std::vector<uint8_t> rgb(static_cast<size_t>(GRAPHICS_WIDTH * GRAPHICS_HEIGHT * RGB_BYTES));
  for (int i = 0; i < GRAPHICS_WIDTH * GRAPHICS_HEIGHT; ++i) {
    const DacColour& c = dac[frame_buffer[i]];
    uint8_t* p = &rgb[static_cast<size_t>(i * RGB_BYTES)];
    p[0] = dac_to_8bit(c.r);
    p[1] = dac_to_8bit(c.g);
    p[2] = dac_to_8bit(c.b);
  }
  std::string data;
  append_base64(data, rgb);
  move_to(out, fit.column, fit.row);
  for (size_t at = 0; at < data.size(); at += KITTY_CHUNK) {
    // Only the first chunk carries the picture's settings, and m=1 promises another chunk. 10000
    // characters go as 4096, 4096 and 1808, the last with m=0.
    bool first = at == 0, more = at + KITTY_CHUNK < data.size();
    out += KITTY_START;
    if (first) {
      out += "a=T,f=24,s=";
      append_number(out, GRAPHICS_WIDTH);
      out += ",v=";
      append_number(out, GRAPHICS_HEIGHT);
      // The fixed image and placement numbers make each frame replace the one before. q=2 keeps
      // the terminal from answering, as replies would arrive among the key presses, and C=1 leaves
      // the cursor where it is.
      out += ",i=1,p=1,q=2,C=1,c=";
      append_number(out, static_cast<unsigned>(fit.columns));
      out += ",r=";
      append_number(out, static_cast<unsigned>(fit.rows));
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, KITTY_CHUNK);
    out += STRING_END;
  }
}

void sixel_picture(const uint8_t* frame_buffer, const DacColour* dac, const PictureFit& fit,
                   std::string& out) {
  const int width = fit.pixel_width, height = fit.pixel_height;
  // Nearest-pixel scaling, with the column divisions done once instead of for each row. At width
  // 640, columns 0 and 1 both read source column 0.
  std::vector<int> source_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) source_x[static_cast<size_t>(x)] = x * GRAPHICS_WIDTH / width;
  auto pixel = [&](int x, int y) {
    return frame_buffer[(y * GRAPHICS_HEIGHT / height) * GRAPHICS_WIDTH +
                        source_x[static_cast<size_t>(x)]];
  };
  bool used[DAC_COLOURS] = {};
  for (int i = 0; i < GRAPHICS_WIDTH * GRAPHICS_HEIGHT; ++i) used[frame_buffer[i]] = true;

  move_to(out, fit.column, fit.row);
  out += SIXEL_START;
  append_number(out, static_cast<unsigned>(width));
  out += ';';
  append_number(out, static_cast<unsigned>(height));
  // Only colours present in the frame are defined, under their own DAC index, so the bands below
  // can select them by that number.
  for (int c = 0; c < DAC_COLOURS; ++c) {
    if (!used[c]) continue;
    out += '#';
    append_number(out, static_cast<unsigned>(c));
    out += ";2;";
    append_number(out, percent_of(dac[c].r));
    out += ';';
    append_number(out, percent_of(dac[c].g));
    out += ';';
    append_number(out, percent_of(dac[c].b));
  }
  // One row of `width` masks for each colour, allocated once and cleared for every band.
  std::vector<uint8_t> masks(static_cast<size_t>(DAC_COLOURS) * static_cast<size_t>(width));
  for (int top = 0; top < height; top += SIXEL_BAND) {
    bool in_band[DAC_COLOURS] = {};
    std::fill(masks.begin(), masks.end(), 0);
    for (int dy = 0; dy < SIXEL_BAND && top + dy < height; ++dy) {
      for (int x = 0; x < width; ++x) {
        uint8_t c = pixel(x, top + dy);
        in_band[c] = true;
        // The band's top row is the lowest bit: a colour in rows 0 and 2 has mask 5 and is sent as
        // '?' + 5 = 'D'.
        masks[static_cast<size_t>(c) * static_cast<size_t>(width) + static_cast<size_t>(x)] |=
            static_cast<uint8_t>(1u << dy);
      }
    }
    // Each colour of the band is a pass of its own over the full width. '$' returns to the left
    // edge so the next colour overlays the same band, and '-' moves down to the next one. Clear
    // bits leave what earlier passes drew.
    for (int c = 0; c < DAC_COLOURS; ++c) {
      if (!in_band[c]) continue;
      out += '#';
      append_number(out, static_cast<unsigned>(c));
      const uint8_t* row = &masks[static_cast<size_t>(c) * static_cast<size_t>(width)];
      int x = 0;
      while (x < width) {
        int run = 1;
        while (x + run < width && row[x + run] == row[x]) ++run;
        // Six bits reach 63 at most, so the character stays within '?' to '~'.
        append_run(out, static_cast<char>(SIXEL_ZERO + row[x]), run);
        x += run;
      }
      out += '$';
    }
    out += '-';
  }
  out += STRING_END;
}
