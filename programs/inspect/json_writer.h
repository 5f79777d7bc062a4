#pragma once
// A small writer of JSON text: values in order, commas and escapes done.
#include <cstdint>
#include <optional>
#include <string>

namespace inspect {

// `text` as a JSON string: quotes, backslashes and control characters
// escaped, and every byte that is not part of valid UTF-8 made U+FFFD.
std::string json_string(const std::string& text);

class JsonWriter {
 public:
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

  const std::string& text() const { return out_; }

 private:
  void separate();
  JsonWriter& close(char bracket);
  void indent();

  std::string out_;
  int depth_ = 0;
  bool first_ = true;  // nothing written yet at this depth
  bool after_key_ = false;
};

}  // namespace inspect
