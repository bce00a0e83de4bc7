// Memo files of dBASE III, dBASE IV and FoxPro over crafted bytes: the block
// number in the field, each layout's block, and the damaged cases, which
// give a reason and no bytes.
#include "dbf/memo_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using dbf::memo::Format;
using dbf::memo::MemoFile;
using dbf::memo::Status;

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(MemoBlockNumber, DigitsBlanksAndBinary) {
  struct Case {
    std::string field;
    Status status;
    uint32_t block;
  };
  const std::vector<Case> cases = {
      {"         1", Status::Text, 1},
      {"0000000012", Status::Text, 12},
      {"12\0\0\0\0\0\0\0\0"s, Status::Text, 12},
      {"12        ", Status::Text, 12},
      {"          ", Status::None, 0},
      {std::string(10, '\0'), Status::None, 0},
      {"         0", Status::None, 0},
      {"    1 2   ", Status::BadPointer, 0},
      {"      12ab", Status::BadPointer, 0},
      {"9999999999", Status::BadPointer, 0},   // past 32 bits
      {"\x05\x00\x00\x00"s, Status::Text, 5},  // Visual FoxPro's binary number
      {"\x00\x01\x00\x00"s, Status::Text, 256},
      {"\x00\x00\x00\x00"s, Status::None, 0},
  };
  for (const Case& c : cases) {
    uint32_t block = 99;
    EXPECT_EQ(dbf::memo::block_number(bytes(c.field), block), c.status) << c.field;
    if (c.status == Status::Text) {
      EXPECT_EQ(block, c.block) << c.field;
    }
  }
}

struct Read {
  Status status;
  std::string text;
};

Read read(const std::string& file, Format format, uint32_t block, char type = 'M') {
  dbf::MemorySource source(bytes(file));
  MemoFile memo(source, file.size(), format);
  Read r{Status::None, "junk"};
  r.status = memo.read(block, type, r.text);
  return r;
}

std::string le16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

TEST(MemoFile, DbaseThreeRunsToTheFirstEndMark) {
  const std::string head(512, '\0');
  const std::string two = head + "one\x1A\x1A" + std::string(507, ' ') + "two\x1A";
  EXPECT_EQ(read(two, Format::Dbase3, 1).text, "one");
  EXPECT_EQ(read(two, Format::Dbase3, 2).text, "two");
  // Past one block, and to the file's end when no mark comes.
  const std::string longer = head + std::string(600, 'x') + "\x1A" + std::string(423, '\0');
  EXPECT_EQ(read(longer, Format::Dbase3, 1).text, std::string(600, 'x'));
  EXPECT_EQ(read(head + "open end", Format::Dbase3, 1).text, "open end");
  EXPECT_EQ(read(two, Format::Dbase3, 3).status, Status::PastEnd);
  EXPECT_EQ(read(two, Format::Dbase3, 1, 'G').status, Status::Binary);
}

TEST(MemoFile, DbaseFourBlockSizeFromTheHeaderAndCountedLength) {
  std::string file = std::string(20, '\0') + le16(64) + std::string(42, '\0');
  file += "\xFF\xFF\x08\x00"s + le32(8 + 5) + "hello" + std::string(51, '\0');
  file += "\xFF\xFF\x08\x00"s + le32(8 + 100) + "short";
  EXPECT_EQ(read(file, Format::Dbase4, 1).text, "hello");
  const Read past = read(file, Format::Dbase4, 2);
  EXPECT_EQ(past.status, Status::LengthPastEnd);
  EXPECT_EQ(past.text, "");
  EXPECT_EQ(read(file, Format::Dbase4, 3).status, Status::PastEnd);
  // Block size 0 in the header: 512. A block without the mark: to 0x1A.
  const std::string zero = std::string(512, '\0') + "plain\x1A";
  EXPECT_EQ(read(zero, Format::Dbase4, 1).text, "plain");
}

