// fxhost info as a user runs it: the built executable, its default plugin
// (the one next to it), and clear failures for files that are no plugin.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "ExpectedParams.h"

namespace hosttest {
namespace {

struct RunResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunFxhost(const std::string& arguments) {
  RunResult result;
  const std::string command = Quote(FXHOST_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Escaped(const std::string& text) {
  static const std::regex metacharacters(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, metacharacters, R"(\$&)");
}

bool HasLine(const std::string& output, const std::string& pattern) {
  return std::regex_search(output, std::regex("(^|\n)" + pattern + "(\n|$)"));
}

TEST(HostCli, InfoOfTheDefaultPlugin) {
  const RunResult run = RunFxhost("info");
  ASSERT_EQ(run.status, 0) << run.output;
  const char* const identity[] = {"id +ZXBV", "name +Zel Bloomvale", "API version +2\\.1", "version +1\\.0",
                                  "type +effect \\(0\\)", "description +\"\"", "about +\"\"",
                                  "24 parameters"};
  for (const char* line : identity) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;

  const auto& params = BloomvaleParams();
  for (size_t i = 0; i < params.size(); ++i) {
    const ExpectedParam& p = params[i];
    const std::string defaultText = p.type == kOption ? p.elements[static_cast<size_t>(p.defaultValue)] : "";
    const std::string row = " *" + std::to_string(i) + " +" + Escaped(p.name) + " +" + Escaped(p.displayName) +
                            " +" + (p.type == kOption ? "option" : "standard") + " .*" + Escaped(defaultText);
    EXPECT_TRUE(HasLine(run.output, row)) << "no row for " << p.name << "\n" << run.output;
  }
  EXPECT_EQ(run.output.find("display names not shown"), std::string::npos) << run.output;
}

TEST(HostCli, InfoWithoutGLLeavesDisplayNamesOut) {
  const RunResult run = RunFxhost("info --no-gl " + Quote(BLOOMVALE_PLUGIN_PATH));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, " *1 +Flower_Size +- +standard .*")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "display names not shown: .*")) << run.output;
}

TEST(HostCli, InfoRefusesWhatIsNoPlugin) {
  const std::string text = ::testing::TempDir() + "host_cli_not_a_library.so";
  std::ofstream(text) << "not a library\n";
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"/nonexistent/dir/libnothing.so", "cannot load plugin"},
      {text, "cannot load plugin"},
      {GLEW_LIBRARY_PATH, "exports no plugMain"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunFxhost("info " + Quote(c.path));
    EXPECT_NE(run.status, 0) << c.path << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.path << "\n" << run.output;
    EXPECT_NE(run.output.find(c.path), std::string::npos) << "the message names no file\n" << run.output;
  }
  std::remove(text.c_str());
}

}  // namespace
}  // namespace hosttest
