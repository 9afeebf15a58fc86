#pragma once
// The HTTP side of fxhost serve: the page, the session's state and frames,
// and the changes the page asks for. Safe by default: only its own routes
// (no file is ever served from a request's path), requests only for the
// address it listens on (the Host header), none from a page of another
// origin (the Origin header), changes only as JSON bodies of at most 64 KiB;
// anything else gets an HTTP error and changes nothing.
#include <string>

namespace httplib {
class Server;
}

namespace fxhost {

class LiveSession;

struct ServeAccess {
  std::string host;   // the address the server listens on: 127.0.0.1 unless chosen
  int port = 0;
};

// The largest request body a route takes.
constexpr size_t kLargestBody = 64 * 1024;

void AddServeRoutes(httplib::Server& server, LiveSession& session, const ServeAccess& access,
                    const std::string& fxhostExecutable);

}  // namespace fxhost
