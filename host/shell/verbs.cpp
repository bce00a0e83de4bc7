// The shell's commands, one row each: the table drives parsing, dispatch,
// HELP and the did-you-mean suggestions.
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"
#include "host/library/work_areas.hpp"
#include "host/shell/display.hpp"
#include "host/shell/syntax.hpp"

namespace udf::host {
namespace {

using Words = std::vector<Word>;

bool end_at(const Words& w, std::size_t n, SyntaxError& err) {
  if (w.size() <= n) return true;
  err = {w[n].column, "unexpected '" + w[n].text + "'"};
  return false;
}

bool need(const Words& w, std::size_t n, std::string_view what, SyntaxError& err) {
  if (w.size() > n) return true;
  const Word& last = w.back();
  err = {last.column + last.text.size() + (last.quoted ? 2 : 0), std::string(what)};
  return false;
}

bool is_on_off(const std::string& s) { return is_keyword(s, "ON") || is_keyword(s, "OFF"); }

// "X" or "X:" as a drive letter, or "".
std::string drive_letter(const Words& w) {
  std::string letter = w.size() > 2 ? w[2].text : "";
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  const bool ok = letter.size() == 1 && is_letter(letter[0]);
  return ok ? letter : "";
}

bool check_alone(const Words& w, SyntaxError& err) { return end_at(w, 1, err); }

bool check_use(const Words& w, SyntaxError& err) {
  if (w.size() <= 2) return true;
  if (!is_keyword(w[2].text, "ALIAS")) {
    err = {w[2].column, "expected ALIAS name after the path"};
    return false;
  }
  return need(w, 3, "ALIAS needs a name", err) && end_at(w, 4, err);
}

bool check_select(const Words& w, SyntaxError& err) {
  return need(w, 1, "SELECT needs an area: a number, a letter or an alias", err) &&
         end_at(w, 2, err);
}

bool check_go(const Words& w, SyntaxError& err) {
  if (!need(w, 1, "GO needs a record number, TOP or BOTTOM", err) || !end_at(w, 2, err)) {
    return false;
  }
  int64_t n = 0;
  if (is_keyword(w[1].text, "TOP") || is_keyword(w[1].text, "BOTTOM") ||
      (parse_int(w[1].text, n) && n >= 0 && n <= UINT32_MAX)) {
    return true;
  }
  err = {w[1].column, "GO takes a record number, TOP or BOTTOM"};
  return false;
}

bool check_skip(const Words& w, SyntaxError& err) {
  int64_t n = 1;
  if (w.size() > 1 && (!parse_int(w[1].text, n) || n < INT32_MIN || n > INT32_MAX)) {
    err = {w[1].column, "SKIP takes a whole number of records"};
    return false;
  }
  return end_at(w, 2, err);
}

bool check_close(const Words& w, SyntaxError& err) {
  if (w.size() > 1 && !is_keyword(w[1].text, "ALL")) {
    err = {w[1].column, "CLOSE takes nothing or ALL"};
    return false;
  }
  return end_at(w, 2, err);
}

bool check_display(const Words& w, SyntaxError& err) {
  if (w.size() > 1 && !is_keyword(w[1].text, "STRUCTURE")) {
    err = {w[1].column, "DISPLAY takes nothing or STRUCTURE"};
    return false;
  }
  return end_at(w, 2, err);
}

bool check_set(const Words& w, SyntaxError& err) {
  if (!need(w, 1, "SET needs DECIMALS, ANSI or DRIVE", err)) return false;
  const Word& what = w[1];
  int64_t n = 0;
  if (is_keyword(what.text, "DECIMALS")) {
    if (w.size() < 4 || !is_keyword(w[2].text, "TO") || !parse_int(w[3].text, n) || n < 0 ||
        n > 99) {
      err = {w.size() < 4 ? what.column : w[3].column, "expected SET DECIMALS TO n (0 to 99)"};
      return false;
    }
    return end_at(w, 4, err);
  }
  if (is_keyword(what.text, "ANSI")) {
    if (w.size() < 3 || !is_on_off(w[2].text)) {
      err = {w.size() < 3 ? what.column : w[2].column, "expected SET ANSI ON or OFF"};
      return false;
    }
    return end_at(w, 3, err);
  }
  if (is_keyword(what.text, "DRIVE")) {
    if (w.size() < 5 || drive_letter(w).empty() || !is_keyword(w[3].text, "TO")) {
      err = {w.size() > 2 ? w[2].column : what.column, "expected SET DRIVE X TO dir"};
      return false;
    }
    return end_at(w, 5, err);
  }
  err = {what.column, "SET takes DECIMALS, ANSI or DRIVE"};
  return false;
}

void run_quit(ShellState& s, const Words& /*w*/) { s.quit = true; }

void run_help(ShellState& /*s*/, const Words& /*w*/) {
  const std::string text = shell_help();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void run_use(ShellState& /*s*/, const Words& w) {
  // As in DBF applications, USE replaces what this area has open.
  const RtValue current(Alias());
  if (!current.text().empty()) DbCloseArea();
  if (w.size() > 1) DbUseArea(w[1].text.c_str(), w.size() > 3 ? w[3].text.c_str() : nullptr);
}

void run_select(ShellState& /*s*/, const Words& w) {
  const RtValue area(area_value(w[1].text));
  DbSelectArea(area.ptr());
}

void run_go(ShellState& /*s*/, const Words& w) {
  int64_t n = 0;
  if (is_keyword(w[1].text, "TOP")) {
    DbGoTop();
  } else if (is_keyword(w[1].text, "BOTTOM")) {
    DbGoBottom();
  } else if (parse_int(w[1].text, n)) {
    DbGoto(static_cast<uint32_t>(n));
  }
}

void run_skip(ShellState& /*s*/, const Words& w) {
  int64_t n = 1;
  if (w.size() > 1) parse_int(w[1].text, n);
  DbSkip(static_cast<int32_t>(n));
}

void run_close(ShellState& /*s*/, const Words& w) {
  if (w.size() > 1) {
    DbCloseAll();
  } else {
    DbCloseArea();
  }
}

void run_set(ShellState& s, const Words& w) {
  int64_t n = 0;
  if (is_keyword(w[1].text, "DECIMALS") && parse_int(w[3].text, n)) {
    SetDecimal(static_cast<int32_t>(n));
  } else if (is_keyword(w[1].text, "ANSI")) {
    SetAnsi(is_keyword(w[2].text, "ON") ? 1 : 0);
  } else if (const std::string letter = drive_letter(w); !letter.empty()) {
    if (!map_drive(letter + "=" + w[4].text)) {
      error_line("udf: cannot map drive " + letter + ": to " + w[4].text);
      ++s.failures;
    }
  }
}

void run_display(ShellState& /*s*/, const Words& w) {
  const RtValue path(DbInfo(RT_DBI_FULLPATH));  // raises when no table is open
  if (path.tag() != RT_TAG_STRING) return;
  if (w.size() > 1) {
    print_structure(stdout, path.text());
  } else {
    print_record(stdout, current_fields());
  }
}

constexpr Verb kVerbs[] = {
    {"USE", "", "USE path [ALIAS name]",
     "close this area's table, open one in the lowest free\n"
     "                            area and make it current; USE alone closes",
     check_use, run_use},
    {"SELECT", "", "SELECT area", "number, letter or alias (SELECT 0: a free area)", check_select,
     run_select},
    {"GO", "GOTO", "GO n | GO TOP | GO BOTTOM", "go to a record (GOTO is the same)", check_go,
     run_go},
    {"SKIP", "", "SKIP [n]", "move n records (default 1), back when negative", check_skip,
     run_skip},
    {"CLOSE", "", "CLOSE [ALL]", "close this table, or every one", check_close, run_close},
    {"SET", "", "SET DECIMALS TO n",
     "also SET ANSI ON|OFF and SET DRIVE X TO dir (map\n"
     "                            drive X: to a directory)",
     check_set, run_set},
    {"DISPLAY", "", "DISPLAY [STRUCTURE]",
     "the current record field by field, or the table's\n"
     "                            header and fields",
     check_display, run_display},
    {"HELP", "", "HELP", "this list", check_alone, run_help},
    {"QUIT", "", "QUIT", "leave the shell", check_alone, run_quit},
};

}  // namespace

std::span<const Verb> shell_verbs() { return kVerbs; }

}  // namespace udf::host
