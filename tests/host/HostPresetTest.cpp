// Presets: the values of a look as a JSON file that render, sheet and bench
// take with --preset. A preset written from a set of values must give those
// very floats back, a render with it must be the render with the same --set
// values byte for byte, and whatever is wrong with a preset must be refused
// with a message naming the problem, never replaced by a default.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BloomvaleVersion.h"
#include "HostCliSupport.h"
#include "HostFixture.h"
#include "host/ParamAssignment.h"
#include "host/PluginDescription.h"
#include "host/Preset.h"

namespace hosttest {
namespace {

using fxhost::ParamAssignment;
using fxhost::ParamDescription;
using fxhost::PluginIdentity;
using fxhost::Preset;

// Bloomvale's identity and table, read through plugMain with display names.
class HostPreset : public HostGLTest {
 protected:
  void SetUp() override {
    HostGLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plugin.Initialise());
    void* instance = Instantiate(320, 180);
    ASSERT_NE(instance, nullptr);
    std::string error;
    ASSERT_TRUE(fxhost::DescribeIdentity(plugin, identity, &error)) << error;
    ASSERT_TRUE(fxhost::DescribeParameters(plugin, instance, params, &error)) << error;
  }
  bool Resolve(const std::string& text, std::vector<ParamAssignment>& assignments, std::string* error) {
    Preset preset;
    return fxhost::ParsePreset(text, preset, error) &&
           fxhost::ResolvePreset(preset, identity, params, assignments, error);
  }
  PluginIdentity identity;
  std::vector<ParamDescription> params;
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(HostPreset, WrittenValuesComeBackAsTheSameFloats) {
  // Every parameter at a value that is awkward as text: the default, a third
  // of the way up its range (no short decimal), the range's ends, options
  // at their last element.
  for (int pattern = 0; pattern < 3; ++pattern) {
    std::vector<float> values;
    for (const ParamDescription& p : params) {
      float v = p.defaultValue;
      if (p.IsOption() && !p.elements.empty()) v = p.elements[pattern == 2 ? p.elements.size() - 1 : 0].value;
      else if (p.range && pattern == 1) v = p.range->min + (p.range->max - p.range->min) / 3.0f;
      else if (p.range && pattern == 2) v = p.range->max;
      values.push_back(v);
    }
    const std::string json = fxhost::PresetJson(identity, params, values);
    std::vector<ParamAssignment> assignments;
    std::string error;
    ASSERT_TRUE(Resolve(json, assignments, &error)) << error << "\n" << json;
    ASSERT_EQ(assignments.size(), params.size()) << json;
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(assignments[i].index, params[i].index);
      EXPECT_TRUE(SameBits(assignments[i].value, values[i]))
          << params[i].name << ": wrote " << values[i] << ", read " << assignments[i].value << "\n" << json;
    }
    EXPECT_NE(json.find("\"id\": \"ZXBV\""), std::string::npos) << json;
    const std::string version = std::to_string(BLOOMVALE_VERSION_MAJOR) + "." + std::to_string(BLOOMVALE_VERSION_MINOR);
    EXPECT_NE(json.find("\"version\": \"" + version + "\""), std::string::npos) << json;
  }
}

TEST_F(HostPreset, ReadsNamesAndElementNames) {
  std::vector<ParamAssignment> assignments;
  std::string error;
  ASSERT_TRUE(Resolve(R"({"plugin": {"id": "ZXBV"},
                          "parameters": {"Palette": "Ice", "Flower_Size": 0.05, "Wind": -1}})",
                      assignments, &error))
      << error;
  ASSERT_EQ(assignments.size(), 3u);
  EXPECT_EQ(assignments[0].name, "Palette");
  EXPECT_EQ(assignments[0].value, 2.0f);  // Ice is the third element
  EXPECT_EQ(assignments[1].value, 0.05f);
  EXPECT_EQ(assignments[2].value, -1.0f);
}

