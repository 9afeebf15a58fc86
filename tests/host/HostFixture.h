#pragma once
// Host-level test fixtures: the plugin is driven through plugMain only, as a
// host would drive it.
//
// Every test loads its own private copy of the plugin file, so each test
// starts from a just-loaded library (no prototype, nothing initialised, no
// log callback) even when all tests run in one process.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/GLContext.h"
#include "host/GLState.h"
#include "host/LogCollector.h"
#include "host/PluginLoader.h"
#include "../support/GLDebugCheck.h"

namespace hosttest {

// Loads a fresh copy of the library at `path` into `plugin`.
::testing::AssertionResult LoadPrivateCopy(const std::string& path, fxhost::PluginLoader& plugin);

// The whole 64-bit result, so a failure can be checked with a clean upper half.
std::uint64_t Bits(const FFMixed& result);
constexpr std::uint64_t kFailBits = 0xFFFFFFFFull;

// Two captures of the host's GL state agree; the failure names every difference.
::testing::AssertionResult SameGLState(const fxhost::GLState& expected, const fxhost::GLState& actual);

// A plugin loaded as a host does it, with no GL context.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual std::string PluginPath() const { return BLOOMVALE_PLUGIN_PATH; }

  fxhost::PluginLoader plugin;
};

// Adds a current GL 4.1 core context (a debug context whose errors fail the
// test, see GLDebugCheck.h) and the log collector as the plugin's log
// callback. Instances made with Instantiate are deinstantiated at the end.
class HostGLTest : public HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Instantiates on the current context; fails the test (and returns null) on refusal.
  void* Instantiate(unsigned width = 640, unsigned height = 360);
  // Deinstantiates an instance made by Instantiate and forgets it.
  bool Deinstantiate(void* instance);

  std::unique_ptr<fxhost::GLContext> context;
  std::vector<void*> instances;
};

}  // namespace hosttest
