// The code page of a table's text: what chooses it (--encoding, a .cpg
// file, the language driver, a sample of the text), and the converter on
// code pages that hold state: combining marks, byte-order marks, shifts.
#include "dbf/codepage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace dbf;
using namespace std::string_view_literals;
namespace fs = std::filesystem;
const std::string kTables = std::string(UDF_FIXTURE_DIR) + "/codepages";
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string decoded(const TextDecoder& d, std::string_view bytes) {
  std::string out;
  d.append(bytes, out);
  return out;
}

TEST(CodePageConverter, CombiningMarksShiftsAndBuiltIns) {
  struct Case {
    const char* code_page;
    std::string_view bytes;
    std::string_view utf8;
  };
  const Case cases[] = {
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
      {"ISO-2022-JP", "\x1B(B", kFffd},  // bytes, but no text: never nothing
      {"UTF-7", "Hi +ZeVnLIqe-", "Hi 日本語"},
      {"UTF-7", "+", kFffd},
      {"10006", "\xB0\xF5\xDC\xEE\xE1", "Αθήνα"},  // Mac Greek, which glibc lacks
      {"mac_greek", "\xA3\xE5\xF3\xF3\xE1\xEC\xEF\xEE\xDD\xEB\xE8", "Θεσσαλονίκη"},
      {"UTF-8", "Entre R\xC3\xADos", "Entre Ríos"},
      {"UTF-8", "R\xC3", "R\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    const auto d = TextDecoder::open(c.code_page);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(decoded(*d, c.bytes), c.utf8);
    EXPECT_EQ(decoded(*d, c.bytes), c.utf8);  // and again, from the same state
  }
  // The byte-by-byte map only where each byte is a character alone.
  const std::pair<const char*, bool> by_byte[] = {
      {"1255", true},   {"1258", true},    {"10006", true}, {"ISO-2022-JP", false},
      {"UTF-7", false}, {"UTF-16", false}, {"UTF-8", false}};
  for (const auto& [code_page, expected] : by_byte) {
    EXPECT_EQ(TextDecoder::open(code_page)->byte_by_byte(), expected) << code_page;
  }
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
    const auto d = TextDecoder::open(c.code_page);
    ASSERT_TRUE(d.has_value());
    const std::string plain = decoded(*d, c.plain);
    EXPECT_EQ(decoded(*d, c.marked), "של");
    EXPECT_EQ(decoded(*d, c.swapped), "של");
    EXPECT_EQ(decoded(*d, c.marked), "של");
    EXPECT_EQ(decoded(*d, c.plain), plain);
  }
}

TEST(CodePageNames, AsCpgFilesSpellThem) {
  const std::pair<const char*, uint32_t> names[] = {
      {"UTF-8", 65001},       {"UTF8", 65001},       {"1252", 1252},         {"88591", 28591},
      {"ISO-8859-1", 28591},  {"ISO8859_15", 28605}, {"8859-2", 28592},      {"CP1251", 1251},
      {"windows-1252", 1252}, {"utf-7", 65000},      {"ISO-2022-JP", 50220}, {"88599x", 0},
      {"iso-8859-17", 0},     {"885", 885}};
  for (const auto& [name, number] : names) EXPECT_EQ(code_page_number(name), number) << name;
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("dbf_codepage_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string put(const std::string& name, std::string_view bytes) const {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), bytes.size());
    return (dir_ / name).string();
  }
  // A copy of a committed table.
  std::string table(const std::string& fixture) const {
    fs::copy_file(kTables + "/" + fixture, dir_ / "t.dbf");
    return (dir_ / "t.dbf").string();
  }
  fs::path dir_;
};

using CpgFiles = ScratchDir;

TEST_F(CpgFiles, AnyCaseOfTheExtensionAndTheFirstLineTrimmed) {
  struct Case {
    const char* file;
    std::string_view bytes;
    const char* names;  // nullptr: none
  };
  const Case cases[] = {
      {"t.cpg", "UTF-8\n", "UTF-8"},
      {"t.CPG", "1252\r\n", "1252"},
      {"t.Cpg", " \t88591 \r\n", "88591"},
      {"t.cpg", "\xEF\xBB\xBFISO-8859-1", "ISO-8859-1"},
      {"t.cpg", "CP1251\nsecond line", "CP1251"},
      {"t.cpg", "windows-1252 ", "windows-1252"},
      {"t.cpg", "UTF8\n\n", "UTF8"},
      {"t.cpg", " \r\n", nullptr},
      {"u.cpg", "1252", nullptr},  // another table's
  };
  const std::string t = put("t.dbf", "");
  EXPECT_FALSE(cpg_beside(t).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string cpg = put(c.file, c.bytes);
    const auto found = cpg_beside(t);
    ASSERT_EQ(found.has_value(), c.names != nullptr);
    if (found) {
      EXPECT_EQ(found->names, c.names);
      EXPECT_EQ(found->file, c.file);
      EXPECT_TRUE(TextDecoder::open(found->names).has_value());
    }
    fs::remove(cpg);
  }
}

