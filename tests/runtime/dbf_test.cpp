#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "support.hpp"
#include "tests/support/small_table.hpp"
#include "udf/runtime_test.h"

namespace {

namespace fs = std::filesystem;
using rttest::ErrorLog;
using rttest::Owned;
using rttest::ScratchDir;
using rttest::str;

const std::string kFixtures = UDF_FIXTURE_DIR;

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class Tables : public ::testing::Test {
 protected:
  void SetUp() override { handles_ = rt_open_handles(); }
  void TearDown() override {
    DbCloseAll();
    EXPECT_EQ(rt_open_handles(), handles_);
  }
  uint32_t handles_ = 0;
};

// ---- tables another program wrote ----

struct FieldSpec {
  const char* name;
  const char* type;
  int32_t width;
  int32_t decimals;
};

TEST_F(Tables, HeaderAndFieldsAsWritten) {
  struct Case {
    const char* file;
    int32_t header_size;
    int32_t record_size;
    int32_t records;
    int32_t driver;
    bool ansi;
    std::vector<FieldSpec> fields;
  };
  const Case cases[] = {
      {"people.dbf",
       193,
       31,
       4,
       0x01,
       false,
       {{"NAME", "C", 10, 0},
        {"AGE", "N", 3, 0},
        {"BALANCE", "N", 8, 2},
        {"BORN", "D", 8, 0},
        {"ACTIVE", "L", 1, 0}}},
      {"ansi.dbf", 97, 17, 2, 0x03, true, {{"CODE", "C", 4, 0}, {"NOTE", "C", 12, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kFixtures + "/" + c.file;
    ASSERT_GT(DbUseArea(path.c_str(), nullptr), 0U);
    Owned header(DbInfo(RT_DBI_HEADERSIZE));
    Owned recsize(DbRecordInfo(RT_DBRI_RECSIZE));
    Owned lastrec(DbInfo(RT_DBI_LASTREC));
    Owned driver(DbInfo(RT_DBI_LANGDRIVER));
    Owned ansi(DbInfo(RT_DBI_ANSI));
    Owned version(DbInfo(RT_DBI_VERSION));
    Owned full(DbInfo(RT_DBI_FULLPATH));
    EXPECT_EQ(header->v.l, c.header_size);
    EXPECT_EQ(recsize->v.l, c.record_size);
    EXPECT_EQ(lastrec->v.l, c.records);
    EXPECT_EQ(RecCount(), static_cast<uint32_t>(c.records));
    EXPECT_EQ(driver->v.l, c.driver);
    EXPECT_EQ(ansi->tag, static_cast<uint32_t>(RT_TAG_LOGIC));
    EXPECT_EQ(ansi->v.l != 0, c.ansi);
    EXPECT_EQ(version->v.l, 3);
    EXPECT_EQ(str(*full), path);
    Owned fields(DbStruct());
    ASSERT_EQ(rt_array_len(fields.get()), c.fields.size());
    for (uint32_t i = 0; i < c.fields.size(); ++i) {
      const RtUsual* f = rt_array_at(fields.get(), i + 1);
      EXPECT_EQ(str(*rt_array_at(f, 1)), c.fields[i].name);
      EXPECT_EQ(str(*rt_array_at(f, 2)), c.fields[i].type);
      EXPECT_EQ(rt_array_at(f, 3)->v.l, c.fields[i].width);
      EXPECT_EQ(rt_array_at(f, 4)->v.l, c.fields[i].decimals);
    }
    DbCloseArea();
  }
}

TEST_F(Tables, FieldValuesOfEveryRecord) {
  ASSERT_EQ(DbUseArea((kFixtures + "/people.dbf").c_str(), "p"), 1U);
  struct Row {
    const char* name;
    double balance;
    int32_t age;
    int32_t born;
    int active;
    int deleted;
  };
  const Row rows[] = {
      {"Alice     ", 1234.5, 34, 19900315, 1, 0},
      {"Bob       ", 0.0, 0, 0, 0, 0},  // blank number, date and logical
      {"Carol     ", 7.25, 51, 19731231, 0, 1},
      {"Dave      ", -0.25, -7, 20000101, 0, 0},
  };
  uint32_t recno = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ++recno;
    ASSERT_EQ(DbGoto(recno), 1);
    EXPECT_EQ(RecNo(), recno);
    Owned name(FieldGet(1));
    Owned age(FieldGet(2));
    Owned balance(FieldGet(3));
    Owned born(FieldGet(4));
    Owned active(FieldGet(5));
    EXPECT_EQ(str(*name), r.name);
    ASSERT_EQ(age->tag, static_cast<uint32_t>(RT_TAG_LONG));
    EXPECT_EQ(age->v.l, r.age);
    ASSERT_EQ(balance->tag, static_cast<uint32_t>(RT_TAG_FLOAT));
    EXPECT_DOUBLE_EQ(balance->v.f, r.balance);
    EXPECT_EQ(balance->decimals, 2);
    ASSERT_EQ(born->tag, static_cast<uint32_t>(RT_TAG_DATE));
    EXPECT_EQ(born->v.l, r.born);
    ASSERT_EQ(active->tag, static_cast<uint32_t>(RT_TAG_LOGIC));
    EXPECT_EQ(active->v.l, r.active);
    EXPECT_EQ(Deleted(), r.deleted);
    char raw[64];
    ASSERT_EQ(rt_record_bytes(raw, sizeof raw), 31U);
    EXPECT_EQ(raw[0], r.deleted != 0 ? '*' : ' ');
    EXPECT_EQ(std::string(raw + 1, 10), r.name);
  }
  Owned alias(Alias());
  EXPECT_EQ(str(*alias), "P");
}

TEST_F(Tables, AnsiTableBytesComeUnchanged) {
  ASSERT_GT(DbUseArea((kFixtures + "/ansi.dbf").c_str(), nullptr), 0U);
  const int32_t ansi = SetAnsi(1);
  Owned note(FieldGet(FieldPos("note", 4)));
  SetAnsi(ansi);
  EXPECT_EQ(str(*note), "caf\xE9        ");
}

TEST_F(Tables, NavigationStopsAtTheEnds) {
  ASSERT_GT(DbUseArea((kFixtures + "/people.dbf").c_str(), nullptr), 0U);
  EXPECT_EQ(RecNo(), 1U);
  struct Step {
    int (*move)(int32_t);
    int32_t count;
    uint32_t recno;
  };
  const auto skip = [](int32_t n) { return DbSkip(n); };
  const auto bottom = [](int32_t) { return DbGoBottom(); };
  const auto top = [](int32_t) { return DbGoTop(); };
  const Step steps[] = {{skip, 2, 3},   {skip, 10, 5}, {skip, -100, 1},
                        {bottom, 0, 4}, {skip, 1, 5},  {top, 0, 1}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.move(s.count), 1);
    EXPECT_EQ(RecNo(), s.recno);
  }
  // The phantom record after the last reads blank.
  DbGoto(5);
  Owned name(FieldGet(1));
  Owned age(FieldGet(2));
  EXPECT_EQ(str(*name), "          ");
  EXPECT_EQ(age->v.l, 0);
  EXPECT_EQ(Deleted(), 0);
}

TEST_F(Tables, FieldLookupAndItsErrors) {
  ASSERT_GT(DbUseArea((kFixtures + "/people.dbf").c_str(), nullptr), 0U);
  EXPECT_EQ(FieldPos(" balance ", 9), 3U);
  EXPECT_EQ(FieldPos("Name", 4), 1U);
  EXPECT_EQ(FieldPos("NAMEX", 5), 0U);
  EXPECT_EQ(FieldPos("", 0), 0U);
  ErrorLog log;
  for (const uint32_t pos : {0U, 6U}) {
    Owned v(FieldGet(pos));
    EXPECT_EQ(v->tag, static_cast<uint32_t>(RT_TAG_NIL));
  }
  ASSERT_EQ(log.errors().size(), 2U);
  EXPECT_EQ(log.errors()[1].operation, "FIELDGET");
  EXPECT_EQ(log.errors()[1].gencode, static_cast<uint32_t>(RT_EG_BOUND));
  EXPECT_EQ(log.errors()[1].arg, "6");
  Owned unknown(DbInfo(77));
  EXPECT_EQ(unknown->tag, static_cast<uint32_t>(RT_TAG_NIL));
  ASSERT_EQ(log.errors().size(), 3U);
  EXPECT_EQ(log.errors()[2].operation, "DBINFO");
  EXPECT_EQ(DbRecordInfo(9).tag, static_cast<uint32_t>(RT_TAG_NIL));
}

TEST_F(Tables, AnEmptyAreaGivesFallbacks) {
  ErrorLog log;
  const RtUsual five = rt_long(5);
  DbSelect(&five);
  Owned info(DbInfo(RT_DBI_HEADERSIZE));
  Owned field(FieldGet(1));
  Owned fields(DbStruct());
  Owned alias(Alias());
  EXPECT_EQ(info->tag, static_cast<uint32_t>(RT_TAG_NIL));
  EXPECT_EQ(field->tag, static_cast<uint32_t>(RT_TAG_NIL));
  EXPECT_EQ(fields->tag, static_cast<uint32_t>(RT_TAG_ARRAY));
  EXPECT_EQ(rt_array_len(fields.get()), 0U);
  EXPECT_EQ(alias->tag, static_cast<uint32_t>(RT_TAG_STRING));
  EXPECT_EQ(str(*alias), "");
  EXPECT_EQ(DbRecordInfo(RT_DBRI_RECSIZE).tag, static_cast<uint32_t>(RT_TAG_NIL));
  EXPECT_EQ(DbGoto(1), 0);
  EXPECT_EQ(RecNo(), 0U);
  EXPECT_EQ(FieldPos("NAME", 4), 0U);
  ASSERT_EQ(log.errors().size(), 3U);
  EXPECT_EQ(log.errors()[0].operation, "DBINFO");
  EXPECT_EQ(log.errors()[0].gencode, static_cast<uint32_t>(RT_EG_NOTABLE));
  EXPECT_EQ(log.errors()[1].operation, "FIELDGET");
  EXPECT_EQ(log.errors()[2].operation, "DBGOTO");
}

TEST_F(Tables, OpeningFailures) {
  ErrorLog log;
  const std::string people = kFixtures + "/people.dbf";
  ASSERT_EQ(DbUseArea(people.c_str(), nullptr), 1U);
  EXPECT_EQ(DbUseArea(people.c_str(), " people "), 0U);  // alias in use
  EXPECT_EQ(DbUseArea((kFixtures + "/none.dbf").c_str(), nullptr), 0U);
  ASSERT_EQ(log.errors().size(), 2U);
  EXPECT_EQ(log.errors()[0].gencode, static_cast<uint32_t>(RT_EG_ARG));
  EXPECT_EQ(log.errors()[1].gencode, static_cast<uint32_t>(RT_EG_OPEN));
  EXPECT_EQ(log.errors()[1].oscode, rttest::os_code(ENOENT));
  EXPECT_EQ(log.errors()[1].operation, "DBUSEAREA");
  // The same file under another alias opens in the next area.
  EXPECT_EQ(DbUseArea(people.c_str(), "second"), 2U);
  EXPECT_EQ(rt_select(), 2U);
}

// ---- the table's handle is shared ----

TEST_F(Tables, TheTableHandleIsAnOrdinaryHandle) {
  ASSERT_GT(DbUseArea((kFixtures + "/people.dbf").c_str(), nullptr), 0U);
  Owned h(DbInfo(RT_DBI_FILEHANDLE));
  ASSERT_EQ(h->tag, static_cast<uint32_t>(RT_TAG_PTR));
  const auto handle = reinterpret_cast<RtHandle>(h->v.p);
  EXPECT_EQ(FSeek(handle, 0, 2), 318);
  EXPECT_EQ(FSeek(handle, 193 + 31 * 3 + 1, 0), 287);
  DbGoto(2);  // the area's reads do not move the handle
  char buf[5] = {};
  EXPECT_EQ(FRead3(handle, buf, 4), 4U);
  EXPECT_EQ(std::string(buf, 4), "Dave");
  EXPECT_EQ(FTell(handle), 291);
  Owned name(FieldGet(1));
  EXPECT_EQ(str(*name), "Bob       ");
  EXPECT_EQ(FClose(handle), -1);  // only the area closes it
  EXPECT_EQ(FError(), rttest::os_code(EACCES));
  EXPECT_EQ(rt_open_handles(), handles_ + 1);
}

// ---- work-area selection ----

class Selection : public Tables {
 protected:
  void SetUp() override {
    Tables::SetUp();
    DbCloseAll();
    ASSERT_EQ(DbUseArea((kFixtures + "/people.dbf").c_str(), nullptr), 1U);
    ASSERT_EQ(DbUseArea((kFixtures + "/ansi.dbf").c_str(), nullptr), 2U);
  }
};

TEST_F(Selection, DbSelectAreaForms) {
  struct Case {
    const char* name;
    RtUsual area;
    uint32_t start;
    int result;
    uint32_t current;
    uint32_t gencode;  // 0: nothing raised
  };
  const Case cases[] = {
      {"NIL keeps", rt_nil(), 5, 1, 5, 0},
      {"symbol", rt_symbol("ansi"), 1, 1, 2, 0},
      {"unknown symbol", rt_symbol("nosuch"), 1, 0, 1, RT_EG_NOALIAS},
      {"digit 1", rt_string("1", 1), 7, 1, 1, 0},
      {"digit 9", rt_string("9", 1), 1, 1, 9, 0},
      {"letter a", rt_string("a", 1), 5, 1, 1, 0},
      {"letter b", rt_string("b", 1), 1, 1, 2, 0},
      {"letter J", rt_string("J", 1), 1, 1, 10, 0},
      {"letter k is an alias", rt_string("k", 1), 1, 0, 1, RT_EG_NOALIAS},
      {"0 lowest free", rt_string("0", 1), 1, 1, 3, 0},
      {"alias trimmed", rt_string("  ansi ", 7), 1, 1, 2, 0},
      {"alias any case", rt_string("People", 6), 2, 1, 1, 0},
      {"unknown alias", rt_string("nosuch", 6), 2, 0, 2, RT_EG_NOALIAS},
      {"long", rt_long(7), 1, 1, 7, 0},
      {"long 0", rt_long(0), 1, 1, 3, 0},
      {"float", rt_float(4.0, 0), 1, 1, 4, 0},
      {"largest", rt_long(RT_MAX_AREAS), 1, 1, RT_MAX_AREAS, 0},
      {"too large", rt_long(RT_MAX_AREAS + 1), 1, 0, 1, RT_EG_NOALIAS},
      {"negative", rt_long(-1), 1, 0, 1, RT_EG_NOALIAS},
      {"logical", rt_logic(1), 2, 0, 2, RT_EG_ARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned area(c.area);
    const RtUsual start = rt_long(static_cast<int32_t>(c.start));
    DbSelect(&start);
    ErrorLog log;
    EXPECT_EQ(DbSelectArea(area.get()), c.result);
    EXPECT_EQ(rt_select(), c.current);
    if (c.gencode == 0) {
      EXPECT_TRUE(log.errors().empty());
    } else {
      ASSERT_EQ(log.errors().size(), 1U);
      const auto& e = log.errors()[0];
      EXPECT_EQ(e.gencode, c.gencode);
      EXPECT_EQ(e.operation, "DBSELECTAREA");
      EXPECT_EQ(e.subsystem, "DBF");
      EXPECT_EQ(e.arg_tag, c.area.tag);
    }
  }
}

TEST_F(Selection, UnknownAliasNamesTheArgument) {
  ErrorLog log;
  Owned alias(rt_string(" nosuch ", 8));
  EXPECT_EQ(DbSelectArea(alias.get()), 0);
  ASSERT_EQ(log.errors().size(), 1U);
  EXPECT_EQ(log.errors()[0].arg, " nosuch ");
  EXPECT_EQ(log.errors()[0].arg_tag, static_cast<uint32_t>(RT_TAG_STRING));
}

TEST_F(Selection, DbSelectTakesOnlyAreaNumbers) {
  struct Case {
    const char* name;
    RtUsual area;
    uint32_t current;
  };
  const Case cases[] = {
      {"long", rt_long(6), 6},           {"whole float", rt_float(2.0, 1), 2},
      {"zero", rt_long(0), 1},           {"nil", rt_nil(), 1},
      {"fraction", rt_float(2.5, 1), 1}, {"out of range", rt_long(251), 1},
      {"string", rt_string("3", 1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RtUsual one = rt_long(1);
    DbSelect(&one);
    Owned area(c.area);
    EXPECT_EQ(DbSelect(area.get()), 1U);
    EXPECT_EQ(rt_select(), c.current);
  }
  EXPECT_EQ(DbSelect(nullptr), 1U);
}

TEST_F(Selection, TheWorkAreaBelongsToItsAlias) {
  const RtUsual two = rt_long(2);
  DbSelect(&two);
  Owned alias(Alias());
  EXPECT_EQ(str(*alias), "ANSI");
  DbCloseArea();
  EXPECT_EQ(rt_select(), 2U);
  Owned gone(rt_string("ansi", 4));
  ErrorLog log;
  EXPECT_EQ(DbSelectArea(gone.get()), 0);
  EXPECT_EQ(log.errors().size(), 1U);
  // The freed area is the lowest free one again.
  EXPECT_EQ(DbUseArea((kFixtures + "/ansi.dbf").c_str(), nullptr), 2U);
}

// ---- headers that are no table ----

std::vector<uint8_t> valid_table() { return udf::test::small_table(); }

TEST_F(Tables, CorruptHeadersAreRejected) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
    const char* reason;
  };
  const Case cases[] = {
      {"shorter than 32 bytes", [](std::vector<uint8_t>& t) { t.resize(20); },
       "File shorter than a table header"},
      {"shorter than its header", [](std::vector<uint8_t>& t) { t.resize(90); },
       "File shorter than its header size"},
      {"header size past the file", [](std::vector<uint8_t>& t) { t[8] = 200; },
       "File shorter than its header size"},
      {"header size below 32", [](std::vector<uint8_t>& t) { t[8] = 16; },
       "Header size too small for a table"},
      {"no terminator", [](std::vector<uint8_t>& t) { t[96] = ' '; },
       "No field terminator within the header"},
      {"no room for the terminator", [](std::vector<uint8_t>& t) { t[8] = 96; },
       "No field terminator within the header"},
      {"record size too large", [](std::vector<uint8_t>& t) { t[10] = 9; },
       "Record size does not match the field widths"},
      {"record size too small", [](std::vector<uint8_t>& t) { t[10] = 7; },
       "Record size does not match the field widths"},
      {"field wider than the record", [](std::vector<uint8_t>& t) { t[32 + 16] = 200; },
       "Record size does not match the field widths"},
  };
  ScratchDir dir;
  const fs::path good = dir.path() / "good.dbf";
  write_file(good, valid_table());
  ASSERT_EQ(DbUseArea(good.string().c_str(), nullptr), 1U);  // the unspoilt table opens
  Owned b(FieldGet(2));
  EXPECT_EQ(b->tag, static_cast<uint32_t>(RT_TAG_FLOAT));
  EXPECT_DOUBLE_EQ(b->v.f, 1.5);
  Owned ansi(DbInfo(RT_DBI_ANSI));
  EXPECT_EQ(ansi->v.l, 1);
  DbCloseArea();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = valid_table();
    c.spoil(t);
    const fs::path p = dir.path() / "bad.dbf";
    write_file(p, t);
    ErrorLog log;
    EXPECT_EQ(DbUseArea(p.string().c_str(), nullptr), 0U);
    ASSERT_EQ(log.errors().size(), 1U);
    const auto& e = log.errors()[0];
    EXPECT_EQ(e.gencode, static_cast<uint32_t>(RT_EG_CORRUPT));
    EXPECT_EQ(e.subsystem, "DBF");
    EXPECT_EQ(e.operation, "DBUSEAREA");
    EXPECT_EQ(e.arg, p.string());
    EXPECT_EQ(e.description, c.reason);
    EXPECT_EQ(rt_open_handles(), handles_);
  }
}

TEST_F(Tables, RecordsPastTheFileEndReadBlank) {
  std::vector<uint8_t> t = valid_table();
  t[4] = 4;          // claims four records
  t.push_back(' ');  // record 3: only its flag and two bytes are present
  t.push_back('q');
  t.push_back('r');
  ScratchDir dir;
  const fs::path p = dir.path() / "short.dbf";
  write_file(p, t);
  ASSERT_EQ(DbUseArea(p.string().c_str(), nullptr), 1U);
  EXPECT_EQ(RecCount(), 4U);
  struct Case {
    uint32_t recno;
    const char* raw;
  };
  const Case cases[] = {
      {1, " abc 1.5"}, {2, "*xyz-2.0"}, {3, " qr     "},
      {4, "        "}, {0, "        "}, {9, "        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recno);
    DbGoto(c.recno);
    char raw[8];
    ASSERT_EQ(rt_record_bytes(raw, sizeof raw), 8U);
    EXPECT_EQ(std::string(raw, 8), c.raw);
  }
  DbGoto(3);
  Owned b(FieldGet(2));
  EXPECT_EQ(b->v.f, 0.0);
  EXPECT_EQ(b->decimals, 1);
}

// Tables udf opens too: one without fields (its records are the deletion
// flag alone) and one whose file ends inside its last record.
TEST_F(Tables, NoFieldsAndTruncatedTablesOpen) {
  ASSERT_GT(DbUseArea((kFixtures + "/table_nofields.dbf").c_str(), nullptr), 0U);
  EXPECT_EQ(RecCount(), 3U);
  Owned fields(DbStruct());
  EXPECT_EQ(rt_array_len(fields.get()), 0U);
  Owned recsize(DbRecordInfo(RT_DBRI_RECSIZE));
  EXPECT_EQ(recsize->v.l, 1);
  ASSERT_EQ(DbGoto(3), 1);
  EXPECT_EQ(Deleted(), 0);
  {
    ErrorLog log;
    Owned none(FieldGet(1));
    EXPECT_EQ(none->tag, static_cast<uint32_t>(RT_TAG_NIL));
    ASSERT_EQ(log.errors().size(), 1U);
    EXPECT_EQ(log.errors()[0].gencode, static_cast<uint32_t>(RT_EG_BOUND));
  }
  DbCloseArea();

  // Four records counted, three whole ones and part of the fourth there.
  ASSERT_GT(DbUseArea((kFixtures + "/table_truncated.dbf").c_str(), nullptr), 0U);
  EXPECT_EQ(RecCount(), 4U);
  DbGoto(3);
  Owned name(FieldGet(1));
  EXPECT_EQ(str(*name), "Say \"hi\"        ");
  DbGoto(4);
  char raw[46];
  ASSERT_EQ(rt_record_bytes(raw, sizeof raw), 46U);
  EXPECT_EQ(raw[0], '*');
  EXPECT_EQ(std::string(raw + 42, 4), "    ");  // the bytes the file lacks read blank
  DbCloseArea();
}

// ---- headers other writers make ----

// Opens the bytes as a table in area 1 of a fresh scratch directory.
class Written : public Tables {
 protected:
  void use(const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_.path() / "t.dbf";
    write_file(p, bytes);
    ASSERT_EQ(DbUseArea(p.string().c_str(), nullptr), 1U);
  }
  ScratchDir dir_;
};

// The small table changed as another writer leaves it: every record is
// read where it is, the count is the file's when the header says 0, and
// record 1's offset is where record 1 starts.
TEST_F(Written, RecordsAreReadWhereTheyAre) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    uint32_t records;
    int32_t first_offset;
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, 2, 97},
      {"descriptors ended by a line feed", [](std::vector<uint8_t>& t) { t[96] = 0x0A; }, 2, 97},
      {"no count", [](std::vector<uint8_t>& t) { t[4] = 0; }, 2, 97},
      {"no count, an end-of-file byte",
       [](std::vector<uint8_t>& t) {
         t[4] = 0;
         t.push_back(0x1A);
       },
       2, 97},
      {"a line feed after the header",
       [](std::vector<uint8_t>& t) { t.insert(t.begin() + 97, 0x0A); }, 2, 98},
      {"a line feed after the header, no count",
       [](std::vector<uint8_t>& t) {
         t[4] = 0;
         t.insert(t.begin() + 97, 0x0A);
         t.push_back(0x1A);
       },
       2, 98},
  };
  const char* const raws[] = {" abc 1.5", "*xyz-2.0", "        "};
  const double bs[] = {1.5, -2.0, 0.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = udf::test::small_table();
    c.change(t);
    use(t);
    EXPECT_EQ(RecCount(), c.records);
    Owned lastrec(DbInfo(RT_DBI_LASTREC));
    EXPECT_EQ(lastrec->v.l, static_cast<int32_t>(c.records));
    Owned offset(DbInfo(RT_DBI_HEADERSIZE));
    EXPECT_EQ(offset->v.l, c.first_offset);
    for (uint32_t recno = 1; recno <= 3; ++recno) {  // 3: the phantom record
      SCOPED_TRACE(recno);
      DbGoto(recno);
      char raw[8];
      ASSERT_EQ(rt_record_bytes(raw, sizeof raw), 8U);
      EXPECT_EQ(std::string(raw, 8), raws[recno - 1]);
      EXPECT_EQ(Deleted(), recno == 2 ? 1 : 0);
      Owned a(FieldGet(1));
      Owned b(FieldGet(2));
      EXPECT_EQ(str(*a), std::string(raws[recno - 1] + 1, 3));
      ASSERT_EQ(b->tag, static_cast<uint32_t>(RT_TAG_FLOAT));
      EXPECT_DOUBLE_EQ(b->v.f, bs[recno - 1]);
    }
    DbCloseArea();
  }
}

