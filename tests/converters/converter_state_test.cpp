// Every record of the converters goes back to program start with one call,
// so no test sees what the one before left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_source(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ConverterState, EveryResetDeclaredInTheConvertersIsCalled) {
  // Three levels up from this source file is the root of the tree, so the sources must be there
  // when the test runs.
  const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path();
  const std::string one_reset = read_source(root / "converters/converter_state.cpp");
  // A file that cannot be opened reads as an empty string; this stops the test there.
  ASSERT_NE(one_reset.find("void reset_converter_state()"), std::string::npos);
  const std::regex declaration(R"(\bvoid\s+(reset_\w+)\s*\(\s*\)\s*;)");
  std::set<std::string> declared;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "converters")) {
    if (e.path().extension() != ".h") continue;
    const std::string text = read_source(e.path());
    for (std::sregex_iterator m(text.begin(), text.end(), declaration), end; m != end; ++m)
      declared.insert((*m)[1].str());
  }
  // The collecting function does not call itself, so its own name must not be looked for.
  declared.erase("reset_converter_state");
  // With an empty set the loop below would check nothing and pass.
  EXPECT_GE(declared.size(), 3u) << "the declarations were not found";
  for (const std::string& reset : declared) {
    // The word boundary keeps a longer name with the same ending from counting.
    const std::regex call("\\b" + reset + R"(\s*\(\s*\)\s*;)");
    EXPECT_TRUE(std::regex_search(one_reset, call)) << reset << " is not called";
  }
}

}  // namespace
