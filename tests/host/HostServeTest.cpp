// fxhost serve over HTTP, as a browser and as a foreign page would talk to
// it: every route answers, changes show in the state, the paused frame is
// the one its command line renders, requests it must refuse change nothing,
// and a signal stops it with the plugin released.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedParams.h"
#include "HostCliSupport.h"
#include "JsonCheck.h"

// Each test spawns a real fxhost server as a child process, learns its port from the captured
// output and then talks to it as an HTTP client. ServeProcess owns the child for the length of a
// test: the constructor waits for the address line, Stop asks for an orderly exit and the
// destructor kills whatever is left. State, Number and Settings turn the server's JSON into values
// that can be compared before and after a request. The server renders in its own process, so
// results that depend on frames still to come are polled with Eventually.
extern char** environ;

namespace hosttest {
namespace {

using namespace std::chrono_literals;

// fxhost serve on a free port, its output in a file; stopped with SIGINT.
class ServeProcess {
 public:
  // Waits up to 300 polls of 50 ms, about 15 s, for the address line. If the spawn fails or the
  // line does not come, port stays 0, so a test must check it before connecting.
  explicit ServeProcess(const std::vector<std::string>& extra) {
    outFile = ScratchDirectory("serve_out") + ".txt";
    // Port 0 lets the system pick the port, so parallel runs do not collide; the number is known
    // only from the printed address.
    std::vector<std::string> args = {FXHOST_PATH, "serve", "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv holds raw pointers into the strings of args, so args must not grow or go away before
    // posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: 1 is opened on the file, then 2 becomes a copy
    // of it. The other way round, stderr would stay on the test's own stdout.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid, FXHOST_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The address line names the port.
    const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)/");
    // The pattern includes the slash after the port, so a half-written line is not taken: with
    // 8080 on its way, "80" alone does not match.
    for (int i = 0; i < 300 && pid > 0 && port == 0; ++i) {
      std::smatch match;
      const std::string out = Output();
      if (std::regex_search(out, match, address)) port = std::stoi(match[1]);
      else std::this_thread::sleep_for(50ms);
    }
  }
  // A child still running, because an assertion ended the test early or Stop gave up, is killed
  // and then reaped so that no zombie remains. After a successful Stop pid is -1 and nothing is
  // signalled, as the number may by then belong to another process.
  ~ServeProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Reads the whole file afresh, so each call gives what the server has written so far, stderr
  // included.
  std::string Output() const {
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // SIGINT, then the exit status (-1: it did not exit within 20 s).
  int Stop() {
    kill(pid, SIGINT);
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      // WNOHANG returns 0 while the child still runs, which lets the loop count its 400 polls of
      // 50 ms. A child ended by a signal instead of its own exit also yields -1.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(50ms);
    }
    // pid is kept here, so the destructor still kills a child that did not react to SIGINT.
    return -1;
  }
  pid_t pid = -1;
  int port = 0;
  std::string outFile;
};

// A failed request or a status other than 200 gives a JSON null and no test failure, so a poll can
// try again; a body that does not parse does fail the test.
JsonValue State(httplib::Client& client) {
  JsonValue state;
  const auto response = client.Get("/api/state");
  if (!response || response->status != 200) return state;
  std::string error;
  EXPECT_TRUE(ParseJson(response->body, state, &error)) << error;
  return state;
}

// A missing path or a value that is no number becomes -1e300, which fails checks such as frame >=
// 3, so a poll keeps waiting and does not pass on absent data.
double Number(const JsonValue& value, const std::string& path) {
  const JsonValue* found = value.Path(path);
  return found && found->IsNumber() ? found->number : -1e300;
}

// The state's values and settings, for checking that a refused request changed nothing.
std::string Settings(httplib::Client& client) {
  // Frame count and rate are left out because they change on their own while the server runs.
  // to_string gets a double, so a width of 64 appears as 64.000000.
  const JsonValue state = State(client);
  std::string text;
  if (const JsonValue* params = state.Get("parameters"))
    for (const JsonValue& p : params->items) text += p.Get("name")->text + "=" + p.Get("value_text")->text + " ";
  const JsonValue* playing = state.Get("playing");
  text += std::string("playing=") + (playing && playing->boolean ? "1" : "0");
  text += " size=" + std::to_string(Number(state, "size/width")) + "x" + std::to_string(Number(state, "size/height"));
  return text;
}

httplib::Result PostJson(httplib::Client& client, const std::string& path, const std::string& body) {
  return client.Post(path.c_str(), body, "application/json");
}

// Polls until `done` holds (10 s at most).
template <typename Done>
bool Eventually(Done done) {
  // The condition is tried before the first sleep, so one that already holds costs no wait. The
  // time the checks themselves take comes on top of the 200 sleeps.
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The state's group and visibility of every parameter, after each change:
// the server asks the live instance, so what it hides follows the values.
TEST(HostServe, StateGivesGroupsAndWhatThePluginShows) {
  ServeProcess serve({"--size", "96x54", "--fps", "20"});
  ASSERT_GT(serve.port, 0) << serve.Output();
  httplib::Client client("127.0.0.1", serve.port);
  // A map compares without regard to order, which the loop over the items checks separately. A
  // state that could not be read gives an empty map, so it cannot match the expected one.
  const auto shown = [&](const JsonValue& state) {
    std::map<std::string, bool> visible;
    if (const JsonValue* params = state.Get("parameters"))
      for (const JsonValue& p : params->items) visible[p.Get("name")->text] = p.Get("visible")->boolean;
    return visible;
  };
  JsonValue state = State(client);
  ASSERT_NE(state.Get("parameters"), nullptr);
  // Asserted first because the loop below indexes both lists with the same i.
  ASSERT_EQ(state.Get("parameters")->items.size(), BloomvaleGroups().size());
  for (size_t i = 0; i < BloomvaleGroups().size(); ++i) {
    const JsonValue& p = state.Get("parameters")->items[i];
    EXPECT_EQ(p.Get("name")->text, BloomvaleGroups()[i].first);
    EXPECT_EQ(p.Get("group")->text, BloomvaleGroups()[i].second) << BloomvaleGroups()[i].first;
  }
  // Starts from the defaults and is then carried from step to step without a reset, just as the
  // server keeps its values.
  std::map<std::string, bool> expected;
  for (const auto& [name, group] : BloomvaleGroups()) expected[name] = ShownByDefault(name);
  EXPECT_EQ(shown(state), expected) << "the defaults' panel";

  struct Step {
    const char* change;
    // Names whose visibility flips against the step before, not a full list of what is visible.
    std::vector<std::string> toggled;
  };
  // Luma_Key flips in the first step and back in the last, while Motion, Motion_Sens and
  // Motion_Decay flip in the third and stay so, as the last leaves Motion_Mode alone. The last
  // literal needs the delimiter j because its text holds a closing bracket followed by a quote,
  // which would end a plain raw string.
  const Step steps[] = {
      {R"({"values": {"Mask_Source": "Luma Key"}})", {"Luma_Key"}},
      {R"({"values": {"Palette": "Ice"}})", {}},
      {R"({"values": {"Material": "Water", "Motion_Mode": "Motion"}})",
       {"Debris", "Collide", "Ground", "Motion", "Motion_Sens", "Motion_Decay"}},
      {R"j({"values": {"Mask_Source": "Alpha (ZelAlpha)", "Material": "None"}})j",
       {"Luma_Key", "Debris", "Collide", "Ground"}},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(PostJson(client, "/api/params", step.change)->status, 200) << step.change;
    for (const std::string& name : step.toggled) expected[name] = !expected[name];
    // Polled, so the visibility may settle after the 200 reply.
    EXPECT_TRUE(Eventually([&] { return shown(State(client)) == expected; })) << step.change;
  }
}

TEST(HostServe, RoutesChangesAndThePausedFrameItsCommandRenders) {
  ServeProcess serve({"--size", "160x90", "--fps", "20"});
  ASSERT_GT(serve.port, 0) << serve.Output();
  httplib::Client client("127.0.0.1", serve.port);

  // The page and its parts.
  for (const char* path : {"/", "/page.js", "/page.css"}) {
    const auto response = client.Get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 200) << path;
    EXPECT_FALSE(response->body.empty()) << path;
  }
  EXPECT_NE(client.Get("/")->body.find("/page.js"), std::string::npos);

  // The state: every parameter of the plugin, its identity, the size.
  JsonValue state = State(client);
  ASSERT_NE(state.Get("parameters"), nullptr);
  EXPECT_EQ(state.Get("parameters")->items.size(), 24u);
  EXPECT_EQ(state.Path("plugin/id")->text, "ZXBV");
  EXPECT_EQ(Number(state, "size/width"), 160);

  // Frames come, and the rate is not zero.
  ASSERT_TRUE(Eventually([&] { return Number(State(client), "frame") >= 3; })) << serve.Output();
  EXPECT_GT(Number(State(client), "fps"), 0.0);
  auto frame = client.Get("/frame.png");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->status, 200);
  // A PNG file starts with one non-text byte and then the letters PNG, hence the offset of 1.
  EXPECT_EQ(frame->body.substr(1, 3), "PNG");

