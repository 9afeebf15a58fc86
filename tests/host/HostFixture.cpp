/*
 * Gives each host test its own loaded copy of the plugin and, for the GL tests, a context, and
 * takes both down afterwards. LoadPrivateCopy copies the library into a scratch directory shared
 * by the process, loads the copy and deletes the file. HostGLTest creates the context before the
 * plugin is loaded and records the instances it hands out. Teardown runs the other way: instances
 * go while the context is current, then the plugin, then the context.
 */
#include "HostFixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/HostPlatform.h"

namespace hosttest {

namespace {

// One scratch directory per test process for the plugin copies, removed at exit.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    path = fxhost::MakeScratchDirectory("host_tests.");
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// The directory is made on the first call and shared from then on; an empty path means that it
// could not be made.
const std::string& Scratch() {
  static const ScratchDirectory directory;
  return directory.path;
}

// Every context of the host tests is a debug context.
[[maybe_unused]] ::testing::Environment* const kGLDebugCheck = ::testing::AddGlobalTestEnvironment(new GLDebugCheck);

}  // namespace

::testing::AssertionResult LoadPrivateCopy(const std::string& path, fxhost::PluginLoader& plugin) {
  static std::atomic<unsigned> counter{0};
  const std::string& directory = Scratch();
  if (directory.empty()) return ::testing::AssertionFailure() << "cannot create a scratch directory";

  const std::filesystem::path source(path);
  // The counter keeps names apart, as in "0-x.so" and "1-x.so", so loading one plugin twice uses
  // two files.
  const std::filesystem::path copy = std::filesystem::path(directory) /
      (std::to_string(counter++) + "-" + source.filename().string());
  std::error_code error;
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    return ::testing::AssertionFailure()
           << "cannot copy the plugin '" << path << "': " << error.message();
  }
  std::string reason;
  const bool loaded = plugin.Load(copy.string(), &reason);
  // The mapping outlives the file; nothing is left behind even if a test crashes later.
  std::filesystem::remove(copy, error);
  if (!loaded) return ::testing::AssertionFailure() << reason;
  return ::testing::AssertionSuccess();
}

std::uint64_t Bits(const FFMixed& result) {
  // Copies the raw eight bytes, whichever member was set.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &result, sizeof bits);
  return bits;
}

::testing::AssertionResult SameGLState(const fxhost::GLState& expected, const fxhost::GLState& actual) {
  const std::string differences = fxhost::DescribeGLStateDifferences(expected, actual);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "GL state changed:" << differences;
}

void HostTest::SetUp() { ASSERT_TRUE(LoadPrivateCopy(PluginPath(), plugin)); }

void HostTest::TearDown() { plugin.Unload(); }

void HostGLTest::SetUp() {
  std::string error;
  context = fxhost::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  HostTest::SetUp();
  // A failed ASSERT in HostTest::SetUp only leaves that function, so it has to be checked for
  // here.
  if (HasFatalFailure()) return;
  fxhost::LogCollector::Clear();
  ASSERT_TRUE(plugin.SetLogCallback(&fxhost::LogCollector::Callback)) << "the plugin exports no SetLogCallback";
}

void HostGLTest::TearDown() {
  // This also runs after a failed SetUp, hence the checks on the context and the plugin.
  if (context) context->MakeCurrent();
  if (plugin.IsLoaded()) {
    for (void* instance : instances) EXPECT_TRUE(plugin.Deinstantiate(instance)) << "left-over instance";
  }
  instances.clear();
  HostTest::TearDown();
  context.reset();
}

void* HostGLTest::Instantiate(unsigned width, unsigned height) {
  const FFGLViewportStruct viewport{0, 0, width, height};
  void* instance = plugin.Instantiate(viewport);
  EXPECT_NE(instance, nullptr) << "instantiate " << width << "x" << height << " was refused";
  if (instance) instances.push_back(instance);
  return instance;
}

bool HostGLTest::Deinstantiate(void* instance) {
  auto found = std::find(instances.begin(), instances.end(), instance);
  // Taken off the list first, so TearDown does not release it a second time.
  if (found != instances.end()) instances.erase(found);
  return plugin.Deinstantiate(instance);
}

}  // namespace hosttest
