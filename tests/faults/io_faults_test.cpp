// Every file operation of UnPack3Bytes2Date, ReadDBVFromPointer2Memo and
// OpenDeceased failed in turn: once, from there on, or cut short. Each round
// must give what the steps give with the bytes that arrived, and leave no
// handle open, the work area and the settings as they should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/memo/table_env.hpp"
#include "tests/text/literal_export.hpp"
#include "text/export.hpp"
#include "udf/runtime_test.h"
#include "udf/udf.h"

namespace {

using testenv::str;
using testenv::text_of;
using udf::rt::Value;

enum class Mode { Once, FromThereOn, ShortRead };

const char* name(Mode m) {
  switch (m) {
    case Mode::Once:
      return "once";
    case Mode::FromThereOn:
      return "from there on";
    case Mode::ShortRead:
      return "short read";
  }
  return "?";
}

// One OS file operation as the call made it.
struct Op {
  char kind;         // o(pen) c(lose) r(ead) w(rite) s(ize)
  std::string file;  // the file name, lower case
  int64_t result;
  bool faulted;
};

// Wraps the OS operations: counts them and fails the Nth (Once), every one
// from the Nth on (FromThereOn), or gives the Nth read only half its bytes.
class Faults {
 public:
  Faults(Mode mode, int n) : mode_(mode), n_(n) {
    self_ = this;
    inner_ = rt_file_ops(nullptr);
    ops_ = RtFileOps{&open, &close, &pread, &pwrite, &size};
    rt_file_ops(&ops_);
  }
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;
  ~Faults() {
    rt_file_ops(inner_);
    self_ = nullptr;
  }

  std::vector<Op> trace;

 private:
  bool fail_next() {
    ++ops_seen_;
    if (mode_ == Mode::Once) return ops_seen_ == n_;
    if (mode_ == Mode::FromThereOn) return ops_seen_ >= n_;
    return false;
  }
  std::string file_of(intptr_t fd) const {
    const auto it = names_.find(fd);
    return it == names_.end() ? "?" : it->second;
  }
  int64_t note(char kind, std::string file, int64_t result, bool faulted) {
    trace.push_back({kind, std::move(file), result, faulted});
    return result;
  }

