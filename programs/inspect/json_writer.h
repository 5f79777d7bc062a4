#pragma once
// A small writer of JSON text: values in order, commas and escapes done.
// Given a sink, it hands its text on in pieces as it goes, so a long
// document never has to be held whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace inspect {

// `text` as a JSON string: quotes, backslashes and control characters
// escaped, and every byte that is not part of valid UTF-8 made U+FFFD.
std::string json_string(const std::string& text);

class JsonWriter {
 public:
  // Takes the next piece of text; false when it could not be written.
  using Sink = std::function<bool(std::string_view)>;

  JsonWriter() = default;  // the text is kept, for text()
  explicit JsonWriter(Sink sink) : sink_(std::move(sink)) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(const char* name);
  JsonWriter& value(const std::string& text);
  JsonWriter& value(const char* text);  // null when null
  JsonWriter& value(uint64_t n);
  JsonWriter& value(int64_t n);
  JsonWriter& value(int n) { return value(static_cast<int64_t>(n)); }
  JsonWriter& value(unsigned n) { return value(static_cast<uint64_t>(n)); }
  JsonWriter& value(bool b);
  JsonWriter& null();
  template <typename T>
  JsonWriter& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }

  // Plain text, as it stands (a line end after the document).
  JsonWriter& raw(std::string_view text);

  const std::string& text() const { return out_; }
  // Hands what is held to the sink; false once any piece could not be
  // written (what follows is then dropped).
  bool flush();

 private:
  void separate();
  void written();
  JsonWriter& close(char bracket);
  void indent();

  Sink sink_;
  bool sink_failed_ = false;
  std::string out_;
  int depth_ = 0;
  bool first_ = true;  // nothing written yet at this depth
  bool after_key_ = false;
};

}  // namespace inspect
