/*
 * Prints a plugin's parameters as an aligned text table on stdout. The cells are all built as
 * strings first, since a column's width is known only once its longest cell is; a second pass
 * prints them padded. Names and texts from the plugin go through Printable, which leaves one byte
 * per terminal column, so byte lengths can serve as widths.
 */
#include "commands/ParamTable.h"

#include <algorithm>
#include <cstdio>

namespace fxhost {

std::string Printable(const std::string& text) {
  std::string out;
  // Unsigned, so bytes from 0x80 up compare as 128 to 255 and not as negatives: the UTF-8 bytes C3
  // A9 become \xC3\xA9.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

namespace {

std::string Number(float value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros, so the float 0.1 prints as 0.1 and
  // 1.0 as 1.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string RangeColumn(const ParamDescription& param) {
  if (param.IsOption()) return std::to_string(param.elements.size()) + " elements";
  if (param.IsTextKind() || !param.range) return "-";
  return Number(param.range->min) + ".." + Number(param.range->max);
}

std::string DefaultColumn(const ParamDescription& param) {
  if (param.IsTextKind()) return "\"" + Printable(param.defaultText) + "\"";
  if (param.IsOption()) {
    const ParamElement* element = param.DefaultElement();
    return element ? Printable(element->name) : Number(param.defaultValue) + " (no such element)";
  }
  return Number(param.defaultValue);
}

}  // namespace

void PrintParameterTable(const std::vector<ParamDescription>& params) {
  constexpr int kColumns = 8;
  struct Row {
    std::string cells[kColumns];
  };
  std::vector<Row> rows;
  rows.push_back({{"index", "name", "display name", "group", "shown", "type", "range", "default"}});
  for (const ParamDescription& param : params) {
    rows.push_back({{std::to_string(param.index), Printable(param.name),
                     param.displayName ? Printable(*param.displayName) : "-",
                     param.group && !param.group->empty() ? Printable(*param.group) : "-",
                     param.visible ? (*param.visible ? "yes" : "no") : "-",
                     ParamTypeName(param.type) + " (" + std::to_string(param.type) + ")",
                     RangeColumn(param), DefaultColumn(param)}});
  }
  size_t widths[kColumns] = {};
  for (const Row& row : rows)
    for (int c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], row.cells[c].size());

  std::printf("\n%zu parameters\n", params.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::printf("%*s", static_cast<int>(widths[0]), row.cells[0].c_str());
    // Later columns align left after a two-space gap; the last gets width 0, so rows carry no
    // trailing padding.
    for (int c = 1; c < kColumns; ++c)
      std::printf("  %-*s", c == kColumns - 1 ? 0 : static_cast<int>(widths[c]), row.cells[c].c_str());
    std::printf("\n");
    if (r == 0) continue;
    // Row 0 is the header, so row r describes params[r - 1].
    const ParamDescription& param = params[r - 1];
    if (!param.IsOption()) continue;
    std::string list;
    for (const ParamElement& element : param.elements) {
      if (!list.empty()) list += " | ";
      list += Number(element.value) + " " + Printable(element.name);
    }
    // The empty string padded to the index column's width, plus two spaces, starts the list under
    // the name column.
    std::printf("%*s  elements: %s\n", static_cast<int>(widths[0]), "", list.c_str());
  }
}

}  // namespace fxhost
