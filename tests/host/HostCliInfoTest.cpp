// fxhost --version and fxhost info --json as a script reads them: one line
// naming fxhost and the product, and one JSON document carrying what the
// text form of info shows, for our plugin and for any other.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "ExpectedParams.h"
#include "HostCliSupport.h"
#include "JsonCheck.h"
#include "common/JsonWriter.h"

namespace hosttest {
namespace {

// Runs `fxhost info --json ARGUMENTS` and parses stdout as one document.
JsonValue InfoJson(const std::string& arguments) {
  // Checks with EXPECT, because ASSERT returns without a value and so does not compile in a
  // function that returns one. After a failure the caller still gets a document, possibly empty,
  // and the helpers below turn its missing values into ordinary mismatches.
  const RunResult run = RunFxhost("info --json " + arguments);
  EXPECT_EQ(run.status, 0) << run.Both();
  JsonValue document;
  std::string error;
  EXPECT_TRUE(ParseJson(run.out, document, &error)) << error << "\n" << run.out;
  return document;
}

// A missing or non-string value becomes "?", so a failed lookup shows up as a readable mismatch
// and not as a null dereference. Comparing with "?" therefore also serves as a test for presence.
std::string Text(const JsonValue* value) {
  return value && value->kind == JsonValue::Kind::kString ? value->text : "?";
}

// The fallback -12345 is a value no expectation here uses, so a missing number cannot pass for a
// real one such as 0.
double Number(const JsonValue* value) { return value && value->IsNumber() ? value->number : -12345.0; }

// True only for a key that is present and holds null; an absent key gives false.
bool IsNull(const JsonValue* value) { return value && value->kind == JsonValue::Kind::kNull; }

// Writes a number without trailing zeros, as the text form does: 2.0 becomes "2". Six significant
// digits at most, so 32 bytes are ample.
std::string G(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

TEST(HostCliInfo, VersionNamesFxhostAndTheProduct) {
  const RunResult run = RunFxhost("--version");
  ASSERT_EQ(run.status, 0) << run.Both();
  std::smatch match;
  // regex_match must consume all of stdout, so a second line would fail. For "fxhost 1.2.3 (Zel
  // Bloomvale 1.2.3)" group 1 is 1.2.3, group 2 is 1, group 3 is 2 and group 4 is the product's
  // 1.2.3.
  ASSERT_TRUE(std::regex_match(run.out, match,
                               std::regex(R"(fxhost (([0-9]+)\.([0-9]+)\.[0-9]+) \(Zel Bloomvale ([0-9.]+)\)\n)")))
      << "'" << run.out << "'";
  EXPECT_EQ(match[4].str(), match[1].str()) << "fxhost and the product are built as one version";
  EXPECT_TRUE(run.err.empty()) << run.err;
  // info --json carries the same version, and the plugin built beside fxhost
  // reports its major.minor.
  const JsonValue info = InfoJson("--no-gl");
  EXPECT_EQ(Text(info.Path("fxhost/version")), match[1].str());
  // The plugin reports only major and minor, as numbers, so the patch part of the version is not
  // compared.
  EXPECT_EQ(Number(info.Path("plugin/version/major")), std::stod(match[2].str()));
  EXPECT_EQ(Number(info.Path("plugin/version/minor")), std::stod(match[3].str()));
}

TEST(HostCliInfo, JsonDescribesTheDefaultPlugin) {
  const JsonValue info = InfoJson("");
  EXPECT_EQ(Text(info.Path("plugin/id")), "ZXBV");
  EXPECT_EQ(Text(info.Path("plugin/name")), "Zel Bloomvale");
  EXPECT_EQ(Number(info.Path("plugin/api_version/major")), 2.0);
  EXPECT_EQ(Number(info.Path("plugin/api_version/minor")), 1.0);
  EXPECT_EQ(Text(info.Path("plugin/type")), "effect");
  EXPECT_EQ(Number(info.Path("plugin/type_code")), 0.0);
  EXPECT_EQ(Text(info.Path("plugin/description")), "");
  EXPECT_EQ(Text(info.Path("plugin/about")), "");
  EXPECT_NE(Text(info.Path("plugin/path")).find("libbloomvale"), std::string::npos);
  EXPECT_NE(Text(info.Path("gl/renderer")), "?");
  // With a GL context the key must still be there, holding null, to say that nothing is missing.
  EXPECT_TRUE(IsNull(info.Get("display_names_missing")));

  const JsonValue* params = info.Get("parameters");
  ASSERT_NE(params, nullptr);
  const auto& expected = BloomvaleParams();
  // Stops on a different count, since the loop indexes both lists by the same i. The position is
  // also the parameter's index, so reordering the expected list changes what is checked.
  ASSERT_EQ(params->items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedParam& want = expected[i];
    const JsonValue& got = params->items[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(Number(got.Get("index")), static_cast<double>(i));
    EXPECT_EQ(Text(got.Get("name")), want.name);
    EXPECT_EQ(Text(got.Get("display_name")), want.displayName);
    EXPECT_EQ(Text(got.Get("group")), BloomvaleGroups()[i].second);
    ASSERT_NE(got.Get("visible"), nullptr);
    // The kind is tested first, so a "visible" that is not a boolean counts as hidden and fails
    // for a parameter that should be shown.
    EXPECT_EQ(got.Get("visible")->kind == JsonValue::Kind::kBool && got.Get("visible")->boolean,
              ShownByDefault(want.name));
    EXPECT_EQ(Text(got.Get("kind")), want.type == kOption ? "option" : "standard");
    EXPECT_EQ(Number(got.Get("type_code")), want.type);
    // The values pass through decimal text, so they are compared with a small tolerance.
    EXPECT_NEAR(Number(got.Get("min")), want.min, 1e-5);
    EXPECT_NEAR(Number(got.Get("max")), want.max, 1e-5);
    EXPECT_NEAR(Number(got.Get("default")), want.defaultValue, 1e-5);
    // Parameters that are not options must lack the "elements" key altogether; an empty list would
    // fail.
    if (want.type != kOption) {
      EXPECT_EQ(got.Get("elements"), nullptr);
      continue;
    }
    // An option's default is an index into its elements: a default of 2 must be reported as the
    // name of the third element.
    EXPECT_EQ(Text(got.Get("default_element")), want.elements[static_cast<size_t>(want.defaultValue)]);
    const JsonValue* elements = got.Get("elements");
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->items.size(), want.elements.size());
    for (size_t e = 0; e < want.elements.size(); ++e) {
      EXPECT_EQ(Text(elements->items[e].Get("name")), want.elements[e]);
      // Element values are expected to count up from 0 in list order, which is what allows the
      // default to be used as an index above.
      EXPECT_EQ(Number(elements->items[e].Get("value")), static_cast<double>(e));
    }
  }
}

// The document holds what the text form shows, for any plugin: identity
// lines, one row per parameter, the elements of options.
TEST(HostCliInfo, JsonCarriesWhatTheTextShowsForAnyPlugin) {
  const struct {
    const char* name;
    std::string arguments;
    size_t parameters;
  } cases[] = {
      {"pass-through", Quote(PASSTHROUGH_PLUGIN_PATH), 0},
      {"misbehaving", Quote(MISBEHAVING_PLUGIN_PATH), 2},
      {"bloomvale without GL", "--no-gl " + Quote(BLOOMVALE_PLUGIN_PATH), 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same arguments run twice, once per form. Patterns for the text are then built from the
    // JSON values, so the two forms are held against each other without listing what each plugin
    // reports.
    const RunResult text = RunFxhost("info " + c.arguments);
    ASSERT_EQ(text.status, 0) << text.Both();
    const JsonValue info = InfoJson(c.arguments);
    // Plugin strings go through Escaped so that characters such as '(' or '.' match literally. API
    // version 2.1 gives the pattern "API version +2\.1", where the escaped dot cannot match
    // another character.
    const std::string identity[] = {
        "id +" + Escaped(Text(info.Path("plugin/id"))),
        "name +" + Escaped(Text(info.Path("plugin/name"))),
        "API version +" + G(Number(info.Path("plugin/api_version/major"))) + "\\." +
            G(Number(info.Path("plugin/api_version/minor"))),
        "version +" + G(Number(info.Path("plugin/version/major"))) + "\\." +
            G(Number(info.Path("plugin/version/minor"))),
        "type +" + Text(info.Path("plugin/type")) + " \\(" + G(Number(info.Path("plugin/type_code"))) + "\\)",
        "description +\"" + Escaped(Text(info.Path("plugin/description"))) + "\"",
    };
    for (const std::string& line : identity) EXPECT_TRUE(HasLine(text.out, line)) << line << "\n" << text.out;

    const JsonValue* params = info.Get("parameters");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->items.size(), c.parameters);
    EXPECT_TRUE(HasLine(text.out, std::to_string(params->items.size()) + " parameters")) << text.out;
    for (const JsonValue& param : params->items) {
      const JsonValue* display = param.Get("display_name");
      const JsonValue* group = param.Get("group");
      const JsonValue* visible = param.Get("visible");
      ASSERT_NE(group, nullptr);
      ASSERT_NE(visible, nullptr);
      // The text form shows "-" both for a group that is null and for one that is empty, while the
      // JSON keeps the two apart.
      const std::string groupCell = IsNull(group) || Text(group).empty() ? std::string("-") : Escaped(Text(group));
      // Three states: null means the visibility is unknown and prints "-", otherwise the boolean
      // prints "yes" or "no".
      const std::string shownCell = IsNull(visible) ? "-" : visible->boolean ? "yes" : "no";
      // Cells may be padded to any width, hence the " +" between them. The closing ".*" leaves the
      // columns after the type code, such as the range, unchecked here.
      const std::string row = " *" + G(Number(param.Get("index"))) + " +" + Escaped(Text(param.Get("name"))) + " +" +
                              (IsNull(display) ? std::string("-") : Escaped(Text(display))) + " +" + groupCell +
                              " +" + shownCell + " +" + Text(param.Get("kind")) + " \\(" +
                              G(Number(param.Get("type_code"))) + "\\) .*";
      EXPECT_TRUE(HasLine(text.out, row)) << row << "\n" << text.out;
      const JsonValue* elements = param.Get("elements");
      if (!elements) continue;
      // Rebuilds the text form's list, for example "0 First | 1 Second" for two elements, with the
      // separator only between entries.
      std::string list;
      for (const JsonValue& element : elements->items)
        list += (list.empty() ? "" : " | ") + G(Number(element.Get("value"))) + " " + Text(element.Get("name"));
      EXPECT_TRUE(HasLine(text.out, " *elements: " + Escaped(list))) << list << "\n" << text.out;
    }
    // Without GL, both forms say why the display names are missing.
    const bool noGL = c.arguments.find("--no-gl") != std::string::npos;
    // The two keys swap roles: with GL the reason is null and "gl" is filled, without it "gl" is
    // null and the reason is given.
    EXPECT_EQ(IsNull(info.Get("display_names_missing")), !noGL);
    EXPECT_EQ(IsNull(info.Get("gl")), noGL);
    EXPECT_EQ(HasLine(text.out, "display names not shown: .*"), noGL) << text.out;
  }
}

// Names come from any plugin, in any encoding: the document stays JSON.
TEST(HostCliInfo, JsonStringsStayValidWhateverTheBytes) {
  // Valid UTF-8 and control characters must come back unchanged. Each byte that is not part of a
  // valid sequence turns into one U+FFFD, the bytes EF BF BD: the overlong pair C0 AF gives two of
  // them, the 4-byte sequence beyond the range gives four.
  const struct {
    std::string bytes;
    std::string parsed;  // the string the document holds
  } cases[] = {
      {"Zel Bloomvale", "Zel Bloomvale"},
      {"quote \" slash \\ tab \t nl \n", "quote \" slash \\ tab \t nl \n"},
      {"\x01\x1f", "\x01\x1f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb8"},
      {"caf\xe9", "caf\xef\xbf\xbd"},                         // Latin-1 byte
      {"\xc3", "\xef\xbf\xbd"},                               // cut short
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},               // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    fxhost::JsonWriter json;
    // The same bytes serve as key and as value, since both have to be escaped.
    json.BeginObject().Key(c.bytes).String(c.bytes).EndObject();
    JsonValue document;
    std::string error;
    ASSERT_TRUE(ParseJson(json.Text(), document, &error)) << error << "\n" << json.Text();
    // Guards the members[0] accesses below.
    ASSERT_EQ(document.members.size(), 1u);
    EXPECT_EQ(document.members[0].first, c.parsed);
    EXPECT_EQ(document.members[0].second.text, c.parsed);
  }
}

}  // namespace
}  // namespace hosttest
