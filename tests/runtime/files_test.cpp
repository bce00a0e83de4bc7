/*
 * Tests the runtime's file layer through a drive letter mapped onto a scratch directory, with
 * every path written in DOS form. The tests check how paths resolve, what handles, positions and
 * reads give, and which error codes and texts a failure leaves. The fixture maps Q: and notes the
 * open-handle count in SetUp, then unmaps the drive and demands the same count in TearDown. So
 * every handle a test opens must be closed by the end of that test, which the File wrappers do
 * when they leave scope. FError holds the code of the last failing call, and DosErrString turns
 * such a code into text. A table of file operations can be swapped in to inject failures and is
 * put back with a null table.
 */
#include <cerrno>
#include <fstream>
#include <iterator>

#include "runtime/rt.hpp"
#include "support.hpp"
#include "udf/runtime_test.h"

namespace {

namespace fs = std::filesystem;
using rttest::Owned;
using rttest::ScratchDir;
using rttest::str;

// Writes the bytes as given in binary mode, replacing any existing file; the temporary stream
// closes at the end of the statement.
void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drive Q: is a scratch directory holding Data/Cust.dbv.
class Files : public ::testing::Test {
 protected:
  // Mapping q here and unmapping Q in TearDown relies on drive letters matching in either case.
  void SetUp() override {
    fs::create_directory(dir_.path() / "Data");
    write_file(dir_.path() / "Data" / "Cust.dbv", "0123456789");
    ASSERT_EQ(rt_map_drive('q', dir_.path().string().c_str()), 0);
    handles_ = rt_open_handles();
  }
  void TearDown() override {
    rt_map_drive('Q', nullptr);
    EXPECT_EQ(rt_open_handles(), handles_) << "a test left a handle open";
  }
  ScratchDir dir_;
  // Open-handle count right after setup, which TearDown requires to be unchanged.
  uint32_t handles_ = 0;
};

// Every spelling, including a plain host path in the wrong case, must reach the same ten-byte
// file: seeking 0 from the end (origin 2) gives its size, 10.
TEST_F(Files, DosPathsResolveIgnoringCase) {
  const std::string posix = (dir_.path() / "DATA" / "CUST.DBV").string();
  // Q:data\cUsT.DbV has no separator after the drive, yet resolves from the drive's root like the
  // others.
  for (const char* path : {"Q:\\DATA\\CUST.DBV", "q:/data/cust.dbv", "Q:\\Data\\Cust.dbv",
                           "Q:data\\cUsT.DbV", posix.c_str()}) {
    SCOPED_TRACE(path);
    udf::rt::File f(FOpen(path, RT_FO_READ));
    ASSERT_NE(f.get(), RT_BAD_HANDLE);
    EXPECT_EQ(FError(), 0);
    EXPECT_EQ(FSeek(f.get(), 0, 2), 10);
  }
  // rt_resolve_path returns a heap string that rt_free must release; on POSIX it carries each
  // name's case as found on disk.
  char* os = rt_resolve_path("Q:\\DATA\\CUST.DBV", 1);
  ASSERT_NE(os, nullptr);
#if defined(_WIN32)
  // Windows itself ignores case: the path keeps the case it was given.
  EXPECT_TRUE(fs::equivalent(os, dir_.path() / "Data" / "Cust.dbv")) << os;
#else
  EXPECT_EQ(std::string(os), (dir_.path() / "Data" / "Cust.dbv").string());
#endif
  rt_free(os);
}

// Each failed open gives RT_BAD_HANDLE, sets FError to the host's code, and DosErrString maps that
// code to text; on POSIX ENOTDIR reads as Path not found while EISDIR keeps its own text, and mode
// 3 is refused as an invalid argument.
TEST_F(Files, FailedOpensSetTheErrorAndItsText) {
  struct Case {
    const char* path;
    uint32_t mode;
    int32_t error;
    const char* text;
  };
#if defined(_WIN32)
  // A drive without a mapping is the system's own; Windows' codes and texts.
  const Case cases[] = {
      {"Q:\\DATA\\NONE.DBV", RT_FO_READ, ERROR_FILE_NOT_FOUND, "File not found"},
      {"Q:\\NOPE\\CUST.DBV", RT_FO_READ, ERROR_PATH_NOT_FOUND, "Path not found"},
      {"Q:\\DATA", RT_FO_READ, ERROR_ACCESS_DENIED, "Access denied"},
      {"Q:\\DATA\\CUST.DBV\\X", RT_FO_READ, ERROR_PATH_NOT_FOUND, "Path not found"},
      {"Q:\\DATA\\CUST.DBV", 3, ERROR_INVALID_PARAMETER, "Invalid argument"},
      {"", RT_FO_READ, ERROR_FILE_NOT_FOUND, "File not found"},
  };
#else
  const Case cases[] = {
      {"Q:\\DATA\\NONE.DBV", RT_FO_READ, ENOENT, "File not found"},
      {"R:\\DATA\\CUST.DBV", RT_FO_READ, ENOENT, "File not found"},  // R: is not mapped
      {"Q:\\NOPE\\CUST.DBV", RT_FO_READ, ENOENT, "File not found"},
      {"Q:\\DATA", RT_FO_READ, EISDIR, "Is a directory"},
      {"Q:\\DATA\\CUST.DBV\\X", RT_FO_READ, ENOTDIR, "Path not found"},
      {"Q:\\DATA\\CUST.DBV", 3, EINVAL, "Invalid argument"},
      {"", RT_FO_READ, ENOENT, "File not found"},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FOpen(c.path, c.mode), RT_BAD_HANDLE);
    EXPECT_EQ(FError(), c.error);
    Owned text(DosErrString(FError()));
    EXPECT_EQ(str(*text), c.text);
  }
#if !defined(_WIN32)
  // On POSIX an unmapped drive letter resolves to no path at all.
  EXPECT_EQ(rt_resolve_path("R:\\X", 0), nullptr);
#endif
  // A code with no known text falls back to Error followed by the number.
  Owned generic(DosErrString(9999));
  EXPECT_EQ(str(*generic), "Error 9999");
}

