// Code pages through the system's converter (stateful ones too), and the
// writers' text.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"

namespace {

using namespace dbf;
using namespace std::string_view_literals;

std::string decoded(const TextDecoder& d, std::string_view bytes) {
  std::string out;
  d.append(bytes, out);
  return out;
}

// n times U+FFFD.
std::string replacements(int n) {
  std::string out;
  while (n-- > 0) out += "\xEF\xBF\xBD";
  return out;
}

// Code pages glibc's converter has and Windows' lacks (TCVN, UTF-16,
// UTF-32, ISO-2022-JP): on Windows their cases run only where the system
// has them; on Linux every one must open.
bool lacking_here(const char* code_page) {
#ifdef _WIN32
  return !TextDecoder::open(code_page).has_value();
#else
  (void)code_page;
  return false;
#endif
}

struct Decoded {
  const char* code_page;
  std::string bytes;
  std::string utf8;
};

// Each case decoded twice, so that state left over from one text shows.
void expect_decoded(std::span<const Decoded> cases) {
  for (const Decoded& c : cases) {
    SCOPED_TRACE(c.code_page);
    if (lacking_here(c.code_page)) continue;
    const auto d = TextDecoder::open(c.code_page);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(decoded(*d, c.bytes), c.utf8);
    EXPECT_EQ(decoded(*d, c.bytes), c.utf8);
  }
}

TEST(TableCodePages, DecodeThroughTheSystemConverter) {
  const Decoded cases[] = {
      {"437", "caf\x82 \xE1", "café ß"},
      {"cp850", "M\x81ller \x92r\x9Bsk", "Müller Ærøsk"},
      {"852", "\xA5\xE4", "ąń"},
      {"865", "\x9B\x9D", "øØ"},
      {"866", "\x8F\xE0\xA8", "При"},
      {"1250", "\xB9\x9C", "ąś"},
      {"windows-1251", "\xCF\xF0\xE8", "При"},
      {"1252", "\x80 \xE9\"", "€ é\""},
      {"1252", "a\x81z\x8F\x90\x9D",
       "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // bytes 1252 lacks
      {"1250", "\x81\x83", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"latin1", "\x81", "\xC2\x81"},  // a C1 control in ISO 8859
      {"mac_roman", "\x8E\xA5", "é•"},
      {"mac_cyrillic", "\x8F", "П"},
      {"iso-8859-2", "\xB1", "ą"},
      {"latin1", "\xE9", "é"},
      {"932", "\x83\x65\x83\x58\x83\x67", "テスト"},  // two bytes a character
      {"932", "a\x83", "a\xEF\xBF\xBD"},              // cut inside one
  };
  expect_decoded(cases);
  EXPECT_FALSE(TextDecoder::open("no-such-code-page").has_value());
  EXPECT_EQ(decoded(TextDecoder::raw(), "\x82\xFF"), "\x82\xFF");
}

// Letters glibc holds back for a combining mark, shifts, a code page glibc
// lacks, UTF-8 checked; text from no text at all is U+FFFD, never empty.
TEST(TableCodePages, HeldBackShiftedAndBuiltIn) {
  const Decoded cases[] = {
      {"1255", "\xF9\xEC\xE5\xED", "שלום"},
      // Points as stored, each after its letter: qamats, shin dot, holam.
      {"1255", "\xF9\xC8\xD1\xEC\xE5\xC9\xED",
       "ש\u05B8\u05C1ל"
       "ו\u05B9ם"},
      {"1258", "NAME", "NAME"},
      {"1258", "Vi\xEA\xF2t Nam", "Vi\u00EA\u0323t Nam"},  // a combining dot stays one
      {"TCVN", "NAME", "NAME"},
      {"TCVN", "Vi\xD6t", "Việt"},
      {"ISO-2022-JP", "\x1B$BF|K\\\x1B(B", "日本"},
      {"ISO-2022-JP", "a\x1B$B0!\x1B(Bb", "a亜b"},
      {"ISO-2022-JP", "\x1B(B", "\xEF\xBF\xBD"},
      {"UTF-7", "Hi +ZeVnLIqe-", "Hi 日本語"},
      {"UTF-7", "+", "\xEF\xBF\xBD"},
      {"10006", "\xB0\xF5\xDC\xEE\xE1", "Αθήνα"},  // Mac Greek, which glibc lacks
      {"mac_greek", "\xA3\xE5\xF3\xF3\xE1\xEC\xEF\xEE\xDD\xEB\xE8", "Θεσσαλονίκη"},
      {"UTF-8", "Entre R\xC3\xADos", "Entre Ríos"},
      {"UTF-8", "R\xC3", "R\xEF\xBF\xBD"},
      // One U+FFFD for each most of a character, as Python counts them; no
      // five- or six-byte forms, surrogates or code points past U+10FFFF.
      {"UTF-8",
       "\xE2\x82"
       "a\xF0\x9F\x98",
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD"},
      {"UTF-8", "\xFC\xBC\xBC\xBC\xBC\xBC", replacements(6)},
      {"UTF-8", "\xF4\x90\x80\x80\xED\xA0\x80\xC0\xAF", replacements(9)},
  };
  expect_decoded(cases);
}

// What did not decode is counted, whichever way the text went; a U+FFFD the
// text itself holds is no fault of the code page.
TEST(TableCodePages, CountsWhatDidNotDecode) {
  struct Case {
    const char* code_page;
    std::string_view bytes;
    std::size_t replaced;
  };
  const Case cases[] = {
      {"1252", "a\x81z\x8F\x90\x9D", 4},
      {"1252", "caf\xE9", 0},
      {"10006", "\xB0\xF5", 0},
      {"1255", "\xF9\xEC\xFF", 1},
      {"932", "a\x83", 1},
      {"932", "\x83\x65", 0},
      {"ISO-2022-JP", "\x1B(B", 1},
      {"UTF-8", "\xEF\xBF\xBD", 0},
      {"UTF-8", "\xFC\xBC\xBC", 3},
      {"UTF-8", "R\xC3", 1},
  };
  for (const Case& c : cases) {
    if (lacking_here(c.code_page)) continue;
    const auto d = TextDecoder::open(c.code_page);
    ASSERT_TRUE(d.has_value()) << c.code_page;
    std::string out;
    EXPECT_EQ(d->append(c.bytes, out), c.replaced) << c.code_page << " " << out;
  }
  std::string out;
  EXPECT_EQ(TextDecoder::raw().append("\x81\xFF", out), 0U);
}

// ASCII is passed over eight bytes at a time: a byte past it anywhere in a
// long text decodes as it does alone, and is counted when it is none.
TEST(TableCodePages, ABytePastAsciiAnywhereInALongText) {
  const auto d = TextDecoder::open("1252");
  ASSERT_TRUE(d.has_value());
  const std::string plain = "abcdefghijklmnopqrs";
  for (std::size_t at = 0; at < plain.size(); ++at) {
    std::string text = plain;
    text[at] = '\xE9';
    EXPECT_EQ(decoded(*d, text), plain.substr(0, at) + "\xC3\xA9" + plain.substr(at + 1)) << at;
    text[at] = '\x81';
    std::string out;
    EXPECT_EQ(d->append(text, out), 1U) << at;
    EXPECT_EQ(out, plain.substr(0, at) + "\xEF\xBF\xBD" + plain.substr(at + 1)) << at;
  }
}

// The writers' byte-by-byte map only where each byte is a character alone.
TEST(TableCodePages, ByteByByteOnlyWithoutState) {
  const std::pair<const char*, bool> by_byte[] = {
      {"1255", true},   {"1258", true},    {"10006", true}, {"ISO-2022-JP", false},
      {"UTF-7", false}, {"UTF-16", false}, {"UTF-8", false}};
  for (const auto& [code_page, expected] : by_byte) {
    if (lacking_here(code_page)) continue;
    const auto d = TextDecoder::open(code_page);
    ASSERT_TRUE(d.has_value()) << code_page;
    EXPECT_EQ(d->byte_by_byte(), expected) << code_page;
  }
}

TEST(TableCodePages, NamesAndDrivers) {
  const std::pair<const char*, uint32_t> names[] = {{"850", 850},
                                                    {"CP1252", 1252},
                                                    {"windows-1251", 1251},
                                                    {"IBM437", 437},
                                                    {"mac_roman", 10000},
                                                    {"Macintosh", 10000},
                                                    {"ISO-8859-2", 28592},
                                                    {"latin1", 28591},
                                                    {"utf-8", 65001},
                                                    // as .cpg files spell them
                                                    {"UTF8", 65001},
                                                    {"88591", 28591},
                                                    {"ISO8859_15", 28605},
                                                    {"8859-2", 28592},
                                                    {"windows-1252", 1252},
                                                    {"ANSI 1251", 1251},
                                                    {"ansi_1250", 1250},
                                                    {"utf-7", 65000},
                                                    {"ISO-2022-JP", 50220},
                                                    {"88599x", 0},
                                                    {"iso-8859-17", 0},
                                                    {"nonsense", 0},
                                                    {"cp", 0},
                                                    {"iso-8859-99", 0}};
  for (const auto& [name, number] : names) EXPECT_EQ(code_page_number(name), number) << name;
  const std::pair<uint8_t, uint16_t> drivers[] = {
      {0x00, 0},     {0x01, 437},   {0x02, 850}, {0x03, 1252}, {0x57, 1252}, {0x26, 866},
      {0x64, 852},   {0x65, 866},   {0x66, 865}, {0xC8, 1250}, {0xC9, 1251}, {0x04, 10000},
      {0x96, 10007}, {0x97, 10029}, {0x13, 932}, {0xFF, 0}};
  for (const auto& [byte, cp] : drivers)
    EXPECT_EQ(language_driver(byte).code_page, cp) << int{byte};
  EXPECT_EQ(language_driver(0x57).name, "ANSI");
}

// A byte-order mark of one text does not turn how the next one reads.
TEST(CodePageConverter, EachTextFromTheInitialState) {
  struct Case {
    const char* code_page;
    std::string_view marked;   // "של" after the mark of one byte order
    std::string_view swapped;  // after the other's
    std::string_view plain;    // no mark
  };
  const Case cases[] = {
      {"UTF-16", "\xFF\xFE\xE9\x05\xDC\x05"sv, "\xFE\xFF\x05\xE9\x05\xDC"sv, "\xE9\x05\xDC\x05"sv},
      {"UTF-32", "\xFF\xFE\0\0\xE9\x05\0\0\xDC\x05\0\0"sv, "\0\0\xFE\xFF\0\0\x05\xE9\0\0\x05\xDC"sv,
       "\xE9\x05\0\0\xDC\x05\0\0"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    if (lacking_here(c.code_page)) continue;
    const auto d = TextDecoder::open(c.code_page);
    ASSERT_TRUE(d.has_value());
    const std::string plain = decoded(*d, c.plain);
    EXPECT_EQ(decoded(*d, c.marked), "של");
    EXPECT_EQ(decoded(*d, c.swapped), "של");
    EXPECT_EQ(decoded(*d, c.marked), "של");
    EXPECT_EQ(decoded(*d, c.plain), plain);
  }
}

// Columns: a text, a number, a boolean, a date, a null.
void write_rows(RecordWriter& w) {
  const std::vector<std::vector<Value>> rows = {
      {{Kind::Text, "plain"},
       {Kind::Number, "-1.5"},
       {Kind::Boolean, "true"},
       {Kind::Date, "2024-03-15"},
       {}},
      {{Kind::Text, "a,b \"q\"\r\n\t\x01\\"},
       {Kind::Number, "0"},
       {Kind::Boolean, "false"},
       {Kind::Hex, "00FF"},
       {Kind::DateTime, "2024-03-15T10:20:30"}},
  };
  for (const auto& row : rows) {
    w.begin_record();
    for (const Value& v : row) w.value(v);
    w.end_record();
  }
}

TEST(TableWriters, EachFormat) {
  const std::vector<std::string> names = {"NAME", "N", "OK", "D\"X", "E"};
  struct Case {
    Format format;
    const char* text;
  };
  const Case cases[] = {
      {Format::Csv,
       "NAME,N,OK,\"D\"\"X\",E\r\n"
       "plain,-1.5,true,2024-03-15,\r\n"
       "\"a,b \"\"q\"\"\r\n\t\x01\\\",0,false,00FF,2024-03-15T10:20:30\r\n"},
      {Format::JsonLines,
       "{\"NAME\":\"plain\",\"N\":-1.5,\"OK\":true,\"D\\\"X\":\"2024-03-15\",\"E\":null}\n"
       "{\"NAME\":\"a,b \\\"q\\\"\\r\\n\\t\\u0001\\\\\",\"N\":0,\"OK\":false,\"D\\\"X\":\"00FF\","
       "\"E\":\"2024-03-15T10:20:30\"}\n"},
      {Format::Json,
       "[\n{\"NAME\":\"plain\",\"N\":-1.5,\"OK\":true,\"D\\\"X\":\"2024-03-15\",\"E\":null},\n"
       "{\"NAME\":\"a,b \\\"q\\\"\\r\\n\\t\\u0001\\\\\",\"N\":0,\"OK\":false,\"D\\\"X\":\"00FF\","
       "\"E\":\"2024-03-15T10:20:30\"}\n]\n"},
  };
  const TextDecoder raw = TextDecoder::raw();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    StringSink sink;
    RecordWriter w(c.format, sink, raw, names);
    write_rows(w);
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(sink.text, c.text);
  }
}

TEST(TableWriters, NoRecordsAndCodePageText) {
  const auto cp850 = TextDecoder::open("850");
  ASSERT_TRUE(cp850.has_value());
  const std::pair<Format, const char*> empty[] = {
      {Format::Csv, "A\r\n"}, {Format::JsonLines, ""}, {Format::Json, "[]\n"}};
  for (const auto& [format, text] : empty) {
    StringSink sink;
    RecordWriter w(format, sink, *cp850, {"A"});
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(sink.text, text);
  }
  StringSink sink;
  RecordWriter w(Format::JsonLines, sink, *cp850, {"A"});
  w.begin_record();
  w.value({Kind::Text, "M\x81ller"});
  w.end_record();
  EXPECT_TRUE(w.finish());
  EXPECT_EQ(sink.text, "{\"A\":\"Müller\"}\n");
}

// One column: an empty value is "" (an empty line would read as no row),
// through the byte table's path and the general one alike; missing dates
// whose bytes were something else are counted per column.
TEST(TableWriters, OneEmptyColumnAndNoDates) {
  Field text;
  text.type = 'C', text.width = 3, text.offset = 1;
  Field date;
  date.type = 'D', date.width = 8, date.offset = 1;
  const auto cp850 = TextDecoder::open("850");
  ASSERT_TRUE(cp850.has_value());
  for (const TextDecoder* d : {&*cp850, static_cast<const TextDecoder*>(nullptr)}) {
    const TextDecoder raw = TextDecoder::raw();
    StringSink sink;
    RecordWriter w(Format::Csv, sink, d != nullptr ? *d : raw, {"A"});
    Column c;
    c.field = &text;
    for (const std::string rec : {"    ", " x  "}) {
      w.record({c}, 1, {reinterpret_cast<const uint8_t*>(rec.data()), rec.size()});
    }
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(sink.text, "A\r\n\"\"\r\nx\r\n");
  }
  StringSink sink;
  RecordWriter w(Format::JsonLines, sink, TextDecoder::raw(), {"T", "D"});
  Column t;
  t.field = &text;
  Column dc;
  dc.field = &date;
  for (const std::string rec : {" 20231345", " 2024 3 1", "         ", " 20240315"}) {
    w.record({t, dc}, 1, {reinterpret_cast<const uint8_t*>(rec.data()), rec.size()});
  }
  EXPECT_TRUE(w.finish());
  EXPECT_EQ(w.invalid(), (std::vector<uint64_t>{0, 2}));
  EXPECT_NE(sink.text.find("{\"T\":\"202\",\"D\":null}"), std::string::npos);
}

TEST(TableWriters, UniqueColumnNames) {
  std::vector<std::string> names = {"X", "x", "X_2", "Y", "X"};
  const std::vector<std::string> changed = make_unique_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"X", "x_3", "X_2", "Y", "X_4"}));
  EXPECT_EQ(changed, (std::vector<std::string>{"x -> x_3", "X -> X_4"}));
}

