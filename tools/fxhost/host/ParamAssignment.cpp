/*
 * Turns "NAME=VALUE" texts into a parameter index and the float to send. The text is split at the
 * equals sign, the name is looked up from strict to lenient matching, and the value is then read
 * either as an option's element or as a number checked against the range. Bad input gives false
 * and a message that quotes it.
 */
#include "host/ParamAssignment.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/TextHelpers.h"

namespace fxhost {

namespace {

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The whole text as a finite number.
bool ParseNumber(const std::string& text, double& value) {
  // With empty text strtod stops at the start, which is also the end, so the test below would
  // accept it as 0.
  if (text.empty()) return false;
  // strtod sets errno on overflow but does not reset it on success, so an old error would reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Six significant digits hide float noise: a limit of 0.1f prints as 0.1 and not 0.100000001.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string ElementList(const ParamDescription& param) {
  std::string list;
  for (size_t i = 0; i < param.elements.size(); ++i) {
    if (!list.empty()) list += ", ";
    list += std::to_string(i) + " \"" + param.elements[i].name + "\"";
  }
  return list;
}

}  // namespace

// Tries exact names, then exact display names, then both ignoring case, so an exact match is never
// ambiguous. The result points into params and is valid only while that vector is unchanged. Null
// with *error untouched means not found; null with a message means several matched.
const ParamDescription* FindParameter(const std::vector<ParamDescription>& params, const std::string& name,
                                      std::string* error) {
  for (const ParamDescription& param : params)
    if (param.name == name) return &param;
  for (const ParamDescription& param : params)
    if (param.displayName && *param.displayName == name) return &param;

  const std::string wanted = Lower(name);
  const ParamDescription* found = nullptr;
  for (const ParamDescription& param : params) {
    const bool matches = Lower(param.name) == wanted || (param.displayName && Lower(*param.displayName) == wanted);
    if (!matches || found == &param) continue;
    if (found) {
      Fail(error, "parameter '" + name + "' is ambiguous: it matches '" + found->name + "' and '" + param.name +
                      "' ignoring case");
      return nullptr;
    }
    found = &param;
  }
  return found;
}

bool ResolveAssignment(const std::vector<ParamDescription>& params, const std::string& text,
                       ParamAssignment& assignment, std::string* error) {
  // Splits at the first equals sign, so "a=b=c" gives the name "a" and the value "b=c".
  const size_t equals = text.find('=');
  if (equals == std::string::npos)
    return Fail(error, "'" + text + "' is not NAME=VALUE");
  return ResolveAssignment(params, text.substr(0, equals), text.substr(equals + 1), assignment, error);
}

bool ResolveAssignment(const std::vector<ParamDescription>& params, const std::string& rawName,
                       const std::string& rawValue, ParamAssignment& assignment, std::string* error) {
  const std::string name = Trimmed(rawName);
  const std::string value = Trimmed(rawValue);
  if (name.empty()) return Fail(error, "no parameter name in '" + rawName + "=" + rawValue + "'");

  std::string ambiguity;
  const ParamDescription* param = FindParameter(params, name, &ambiguity);
  if (!param) {
    if (!ambiguity.empty()) return Fail(error, ambiguity);
    return Fail(error, "unknown parameter '" + name + "' (--list shows the parameters)");
  }
  // Index and name are filled in before the value is checked, so after a failure the assignment
  // may be partly set.
  assignment.index = param->index;
  assignment.name = param->name;
  if (value.empty()) return Fail(error, "no value given for parameter '" + param->name + "'");

  if (param->IsTextKind())
    return Fail(error, "parameter '" + param->name + "' takes text, which fxhost cannot set yet");

  if (param->IsOption()) {
    // Element names are tried before indices, so an element named "2" wins over the element at
    // index 2.
    const std::string wanted = Lower(value);
    for (const ParamElement& element : param->elements) {
      if (Lower(element.name) == wanted) {
        assignment.value = element.value;
        return true;
      }
    }
    double number = 0.0;
    // Only a whole number within the list passes, which keeps the cast below in bounds: with three
    // elements "2" and "2.0" pick the last one, while "1.5", "-1" and "3" are refused.
    if (ParseNumber(value, number) && number >= 0.0 && std::floor(number) == number &&
        number < static_cast<double>(param->elements.size())) {
      // What is sent is the element's own value, which need not equal its index.
      assignment.value = param->elements[static_cast<size_t>(number)].value;
      return true;
    }
    return Fail(error, "bad value '" + value + "' for option parameter '" + param->name +
                           "': give an element name or index: " + ElementList(*param));
  }

  double number = 0.0;
  if (!ParseNumber(value, number))
    return Fail(error, "bad value '" + value + "' for parameter '" + param->name + "': not a number");
  // Compared as the float that is sent, so "0.1" is inside a range starting at 0.1f.
  const float sent = static_cast<float>(number);
  // A number such as 1e39 is finite as a double but not as a float.
  if (!std::isfinite(sent))
    return Fail(error, "bad value '" + value + "' for parameter '" + param->name + "': too large");
  if (param->range) {
    // The limits may be given in either order: a range from 1 to 0 is checked as 0 to 1.
    const float low = std::min(param->range->min, param->range->max);
    const float high = std::max(param->range->min, param->range->max);
    if (sent < low || sent > high)
      return Fail(error, "value " + value + " for parameter '" + param->name + "' is outside its range " +
                             Number(low) + ".." + Number(high));
  }
  assignment.value = sent;
  return true;
}

// Appends without clearing, and stops at the first bad text with the earlier assignments still in
// the list.
bool ResolveAssignments(const std::vector<ParamDescription>& params, const std::vector<std::string>& texts,
                        std::vector<ParamAssignment>& assignments, std::string* error) {
  for (const std::string& text : texts) {
    ParamAssignment assignment;
    if (!ResolveAssignment(params, text, assignment, error)) return false;
    assignments.push_back(assignment);
  }
  return true;
}

}  // namespace fxhost