// A count of 0 stays 0 when the bytes after the header are no whole
// records: nothing is taken from a file that does not fit.
TEST_F(Written, NoCountAndAPartRecordStaysEmpty) {
  std::vector<uint8_t> t = udf::test::small_table();
  t[4] = 0;
  t.push_back(' ');
  use(t);
  EXPECT_EQ(RecCount(), 0U);
  Owned a(FieldGet(1));
  EXPECT_EQ(str(*a), "   ");
}

// A level-7 table: 48-byte descriptors, names up to 32 bytes; its binary
// numbers stored big-endian with the sign bit flipped.
std::vector<uint8_t> level7_bytes(const std::vector<FieldSpec>& fields,
                                  const std::vector<std::string>& records) {
  std::vector<uint8_t> t(68, 0);
  t[0] = 0x04;
  t[4] = static_cast<uint8_t>(records.size());
  t[29] = 0x57;
  uint32_t record = 1;
  for (const FieldSpec& f : fields) {
    std::vector<uint8_t> d(48, 0);
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[32] = static_cast<uint8_t>(f.type[0]);
    d[33] = static_cast<uint8_t>(f.width);
    d[34] = static_cast<uint8_t>(f.decimals);
    t.insert(t.end(), d.begin(), d.end());
    record += static_cast<uint32_t>(f.width);
  }
  t.push_back(0x0D);
  const std::size_t header = t.size();
  t[8] = static_cast<uint8_t>(header & 0xFF);
  t[9] = static_cast<uint8_t>(header >> 8);
  t[10] = static_cast<uint8_t>(record);
  for (const std::string& r : records) t.insert(t.end(), r.begin(), r.end());
  t.push_back(0x1A);
  return t;
}

