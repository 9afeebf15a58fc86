/*
 * Supplies the expected parameter table and lookups into it for comparison with what a host reads.
 * Range() and Option() turn short rows into ExpectedParam values, and BloomvaleParams() collects
 * them in order, so a row's position is the parameter's index. The group and hidden lists refer to
 * those rows by name only, and nothing here checks that the names agree, so a renamed, added or
 * moved parameter has to be followed through each list by hand. The tables are built on first call
 * and handed out by const reference.
 */
#pragma once
// The parameter table a host must see for Zel Bloomvale, written out as data:
// the effect's own ten parameters, then the framework's fourteen.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

struct ExpectedParam {
  std::string name;
  std::string displayName;
  std::uint32_t type;                 // 10 range, 11 option
  float min, max, defaultValue;       // options: 0, element count - 1, default element index
  std::vector<std::string> elements;  // options only; element i has value i
};

constexpr std::uint32_t kRange = 10;
constexpr std::uint32_t kOption = 11;

inline ExpectedParam Range(const char* name, const char* display, float min, float max, float def) {
  return {name, display, kRange, min, max, def, {}};
}

// Takes the default as text and stores its index, so a row stays readable when elements are
// reordered. Four elements with "Auto" first, as in Render_Scale, give min 0, max 3 and default 0.
inline ExpectedParam Option(const char* name, const char* display, std::vector<std::string> elements,
                            const std::string& defaultElement) {
  // Stays -1 when no element matches, a value below min, so a misspelt default shows up as a
  // mismatch and not as element 0.
  float index = -1.0f;
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i] == defaultElement) index = static_cast<float>(i);
  // Has to be worked out before elements is moved into the result.
  const float last = static_cast<float>(elements.size()) - 1.0f;
  return {name, display, kOption, 0.0f, last, index, std::move(elements)};
}

// Row order is part of the expectation: ParamIndex() returns positions in this table, so inserting
// a row shifts the index of every later one.
inline const std::vector<ExpectedParam>& BloomvaleParams() {
  static const std::vector<ExpectedParam> table = {
      Option("Palette", "Palette", {"Fire", "Rose", "Ice", "Violet", "Gold"}, "Fire"),
      Range("Flower_Size", "Flower Size", 0.015f, 0.2f, 0.034f),
      Range("Flower_Density", "Flower Density", 0.0f, 1.0f, 0.6f),
      Range("Edge_Width", "Edge Width", 0.0f, 1.0f, 0.45f),
      Range("Spin", "Spin", 0.0f, 3.0f, 0.25f),
      Range("Grade", "Grade", 0.0f, 1.0f, 1.0f),
      Range("Petals", "Petals", 0.0f, 1.0f, 0.85f),
      Range("Petal_Speed", "Petal Speed", 0.0f, 3.0f, 0.7f),
      Range("Wind", "Wind", -1.0f, 1.0f, 0.35f),
      Range("Volume_3D", "Volume 3D", 0.0f, 1.0f, 0.0f),
      Option("Motion_Mode", "Motion Mode", {"No Motion", "Motion"}, "No Motion"),
      Range("Motion", "Motion", 0.0f, 1.0f, 1.0f),
      Range("Motion_Sens", "Motion Sens", 0.0f, 1.0f, 0.6f),
      Range("Motion_Decay", "Motion Decay", 0.0f, 0.99f, 0.92f),
      Range("Debris", "Debris", 0.0f, 1.0f, 0.35f),
      Range("Collide", "Collide", 0.0f, 1.0f, 1.0f),
      Range("Ground", "Ground", 0.0f, 1.0f, 1.0f),
      Option("Material", "Material",
             {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
              "Sparks", "Sand Dust", "Digital"},
             "None"),
      Range("Edge_Smooth", "Edge Smooth", 0.0f, 1.0f, 0.8f),
      Range("Inertia", "Inertia", 0.0f, 2.0f, 1.0f),
      Option("Scope", "Scope", {"Full Frame", "Person"}, "Person"),
      Option("Mask_Source", "Mask Source", {"Alpha (ZelAlpha)", "Luma Key", "Person"}, "Alpha (ZelAlpha)"),
      Range("Luma_Key", "Luma Key", 0.0f, 1.0f, 0.12f),
      Option("Render_Scale", "Render Scale", {"Auto", "Full", "75%", "50%"}, "Auto"),
  };
  return table;
}

// The panel group of every parameter, in table order.
inline const std::vector<std::pair<std::string, std::string>>& BloomvaleGroups() {
  // Kept in the same order as BloomvaleParams(), one pair per row, so the two can be walked side
  // by side.
  static const std::vector<std::pair<std::string, std::string>> groups = {
      {"Palette", "Look"},          {"Flower_Size", "Flowers"}, {"Flower_Density", "Flowers"},
      {"Edge_Width", "Flowers"},    {"Spin", "Flowers"},        {"Grade", "Look"},
      {"Petals", "Petals"},         {"Petal_Speed", "Petals"},  {"Wind", "Petals"},
      {"Volume_3D", "Look"},        {"Motion_Mode", "Motion"},  {"Motion", "Motion"},
      {"Motion_Sens", "Motion"},    {"Motion_Decay", "Motion"}, {"Debris", "Debris"},
      {"Collide", "Debris"},        {"Ground", "Debris"},       {"Material", "Debris"},
      {"Edge_Smooth", "Performer"}, {"Inertia", "Motion"},      {"Scope", "Performer"},
      {"Mask_Source", "Performer"}, {"Luma_Key", "Performer"},  {"Render_Scale", "Output"},
  };
  return groups;
}

// The parameters hidden under the defaults.
inline const std::vector<std::string>& HiddenByDefault() {
  // Depends on the defaults in BloomvaleParams(); when a default there changes, check this list
  // too.
  static const std::vector<std::string> hidden = {"Motion", "Motion_Sens", "Motion_Decay", "Debris",
                                                  "Collide", "Ground", "Luma_Key"};
  return hidden;
}

// A name that is in no table also counts as shown, because only the hidden list is searched.
inline bool ShownByDefault(const std::string& name) {
  for (const std::string& hidden : HiddenByDefault())
    if (hidden == name) return false;
  return true;
}

// Index of a parameter in the table above, by name (-1 when absent).
inline int ParamIndex(const std::string& name) {
  // The match is exact and on name, not displayName: "Motion_Mode" gives 10, "Motion Mode" gives
  // -1. Check for -1 before using the result as an index.
  const auto& table = BloomvaleParams();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace hosttest