using CodePageChoices = ScratchDir;

TEST_F(CodePageChoices, EncodingThenCpgThenDriverThenSample) {
  struct Case {
    const char* fixture;
    const char* cpg;  // written beside it unless nullptr
    const char* option;
    CodePageFrom from;
    const char* name;
  };
  const Case cases[] = {
      {"capitals_850.dbf", nullptr, "", CodePageFrom::Sample, "850"},
      {"towns_1252.dbf", nullptr, "", CodePageFrom::Sample, "1252"},
      {"natural_earth_utf8.dbf", nullptr, "", CodePageFrom::Sample, "UTF-8"},
      {"capitals_850.dbf", "UTF-8\r\n", "", CodePageFrom::Cpg, "UTF-8"},
      {"capitals_850.dbf", "UTF-8\r\n", "cp850", CodePageFrom::Option, "cp850"},
      {"hebrew.dbf", nullptr, "", CodePageFrom::Driver, "1255"},
      {"hebrew.dbf", "1252", "", CodePageFrom::Cpg, "1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + (c.cpg != nullptr ? c.cpg : "-") + " " + c.option);
    const std::string t = table(c.fixture);
    if (c.cpg != nullptr) put("t.cpg", c.cpg);
    StdioSource src(t);
    Header h;
    ASSERT_EQ(read_header(src, static_cast<uint64_t>(src.size()), h), "");
    const CodePageChoice choice = choose_code_page(c.option, t, h, src, h.records);
    EXPECT_EQ(choice.from, c.from);
    EXPECT_EQ(choice.name, c.name);
    EXPECT_EQ(choice.cpg_file, c.cpg != nullptr && *c.option == '\0' ? "t.cpg" : "");
    EXPECT_EQ(choice.sampled, c.from == CodePageFrom::Sample ? h.records : 0);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

// Values of the real tables that name no code page, and the cases that
// tell 850 and 1252 apart: letters that fit their words.
TEST(CodePageSample, UtfEightElseLettersThatFitTheirWords) {
  struct Case {
    std::vector<std::string> values;
    uint32_t code_page;
  };
  const Case cases[] = {
      {{"C\xA2rdoba"}, 850},                       // Córdoba; 1252 reads ¢
      {{"S\xE3o Br\xE1s do Sua\xE7u\xED"}, 1252},  // 850 reads SÒo Brßs do SuaþuÝ
      {{"Entre R\xC3\xADos", "\xD8\xA5\xD9\x86\xD8\xAA\xD8\xB1\xD9\x8A",
        "\xE0\xA6\xA2\xE0\xA6\xBE\xE0\xA6\x95\xE0\xA6\xBE"},
       65001},
      {{"M\x81ller", "H\x82l\x8Ane"}, 850},
      {{"M\xFCller", "H\xE9l\xE8ne"}, 1252},
      {{"C\xE0RDOBA"}, 850},  // Ó among capitals; 1252's à is not
      {{"S\xC3O PAULO"}, 1252},
      {{"don\x92t"}, 1252},                 // an apostrophe
      {{"\xD8\xA7\xD9\x84\xD9"}, 65001},    // cut inside a character by the field's width
      {{"caf\xC3\xA9", "na\xEFve"}, 1252},  // one value is no UTF-8: none is
      {{"\xB0"}, 850},                      // no word to judge by: the DOS code page
      {{"plain", "ASCII"}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.empty() ? "" : c.values[0]);
    const SampleVerdict v = judge_sample(c.values);
    EXPECT_EQ(v.code_page, c.code_page);
    EXPECT_EQ(v.values, c.values.size());
    EXPECT_EQ(v.utf8, c.code_page == 65001);
    if (c.code_page == 850) {
      EXPECT_GE(v.fits_850, v.fits_1252);
    } else if (c.code_page == 1252) {
      EXPECT_GT(v.fits_1252, v.fits_850);
    }
  }
  const std::vector<std::string> towns = {"S\xE3o Br\xE1s do Sua\xE7u\xED"};
  const SampleVerdict v = judge_sample(towns);
  EXPECT_EQ(v.past_ascii, 4U);
  EXPECT_EQ(v.fits_1252, 4U);  // ã á ç í
  EXPECT_EQ(v.fits_850, 2U);   // ß þ; Ò and Ý are capitals inside words
}

}  // namespace
