// Subprocess where fxhost does not start ffmpeg (Windows): no program is
// found and none starts, so video input and output report that they are
// Linux-only; picture files work everywhere.
#include "media/Subprocess.h"

namespace fxhost {

namespace {
constexpr const char* kUnavailable = "video goes through ffmpeg, which this fxhost runs on Linux only";
}  // namespace

bool ChildProcessesSupported() { return false; }

std::optional<std::string> FindExecutable(const std::string& /*program*/) { return std::nullopt; }

ChildProcess::~ChildProcess() = default;

bool ChildProcess::Start(const std::string& executable, const std::vector<std::string>& /*arguments*/,
                         Pipe /*pipe*/, std::string* error) {
  if (error) *error = "cannot start " + executable + ": " + kUnavailable;
  return false;
}

bool ChildProcess::Read(void* /*data*/, size_t /*size*/, size_t* got, std::string* error) {
  if (got) *got = 0;
  if (error) *error = kUnavailable;
  return false;
}

bool ChildProcess::ReadAll(std::string& /*text*/, std::string* error) {
  if (error) *error = kUnavailable;
  return false;
}

bool ChildProcess::Write(const void* /*data*/, size_t /*size*/, std::string* error) {
  if (error) *error = kUnavailable;
  return false;
}

void ChildProcess::ClosePipe() {}
int ChildProcess::Wait() { return -1; }
void ChildProcess::Kill() {}
std::string ChildProcess::ErrorOutput(size_t /*lines*/) const { return ""; }
std::string ChildProcess::DescribeExit(int /*status*/) const { return kUnavailable; }

}  // namespace fxhost