TEST_F(Files, EachHandleKeepsItsOwnPosition) {
  udf::rt::File a(FOpen2("Q:\\DATA\\CUST.DBV", RT_FO_READ | RT_FO_SHARED));
  udf::rt::File b(FOpen("Q:\\DATA\\CUST.DBV", RT_FO_READ));
  ASSERT_NE(a.get(), RT_BAD_HANDLE);
  ASSERT_NE(b.get(), RT_BAD_HANDLE);
  // Origin 0 counts from the start, so handle a is at 4 while b still starts at 0.
  EXPECT_EQ(FSeek(a.get(), 4, 0), 4);
  char buf[4] = {};
  EXPECT_EQ(FRead3(b.get(), buf, 3), 3U);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(FRead3(a.get(), buf, 3), 3U);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(FTell(a.get()), 7);
  EXPECT_EQ(FTell(b.get()), 3);
  // Reading at an offset moves neither.
  EXPECT_EQ(rt_read_at(a.get(), buf, 2, 8), 2U);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(FTell(a.get()), 7);
  // Origin 1 counts from the current position and origin 2 from the end: from 7, -2 gives 5, and
  // -11 from the end would land at -1, which fails with EINVAL and leaves the position at 5.
  EXPECT_EQ(FSeek(a.get(), -2, 1), 5);
  EXPECT_EQ(FSeek(a.get(), -11, 2), -1);
  EXPECT_EQ(FError(), rttest::os_code(EINVAL));
  EXPECT_EQ(FTell(a.get()), 5);
  // An origin outside 0 to 2 fails as well.
  EXPECT_EQ(FSeek(a.get(), 0, 7), -1);
  // At and past the end a read delivers what is there.
  EXPECT_EQ(FSeek(a.get(), 8, 0), 8);
  // From 8 in a ten-byte file, asking for 4 bytes delivers 2 without an error, and the next read
  // gives 0.
  EXPECT_EQ(FRead3(a.get(), buf, 4), 2U);
  EXPECT_EQ(FError(), 0);
  EXPECT_EQ(FRead3(a.get(), buf, 4), 0U);
  EXPECT_EQ(rt_file_size(a.get()), 10);
  // Both handles are still open here; they close when a and b leave scope, before TearDown counts.
  EXPECT_EQ(rt_open_handles(), handles_ + 2);
}

