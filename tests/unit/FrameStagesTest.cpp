// The one list of the frame's stages, and the architecture document's table
// of them, which must say the same: each stage's name and timing slot, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/PassTiming.h"
#include "framework/FrameStages.h"

namespace {

struct DocumentedStage {
  std::string number, name, slot;
};

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream stream(row);
  std::string cell;
  std::getline(stream, cell, '|');  // before the first bar
  while (std::getline(stream, cell, '|')) {
    const size_t first = cell.find_first_not_of(' ');
    const size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

std::string Unquoted(const std::string& cell) {
  return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' ? cell.substr(1, cell.size() - 2) : cell;
}

// The rows of the table whose header begins "| # | stage | timing |".
std::vector<DocumentedStage> StagesTable(const std::string& text) {
  std::vector<DocumentedStage> stages;
  std::stringstream lines(text);
  std::string line;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.rfind("| # | stage | timing |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|", 0) != 0) break;
    if (line.rfind("|---", 0) == 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 3) continue;
    stages.push_back({cells[0], Unquoted(cells[1]), Unquoted(cells[2])});
  }
  return stages;
}

std::string ReadArchitecture() {
  std::ifstream file(BLOOMVALE_SOURCE_DIR "/docs/architecture.md");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(FrameStages, ListIsInFrameOrderAndEveryTimingSlotHasAStage) {
  std::set<int> slots;
  for (int i = 0; i < frame_stages::kCount; ++i) {
    EXPECT_EQ(frame_stages::kList[i].id, i) << frame_stages::kList[i].name;
    slots.insert(frame_stages::kList[i].slot);
    // The slots run forwards: a stage never reports to a slot printed before
    // the previous stage's, so the line reads in the frame's order.
    if (i > 0) {
      EXPECT_GE(frame_stages::kList[i].slot, frame_stages::kList[i - 1].slot) << frame_stages::kList[i].name;
    }
  }
  EXPECT_EQ(slots.size(), static_cast<size_t>(pass_timing::kSlotCount));
}

TEST(FrameStages, ArchitectureListsTheStagesInOrder) {
  const std::string text = ReadArchitecture();
  ASSERT_FALSE(text.empty()) << "docs/architecture.md not found";
  const std::vector<DocumentedStage> documented = StagesTable(text);
  ASSERT_EQ(documented.size(), static_cast<size_t>(frame_stages::kCount))
      << "docs/architecture.md's table of stages has another number of rows than frame_stages::kList";
  for (int i = 0; i < frame_stages::kCount; ++i) {
    const frame_stages::Info& stage = frame_stages::kList[i];
    EXPECT_EQ(documented[i].number, std::to_string(i + 1));
    EXPECT_EQ(documented[i].name, stage.name) << "row " << i + 1;
    EXPECT_EQ(documented[i].slot, pass_timing::kSlotNames[stage.slot]) << "row " << i + 1 << " (" << stage.name << ")";
  }
  // The passes line's names as the document gives them.
  std::string line;
  for (int slot = 0; slot < pass_timing::kSlotCount; ++slot)
    line += std::string(slot ? " " : "") + pass_timing::kSlotNames[slot];
  EXPECT_NE(text.find("`" + line + "`"), std::string::npos) << "docs/architecture.md does not give the line's names: " << line;
}

}  // namespace
