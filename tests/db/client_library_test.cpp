#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(UDF_HAVE_LIBPQ) || defined(UDF_HAVE_SQLITE)
#include "db/client_library.hpp"
#include "db/postgres.hpp"
#include "db/sqlite.hpp"

namespace db {
namespace {

TEST(ClientLibrary, WhatCannotBeOpenedOrIsMissingIsNamed) {
  std::string why;
  EXPECT_EQ(open_client_library("libudf-no-such-client.so.9", why), nullptr);
  EXPECT_NE(why.find("libudf-no-such-client.so.9"), std::string::npos) << why;

  why.clear();
  void* libc = open_client_library("libc.so.6", why);
  ASSERT_NE(libc, nullptr) << why;
  decltype(&std::strlen) length = nullptr;
  EXPECT_TRUE(resolve(libc, "libc.so.6", "strlen", length, why));
  EXPECT_EQ(length("four"), 4U);
  void (*none)() = nullptr;
  EXPECT_FALSE(resolve(libc, "libc.so.6", "udf_no_such_function", none, why));
  EXPECT_EQ(why, "libc.so.6 has no udf_no_such_function");
}

// Each SONAME and every function name of the lists is right.
TEST(ClientLibrary, TheBuildsClientsHaveEveryFunction) {
#if defined(UDF_HAVE_LIBPQ)
  EXPECT_EQ(load_libpq(), "");
#endif
#if defined(UDF_HAVE_SQLITE)
  EXPECT_EQ(load_sqlite(), "");
#endif
}

}  // namespace
}  // namespace db
#endif