TEST_F(HostPreset, RefusesWhatIsWrongWithAPreset) {
  const struct Case {
    const char* text;
    const char* message;  // part of the error
  } cases[] = {
      {"{\"parameters\": {\"Grade\": 0.5}", "not JSON"},
      {"[1, 2]", "a preset is a JSON object"},
      {"{}", "\"parameters\" must be an object"},
      {R"({"parameters": [0.5]})", "\"parameters\" must be an object"},
      {R"({"parameters": {}, "extra": 1})", "unknown member \"extra\""},
      {R"({"plugin": "ZXBV", "parameters": {}})", "\"plugin\" must be an object"},
      {R"({"plugin": {"id": 7}, "parameters": {}})", "\"id\" must be a string"},
      {R"({"parameters": {"Grade": true}})", "must be a number or an element name, not boolean"},
      {R"({"parameters": {"Grade": null}})", "not null"},
      {R"({"parameters": {"Grade": [0.5]}})", "not array"},
      {R"({"parameters": {"Sparkle": 0.5}})", "unknown parameter 'Sparkle'"},
      {R"({"parameters": {"Grade": 1.5}})", "outside its range"},
      {R"({"parameters": {"Grade": 1e999}})", "not JSON"},
      {R"({"parameters": {"Palette": "Mauve"}})", "give an element name or index"},
      {R"({"parameters": {"Grade": "half"}})", "not a number"},
      {R"({"plugin": {"id": "ABCD", "name": "Other"}, "parameters": {"Grade": 0.5}})",
       "the preset is for plugin 'ABCD' (Other), not for 'ZXBV'"},
  };
  for (const Case& c : cases) {
    std::vector<ParamAssignment> assignments;
    std::string error;
    EXPECT_FALSE(Resolve(c.text, assignments, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngot: " << error;
  }
}

// A render with --preset is the render with the same values by --set, byte
// for byte; --set after a preset overrides it; a preset that cannot be read
// or used stops the render before it starts.
TEST(HostPresetCli, RenderWithAPresetIsRenderWithItsValues) {
  const std::string dir = ScratchDirectory("host_preset_cli");
  std::filesystem::create_directories(dir);
  const std::string preset = dir + "/look.json";
  std::ofstream(preset) << R"({"plugin": {"id": "ZXBV", "name": "Zel Bloomvale", "version": "1.0"},
                               "parameters": {"Palette": "Ice", "Flower_Size": 0.05, "Petals": 0.25}})";
  const std::string common = " --size 160x90 --frames 3 --start 1 ";
  const RunResult byPreset = RunFxhost("render" + common + "--preset " + Quote(preset) + " -o " + Quote(dir + "/a"));
  ASSERT_EQ(byPreset.status, 0) << byPreset.Both();
  const RunResult bySet = RunFxhost("render" + common +
                                    "--set Palette=Ice --set Flower_Size=0.05 --set Petals=0.25 -o " +
                                    Quote(dir + "/b"));
  ASSERT_EQ(bySet.status, 0) << bySet.Both();
  const RunResult defaults = RunFxhost("render" + common + "-o " + Quote(dir + "/c"));
  ASSERT_EQ(defaults.status, 0) << defaults.Both();
  const RunResult overridden =
      RunFxhost("render" + common + "--preset " + Quote(preset) + " --set Palette=Fire -o " + Quote(dir + "/d"));
  ASSERT_EQ(overridden.status, 0) << overridden.Both();
  const RunResult fireSet = RunFxhost("render" + common +
                                      "--set Palette=Fire --set Flower_Size=0.05 --set Petals=0.25 -o " +
                                      Quote(dir + "/e"));
  ASSERT_EQ(fireSet.status, 0) << fireSet.Both();
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const std::string& name : FilesIn(dir + "/a")) {
    EXPECT_EQ(bytes(dir + "/a/" + name), bytes(dir + "/b/" + name)) << name;
    EXPECT_NE(bytes(dir + "/a/" + name), bytes(dir + "/c/" + name)) << name << ": the preset changed nothing";
    EXPECT_EQ(bytes(dir + "/d/" + name), bytes(dir + "/e/" + name)) << name << ": --set did not override";
  }
  EXPECT_EQ(FilesIn(dir + "/a").size(), 3u);

  const std::string wrong = dir + "/wrong.json";
  std::ofstream(wrong) << R"({"parameters": {"Grade": 2}})";
  const struct Refusal {
    std::string arguments;
    int status;
    const char* message;
  } refusals[] = {
      {"render --preset " + Quote(dir + "/missing.json") + " -o " + Quote(dir + "/x"), 4, "cannot read the preset"},
      {"render --preset " + Quote(wrong) + " -o " + Quote(dir + "/x"), 2, "outside its range"},
      {"sheet --preset " + Quote(wrong) + " --vary Palette -o " + Quote(dir + "/x.png"), 2, "outside its range"},
      {"bench --preset " + Quote(wrong) + " --size 64x36 --frames 1", 2, "outside its range"},
  };
  for (const Refusal& r : refusals) {
    const RunResult run = RunFxhost(r.arguments);
    EXPECT_EQ(run.status, r.status) << r.arguments << "\n" << run.Both();
    EXPECT_NE(run.Both().find(r.message), std::string::npos) << r.arguments << "\n" << run.Both();
    EXPECT_FALSE(std::filesystem::exists(dir + "/x")) << r.arguments;
  }
}

}  // namespace
}  // namespace hosttest