// FCreate truncates, so after writing three bytes the end is at 3. The upper-case DOS name reuses
// the existing Cust.dbv rather than adding a second file under another case.
TEST_F(Files, CreateReplacesAFileOfOtherCaseAndMatchesTheDirectory) {
  udf::rt::File f(FCreate("Q:\\DATA\\CUST.DBV", 0));
  ASSERT_NE(f.get(), RT_BAD_HANDLE);
  EXPECT_EQ(FWrite(f.get(), "new", 3), 3U);
  EXPECT_EQ(FSeek(f.get(), 0, 2), 3);
  EXPECT_EQ(FSeek(f.get(), 0, 0), 0);
  char buf[3];
  EXPECT_EQ(FRead3(f.get(), buf, 3), 3U);  // a created file is read and write
  EXPECT_EQ(read_file(dir_.path() / "Data" / "Cust.dbv"), "new");
#if defined(_WIN32)
  // A case-blind file system: the one file keeps its name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path() / "Data")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Cust.dbv"});
#else
  EXPECT_FALSE(fs::exists(dir_.path() / "Data" / "CUST.DBV"));
#endif

  // The last part keeps the case it was given, while the directory part takes the case already on
  // disk.
  udf::rt::File g(FCreate("Q:\\data\\Fresh.TXT", 0));
  ASSERT_NE(g.get(), RT_BAD_HANDLE);
  EXPECT_TRUE(fs::exists(dir_.path() / "Data" / "Fresh.TXT"));
  // A missing directory is not created; on POSIX the failure reports ENOENT.
  EXPECT_EQ(FCreate("Q:\\MISSING\\Fresh.TXT", 0), RT_BAD_HANDLE);
#if defined(_WIN32)
  EXPECT_EQ(FError(), ERROR_PATH_NOT_FOUND);
#else
  EXPECT_EQ(FError(), ENOENT);
#endif
}

// A write through a read-only handle and a read through a write-only one each give 0 and set
// EACCES.
TEST_F(Files, AccessFollowsTheOpenMode) {
  udf::rt::File ro(FOpen("Q:\\DATA\\CUST.DBV", RT_FO_READ));
  EXPECT_EQ(FWrite(ro.get(), "x", 1), 0U);
  EXPECT_EQ(FError(), rttest::os_code(EACCES));
  udf::rt::File wo(FOpen("Q:\\DATA\\CUST.DBV", RT_FO_WRITE));
  char c = 0;
  EXPECT_EQ(FRead3(wo.get(), &c, 1), 0U);
  EXPECT_EQ(FError(), rttest::os_code(EACCES));
  // Seeking past the end is allowed: writing AB at 12 leaves bytes 10 and 11 as zero, so the file
  // grows to 14 bytes.
  EXPECT_EQ(FSeek(wo.get(), 12, 0), 12);
  EXPECT_EQ(FWrite(wo.get(), "AB", 2), 2U);
  EXPECT_EQ(read_file(dir_.path() / "Data" / "Cust.dbv"), std::string("0123456789\0\0AB", 14));
}