  // Changes show in the state.
  ASSERT_EQ(PostJson(client, "/api/params", R"({"values": {"Palette": "Ice", "Flower_Size": 0.05}})")->status, 200);
  // Playback stops before the seek, so the time stays where the seek puts it and can be compared
  // below.
  ASSERT_EQ(PostJson(client, "/api/play", R"({"playing": false})")->status, 200);
  ASSERT_EQ(PostJson(client, "/api/seek", R"({"time": 2.25})")->status, 200);
  state = State(client);
  // Paths by index rely on the plugin's parameter order: Palette first, Flower_Size second.
  EXPECT_EQ(state.Path("parameters/0/value_text")->text, "Ice");
  // 0.05 has no exact binary form, so both sides are compared at float precision. The time 2.25 is
  // exact in binary and can take plain equality.
  EXPECT_FLOAT_EQ(static_cast<float>(Number(state, "parameters/1/value")), 0.05f);
  EXPECT_FALSE(state.Get("playing")->boolean);
  EXPECT_EQ(Number(state, "time"), 2.25);

  // The paused frame is what the command line renders, byte for byte.
  ASSERT_TRUE(Eventually([&] {
    // frame is assigned through the capture, so the reply that ends the wait is the one compared
    // with the rendered file. Both headers are checked because an image from before the pause or
    // the seek could still be served.
    frame = client.Get("/frame.png");
    return frame && frame->status == 200 && frame->get_header_value("X-Frame-Still") == "1" &&
           frame->get_header_value("X-Frame-Time") == "2.25";
  })) << serve.Output();
  std::string command = State(client).Get("command")->text;
  const std::string out = ScratchDirectory("serve_command") + ".png";
  ASSERT_NE(command.find(" -o frame.png"), std::string::npos) << command;
  // 13 is the length of the replaced text with its leading space. The new path is quoted because
  // the command runs through a shell.
  command.replace(command.find(" -o frame.png"), 13, " -o " + Quote(out));
  EXPECT_NE(command.find("--set Palette=Ice"), std::string::npos) << command;
  const RunResult rendered = RunShell(command);
  ASSERT_EQ(rendered.status, 0) << command << "\n" << rendered.Both();
  std::ifstream file(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // Compared inside EXPECT_TRUE so that a failure prints the command and not two binary images.
  EXPECT_TRUE(bytes == frame->body) << "the paused frame differs from what its command line renders: " << command;

  // A preset saved and loaded back restores every value.
  const std::string saved = client.Get("/api/preset")->body;
  const std::string before = Settings(client);
  ASSERT_EQ(PostJson(client, "/api/params", R"({"values": {"Palette": "Gold", "Grade": 0.25}})")->status, 200);
  // Without this check, a change that had no effect would let the comparison after loading the
  // preset pass for nothing.
  EXPECT_NE(Settings(client), before);
  ASSERT_EQ(PostJson(client, "/api/preset", saved)->status, 200);
  EXPECT_EQ(Settings(client), before);

  // A new output size.
  ASSERT_EQ(PostJson(client, "/api/size", R"({"width": 128, "height": 72})")->status, 200);
  EXPECT_EQ(Number(State(client), "size/width"), 128);

  // Ctrl-C: the server stops cleanly, the instance deinstantiated with the
  // host state checked (a failure there is exit status 1).
  EXPECT_EQ(serve.Stop(), 0) << serve.Output();
  EXPECT_NE(serve.Output().find("fxhost serve: stopped"), std::string::npos) << serve.Output();
}

TEST(HostServe, ShowsThePassTimesThePluginPrints) {
  ServeProcess serve({"--size", "64x36", "--as-fast-as-it-can", "--passes"});
  ASSERT_GT(serve.port, 0) << serve.Output();
  httplib::Client client("127.0.0.1", serve.port);
  // Number is negative while no time for this pass is reported, so the wait ends only on a
  // positive measurement.
  EXPECT_TRUE(Eventually([&] { return Number(State(client), "pass_times/fields") > 0.0; })) << serve.Output();
  // Without throttling there is no target rate, and the state says so with a JSON null, not a
  // zero.
  EXPECT_EQ(State(client).Get("fps_target")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(serve.Stop(), 0) << serve.Output();
}

TEST(HostServe, RefusesWhatItMustAndChangesNothing) {
  ServeProcess serve({"--size", "64x36", "--fps", "10"});
  ASSERT_GT(serve.port, 0) << serve.Output();
  httplib::Client client("127.0.0.1", serve.port);
  const std::string before = Settings(client);
  ASSERT_FALSE(before.empty());

  // Each row is one request and the status it must get. The row with one bad value of two also
  // carries a Grade that could be applied alone, so it shows that a request applies whole or not
  // at all. The oversized body is complete JSON with 102400 bytes of padding, so its size is what
  // earns the 413.
  const struct Case {
    const char* what;
    std::string method, path, body, contentType;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"unknown parameter", "POST", "/api/params", R"({"values": {"Sparkle": 1}})", "application/json", {}, 400},
      {"value out of range", "POST", "/api/params", R"({"values": {"Grade": 7}})", "application/json", {}, 400},
      {"one bad of two: none applies", "POST", "/api/params", R"({"values": {"Grade": 0.5, "Wind": "x"}})",
       "application/json", {}, 400},
      {"wrong type", "POST", "/api/params", R"({"values": {"Grade": [1]}})", "application/json", {}, 400},
      {"no values", "POST", "/api/params", R"({"values": 3})", "application/json", {}, 400},
      {"not JSON", "POST", "/api/params", "{values", "application/json", {}, 400},
      {"not declared JSON (a form)", "POST", "/api/params", "values=1", "application/x-www-form-urlencoded", {}, 415},
      {"playing not a boolean", "POST", "/api/play", R"({"playing": "no"})", "application/json", {}, 400},
      {"time not a number", "POST", "/api/seek", R"({"time": "soon"})", "application/json", {}, 400},
      {"negative time", "POST", "/api/seek", R"({"time": -1})", "application/json", {}, 400},
      {"size too small", "POST", "/api/size", R"({"width": 2, "height": 2})", "application/json", {}, 400},
      {"size not whole", "POST", "/api/size", R"({"width": 64.5, "height": 36})", "application/json", {}, 400},
      {"preset of another plugin", "POST", "/api/preset", R"({"plugin": {"id": "ABCD"}, "parameters": {}})",
       "application/json", {}, 400},
      {"oversized body", "POST", "/api/params",
       R"({"values": {"Grade": 0.5}, "pad": ")" + std::string(100 * 1024, 'x') + "\"}", "application/json", {}, 413},
      {"foreign Host (a rebound name)", "POST", "/api/params", R"({"values": {"Grade": 0.5}})", "application/json",
       {{"Host", "evil.example:80"}}, 403},
      {"foreign Origin", "POST", "/api/params", R"({"values": {"Grade": 0.5}})", "application/json",
       {{"Origin", "http://evil.example"}}, 403},
      {"foreign Origin reading the state", "GET", "/api/state", "", "", {{"Origin", "http://evil.example"}}, 403},
      {"path traversal", "GET", "/../../etc/passwd", "", "", {}, 404},
      {"encoded path traversal", "GET", "/%2e%2e/%2e%2e/etc/passwd", "", "", {}, 404},
      {"a file path", "GET", "/etc/passwd", "", "", {}, 404},
      {"the page's folder", "GET", "/page/index.html", "", "", {}, 404},
  };
  for (const Case& c : cases) {
    // The body and content type of a GET row go unused.
    httplib::Result result = c.method == "GET" ? client.Get(c.path.c_str(), c.headers)
                                               : client.Post(c.path.c_str(), c.headers, c.body, c.contentType.c_str());
    // A refusal must be an HTTP answer, not a dropped connection; without a reply there is no
    // status to read.
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
    EXPECT_EQ(result->body.find("root:"), std::string::npos) << c.what;
    // Compared after each row with the state from before the first, so the message names the row
    // that changed something.
    EXPECT_EQ(Settings(client), before) << c.what << " changed the state";
  }
  EXPECT_EQ(serve.Stop(), 0) << serve.Output();
}

}  // namespace
}  // namespace hosttest
