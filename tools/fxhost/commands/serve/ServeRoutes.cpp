/*
 * Registers the HTTP handlers through which a browser page watches and steers a live session.
 * Every request first passes a pre-routing check of its Host and Origin headers, and only then
 * reaches a route. GET routes return the built-in page, a JSON snapshot of the session, the
 * current PNG frame or a preset; POST routes parse a JSON object, check its fields and pass the
 * change to the session. A refusal at any stage is a JSON object with an "error" text. The
 * handlers keep a reference to the session, so it must outlive the server's use of them.
 */
#include "commands/serve/ServeRoutes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands/serve/LiveSession.h"
#include "host/Preset.h"

namespace shaders {
// A namespace-scope const has internal linkage in C++ unless declared extern, so the definitions
// need extern too. The routes pass these arrays as C strings, so each must end in a nul, and the
// text sent stops at the first one.
extern const char kServePageHtml[];
extern const char kServePageCss[];
extern const char kServePageJs[];
}  // namespace shaders

namespace fxhost {

namespace {

using Json = nlohmann::ordered_json;

// Returns void so that a handler, itself void, can write `return Refuse(...)` and stop there.
// Building the body through Json escapes quotes and newlines in the message.
void Refuse(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(Json({{"error", message}}).dump(), "application/json");
}

// The names a browser may use for this server: the listening address and,
// on the loopback, localhost.
std::vector<std::string> AllowedHosts(const ServeAccess& access) {
  const std::string port = ":" + std::to_string(access.port);
  const bool ipv6 = access.host.find(':') != std::string::npos;
  std::vector<std::string> hosts = {(ipv6 ? "[" + access.host + "]" : access.host) + port};
  if (access.host == "127.0.0.1") hosts.push_back("localhost" + port);
  return hosts;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list)
    if (entry == item) return true;
  return false;
}

// The JSON object of a change request, or an error response.
bool JsonBody(const httplib::Request& request, httplib::Response& response, Json& body) {
  const std::string type = request.get_header_value("Content-Type");
  // Matching only the start lets a parameter follow, as in "application/json; charset=utf-8". When
  // this function returns false the response is already filled in, so the caller just returns.
  if (type.rfind("application/json", 0) != 0) {
    Refuse(response, 415, "send the change as JSON (Content-Type: application/json)");
    return false;
  }
  try {
    body = Json::parse(request.body);
  } catch (const Json::exception& e) {
    Refuse(response, 400, std::string("not JSON: ") + e.what());
    return false;
  }
  // Arrays and bare numbers are valid JSON too, but the routes look fields up by key.
  if (!body.is_object()) {
    Refuse(response, 400, "the body must be a JSON object");
    return false;
  }
  return true;
}

std::string KindName(const ParamDescription& p) {
  switch (p.type) {
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    default: return "standard";
  }
}

Json PassTimesJson(const LiveStatus& s) {
  // With no timings the state holds null rather than an empty object.
  if (s.passTimes.empty()) return nullptr;
  Json times = Json::object();
  for (const auto& [name, ms] : s.passTimes) times[name] = ms;
  return times;
}

// Builds the whole state afresh for each request. The parameter values come from Status() and the
// frame number from a separate Frame() call.
Json StateJson(const LiveSession& session, const std::string& executable) {
  const LiveStatus s = session.Status();
  const LiveFrame frame = session.Frame();
  Json params = Json::array();
  // `params` and `values` run in parallel: entry i of one belongs to entry i of the other, so both
  // must have the same length.
  for (size_t i = 0; i < s.params.size(); ++i) {
    const ParamDescription& p = s.params[i];
    Json entry = {{"index", p.index}, {"name", p.name}, {"display_name", p.displayName.value_or(p.name)},
                  {"kind", KindName(p)},
                  {"group", p.group && !p.group->empty() ? Json(*p.group) : Json(nullptr)},
                  {"visible", p.visible.value_or(true)}};
    if (p.range) {
      entry["min"] = p.range->min;
      entry["max"] = p.range->max;
    }
    // Text kinds send only value_text; the default, value and elements keys exist for numeric
    // kinds alone.
    if (p.IsTextKind()) {
      entry["value_text"] = p.defaultText;
    } else {
      entry["default"] = p.defaultValue;
      entry["value"] = s.values[i];
      std::string text;
      Json elements = Json::array();
      for (const ParamElement& e : p.elements) {
        elements.push_back({{"name", e.name}, {"value", e.value}});
        if (e.value == s.values[i]) text = e.name;
      }
      if (p.IsOption()) entry["elements"] = elements;
      // Without an element of exactly this value, the text is the number itself to six significant
      // digits: 0.123456789 shows as "0.123457", while "value" keeps the float.
      if (text.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(s.values[i]));
        text = number;
      }
      entry["value_text"] = text;
    }
    params.push_back(entry);
  }
  Json state = {
      {"plugin",
       {{"id", s.identity.id}, {"name", s.identity.name}, {"version", PluginVersionText(s.identity)},
        {"path", s.pluginPath}}},
      {"parameters", params},
      {"playing", s.playing},
      {"time", s.time},
      {"fps_target", s.fpsTarget ? Json(*s.fpsTarget) : Json(nullptr)},
      {"fps", s.fps},
      {"frame_ms", s.frameMs},
      {"size", {{"width", s.width}, {"height", s.height}}},
      {"frame", frame.number},
      {"pass_times", PassTimesJson(s)},
      {"command", session.CommandLine(executable)},
      {"error", s.error.empty() ? Json(nullptr) : Json(s.error)},
  };
  return state;
}

}  // namespace

