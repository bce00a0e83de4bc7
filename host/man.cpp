// Writes udf(1) from the command table, so that the man page and --help
// say the same things: udf_man > udf.1
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands/all.hpp"
#include "host/common/status.hpp"
#include "host/shell/literal.hpp"
#include "host/shell/syntax.hpp"
#include "udf/version.h"

namespace {

using namespace udf::host;

// Text for troff: backslashes doubled, no line taken for a request.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A help text: indented lines (examples, tables) kept as they are, other
// lines filled into paragraphs; examples also gathered for EXAMPLES.
void text_block(std::string_view text, std::vector<std::string>* examples) {
  std::istringstream in{std::string(text)};
  std::string line;
  bool literal = false;
  while (std::getline(in, line)) {
    const bool indented = line.rfind("  ", 0) == 0;
    if (indented != literal) std::printf(indented ? ".nf\n.RS 4\n" : ".RE\n.fi\n");
    literal = indented;
    if (line.empty() && !literal) {
      std::printf(".PP\n");
      continue;
    }
    std::printf("%s\n", roff(indented ? line.substr(2) : line).c_str());
    const bool example = indented && (line.find("  udf ") == 0 || line.find("  printf ") == 0);
    if (example && examples != nullptr) examples->push_back(line.substr(2));
  }
  if (literal) std::printf(".RE\n.fi\n");
}

// The commands' help repeats the literals and the shell's language, which
// the page has sections of their own for: there, each copy becomes a
// pointer to the section.
constexpr std::string_view kSeeLiterals = "Literals are described under LITERALS below.";
constexpr std::string_view kSeeShell = "The shell's commands are described under SHELL below.";

std::string cut(std::string text, std::string_view block, std::string_view pointer) {
  for (auto at = text.find(block); at != std::string::npos;
       at = text.find(block, at + pointer.size())) {
    text.replace(at, block.size(), pointer);
  }
  return text;
}

std::string once(std::string_view help) {
  return cut(cut(std::string(help), shell_help(), kSeeShell), literal_rules(), kSeeLiterals);
}

// The operands of a command as the synopsis shows them.
std::string operands(const Command& c) {
  CLI::App app;
  CommonOptions common;
  c.setup(app, common);
  if (app.get_prefix_command()) return " \\fIFUNCTION\\fR [\\fIARG\\fR]...";
  std::string out;
  for (const CLI::Option* o : app.get_options()) {
    if (!o->get_positional()) continue;
    std::string name = "\\fI" + o->get_name() + "\\fR";
    if (o->get_items_expected_max() > 1) name += "...";
    out += " " + (o->get_required() ? name : "[" + name + "]");
  }
  return out;
}

void options_of(const Command& c) {
  CLI::App app;
  CommonOptions common;
  c.setup(app, common);
  for (const CLI::Option* o : app.get_options()) {
    if (o->get_lnames().empty() && o->get_snames().empty() && !o->get_positional()) continue;
    if (o->get_name() == "--help" || o->get_name() == "-h,--help") continue;
    std::string names = o->get_name(false, true);
    if (!o->get_type_name().empty() && !o->get_positional()) names += " " + o->get_type_name();
    std::printf(".TP\n.B %s\n%s\n", roff(names).c_str(), roff(o->get_description()).c_str());
  }
}

void write_page() {
  std::printf(".TH UDF 1 \"\" \"udf " UDF_DLL_VERSION "\" \"User Commands\"\n");
  std::printf(
      ".SH NAME\nudf \\- use the functions of UDF\\-DLL on DBF tables and DBV memo files\n");
  std::printf(".SH SYNOPSIS\n");
  for (const Command* c : all_commands()) {
    std::printf(".B udf %s\n[\\fIOPTIONS\\fR]%s\n.br\n", roff(c->name).c_str(),
                operands(*c).c_str());
  }
  std::printf(
      ".SH DESCRIPTION\nudf loads UDF\\-DLL as the application does and calls its exports "
      "on real tables. Each command says what it does below; "
      "\\fBudf COMMAND \\-\\-help\\fR says the same.\n");
  std::printf(".SH COMMANDS\n");
  std::vector<std::string> examples;
  for (const Command* c : all_commands()) {
    std::printf(".SS \"udf %s\"\n%s.\n.PP\n", roff(c->name).c_str(), roff(c->summary).c_str());
    options_of(*c);
    std::printf(".PP\n");
    text_block(once(c->help), &examples);
  }
  std::printf(".SH LITERALS\n");
  text_block(literal_rules(), nullptr);
  std::printf(".SH SHELL\n");
  text_block(cut(shell_help(), literal_rules(), kSeeLiterals), nullptr);
  std::printf(".SH \"EXIT STATUS\"\n");
  for (const ExitStatus& e : kExitStatuses) {
    std::printf(".TP\n.B %d\n%s\n", e.code, roff(e.meaning).c_str());
  }
  std::printf(".SH EXAMPLES\nFrom the top of the source tree:\n.nf\n.RS 4\n");
  for (const auto& e : examples) std::printf("%s\n", roff(e).c_str());
  std::printf(".RE\n.fi\n");
}

}  // namespace

int main() {
  try {
    write_page();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "udf_man: %s\n", e.what());
    return 1;
  }
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
