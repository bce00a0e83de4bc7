#include "db/mysql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "db/mysql_url.hpp"

namespace {

TEST(MysqlNumbers, DigitsBeforeAndAfterThePoint) {
  const struct {
    std::string_view text;
    db::Digits digits;
  } cases[] = {
      {"0", {0, 0}},
      {"-12.50", {2, 2}},
      {"0.1111049", {0, 7}},
      {"1429.48681360561", {4, 11}},
      {"1331370000.0000000000000", {10, 13}},
      {"1.5e10", {11, 0}},
      {"-1.25E-3", {0, 5}},
      {"12e+2", {4, 0}},
      {"000123", {3, 0}},
      {"1e-7", {0, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(db::digits_of(c.text), c.digits) << c.text;
}

TEST(MysqlNumbers, ExponentsWrittenOutExactly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1.5e10", "15000000000"},
      {"-1.25E-3", "-0.00125"},
      {"12e+2", "1200"},
      {"1.234e2", "123.4"},
      {"0e0", "0"},
      {"-12.50", "-12.50"},
      {"9.99e-1", "0.999"},
  };
  for (const auto& [text, plain] : cases) {
    std::string out;
    db::append_plain_number(text, out);
    EXPECT_EQ(out, plain) << text;
  }
}

dbf::Field number_field(uint32_t width, uint32_t decimals) {
  dbf::Field f;
  f.name = "AMOUNT", f.type = 'N', f.width = width, f.decimals = decimals;
  return f;
}

TEST(MysqlNumbers, DecimalFromTheHeaderWidenedToTheTexts) {
  const struct {
    uint32_t width, decimals;
    db::Digits seen;
    std::string_view type;
  } cases[] = {
      {7, 2, {0, 0}, "DECIMAL(6,2)"},  // the point takes a place
      {5, 0, {0, 0}, "DECIMAL(5,0)"},       {3, 0, {1, 1}, "DECIMAL(4,1)"},  // 1.5 in N(3,0)
      {24, 15, {10, 13}, "DECIMAL(25,15)"},  // more digits than declared
      {5, 3, {0, 7}, "DECIMAL(8,7)"},       {3, 5, {1, 0}, "DECIMAL(6,5)"},  // a header of d >= w
      {65, 0, {0, 0}, "DECIMAL(65,0)"},     {66, 0, {0, 0}, "DOUBLE"},
      {20, 10, {0, 31}, "DOUBLE"},
  };
  for (const auto& c : cases) {
    std::string note;
    const db::SqlType t = db::mysql_decimal(number_field(c.width, c.decimals), c.seen, note);
    EXPECT_EQ(db::mysql_type_name(t), c.type) << c.width << "," << c.decimals;
    EXPECT_EQ(note.empty(), c.type != "DOUBLE") << note;
  }
}

TEST(MysqlNames, QuotedAndChecked) {
  EXPECT_EQ(db::mysql_quote("order"), "`order`");
  EXPECT_EQ(db::mysql_quote("a`b"), "`a``b`");
  EXPECT_EQ(db::mysql_name_fault(std::string(64, 'x')), "");
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "\xC3\xBC";
    return s;
  }();
  EXPECT_EQ(db::mysql_name_fault(umlauts), "");  // 64 characters, 128 bytes
  for (const std::string& bad : {std::string(65, 'x'), umlauts + "x", std::string("trailing "),
                                 std::string(), std::string("a\0b", 3)}) {
    EXPECT_NE(db::mysql_name_fault(bad), "") << bad;
  }
}

TEST(MysqlText, EscapedAsTheServerReadsIt) {
  std::string out;
  db::append_mysql_string(std::string_view("a'b\\c\nd\re\0f\x1Ag`\"", 15), out);
  EXPECT_EQ(out, "'a\\'b\\\\c\\nd\\re\\0f\\Zg`\"'");
}

TEST(MysqlRow, WideVarcharsBecomeLongtext) {
  using db::Base;
  std::vector<db::SqlType> narrow(60, {Base::Varchar, 254});
  db::fit_row(narrow);
  EXPECT_EQ(narrow.front().base, Base::Varchar);  // long ones leave InnoDB's page
  for (const auto& [count, width] : {std::pair{70U, 254U}, std::pair{50U, 50U}}) {
    std::vector<db::SqlType> wide(count, {Base::Varchar, width});
    wide.push_back({Base::Integer});
    db::fit_row(wide);
    EXPECT_EQ(wide.front().base, Base::Text) << count << " x " << width;
    EXPECT_EQ(wide.back().base, Base::Integer);
  }
}

db::MysqlTable table(db::MysqlMode mode) {
  db::MysqlTable t;
  t.name = "people";
  t.columns = {"id", "name"};
  t.def.name = "`people`";
  t.def.columns = {"`id`", "`name`"};
  t.def.types = {{db::Base::Numeric, 5, 0}, {db::Base::Varchar, 10}};
  t.mode = mode;
  return t;
}

std::string joined(const std::vector<std::string>& statements) {
  std::string out;
  for (const std::string& s : statements) out += s + ";\n";
  return out;
}

TEST(MysqlStatements, EachModeMeetsTheTargetInOneStatement) {
  const std::string create =
      "CREATE TABLE `people` (\n  `id` DECIMAL(5,0),\n  `name` VARCHAR(10)\n) DEFAULT "
      "CHARSET=utf8mb4 SELECT * FROM `#udf_rows`;\n";
  const std::string drop_rows = "DROP TEMPORARY TABLE `#udf_rows`;\n";
  EXPECT_EQ(joined(db::mysql_tail(table(db::MysqlMode::Create))), create + drop_rows);
  EXPECT_EQ(joined(db::mysql_tail(table(db::MysqlMode::Append))),
            "INSERT INTO `people` (`id`, `name`) SELECT * FROM `#udf_rows`;\n" + drop_rows);
  EXPECT_EQ(
      joined(db::mysql_tail(table(db::MysqlMode::Truncate))),
      "START TRANSACTION;\nDELETE FROM `people`;\nINSERT INTO `people` (`id`, `name`) SELECT * "
      "FROM `#udf_rows`;\nCOMMIT;\n" +
          drop_rows);
  EXPECT_EQ(joined(db::mysql_tail(table(db::MysqlMode::Upsert))),
            "INSERT INTO `people` (`id`, `name`) SELECT * FROM `#udf_rows` ON DUPLICATE KEY UPDATE "
            "`id` = VALUES(`id`), `name` = VALUES(`name`);\n" +
                drop_rows);
  const std::string replace = joined(db::mysql_tail(table(db::MysqlMode::Replace)));
  EXPECT_NE(replace.find("CREATE TABLE `#new#people` ("), std::string::npos) << replace;
  EXPECT_NE(replace.find("RENAME TABLE IF EXISTS `people` TO `#old#people`, `#new#people` TO "
                         "`people`;\nDROP TABLE IF EXISTS `#old#people`;\n"),
            std::string::npos)
      << replace;
  const std::string head = joined(db::mysql_head(table(db::MysqlMode::Create)));
  EXPECT_NE(head.find("STRICT_ALL_TABLES"), std::string::npos);
  EXPECT_NE(head.find("CREATE TEMPORARY TABLE `#udf_rows` ("), std::string::npos);
}

TEST(MysqlStatements, PassingNamesStayWithinTheLimit) {
  db::MysqlTable t = table(db::MysqlMode::Replace);
  t.name = std::string(64, 'x');
  t.def.name = db::mysql_quote(t.name);
  const std::string replace = joined(db::mysql_tail(t));
  EXPECT_NE(replace.find("`#new#" + std::string(59, 'x') + "`"), std::string::npos) << replace;
}

TEST(MysqlColumns, AnExistingTableMatchedByKind) {
  const db::MysqlTable t = table(db::MysqlMode::Append);
  const struct {
    std::vector<db::MysqlColumn> found;
    std::string_view fault;
  } cases[] = {
      {{{"ID", "decimal", "decimal(3,0)"}, {"name", "longtext", "longtext"}}, ""},
      {{{"id", "decimal", "decimal(5,0)"}, {"name", "char", "char(2)"}, {"x", "int", "int"}}, ""},
      {{}, "there is no table people to load into"},
      {{{"id", "decimal", "decimal(5,0)"}}, "people has no column name"},
      {{{"id", "int", "int(11)"}, {"name", "varchar", "varchar(10)"}},
       "column id of people is int(11), ours DECIMAL(5,0)"},
      {{{"id", "decimal", "decimal(5,0)"}, {"name", "blob", "blob"}},
       "column name of people is blob, ours VARCHAR(10)"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::mysql_columns_fault(t, c.found), c.fault);
}

TEST(MysqlUrl, Parsed) {
  const struct {
    std::string_view url;
    db::MysqlUrl want;
  } cases[] = {
      {"mysql://ann@db.example:3307/sales", {"ann", "db.example", 3307, "sales", ""}},
      {"mariadb://ann@localhost/sales", {"ann", "localhost", 0, "sales", ""}},
      {"mysql:///sales?socket=/run/my%20sql.sock", {"", "", 0, "sales", "/run/my sql.sock"}},
      {"mysql://a%40b@[::1]:3306/s%2Dx", {"a@b", "::1", 3306, "s-x", ""}},
  };
  for (const auto& c : cases) {
    db::MysqlUrl got;
    EXPECT_EQ(db::parse_mysql_url(c.url, got), "") << c.url;
    EXPECT_EQ(got, c.want) << c.url;
  }
}

TEST(MysqlUrl, RefusedWithoutQuotingIt) {
  const std::string_view cases[] = {
      "mysql://ann:Sekrit9@host/db",
      "mysql://ann@host/db?password=Sekrit9",
      "mysql://ann@host",
      "mysql://ann@host/",
      "mysql://ann@host:99999/db",
      "mysql://ann@host:x/db",
      "mysql://ann@host/db?Sekrit9",
      "mysql://ann@host/d%zzb",
  };
  for (const std::string_view url : cases) {
    db::MysqlUrl got;
    const std::string why = db::parse_mysql_url(url, got);
    EXPECT_NE(why, "") << url;
    EXPECT_EQ(why.find("Sekrit9"), std::string::npos) << why;
    EXPECT_EQ(why.find("ann"), std::string::npos) << why;
  }
  db::MysqlUrl got;
  EXPECT_NE(db::parse_mysql_url("mysql://ann:Sekrit9@host/db", got).find("MYSQL_PWD"),
            std::string::npos);
  EXPECT_TRUE(db::names_mysql("mariadb://x/y"));
  EXPECT_FALSE(db::names_mysql("postgresql://x/y"));
}

}  // namespace
