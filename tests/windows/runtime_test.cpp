// The runtime's Windows side: failures keep the code Windows gave, each code
// has its text, and the international settings come from the user's locale.
#include "udf/runtime.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/values.hpp"
#include "udf/runtime_test.h"

namespace {

namespace fs = std::filesystem;

using udf::test::text;

// A file of its own under the user's temporary directory, removed afterwards.
class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        fs::temp_directory_path() / ("udf-win-" + std::to_string(GetCurrentProcessId()) + ".dat");
    std::ofstream(path_, std::ios::binary) << "0123456789";
    handles_ = rt_open_handles();
  }
  void TearDown() override {
    EXPECT_EQ(rt_open_handles(), handles_) << "a test left a handle open";
    std::error_code ec;
    fs::remove(path_, ec);
  }
  fs::path path_;
  uint32_t handles_ = 0;
};

TEST_F(TempFile, ADrivePathWithoutAMappingIsTheSystemsOwn) {
  const std::string dos = path_.string();  // C:\users\...\udf-win-N.dat
  ASSERT_EQ(dos.substr(1, 2), ":\\");
  const RtHandle h = FOpen(dos.c_str(), RT_FO_READ);
  ASSERT_NE(h, RT_BAD_HANDLE) << FError();
  char buf[4] = {};
  EXPECT_EQ(rt_read_at(h, buf, 4, 6), 4U);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(FClose(h), 0);
}

TEST_F(TempFile, AFailureKeepsTheCodeWindowsGave) {
  // Held without sharing, the file cannot be opened again.
  const HANDLE held = CreateFileA(path_.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FOpen(path_.string().c_str(), RT_FO_READ), RT_BAD_HANDLE);
  EXPECT_EQ(FError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(text(DosErrString(FError())), "File in use");
  CloseHandle(held);

  // A file the runtime opened stays open to others: DOS programs share tables.
  const RtHandle h = FOpen(path_.string().c_str(), RT_FO_READWRITE);
  ASSERT_NE(h, RT_BAD_HANDLE);
  EXPECT_EQ(FError(), 0);
  const HANDLE other =
      CreateFileA(path_.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  EXPECT_EQ(FClose(h), 0);
}

TEST(WindowsErrors, EachCodeHasItsText) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {ERROR_FILE_NOT_FOUND, "File not found"},
      {ERROR_PATH_NOT_FOUND, "Path not found"},
      {ERROR_ACCESS_DENIED, "Access denied"},
      {ERROR_INVALID_HANDLE, "Invalid handle"},
      {ERROR_SHARING_VIOLATION, "File in use"},
      {ERROR_DISK_FULL, "Disk full"},
      {ERROR_INVALID_DRIVE, "Invalid drive"},
      {9999, "Error 9999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(DosErrString(c.code)), c.text) << c.code;
  }
}

TEST(WindowsIntl, FromTheUsersLocale) {
  RtIntl saved{};
  rt_intl_get(&saved);
  RtIntl marked{"??", '#', '#'};
  rt_intl_set(&marked);
  ASSERT_EQ(rt_intl_from_os(), 0);
  RtIntl read{};
  rt_intl_get(&read);
  rt_intl_set(&saved);
  const std::string picture = read.date_format;
  SCOPED_TRACE(picture);
  for (const char* field : {"dd", "mm", "yy"}) {
    EXPECT_NE(picture.find(field), std::string::npos) << field;
  }
  EXPECT_NE(read.decimal_sep, '#');
  EXPECT_NE(read.thousands_sep, '#');
  EXPECT_NE(read.decimal_sep, read.thousands_sep);
}

}  // namespace