void AddServeRoutes(httplib::Server& server, LiveSession& session, const ServeAccess& access,
                    const std::string& fxhostExecutable) {
  const std::vector<std::string> hosts = AllowedHosts(access);
  // The library itself rejects a larger body, so the POST handlers need no length check of their
  // own.
  server.set_payload_max_length(kLargestBody);
  // Before any route: the request must name this server (a page elsewhere
  // that rebinds a name to 127.0.0.1 sends its own name), and a browser's
  // request must come from this server's own page.
  server.set_pre_routing_handler([hosts](const httplib::Request& request, httplib::Response& response) {
    if (!Contains(hosts, request.get_header_value("Host"))) {
      Refuse(response, 403, "unknown Host: this server answers for " + hosts.front() + " only");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.has_header("Origin") && !Contains(hosts, [&] {
          const std::string origin = request.get_header_value("Origin");
          const std::string scheme = "http://";
          return origin.rfind(scheme, 0) == 0 ? origin.substr(scheme.size()) : std::string();
        }())) {
      Refuse(response, 403, "requests from other origins are refused");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(shaders::kServePageHtml, "text/html; charset=utf-8");
  });
  server.Get("/page.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(shaders::kServePageCss, "text/css; charset=utf-8");
  });
  server.Get("/page.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(shaders::kServePageJs, "text/javascript; charset=utf-8");
  });

  // The executable's name is captured by value because the handler runs after AddServeRoutes has
  // returned.
  server.Get("/api/state", [&session, fxhostExecutable](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(StateJson(session, fxhostExecutable).dump(), "application/json");
  });

  server.Get("/frame.png", [&session](const httplib::Request&, httplib::Response& response) {
    const LiveFrame frame = session.Frame();
    // Tests the pointer before the bytes, so a session that has not produced a picture answers
    // 503.
    if (!frame.png || frame.png->empty()) return Refuse(response, 503, "no frame yet");
    char time[40];
    // Seventeen significant digits let the reader recover exactly the same double; "%g" would
    // round it.
    std::snprintf(time, sizeof time, "%.17g", frame.time);
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Frame-Number", std::to_string(frame.number));
    response.set_header("X-Frame-Time", time);
    response.set_header("X-Frame-Still", frame.still ? "1" : "0");
    response.set_content(reinterpret_cast<const char*>(frame.png->data()), frame.png->size(), "image/png");
  });

  server.Post("/api/params", [&session](const httplib::Request& request, httplib::Response& response) {
    Json body;
    if (!JsonBody(request, response, body)) return;
    const auto values = body.find("values");
    if (values == body.end() || !values->is_object() || values->empty())
      return Refuse(response, 400, "send {\"values\": {\"NAME\": value, ...}}");
    // Changes are gathered first and handed over in one call, so a wrong type in any entry refuses
    // the request before the session sees it: {"A": 0.5, "B": true} leaves A alone as well.
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& item : values->items()) {
      const Json& v = item.value();
      if (v.is_number()) {
        const double number = v.get<double>();
        char text[40];
        // Numbers become text so that they share one path with element names: 0.5 is sent as
        // "0.5".
        std::snprintf(text, sizeof text, "%.17g", number);
        changes.emplace_back(item.key(), text);
      } else if (v.is_string()) {
        changes.emplace_back(item.key(), v.get<std::string>());
      } else {
        return Refuse(response, 400, "parameter '" + item.key() + "': a number or an element name, not " +
                                         std::string(v.type_name()));
      }
    }
    std::string error;
    if (!session.SetValues(changes, &error)) return Refuse(response, 400, error);
    response.set_content("{\"ok\": true}", "application/json");
  });

  server.Post("/api/play", [&session](const httplib::Request& request, httplib::Response& response) {
    Json body;
    if (!JsonBody(request, response, body)) return;
    const auto playing = body.find("playing");
    if (playing == body.end() || !playing->is_boolean()) return Refuse(response, 400, "send {\"playing\": true|false}");
    session.SetPlaying(playing->get<bool>());
    response.set_content("{\"ok\": true}", "application/json");
  });

  server.Post("/api/seek", [&session](const httplib::Request& request, httplib::Response& response) {
    Json body;
    if (!JsonBody(request, response, body)) return;
    const auto time = body.find("time");
    // Whole numbers count as well: 2 is read as 2.0.
    if (time == body.end() || !time->is_number()) return Refuse(response, 400, "send {\"time\": seconds}");
    std::string error;
    if (!session.Seek(time->get<double>(), &error)) return Refuse(response, 400, error);
    response.set_content("{\"ok\": true}", "application/json");
  });

  server.Post("/api/size", [&session](const httplib::Request& request, httplib::Response& response) {
    Json body;
    if (!JsonBody(request, response, body)) return;
    const auto width = body.find("width"), height = body.find("height");
    // A number written with a fraction is refused even when it is whole: 640 passes, 640.0 does
    // not.
    if (width == body.end() || height == body.end() || !width->is_number_integer() || !height->is_number_integer())
      return Refuse(response, 400, "send {\"width\": pixels, \"height\": pixels} as whole numbers");
    const long long w = width->get<long long>(), h = height->get<long long>();
    std::string error;
    // The bounds come before the casts because unsigned would wrap: 4294967936 would turn into
    // 640. They also skip Resize, leaving `error` empty, which is when the fixed message below is
    // used.
    if (w <= 0 || h <= 0 || w > 1 << 20 || h > 1 << 20 ||
        !session.Resize(static_cast<unsigned>(w), static_cast<unsigned>(h), &error))
      return Refuse(response, 400, error.empty() ? "the output size must be 16 to 4096 pixels each way" : error);
    response.set_content("{\"ok\": true}", "application/json");
  });

  server.Get("/api/preset", [&session](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"preset.json\"");
    response.set_header("Cache-Control", "no-store");
    response.set_content(session.PresetText(), "application/json");
  });

  server.Post("/api/preset", [&session](const httplib::Request& request, httplib::Response& response) {
    Json body;
    if (!JsonBody(request, response, body)) return;
    std::string error;
    // The parsed body only proves that the text is a JSON object; the session gets the original
    // text and reads it itself.
    if (!session.SetValuesFromPreset(request.body, &error)) return Refuse(response, 400, error);
    response.set_content("{\"ok\": true}", "application/json");
  });
}

}  // namespace fxhost
