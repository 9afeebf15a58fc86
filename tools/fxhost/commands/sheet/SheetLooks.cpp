/*
 * Turns a request to vary one parameter into the ordered values and captions of a sheet. PlanLooks
 * lets Plan fill a local vector and hands it over only on success. Plan finds the parameter,
 * refuses text kinds, then takes the first case that fits: listed values, option elements, or even
 * steps over the range. A plan that succeeds holds at least one look.
 */
#include "commands/sheet/SheetLooks.h"

#include <cstdio>
#include <utility>

#include "common/TextHelpers.h"
#include "host/ParamAssignment.h"

namespace fxhost {

namespace {

std::string Shown(const ParamDescription& param) {
  return param.displayName && !param.displayName->empty() ? *param.displayName : param.name;
}

// The caption of `value` of an option parameter: its element's name.
std::string ElementCaption(const ParamDescription& param, float value) {
  for (const ParamElement& element : param.elements)
    if (element.value == value) return element.name;
  return CaptionNumber(value);
}

}  // namespace

// Close values can share a caption: 0.061349 reads 0.06135 and 12346 reads 1.235e+04. The look
// keeps the float itself.
std::string CaptionNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  return text;
}

namespace {

bool Plan(const std::vector<ParamDescription>& params, const VaryRequest& request, std::vector<Look>& looks,
          std::string* error) {
  std::string ambiguity;
  const ParamDescription* param = FindParameter(params, request.name, &ambiguity);
  if (!param) {
    if (!ambiguity.empty()) return Fail(error, "--vary: " + ambiguity);
    return Fail(error, "--vary: the plugin has no parameter '" + request.name +
                           "' (fxhost info lists the parameters)");
  }
  if (param->IsTextKind())
    return Fail(error, "--vary: parameter '" + param->name + "' takes text, which a sheet cannot vary");

  const std::string prefix = Shown(*param) + " = ";
  if (!request.values.empty()) {
    for (const std::string& value : request.values) {
      ParamAssignment assignment;
      std::string reason;
      if (!ResolveAssignment(params, param->name, value, assignment, &reason))
        return Fail(error, "--values: " + reason);
      const std::string shown =
          param->IsOption() ? ElementCaption(*param, assignment.value) : CaptionNumber(assignment.value);
      looks.push_back({param->index, assignment.value, prefix + shown});
    }
    return true;
  }

  if (param->IsOption()) {
    if (param->elements.empty())
      return Fail(error, "--vary: option parameter '" + param->name + "' has no elements");
    for (const ParamElement& element : param->elements)
      looks.push_back({param->index, element.value, prefix + element.name});
    return true;
  }

  if (!param->range)
    return Fail(error, "--vary: parameter '" + param->name + "' reports no range; list its values with --values");
  // Steps matter only on this path. With one step the divisor below would be zero, and with none
  // the plan would be empty.
  if (request.steps < 2) return Fail(error, "--steps must be at least 2");
  const double low = param->range->min, high = param->range->max;
  for (unsigned i = 0; i < request.steps; ++i) {
    // The ends exactly, the steps between evenly spaced.
    const double t = static_cast<double>(i) / static_cast<double>(request.steps - 1);
    // For 2 to 10 in 5 steps the values are 2, 4, 6, 8 and 10. The last takes max directly, so
    // rounding cannot push it past the range.
    const float value = i + 1 == request.steps ? param->range->max : static_cast<float>(low + (high - low) * t);
    looks.push_back({param->index, value, prefix + CaptionNumber(value)});
  }
  return true;
}

}  // namespace

bool PlanLooks(const std::vector<ParamDescription>& params, const VaryRequest& request, std::vector<Look>& looks,
               std::string* error) {
  std::vector<Look> planned;
  looks.clear();
  // Plan may fail after adding some looks, say on the third listed value; those stay in `planned`.
  if (!Plan(params, request, planned, error)) return false;
  looks = std::move(planned);
  return true;
}

}  // namespace fxhost
