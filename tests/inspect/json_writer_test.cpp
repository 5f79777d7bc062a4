// The JSON text is valid whatever a film or a file name holds.
#include "programs/inspect/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/inspect/inspect_fixture.h"

namespace {

struct Escape {
  const char* what;
  std::string raw;
  std::string parsed;  // what a JSON reader gets back
};

class JsonEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonEscape, ReadsBackAsTheTextOrItsReplacement) {
  const Escape& e = GetParam();
  inspect::JsonWriter j;
  j.begin_object().key("t").value(e.raw).end_object();
  const nlohmann::json doc = nlohmann::json::parse(j.text());
  EXPECT_EQ(doc.at("t").get<std::string>(), e.parsed);
}

const Escape ESCAPES[] = {
    {"plain", "plain", "plain"},
    {"quote and backslash", "quote \" and backslash \\", "quote \" and backslash \\"},
    {"controls", "new\nline\ttab\x01\x1f\x7f", "new\nline\ttab\x01\x1f\x7f"},
    {"utf8", "Caf\xC3\xA9 \xE2\x98\xBA", "Caf\xC3\xA9 \xE2\x98\xBA"},
    // Bytes that are not UTF-8: a lone continuation, a cut sequence, an
    // over-long form and an encoded surrogate.
    {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
    {"cut sequence", "a\xE2\x98", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"over long", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

INSTANTIATE_TEST_SUITE_P(Inspect, JsonEscape, ::testing::ValuesIn(ESCAPES),
                         [](const auto& test) { return case_name(test.param.what); });

TEST(JsonWriter, NestsArraysObjectsAndNulls) {
  inspect::JsonWriter j;
  j.begin_object().key("a").begin_array().value(1).value(-2).null().end_array();
  j.key("b").begin_object().end_object().key("c").value(true).end_object();
  EXPECT_EQ(nlohmann::json::parse(j.text()),
            nlohmann::json::parse(R"({"a":[1,-2,null],"b":{},"c":true})"));
}

}  // namespace
