#pragma once
// Whether GL names may be deleted now. An instance released while another
// GL context is current must not delete its names: in that context they
// name someone else's objects. Its release then runs inside a
// LeaveGLNamesAlone scope, and every release path forgets its names
// without deleting them (they go with the context that made them).
namespace ffglex {

bool MayDeleteGLNames();

class LeaveGLNamesAlone {
 public:
  LeaveGLNamesAlone();
  ~LeaveGLNamesAlone();
  LeaveGLNamesAlone(const LeaveGLNamesAlone&) = delete;
  LeaveGLNamesAlone& operator=(const LeaveGLNamesAlone&) = delete;

 private:
  bool previous;
};

}  // namespace ffglex
