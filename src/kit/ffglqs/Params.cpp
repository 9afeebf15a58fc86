/*
 * Holds each parameter's number or text and turns it into what a host displays. The base class
 * formats plain numbers; options map the stored float to an element and fall back to the base when
 * none fits.
 */
#include "kit/ffglqs/Params.h"

#include <cmath>
#include <cstdio>

namespace ffglqs {

// displayName copies the member `name`, not the moved-from argument, so `name` must stay declared
// before it.
Param::Param(std::string paramName, FFUInt32 paramType, float defaultVal)
    : name(std::move(paramName)),
      displayName(name),
      type(paramType),
      defaultValue(defaultVal),
      value(defaultVal) {}

std::string Param::GetDisplayText() const {
  if (IsTextKind()) return text;
  char buffer[32];
  // Three significant digits: 0.12345 shows as "0.123".
  std::snprintf(buffer, sizeof buffer, "%.3g", static_cast<double>(value));
  return buffer;
}

const std::string* Param::GetElementName(unsigned) const { return nullptr; }

ParamRange::ParamRange(std::string paramName, float defaultVal, RangeStruct paramRange)
    : Param(std::move(paramName), FF_TYPE_STANDARD, defaultVal), range(paramRange) {}

std::unique_ptr<ParamRange> ParamRange::Create(std::string paramName, float defaultVal,
                                               RangeStruct paramRange) {
  return std::make_unique<ParamRange>(std::move(paramName), defaultVal, paramRange);
}

ParamOption::ParamOption(std::string paramName, std::vector<std::string> names,
                         unsigned defaultElement)
    : Param(std::move(paramName), FF_TYPE_OPTION, static_cast<float>(defaultElement)),
      elements(std::move(names)) {}

std::unique_ptr<ParamOption> ParamOption::Create(std::string paramName,
                                                 std::vector<std::string> names,
                                                 unsigned defaultElement) {
  return std::make_unique<ParamOption>(std::move(paramName), std::move(names), defaultElement);
}

RangeStruct ParamOption::GetRange() const {
  // Three elements give {0, 2}; the empty check keeps size() - 1 from wrapping around.
  const float last = elements.empty() ? 0.0f : static_cast<float>(elements.size() - 1);
  return {0.0f, last};
}

std::string ParamOption::GetDisplayText() const {
  const float v = GetValue();
  // lround has no defined result for NaN or infinity, so those go to the numeric text. Otherwise
  // 1.6 picks element 2, and -0.4 rounds to element 0.
  if (std::isfinite(v)) {
    const long index = std::lround(v);
    if (index >= 0 && static_cast<size_t>(index) < elements.size()) return elements[index];
  }
  return Param::GetDisplayText();
}

const std::string* ParamOption::GetElementName(unsigned element) const {
  return element < elements.size() ? &elements[element] : nullptr;
}

}  // namespace ffglqs
