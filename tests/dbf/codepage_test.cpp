// The code page of a table's text: what chooses it (--encoding, a .cpg
// file, the language driver, a sample of the text).
#include "dbf/codepage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/layout.hpp"
#include "dbf/table_bytes.hpp"

namespace {

using namespace dbf;
namespace fs = std::filesystem;
const std::string kTables = std::string(UDF_FIXTURE_DIR) + "/codepages";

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
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
      {"t.cpg", "ANSI 1251\r\n", "ANSI 1251"},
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
    {
      // Closed before the files go: Windows removes no open file.
      StdioSource src(t);
      Header h;
      ASSERT_EQ(read_header(src, static_cast<uint64_t>(src.size()), h), "");
      const CodePageChoice choice = choose_code_page(c.option, t, h, src, h.records);
      EXPECT_EQ(choice.from, c.from);
      EXPECT_EQ(choice.name, c.name);
      EXPECT_EQ(choice.cpg_file, c.cpg != nullptr && *c.option == '\0' ? "t.cpg" : "");
      EXPECT_EQ(choice.sampled, c.from == CodePageFrom::Sample ? h.records : 0);
    }
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

// Memo text counts in the sample: a table whose fields are ASCII while its
// .dbt holds UTF-8 is read as UTF-8, memos and all.
TEST_F(CodePageChoices, MemoTextsAreSampledToo) {
  std::vector<Field> fields(2);
  fields[0].name = "NAME";
  fields[0].type = 'C';
  fields[0].width = 8;
  fields[1].name = "NOTE";
  fields[1].type = 'M';
  fields[1].width = 10;
  std::string bytes = table_bytes(fields, {{false, {"Ada     ", "         1"}}}, 0);
  bytes[0] = static_cast<char>(kDbase3Memo);
  const std::string t = put("t.dbf", bytes);
  std::string dbt(1024, '\0');
  dbt[0] = 2;  // the next free block
  const std::string text =
      "Fran\xC3\xA7"
      "ais\x1A\x1A";
  dbt.replace(512, text.size(), text);
  StdioSource src(t);
  Header h;
  ASSERT_EQ(read_header(src, static_cast<uint64_t>(src.size()), h), "");
  EXPECT_EQ(choose_code_page("", t, h, src, h.records).name, "437");  // no memo file: no text
  put("t.dbt", dbt);
  const CodePageChoice choice = choose_code_page("", t, h, src, h.records);
  EXPECT_EQ(choice.from, CodePageFrom::Sample);
  EXPECT_EQ(choice.name, "UTF-8");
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