class FailingSink : public Sink {
 public:
  bool write(std::string_view) override {
    ++calls;
    return false;
  }
  int calls = 0;
};

TEST(TableWriters, AFailedWriteIsReported) {
  FailingSink sink;
  const TextDecoder raw = TextDecoder::raw();
  RecordWriter w(Format::Csv, sink, raw, {"A"});
  const std::string big(1 << 16, 'x');
  for (int i = 0; i < 40; ++i) {  // past the writer's buffer
    w.begin_record();
    w.value({Kind::Text, big});
    w.end_record();
  }
  EXPECT_FALSE(w.finish());
  EXPECT_EQ(sink.calls, 1);  // nothing more is tried once a write failed
}

// The bytes' text as the slow path makes it: trimmed byte by byte, decoded
// whole, then quoted or escaped.
std::string reference(const TextDecoder& d, Format format, std::string_view bytes) {
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
  std::string text;
  std::string out;
  d.append(bytes, text);
  if (format == Format::Csv) {
    append_csv_field(text, out);
  } else {
    append_json_string(text, out);
  }
  return out;
}

// Text fields written a word at a time must read as the slow path writes
// them, whatever byte lands where: on a word's edge, in the overlapping
// last word, in the trailing blanks.
TEST(TableWriters, TextFieldsAtWordEdges) {
  const Field one{"A", 'C', 21, 0, 1};
  const Field two{"B", 'C', 3, 0, 22};
  const std::vector<Column> columns = {{"A", &one, false, false, {}},
                                       {"B", &two, false, false, {}}};
  std::vector<std::string> texts;
  for (const char* lead : {"", "\x81", "\xE9\xE9", "M\x81ller, \"x\""}) {
    for (std::size_t at = 0; at < 18; ++at) {
      for (const char c : std::string_view(",\"\r\n\\\t \0\x81\xE9\x7F", 11)) {
        std::string s = std::string(lead) + std::string(18, 'a');
        s[at] = c;
        texts.push_back(s.substr(0, 18) + std::string(at % 4, at % 2 != 0 ? ' ' : '\0'));
      }
    }
  }
  texts.insert(texts.end(), {"", "       ", "abcdefgh", "abcdefghi", "abcdefghijklmnop"});
  for (const char* cp : {"1252", "850", "932"}) {
    const auto d = TextDecoder::open(cp);
    ASSERT_TRUE(d.has_value()) << cp;
    for (const Format format : {Format::Csv, Format::JsonLines}) {
      StringSink sink;
      std::string expected = format == Format::Csv ? "A,B\r\n" : "";
      RecordWriter w(format, sink, *d, {"A", "B"});
      for (const std::string& t : texts) {
        const std::string b3 = (t + std::string(3, ' ')).substr(0, 3);
        std::string record = " ";
        record.append(t).append(21 - t.size(), ' ').append(b3);
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
        w.record(columns, 1, {bytes, record.size()});
        const std::string a = reference(*d, format, record.substr(1, 21));
        const std::string b = reference(*d, format, record.substr(22, 3));
        if (format == Format::Csv) {
          expected.append(a).append(",").append(b).append("\r\n");
        } else {
          expected.append("{\"A\":").append(a).append(",\"B\":").append(b).append("}\n");
        }
      }
      EXPECT_TRUE(w.finish());
      EXPECT_EQ(sink.text, expected) << cp << " " << static_cast<int>(format);
    }
  }
}