  static intptr_t RT_CALL open(const char* os_path, int create, int writable) {
    std::string file = std::filesystem::path(os_path).filename().string();
    for (auto& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (self_->fail_next()) return self_->note('o', file, -EIO, true);
    const intptr_t fd = self_->inner_->open(os_path, create, writable);
    if (fd >= 0) self_->names_[fd] = file;
    return self_->note('o', file, fd, false);
  }
  // A failed close still lets the descriptor go, as close(2) does.
  static int RT_CALL close(intptr_t fd) {
    const bool fail = self_->fail_next();
    const int r = self_->inner_->close(fd);
    return static_cast<int>(self_->note('c', self_->file_of(fd), fail ? -EIO : r, fail));
  }
  static int64_t RT_CALL pread(intptr_t fd, void* buf, uint32_t count, int64_t offset) {
    const bool fail = self_->fail_next();
    const bool cut = self_->mode_ == Mode::ShortRead && ++self_->reads_seen_ == self_->n_;
    if (fail) return self_->note('r', self_->file_of(fd), -EIO, true);
    const uint32_t asked = cut && count > 1 ? count / 2 : count;
    return self_->note('r', self_->file_of(fd), self_->inner_->pread(fd, buf, asked, offset), cut);
  }
  static int64_t RT_CALL pwrite(intptr_t fd, const void* buf, uint32_t count, int64_t offset) {
    if (self_->fail_next()) return self_->note('w', self_->file_of(fd), -ENOSPC, true);
    return self_->note('w', self_->file_of(fd), self_->inner_->pwrite(fd, buf, count, offset),
                       false);
  }
  static int64_t RT_CALL size(intptr_t fd) {
    if (self_->fail_next()) return self_->note('s', self_->file_of(fd), -EIO, true);
    return self_->note('s', self_->file_of(fd), self_->inner_->size(fd), false);
  }

  static inline Faults* self_ = nullptr;
  Mode mode_;
  int n_;
  int ops_seen_ = 0;
  int reads_seen_ = 0;
  const RtFileOps* inner_ = nullptr;
  RtFileOps ops_{};
  std::map<intptr_t, std::string> names_;
};

// file "": any file, the table's own too (opened before the faults).
bool faulted(const std::vector<Op>& trace, char kind, std::string_view file) {
  return std::any_of(trace.begin(), trace.end(), [&](const Op& op) {
    return op.faulted && op.result < 0 && op.kind == kind && (file.empty() || op.file == file);
  });
}

bool met(const std::vector<Op>& trace) {
  return std::any_of(trace.begin(), trace.end(), [](const Op& op) { return op.faulted; });
}

// Settings that no call may change; SetAnsi is checked call by call.
struct Settings {
  int32_t decimal = SetDecimal(-1);
  int32_t digit = SetDigit(-1);
  int32_t fixed = SetDigitFixed(-1);
  bool operator==(const Settings&) const = default;
};

// What stays the same across a round: handles, descriptors, settings.
struct Snapshot {
  uint32_t handles = rt_open_handles();
  std::size_t fds = testenv::open_fds();
  Settings settings;
};

void expect_restored(const Snapshot& before, const std::string& where) {
  EXPECT_EQ(rt_open_handles(), before.handles) << where;
  EXPECT_EQ(testenv::open_fds(), before.fds) << where;
  EXPECT_TRUE(Settings{} == before.settings) << where;
}

// Runs `round(mode, n)` for n = 1, 2, ... until a call meets no fault.
template <class Round>
void every_fault(Round round) {
  for (const Mode mode : {Mode::Once, Mode::FromThereOn, Mode::ShortRead}) {
    int n = 1;
    for (; n < 1000; ++n) {
      if (!round(mode, n, std::string(name(mode)) + " #" + std::to_string(n))) break;
    }
    if (mode != Mode::ShortRead) {
      EXPECT_GT(n, 1) << "no operation met";
    }
    EXPECT_LT(n, 1000) << name(mode) << ": never completed";
  }
}

class IoFaults : public testing::Test {
 protected:
  void SetUp() override {
    __VODLLClassInit();
    SetDecimal(5);
    SetDigit(14);
    SetDigitFixed(1);
  }
  void TearDown() override {
    DbCloseAll();
    SetDecimal(2);
    SetDigit(10);
    SetDigitFixed(0);
    SetAnsi(0);
  }
  testenv::ScratchDir dir_;
};

// packed_dates.dbf: FIRST C3, NAME C10, BORN C3, DIED C4, TAIL C1.
TEST_F(IoFaults, UnPack3Bytes2Date) {
  ASSERT_EQ(DbUseArea(testenv::fixture("packed_dates.dbf").c_str(), "DATES"), 1u);
  ASSERT_EQ(DbUseArea(testenv::fixture("people.dbf").c_str(), "PEOPLE"), 2u);
  const struct Case {
    uint32_t recno;
    const char* field;
    const char* date;
  } cases[] = {{1, "BORN", "20240315"}, {2, "DIED", "00520000"}, {3, "DIED", "20000101"}};
  const Value area(str("DATES"));
  const std::string nothing_read = reference::bit_string_date(0);
  for (const auto& c : cases) {
    RtUsual dates = rt_long(1);
    DbSelect(&dates);
    ASSERT_NE(DbGoto(c.recno), 0);
    RtUsual people = rt_long(2);
    DbSelect(&people);
    every_fault([&](Mode mode, int n, const std::string& round) {
      const std::string where = std::string(c.field) + " " + round;
      const Snapshot before;
      const Value field(str(c.field));
      const RtUsual argv[] = {field.get(), area.get()};
      std::string got;
      std::vector<Op> trace;
      {
        Faults faults(mode, n);
        got = text_of(UnPack3Bytes2Date(2, argv));
        trace = faults.trace;
      }
      // A failed read delivers nothing: the three bytes read as zero.
      EXPECT_EQ(got, faulted(trace, 'r', "") ? nothing_read : c.date) << where;
      EXPECT_EQ(rt_select(), 2u) << where;
      expect_restored(before, where);
      return met(trace);
    });
  }
}

std::string memo_block(int32_t length, std::string_view text) {
  std::string b(6, '\x7E');
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
  }
  return b.append(text);
}

// memo_ansi.dbf (an ANSI table): record 1 points at 300, record 5 is blank,
// record 9 points past the file.
TEST_F(IoFaults, ReadDBVFromPointer2Memo) {
  std::filesystem::copy_file(testenv::fixture("memo_ansi.dbf"), dir_ / "memo_ansi.dbf");
  // A memo longer than one read, so that the text takes a second read.
  std::string text(6000, '\0');
  std::mt19937 gen(3);
  for (auto& ch : text) ch = static_cast<char>('a' + gen() % 26);
  std::string dbv(300, 'x');
  dbv += memo_block(static_cast<int32_t>(text.size()), text);
  testenv::write_file(dir_ / "MEMO_ANSI.DBV", dbv);
  ASSERT_EQ(DbUseArea((dir_ / "memo_ansi.dbf").c_str(), "ANSI"), 1u);
  ASSERT_EQ(DbUseArea(testenv::fixture("people.dbf").c_str(), "PEOPLE"), 2u);

  const struct Case {
    uint32_t recno;
    std::string memo;
  } cases[] = {{1, text}, {5, ""}, {9, ""}};
  const Value area(str("ANSI"));
  // The text for the code a failed open leaves, as the OS reports it.
  std::string open_failed;
  {
    Faults fail_open(Mode::Once, 1);
    EXPECT_EQ(FOpen2((dir_ / "MEMO_ANSI.DBV").c_str(), RT_FO_READ), RT_BAD_HANDLE);
    open_failed = text_of(DosErrString(FError()));
  }
  for (const auto& c : cases) {
    RtUsual ansi = rt_long(1);
    DbSelect(&ansi);
    ASSERT_NE(DbGoto(c.recno), 0);
    RtUsual people = rt_long(2);
    DbSelect(&people);
    every_fault([&](Mode mode, int n, const std::string& round) {
      const std::string where = "record " + std::to_string(c.recno) + " " + round;
      SetAnsi(0);
      const Snapshot before;
      const Value field(str("MEMO"));
      const RtUsual argv[] = {field.get(), area.get()};
      std::string got;
      std::vector<Op> trace;
      {
        Faults faults(mode, n);
        got = text_of(ReadDBVFromPointer2Memo(2, argv));
        trace = faults.trace;
      }
      // The bytes that arrived: a failed size reads as no memo, a failed
      // head read as length 0, a failed text read as zero bytes from the
      // offset it read at.
      std::string expected = c.memo;
      if (faulted(trace, 'o', "memo_ansi.dbv")) {
        expected = open_failed;
      } else if (!expected.empty()) {
        std::vector<const Op*> reads;
        for (const auto& op : trace) {
          if (op.kind == 'r' && op.file == "memo_ansi.dbv") reads.push_back(&op);
        }
        if (faulted(trace, 's', "memo_ansi.dbv") || reads.empty() || reads[0]->result < 0) {
          expected.clear();
        } else {
          std::size_t arrived = static_cast<std::size_t>(reads[0]->result) - 6;
          for (std::size_t i = 1; i < reads.size() && reads[i]->result >= 0; ++i) {
            arrived += static_cast<std::size_t>(reads[i]->result);
          }
          if (arrived < expected.size()) {
            std::fill(expected.begin() + static_cast<std::ptrdiff_t>(arrived), expected.end(),
                      '\0');
          }
        }
      }
      EXPECT_EQ(got.size(), expected.size()) << where;
      EXPECT_TRUE(got == expected) << where;
      EXPECT_EQ(SetAnsi(-1), 1) << where;  // the table's flag, whatever happened
      EXPECT_EQ(rt_select(), 2u) << where;
      expect_restored(before, where);
      return met(trace);
    });
  }
}

// OpenDeceased on C:\Deceased: a head of 546 bytes and a few records.
TEST_F(IoFaults, OpenDeceased) {
  const std::string input_path = dir_ / "Deceased/Deceased.dbf";
  const std::string output_path = dir_ / "Deceased/convertDeceased.txt";
  std::string input(546 + 5 * 108 + 40, '\0');
  std::mt19937 gen(11);
  for (auto& b : input) b = static_cast<char>(gen() & 0xFF);
  testenv::write_file(input_path, input);
  ASSERT_EQ(rt_map_drive('C', dir_.path().string().c_str()), 0);

  // The literal export of the input cut after the bytes that arrived.
  std::map<std::size_t, std::string> references;
  const auto reference_for = [&](std::size_t arrived) -> const std::string& {
    auto it = references.find(arrived);
    if (it != references.end()) return it->second;
    const std::string cut = dir_ / "cut.dbf";
    const std::string out = dir_ / "cut.txt";
    testenv::write_file(cut, std::string_view(input).substr(0, 546 + arrived));
    EXPECT_TRUE(reference::literal_export(cut.c_str(), out.c_str(), udf::text::kDeceasedRecords));
    return references.emplace(arrived, testenv::read_file(out)).first->second;
  };
  const std::string untouched = "left as it was";

  every_fault([&](Mode mode, int n, const std::string& where) {
    testenv::write_file(output_path, untouched);
    const Snapshot before;
    std::vector<Op> trace;
    {
      Faults faults(mode, n);
      const Value nil(OpenDeceased(0, nullptr));
      trace = faults.trace;
    }
    const std::string got = testenv::read_file(output_path);
    if (faulted(trace, 'o', "deceased.dbf") || faulted(trace, 'o', "convertdeceased.txt")) {
      EXPECT_EQ(got, untouched) << where;
    } else {
      std::size_t arrived = 0;
      std::size_t written = 0;
      for (const auto& op : trace) {
        if (op.result <= 0) continue;
        if (op.kind == 'r' && op.file == "deceased.dbf") arrived += op.result;
        if (op.kind == 'w') written += op.result;
      }
      const std::string& expected = reference_for(arrived);
      // After a failed write the export stops: what was written before stays.
      const bool write_failed = faulted(trace, 'w', "convertdeceased.txt");
      EXPECT_EQ(got.size(), write_failed ? written : expected.size()) << where;
      EXPECT_TRUE(got == expected.substr(0, got.size())) << where;
      EXPECT_EQ(got.size() % 34, 0u) << where;
    }
    expect_restored(before, where);
    return met(trace);
  });
  rt_map_drive('C', nullptr);
}

}  // namespace