TEST_F(Files, ClosingNothingDoesNothing) {
  udf::rt::File f(FOpen("Q:\\DATA\\CUST.DBV", RT_FO_READ));
  EXPECT_EQ(FError(), 0);
  EXPECT_EQ(FOpen("Q:\\none", RT_FO_READ), RT_BAD_HANDLE);
  // Closing RT_BAD_HANDLE or 0 returns -1 without touching FError.
  EXPECT_EQ(FClose(RT_BAD_HANDLE), -1);
  EXPECT_EQ(FClose(0), -1);
  EXPECT_EQ(FError(), rttest::os_code(ENOENT));  // left as the failed open set it
  const RtHandle h = FOpen("Q:\\DATA\\CUST.DBV", RT_FO_READ);
  EXPECT_EQ(FClose(h), 0);
  // A second close of the same handle fails with EBADF, and FSeek and FTell then refuse the closed
  // handle.
  EXPECT_EQ(FClose(h), -1);
  EXPECT_EQ(FError(), rttest::os_code(EBADF));
  EXPECT_EQ(FSeek(h, 0, 0), -1);
  EXPECT_EQ(FTell(h), -1);
}

// Fault injection through the seam: a failing read, a short one.
int64_t RT_CALL failing_pread(intptr_t, void*, uint32_t, int64_t) { return -EIO; }
// Holds the table rt_file_ops returned when the first fake was installed, so one_byte_pread can
// forward to the real read.
const RtFileOps* g_real = nullptr;
// Turns any nonzero request into a one-byte read at the same offset, so a caller must loop to fill
// its buffer.
int64_t RT_CALL one_byte_pread(intptr_t fd, void* buf, uint32_t count, int64_t offset) {
  return g_real->pread(fd, buf, count > 0 ? 1 : 0, offset);
}
// Fails every open with -EMFILE; like failing_pread, it reports the error as a negative errno.
intptr_t RT_CALL full_open(const char*, int, int) { return -EMFILE; }

// The order of swaps matters: g_real must be set by the first swap before the short-read table
// uses it. rt_file_ops(nullptr) at the end restores the real operations before f closes.
TEST_F(Files, OsFailuresReachFError) {
  udf::rt::File f(FOpen("Q:\\DATA\\CUST.DBV", RT_FO_READ));
  char buf[8] = {};

  const RtFileOps failing{nullptr, nullptr, &failing_pread, nullptr, nullptr};
  g_real = rt_file_ops(&failing);
  // A failed read returns 0 and leaves the position at 0.
  EXPECT_EQ(FRead3(f.get(), buf, 4), 0U);
  EXPECT_EQ(FError(), rttest::os_code(EIO));
  EXPECT_EQ(FTell(f.get()), 0);

  const RtFileOps short_reads{nullptr, nullptr, &one_byte_pread, nullptr, nullptr};
  rt_file_ops(&short_reads);
  // FRead3 keeps reading until all five bytes arrive and moves the position to 5, which is why the
  // last read, with the real operations back, gives 56.
  EXPECT_EQ(FRead3(f.get(), buf, 5), 5U);  // gathered from five short reads
  EXPECT_EQ(std::string(buf, 5), "01234");

  const RtFileOps no_descriptors{&full_open, nullptr, nullptr, nullptr, nullptr};
  rt_file_ops(&no_descriptors);
  // With open failing, FOpen returns RT_BAD_HANDLE and FError carries EMFILE, or its Windows
  // counterpart through os_code.
  EXPECT_EQ(FOpen("Q:\\DATA\\CUST.DBV", RT_FO_READ), RT_BAD_HANDLE);
  EXPECT_EQ(FError(), rttest::os_code(EMFILE));
  Owned text(DosErrString(FError()));
  EXPECT_EQ(str(*text), "Too many open files");

  rt_file_ops(nullptr);
  EXPECT_EQ(FRead3(f.get(), buf, 2), 2U);
  EXPECT_EQ(std::string(buf, 2), "56");
}

}  // namespace