// Each column's texts that held bytes the code page lacks are counted, on
// the CSV fast path as on the others.
TEST(TableWriters, UndecodedTextsCountedPerColumn) {
  const Field a{"A", 'C', 4, 0, 1};
  const Field b{"B", 'C', 4, 0, 5};
  const std::vector<Column> columns = {{"A", &a, false, false, {}}, {"B", &b, false, false, {}}};
  const std::string records[] = {" ab\x81 caf\xE9", " \x90\x9D  abcd", " abcd \x81  "};
  for (const char* cp : {"1252", "932"}) {
    const auto d = TextDecoder::open(cp);
    ASSERT_TRUE(d.has_value());
    for (const Format format : {Format::Csv, Format::JsonLines}) {
      StringSink sink;
      RecordWriter w(format, sink, *d, {"A", "B"});
      for (const std::string& r : records) {
        w.record(columns, 1, {reinterpret_cast<const uint8_t*>(r.data()), r.size()});
      }
      EXPECT_TRUE(w.finish());
      const std::vector<uint64_t> expected = std::string_view(cp) == "1252"
                                                 ? std::vector<uint64_t>{2, 1}
                                                 : std::vector<uint64_t>{1, 2};
      EXPECT_EQ(w.undecoded(), expected) << cp << " " << static_cast<int>(format) << sink.text;
    }
  }
}

// Known texts, so the reference above is not the only judge; and a code
// page of two-byte characters never goes a byte at a time.
TEST(TableWriters, TextFieldsKnownTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"1252", "caf\xE9 \"x\",y  "},  // -> "café ""x"",y"
      {"1252", "abcdefgh\xE9   "},
      {"932", "\x82\xA0\x82\xA2,a     "},
  };
  const char* expected[] = {"A\r\n\"caf\xC3\xA9 \"\"x\"\",y\"\r\n", "A\r\nabcdefgh\xC3\xA9\r\n",
                            "A\r\n\"\xE3\x81\x82\xE3\x81\x84,a\"\r\n"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto d = TextDecoder::open(cases[i].first);
    ASSERT_TRUE(d.has_value());
    const std::string record = std::string(" ") + cases[i].second;
    const Field f{"A", 'C', static_cast<uint32_t>(record.size() - 1), 0, 1};
    const std::vector<Column> columns = {{"A", &f, false, false, {}}};
    StringSink sink;
    RecordWriter w(Format::Csv, sink, *d, {"A"});
    w.record(columns, 1, {reinterpret_cast<const uint8_t*>(record.data()), record.size()});
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(sink.text, expected[i]) << i;
  }
}

}  // namespace
