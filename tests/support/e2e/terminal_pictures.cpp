/*
 * Scans a captured terminal stream for the last picture in it and turns that into RGB bytes. The
 * kitty path joins the base64 chunks of each image and decodes them once the final chunk arrives.
 * The sixel path takes the last device control string and draws it into a canvas, one band of six
 * rows at a time. Both return false rather than hand over a picture with missing pixels.
 */
#include "tests/support/e2e/terminal_pictures.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr char STRING_END[] = "\x1b\\";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Each character adds six bits, and a byte leaves as soon as eight are waiting. For "TW", T is 19
// and W is 22, so group is 19 * 64 + 22 = 1238 with 12 bits; shifting right by 4 gives 77, the
// letter M, and 4 bits stay for the next one. Older bits drifting off the top of `group` do no
// harm, as only the low ones are used.
bool base64_decode(const std::string& text, std::vector<uint8_t>& out) {
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int v = base64_value(c);
    if (v < 0) return false;
    group = (group << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((group >> bits) & 0xFF));
    }
  }
  return true;
}

// Splits "a=T,f=24" into a to T and f to 24. An item without '=' is skipped, and a repeated key
// keeps its last value.
std::map<std::string, std::string> kitty_keys(const std::string& control) {
  std::map<std::string, std::string> keys;
  size_t at = 0;
  while (at < control.size()) {
    size_t comma = control.find(',', at);
    std::string item =
        control.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t eq = item.find('=');
    if (eq != std::string::npos) keys[item.substr(0, eq)] = item.substr(eq + 1);
    at = comma == std::string::npos ? control.size() : comma + 1;
  }
  return keys;
}

// A missing key reads as 0, so a chunk without "m" counts as the final one.
int number(const std::map<std::string, std::string>& keys, const char* name) {
  auto it = keys.find(name);
  return it == keys.end() ? 0 : std::stoi(it->second);
}

}  // namespace

bool decode_last_kitty_image(const std::string& stream, RgbImage& image,
                             KittyPlacement* placement) {
  bool found = false;
  std::map<std::string, std::string> first;
  std::string data;
  bool in_image = false;
  size_t at = 0;
  while ((at = stream.find("\x1b_G", at)) != std::string::npos) {
    size_t end = stream.find(STRING_END, at);
    if (end == std::string::npos) break;
    std::string body = stream.substr(at + 3, end - at - 3);
    at = end + 2;
    size_t semicolon = body.find(';');
    std::string control = body.substr(0, semicolon);
    std::string payload = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
    auto keys = kitty_keys(control);
    if (keys.count("a") && keys["a"] == "T") {
      // Later chunks need not repeat the size and format, so the keys of the opening chunk are
      // kept until the data is complete.
      first = keys;
      data.clear();
      in_image = true;
    } else if (!in_image) {
      continue;  // a query or a delete
    }
    data += payload;
    if (number(keys, "m") == 0) {
      in_image = false;
      std::vector<uint8_t> rgb;
      int w = number(first, "s"), h = number(first, "v");
      if (number(first, "f") != 24 || !base64_decode(data, rgb) || w <= 0 || h <= 0 ||
          rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        // A broken image also cancels an earlier good one, since the answer is about the last
        // image in the stream.
        found = false;
        continue;
      }
      image.width = w;
      image.height = h;
      image.rgb = rgb;
      if (placement) *placement = KittyPlacement{number(first, "c"), number(first, "r")};
      found = true;
    }
  }
  return found;
}

bool decode_last_sixel_image(const std::string& stream, RgbImage& image) {
  size_t start = stream.rfind("\x1bP");
  if (start == std::string::npos) return false;
  size_t q = stream.find('q', start);
  size_t end = stream.find(STRING_END, start);
  if (q == std::string::npos || end == std::string::npos || q > end) return false;
  const std::string body = stream.substr(q + 1, end - q - 1);
  uint32_t colours[256] = {};
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  int x = 0, band = 0, colour = 0;
  // Reads numbers separated by semicolons and leaves `i` on the first character after them. The
  // list begins with one 0, so no digits give {0}, "1;;3" gives {1, 0, 3}, and v[0] can be read
  // without a size check.
  auto read_numbers = [&](size_t& i) {
    std::vector<int> values(1, 0);
    while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == ';')) {
      if (body[i] == ';')
        values.push_back(0);
      else
        values.back() = values.back() * 10 + (body[i] - '0');
      ++i;
    }
    return values;
  };
  // A sixel character less '?' is six bits, the lowest being the top row: '@' sets only the top
  // pixel and '~' all six. Clear bits leave the canvas as it was, which lets several colours share
  // a band. Pixels beyond the declared size are dropped, while x still advances.
  auto put = [&](char c, int count) {
    int bits = c - '?';
    for (int k = 0; k < count; ++k, ++x) {
      for (int dy = 0; dy < 6; ++dy) {
        int y = band * 6 + dy;
        if ((bits >> dy & 1) && x < width && y < height) {
          pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
              colours[colour];
        }
      }
    }
  };
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c == '"') {
      ++i;
      std::vector<int> v = read_numbers(i);
      // The raster attributes hold two aspect numbers, then width and height. They must come
      // before the pixels, because the canvas has no size until then.
      if (v.size() != 4) return false;
      width = v[2];
      height = v[3];
      pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), RgbImage::OUTSIDE);
    } else if (c == '#') {
      ++i;
      std::vector<int> v = read_numbers(i);
      if (v[0] < 0 || v[0] > 255) return false;
      colour = v[0];
      // One number only selects a colour; five also define it, with 2 naming RGB in percent. For
      // 50 percent, (50 * 255 + 50) / 100 gives 128.
      if (v.size() == 5) {
        if (v[1] != 2) return false;
        auto to8 = [](int percent) { return static_cast<uint32_t>((percent * 255 + 50) / 100); };
        colours[colour] = (to8(v[2]) << 16) | (to8(v[3]) << 8) | to8(v[4]);
      }
    } else if (c == '!') {
      ++i;
      std::vector<int> v = read_numbers(i);
      if (i >= body.size()) return false;
      // A repeat such as "!10~" draws ten full columns.
      put(body[i++], v[0]);
    } else if (c == '$') {
      // Back to the left edge of the same band, so that the next colour can be laid over it.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c >= '?' && c <= '~') {
      put(c, 1);
      ++i;
    } else {
      return false;
    }
  }
  if (width == 0 || height == 0) return false;
  image.width = width;
  image.height = height;
  image.rgb.clear();
  for (uint32_t p : pixels) {
    if (p == RgbImage::OUTSIDE) return false;  // every pixel of ours is drawn
    image.rgb.push_back(static_cast<uint8_t>(p >> 16));
    image.rgb.push_back(static_cast<uint8_t>(p >> 8));
    image.rgb.push_back(static_cast<uint8_t>(p));
  }
  return true;
}
