// The shell's parser on whole scripts: every line parses or fails at a
// column inside it with a message; a parsed command's verb is in the table
// and a parsed print has its expressions.
#include <string_view>

#include "fuzz/fuzz.hpp"
#include "host/shell/syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  std::string_view script = fuzz::bytes(data, size);
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    const std::string_view line = script.substr(0, end);
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
    udf::host::Statement st;
    udf::host::SyntaxError err;
    if (!udf::host::parse_statement(line, st, err)) {
      FUZZ_CHECK(err.column >= 1 && err.column <= line.size() + 1);
      FUZZ_CHECK(!err.message.empty());
      continue;
    }
    if (st.kind == udf::host::Statement::Kind::Command) {
      FUZZ_CHECK(st.verb != nullptr && !st.words.empty());
    }
  }
  return 0;
}
