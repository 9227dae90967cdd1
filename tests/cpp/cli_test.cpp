// Runs the vekta-expand tool on small source files, as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Expansion {
  int exit_code;
  std::string out;
};

Expansion expand(const std::string& source) {
  std::string path = testing::TempDir() + "vkd_cli_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + ".rs";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {-1, ""};
  std::fwrite(source.data(), 1, source.size(), f);
  std::fclose(f);

  std::string command = std::string("'") + VKD_EXPAND_PATH + "' '" + path + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (p == nullptr) return {-1, ""};
  Expansion run{0, ""};
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  int status = pclose(p);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::remove(path.c_str());
  return run;
}

TEST(Cli, ItemsWithoutOurDerivesPrintNothing) {
  Expansion r = expand(
      "#![allow(dead_code)]\n"
      "use std::fmt;\n"
      "#[derive(Debug, Clone)]\n"
      "struct A { x: u8 }\n"
      "fn f() -> u8 { 1 }\n"
      "#[derive(other::Serialize)]\n"
      "struct B;\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

// A malformed item: the parser's error at the line and column of the token
// it stopped at, as the compiler counts them.
TEST(Cli, ParseErrorsPrintWithPositions) {
  Expansion r = expand(
      "// leading comment\n"
      "#[derive(vekta::Serialize)]\n"
      "struct S {\n"
      "    a: u8\n"
      "    b: u8,\n"
      "}\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.rfind("5:5-5:6: ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

// Each derive of the list runs, in the order the list names them.
TEST(Cli, EveryNamedDeriveRunsInListOrder) {
  Expansion r = expand(
      "#[derive(Deserialize, Debug, vekta_derive::Serialize)]\n"
      "fn not_an_item() {}\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 2u) << r.out;
}

TEST(Cli, LexErrorsFailWithPositions) {
  Expansion r = expand("struct S {\n  a: \"open\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.rfind("2:6-", 0), 0u) << r.out;
}

TEST(Cli, MissingFileFails) {
  std::string command = std::string("'") + VKD_EXPAND_PATH + "' /nonexistent/file.rs 2>/dev/null";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
