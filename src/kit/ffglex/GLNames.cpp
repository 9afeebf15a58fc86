#include "kit/ffglex/GLNames.h"

namespace ffglex {
namespace {
// All GL work of the plugin runs on the host's render thread.
bool leaveNames = false;
}  // namespace

bool MayDeleteGLNames() { return !leaveNames; }

LeaveGLNamesAlone::LeaveGLNamesAlone() : previous(leaveNames) { leaveNames = true; }

LeaveGLNamesAlone::~LeaveGLNamesAlone() { leaveNames = previous; }

}  // namespace ffglex