TEST(MemoFile, FoxProBlocksSayWhatTheyHold) {
  std::string file = "\0\0\0\x04\0\0"s + "\x00\x40"s + std::string(56, '\0');
  file += be32(1) + be32(4) + "text" + std::string(52, '\0');
  file += be32(0) + be32(3) + "\x01\x02\x03"s + std::string(53, '\0');
  file += be32(1) + be32(0x7FFFFFFF) + "cut";
  EXPECT_EQ(read(file, Format::FoxPro, 1).text, "text");
  EXPECT_EQ(read(file, Format::FoxPro, 1).status, Status::Text);
  const Read picture = read(file, Format::FoxPro, 2, 'M');
  EXPECT_EQ(picture.status, Status::Binary);
  EXPECT_EQ(picture.text, "\x01\x02\x03"s);
  EXPECT_EQ(read(file, Format::FoxPro, 3).status, Status::LengthPastEnd);
  EXPECT_EQ(read(file, Format::FoxPro, 4).status, Status::PastEnd);
  EXPECT_EQ(read(file, Format::FoxPro, 0xFFFFFFFF).status, Status::PastEnd);
  // A head cut by the file's end.
  EXPECT_EQ(read(file.substr(0, 64 * 3 + 5), Format::FoxPro, 3).status, Status::LengthPastEnd);
}

// Counts the reads that reach the file.
class CountingSource : public dbf::Source {
 public:
  explicit CountingSource(const std::string& file) : inner_(bytes(file)) {}
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override {
    ++reads;
    return inner_.read_at(offset, to, n);
  }
  int reads = 0;

 private:
  dbf::MemorySource inner_;
};

// Memos of many lengths, one far longer than any read ahead, one after the
// other in a file as its writer appends them; their blocks in `blocks`.
std::string memo_run(Format format, const std::vector<std::string>& texts,
                     std::vector<uint32_t>& blocks) {
  const std::size_t block = format == Format::Dbase3 ? 512 : 64;
  std::string file = format == Format::Dbase3
                         ? std::string(512, '\0')
                         : std::string(20, '\0') + le16(64) + std::string(42, '\0');
  for (const std::string& t : texts) {
    blocks.push_back(static_cast<uint32_t>(file.size() / block));
    if (format == Format::Dbase3) {
      file += t + "\x1A";
    } else {
      file += "\xFF\xFF\x08\x00"s + le32(static_cast<uint32_t>(8 + t.size())) + t;
    }
    file.append((block - file.size() % block) % block, '\0');
  }
  return file;
}

TEST(MemoFile, ManyMemosReadInAnyOrderWithFewReads) {
  constexpr int kMemos = 400;
  std::vector<std::string> texts;
  texts.reserve(kMemos);
  for (int i = 0; i < kMemos; ++i) {
    texts.emplace_back(static_cast<std::size_t>(i * 37 % 900 + 1), static_cast<char>('a' + i % 26));
  }
  texts[200] = std::string(70000, 'z');
  for (const Format format : {Format::Dbase3, Format::Dbase4}) {
    std::vector<uint32_t> blocks;
    const std::string file = memo_run(format, texts, blocks);
    CountingSource source(file);
    MemoFile memo(source, file.size(), format);
    const int head_reads = source.reads;
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(memo.read(blocks[i], 'M', out), Status::Text) << i;
      ASSERT_EQ(out, texts[i]) << i;
    }
    // A read per window of the file, and the long memo's own.
    EXPECT_LE(source.reads - head_reads, static_cast<int>(file.size() / 65536) + 4);
    for (std::size_t i = texts.size(); i-- > 0;) {
      ASSERT_EQ(memo.read(blocks[i], 'M', out), Status::Text) << i;
      ASSERT_EQ(out, texts[i]) << i;
    }
  }
}

TEST(MemoFile, FormatByExtensionAndVersion) {
  EXPECT_EQ(dbf::memo::format_of("t.fpt", 0x30), Format::FoxPro);
  EXPECT_EQ(dbf::memo::format_of("T.DBT", 0x83), Format::Dbase3);
  EXPECT_EQ(dbf::memo::format_of("t.dbt", 0x8B), Format::Dbase4);
}

}  // namespace
