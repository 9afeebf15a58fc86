#pragma once
// Parameter objects of the quick-start kit. A parameter's position in its
// owner's list is its index; its name is also a float uniform of the main
// program. Values are stored exactly as the host sends them (no clamping).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kit/FFGLTypes.h"

namespace ffglqs {

class Param {
 public:
  Param(std::string name, FFUInt32 type, float defaultValue);
  virtual ~Param() = default;
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  const std::string& GetName() const { return name; }
  const std::string& GetDisplayName() const { return displayName; }
  void SetDisplayName(std::string shown) { displayName = std::move(shown); }
  FFUInt32 GetType() const { return type; }
  // The group a host may gather the parameter under; set while the table is
  // built, fixed afterwards (so any thread may read it).
  const std::string& GetGroup() const { return group; }
  void SetGroup(std::string groupName) { group = std::move(groupName); }

  float GetDefault() const { return defaultValue; }
  // Values are set on the render thread and may be read from a host's
  // interface thread at the same time: each read sees a whole value.
  float GetValue() const { return value.load(std::memory_order_relaxed); }
  void SetValue(float newValue) { value.store(newValue, std::memory_order_relaxed); }
  bool IsTextKind() const { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }
  const std::string& GetText() const { return text; }
  void SetText(std::string newText) { text = std::move(newText); }

  // Host-facing range: {min, max} for ranges, {0, count - 1} for options, {0, 1} otherwise.
  virtual RangeStruct GetRange() const { return {0.0f, 1.0f}; }
  // Value as the host shows it.
  virtual std::string GetDisplayText() const;
  // Option elements; none for other kinds.
  virtual unsigned GetElementCount() const { return 0; }
  virtual const std::string* GetElementName(unsigned element) const;

 private:
  std::string name;
  std::string displayName;
  std::string group;
  FFUInt32 type;
  float defaultValue;
  std::atomic<float> value;
  std::string text;
};

class ParamRange : public Param {
 public:
  ParamRange(std::string name, float defaultValue, RangeStruct range);
  static std::unique_ptr<ParamRange> Create(std::string name, float defaultValue, RangeStruct range);
  RangeStruct GetRange() const override { return range; }

 private:
  RangeStruct range;
};

class ParamOption : public Param {
 public:
  ParamOption(std::string name, std::vector<std::string> elements, unsigned defaultElement);
  static std::unique_ptr<ParamOption> Create(std::string name, std::vector<std::string> elements,
                                             unsigned defaultElement = 0);
  RangeStruct GetRange() const override;
  std::string GetDisplayText() const override;
  unsigned GetElementCount() const override { return static_cast<unsigned>(elements.size()); }
  const std::string* GetElementName(unsigned element) const override;

 private:
  std::vector<std::string> elements;
};

}  // namespace ffglqs