TEST_F(Written, Level7TablesOpenWithTheirLongNames) {
  const std::vector<FieldSpec> fields = {
      {"A_NAME_OF_THIRTY_ONE_CHARACTERS", "C", 5, 0},
      {"AMOUNT", "N", 6, 2},
      {"BORN", "D", 8, 0},
      {"OK", "L", 1, 0},
      {"COUNT", "I", 4, 0},
      {"SERIAL", "+", 4, 0},
      {"RATE", "O", 8, 0},
  };
  // -2 as a level-7 integer: 0xFFFFFFFE with the sign bit flipped.
  const std::string count("\x7F\xFF\xFF\xFE", 4);
  const std::string serial("\x80\x00\x00\x07", 4);
  const std::string rate("\xC0\x04\x00\x00\x00\x00\x00\x00", 8);  // 2.5
  const std::vector<std::string> records = {
      " hello 12.3420240315T" + count + serial + rate,
      "*bye    -1.5        F" + count + serial + rate,
  };
  use(level7_bytes(fields, records));
  EXPECT_EQ(RecCount(), 2U);
  Owned version(DbInfo(RT_DBI_VERSION));
  Owned recsize(DbRecordInfo(RT_DBRI_RECSIZE));
  EXPECT_EQ(version->v.l, 4);
  EXPECT_EQ(recsize->v.l, 37);
  Owned st(DbStruct());
  ASSERT_EQ(rt_array_len(st.get()), fields.size());
  for (uint32_t i = 0; i < fields.size(); ++i) {
    const RtUsual* f = rt_array_at(st.get(), i + 1);
    EXPECT_EQ(str(*rt_array_at(f, 1)), fields[i].name);
    EXPECT_EQ(str(*rt_array_at(f, 2)), fields[i].type);
    EXPECT_EQ(rt_array_at(f, 3)->v.l, fields[i].width);
    EXPECT_EQ(rt_array_at(f, 4)->v.l, fields[i].decimals);
  }
  EXPECT_EQ(FieldPos("a_name_of_thirty_one_characters", 31), 1U);
  Owned name(FieldGet(1));
  Owned amount(FieldGet(2));
  Owned born(FieldGet(3));
  Owned ok(FieldGet(4));
  EXPECT_EQ(str(*name), "hello");
  EXPECT_DOUBLE_EQ(amount->v.f, 12.34);
  EXPECT_EQ(born->v.l, 20240315);
  EXPECT_EQ(ok->v.l, 1);
  // Binary fields come as their stored bytes, in every dialect.
  for (const auto& [pos, bytes] : {std::pair{5U, count}, {6U, serial}, {7U, rate}}) {
    Owned v(FieldGet(pos));
    EXPECT_EQ(str(*v), bytes);
  }
  DbGoto(2);
  EXPECT_EQ(Deleted(), 1);
  Owned amount2(FieldGet(2));
  EXPECT_DOUBLE_EQ(amount2->v.f, -1.5);
}

TEST_F(Tables, DrivePathIsKeptAsOpened) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "data");
  fs::copy_file(kFixtures + "/people.dbf", dir.path() / "data" / "Cust.dbf");
  ASSERT_EQ(rt_map_drive('C', dir.path().string().c_str()), 0);
  ASSERT_GT(DbUseArea("C:\\DATA\\CUST.DBF", nullptr), 0U);
  Owned full(DbInfo(RT_DBI_FULLPATH));
  Owned alias(Alias());
  DbCloseArea();
  rt_map_drive('C', nullptr);
  EXPECT_EQ(str(*full), "C:\\DATA\\CUST.DBF");
  EXPECT_EQ(str(*alias), "CUST");
}

}  // namespace
