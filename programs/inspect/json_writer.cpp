/*
 * Builds indented JSON in a buffer. Keys, values and opening brackets first pass through separate,
 * which works out the comma and line break from the depth and two flags, and then through written,
 * which empties a full buffer into the sink. The writer does not check nesting, so callers must
 * pair each begin with its end and put a key before each value in an object.
 */
#include "programs/inspect/json_writer.h"

#include <cstdio>

namespace inspect {

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
// Text held before it goes to the sink: big writes, little memory.
constexpr size_t PIECE = 64 * 1024;

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8_sequence(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  // The smallest code that needs this many bytes; anything below it is an overlong form and is
  // refused at the end.
  uint32_t min = 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // The shift keeps just the lead byte's data bits. For C3 A9, n is 2 and the mask 0x1F, giving 3;
  // the next byte adds 0x29, so the code is 0xE9.
  uint32_t code = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_sequence(text, i);
    if (n == 0) {
      out += REPLACEMENT;
      // Only one byte is skipped, so a valid sequence right after a bad byte is kept.
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
      out += buffer;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}

void JsonWriter::written() {
  if (sink_ && out_.size() >= PIECE) flush();
}

bool JsonWriter::flush() {
  if (sink_ && !out_.empty()) {
    // After one failure the sink is not called again, but the text is still cleared so that memory
    // stays bounded.
    if (!sink_failed_ && !sink_(out_)) sink_failed_ = true;
    out_.clear();
  }
  return !sink_failed_;
}

void JsonWriter::indent() {
  out_ += '\n';
  out_.append(static_cast<size_t>(2 * depth_), ' ');
}

void JsonWriter::separate() {
  // A value after its key stays on the same line and needs no comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_) out_ += ',';
  if (depth_ > 0) indent();
  first_ = false;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  ++depth_;
  first_ = true;
  written();
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  // The depth drops first so that the bracket lines up with the line that opened it. An empty
  // object or array gets no line break.
  --depth_;
  if (!first_) indent();
  out_ += bracket;
  // The enclosing level now holds at least this value, so one flag serves all depths.
  first_ = false;
  written();
  return *this;
}

JsonWriter& JsonWriter::end_object() { return close('}'); }

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  ++depth_;
  first_ = true;
  written();
  return *this;
}

JsonWriter& JsonWriter::end_array() { return close(']'); }

JsonWriter& JsonWriter::key(const char* name) {
  separate();
  out_ += json_string(name);
  out_ += ": ";
  after_key_ = true;
  written();
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& text) {
  separate();
  out_ += json_string(text);
  written();
  return *this;
}

JsonWriter& JsonWriter::value(const char* text) {
  return text == nullptr ? null() : value(std::string(text));
}

JsonWriter& JsonWriter::value(uint64_t n) {
  separate();
  out_ += std::to_string(n);
  written();
  return *this;
}

JsonWriter& JsonWriter::value(int64_t n) {
  separate();
  out_ += std::to_string(n);
  written();
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
  written();
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  written();
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view text) {
  out_ += text;
  written();
  return *this;
}

}  // namespace inspect
