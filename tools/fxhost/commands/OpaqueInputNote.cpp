/*
 * Decides whether the current parameter settings turn an opaque input into a full-frame mask, and
 * words the advice for it. The effective Scope and Mask_Source are worked out from defaults and
 * assignments, then compared by element name. IsOpaque answers for the picture separately, so
 * OpaqueInputNote itself takes the opacity of its input as given.
 */
#include "commands/OpaqueInputNote.h"

namespace fxhost {

namespace {

constexpr const char* kScope = "Scope";
constexpr const char* kMaskSource = "Mask_Source";
constexpr const char* kFullFrame = "Full Frame";
constexpr const char* kPerson = "Person";
constexpr const char* kAlphaKey = "Alpha (ZelAlpha)";

// The result points into `params`, so it is valid only while that vector is unchanged. A parameter
// of the right name that is no option is passed over.
const ParamDescription* OptionNamed(const std::vector<ParamDescription>& params, const char* name) {
  for (const ParamDescription& param : params)
    if (param.IsOption() && param.name == name) return &param;
  return nullptr;
}

// The element name `param` is set to: its default, then the last assignment
// to it; empty when the value selects no element.
std::string CurrentElement(const ParamDescription& param, const std::vector<ParamAssignment>& assignments) {
  // Later assignments overwrite earlier ones: a default of 0 followed by assignments 1 and 2 ends
  // as 2. The element is then found by exact float comparison.
  float value = param.defaultValue;
  for (const ParamAssignment& assignment : assignments)
    if (assignment.index == param.index) value = assignment.value;
  for (const ParamElement& element : param.elements)
    if (element.value == value) return element.name;
  return {};
}

}  // namespace

bool IsOpaque(const Image& picture) {
  // Pixels are four bytes with alpha last, so the alpha bytes sit at 3, 7, 11 and so on. An empty
  // picture counts as not opaque.
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    if (picture.pixels[i] != 255) return false;
  return !picture.Empty();
}

std::string OpaqueInputNote(const std::vector<ParamDescription>& params,
                            const std::vector<ParamAssignment>& assignments, const std::string& input) {
  const ParamDescription* scope = OptionNamed(params, kScope);
  const ParamDescription* maskSource = OptionNamed(params, kMaskSource);
  if (!scope || !maskSource) return {};
  const std::string scopeNow = CurrentElement(*scope, assignments);
  const std::string maskNow = CurrentElement(*maskSource, assignments);

  // A plugin whose mask source finds the person itself gets that suggested first.
  bool findsPerson = false;
  for (const ParamElement& element : maskSource->elements) findsPerson = findsPerson || element.name == kPerson;
  std::string settings, suggestion;
  // Full Frame gives a note whatever Mask_Source is set to; Scope Person needs the alpha key as
  // well.
  if (scopeNow == kFullFrame) {
    settings = std::string("Scope \"") + kFullFrame + "\"";
    if (findsPerson)
      suggestion = std::string("--set Scope=") + kPerson + " --set Mask_Source=" + kPerson +
                   " (finds the person in a camera picture) or ";
    suggestion += std::string("--set Scope=") + kPerson + " --set Mask_Source=\"Luma Key\"";
  } else if (scopeNow == kPerson && maskNow == kAlphaKey) {
    settings = std::string("Scope \"") + kPerson + "\" and Mask_Source \"" + kAlphaKey + "\"";
    // Scope is already Person here, so only Mask_Source has to change.
    if (findsPerson) suggestion = std::string("--set Mask_Source=") + kPerson + " (finds the person in a camera picture) or ";
    suggestion += "--set Mask_Source=\"Luma Key\" (with Scope \"Person\")";
  } else {
    return {};  // keyed by luma or found by the person network: the mask has edges
  }
  return "every pixel of " + input + " is opaque, so with " + settings +
         " the whole frame is the mask: the effect grades the picture but grows no flowers, which grow on the "
         "edges of the mask. For flowers, try " + suggestion + ", or an input with alpha";
}

}  // namespace fxhost
