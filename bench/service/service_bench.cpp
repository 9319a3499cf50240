// The service client against the stand-in server on loopback:
//  1. one api_fetch next to a bare libcurl request of the same address (the floor), as a ratio;
//     over TLS also with the whole process on one processor, where no call waits for the
//     other processor to wake;
//  2. 32 slow api_fetch calls in flight, then get_session: how long the page waits for it.
// Usage: service_bench [iterations]
#include <curl/curl.h>
#include <stdlib.h>
#include <time.h>
#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "commands.hpp"
#include "devserver.hpp"
#include "service/api.hpp"
#include "shell/builder.hpp"
#include "shell/core.hpp"
#include "shell/fake_runtime.hpp"
#include "shell/stop_token.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Samples {
  std::vector<double> ms;
  double quantile(double q) const {
    std::vector<double> sorted = ms;
    std::ranges::sort(sorted);
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
  }
  double median() const { return quantile(0.5); }
  // "median (first quartile–third quartile)"
  std::string shown(int digits) const {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f ms (%.*f–%.*f)", digits, median(), digits,
                  quantile(0.25), digits, quantile(0.75));
    return text;
  }
};

// One row of the table `make bench` prints: figure, program, floor, ratio, goal.
void row(const std::string& figure, const std::string& program, const std::string& floor,
         double ratio, const std::string& goal) {
  std::printf("| %s | %s | %s | %.2f× | %s |\n", figure.c_str(), program.c_str(), floor.c_str(),
              ratio, goal.c_str());
  std::fflush(stdout);
}

std::size_t keep(char*, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(size * count, ' ');
  return size * count;
}

bool raw_curl(const std::string& address, const std::string& root_file) {
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  if (!root_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, root_file.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_easy_cleanup(easy);
  return ok;
}

// Processor time of the calling thread, in which libcurl does all of one call's work.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One side's calls: how long each took, and how much processor time it used.
struct Timed {
  Samples wall;
  Samples cpu;
};

template <class Call>
void time_call(Call& call, Timed& into) {
  auto start = Clock::now();
  double cpu_start = thread_cpu_ms();
  if (!call()) {
    std::fprintf(stderr, "a request failed\n");
    std::exit(1);
  }
  into.cpu.ms.push_back(thread_cpu_ms() - cpu_start);
  into.wall.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// Both sides alternate call by call, so a busy machine weighs on both alike, and take turns
// going first: a call that follows another still meets the server finishing the one before.
template <class Ours, class Bare>
std::pair<Timed, Timed> time_alternately(int iterations, Ours ours, Bare bare) {
  Timed mine;
  Timed floor;
  for (int i = 0; i < iterations; ++i) {
    if (i % 2 == 0) {
      time_call(bare, floor);
      time_call(ours, mine);
    } else {
      time_call(ours, mine);
      time_call(bare, floor);
    }
  }
  return {mine, floor};
}

#if defined(__linux__)
// Puts every thread of this process, the stand-in server's among them, on the processor the
// caller runs on, and puts them back when it ends. Client and server then never wait for the
// other processor to wake, which on a virtual machine is slow and weighs on the two clients
// unevenly: a client that has work left after sending keeps its processor awake.
class OneProcessor {
 public:
  OneProcessor() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    set_every_thread(one);
  }
  ~OneProcessor() { set_every_thread(saved_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  static void set_every_thread(const cpu_set_t& set) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] != '.') sched_setaffinity(std::atoi(entry->d_name), sizeof set, &set);
    }
    ::closedir(tasks);
  }
  cpu_set_t saved_{};
};
#endif

enum class Placement { free, one_processor };

// Over TLS the floor loads only the test root per call, while the client trusts its whole
// built-in list as well: the difference is the price of the compiled-in trust roots.
void single_call(const devserver::DevServer& server, int iterations, const std::string& goal,
                 Placement placement = Placement::free) {
  const std::string path = "app/update?platform=darwin-aarch64&current=0.1.0";
  const shell::Payload payload =
      shell::Json{{"args", {{"apiUrl", server.api_url()}, {"path", path}, {"method", "GET"}}}};
  const std::string address = server.api_url() + "/" + path;
  const std::string root = server.root_certificate().string();
  quorvel::http::Settings settings;
  // As in the program, whose calls watch the application's end (and so have libcurl call
  // back about their progress).
  shell::StopSource never_stopped;
  settings.cancel = never_stopped.get_token();
  if (!root.empty()) {
    std::ifstream in(root);
    auto anchors = quorvel::http::TrustAnchors::builtin_and(
        std::string(std::istreambuf_iterator<char>(in), {}));
    if (!anchors) {
      std::fprintf(stderr, "cannot read the test root: %s\n", anchors.error().c_str());
      std::exit(1);
    }
    settings.trust_anchors = *anchors;
  }
  auto ours = [&] { return quorvel::api_fetch(payload, settings).has_value(); };
  auto bare = [&] { return raw_curl(address, root); };
#if defined(__linux__)
  std::optional<OneProcessor> pinned;
  if (placement == Placement::one_processor) pinned.emplace();
#endif
  time_alternately(20, ours, bare);  // warm up both paths
  auto [mine, floor] = time_alternately(iterations, ours, bare);
#if defined(__linux__)
  pinned.reset();
#endif
  int digits = root.empty() ? 3 : 2;
  const std::string scheme = root.empty() ? "http" : "https";
  const std::string calls = " (median of " + std::to_string(iterations) + "; quartiles)";
  const std::string where =
      placement == Placement::one_processor ? ", client and server on one processor" : "";
  row("api_fetch over " + scheme + ", loopback, one call" + where + calls + "; floor: bare libcurl",
      mine.wall.shown(digits), floor.wall.shown(digits), mine.wall.median() / floor.wall.median(),
      goal);
  if (placement == Placement::one_processor) return;
  // Beside the time: a call spends most of it waiting for the server, and how soon an idle
  // processor wakes for the answer (slow on a virtual machine) weighs on that time as much as
  // the client's own work, which this row shows alone.
  row("api_fetch over " + scheme + ", processor time of the calling thread" + calls +
          "; floor: bare libcurl",
      mine.cpu.shown(3), floor.cpu.shown(3), mine.cpu.median() / floor.cpu.median(), "—");
}

std::future<shell::Reply> invoke(shell::RuntimeHost& app, const std::string& command,
                                 shell::Payload payload) {
  auto answer = std::make_shared<std::promise<shell::Reply>>();
  auto future = answer->get_future();
  app.invoke_from_page(
      shell::Sender{"quorvel-page://localhost/index.html", true}, command, std::move(payload),
      shell::Responder([answer](shell::Reply reply) { answer->set_value(std::move(reply)); }));
  return future;
}

void quick_command_under_load(const devserver::DevServer& server) {
  auto runtime = std::make_unique<shell::FakeRuntime>();
  auto* backend = runtime.get();
  shell::Builder builder(std::move(runtime));
  // The program's commands, with api_fetch kept to the stand-in server's address.
  builder.invoke_handler(quorvel::command_handler({}, server.origin()));
  auto app = builder.build(quorvel::config::shell_config());
  if (!app) {
    std::fprintf(stderr, "cannot build the app: %s\n", app.error().c_str());
    std::exit(1);
  }
  // Calls arrive as the backend delivers them from the page.
  auto& handle = *backend->host();
  std::vector<double> idle;
  for (int i = 0; i < 50; ++i) {
    auto asked = Clock::now();
    invoke(handle, "get_session", shell::Json::object()).wait();
    idle.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
  }
  constexpr int kSlowCalls = 32;
  constexpr int kSlowMs = 250;
  const shell::Payload slow = shell::Json{
      {"args",
       {{"apiUrl", server.origin()}, {"path", "__test/slow?ms=" + std::to_string(kSlowMs)}}}};
  auto start = Clock::now();
  std::vector<std::future<shell::Reply>> pending;
  for (int i = 0; i < kSlowCalls; ++i) pending.push_back(invoke(handle, "api_fetch", slow));
  auto asked = Clock::now();
  auto session = invoke(handle, "get_session", shell::Json::object());
  session.wait();
  double session_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  for (auto& call : pending) {
    if (!call.get()) std::fprintf(stderr, "a slow call failed\n");
  }
  double all_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  char figure[160];
  std::snprintf(figure, sizeof figure,
                "get_session behind %d api_fetch calls of %d ms (all done after %.0f ms); "
                "floor: get_session alone",
                kSlowCalls, kSlowMs, all_ms);
  Samples alone{idle};
  char mine[32];
  std::snprintf(mine, sizeof mine, "%.3f ms", session_ms);
  row(figure, mine, alone.shown(3), session_ms / alone.median(),
      "< 250 ms: not queued behind the fetches");
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  std::string data = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (::mkdtemp(data.data()) == nullptr) return 1;
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  for (const char* name :
       {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
    ::unsetenv(name);
  devserver::Options options;
  options.threads = 40;
  options.log = [](const std::string&) {};
  auto server = devserver::DevServer::start(options);
  if (!server) {
    std::fprintf(stderr, "cannot start the stand-in server: %s\n", server.error().c_str());
    return 1;
  }
  options.tls = true;
  auto tls_server = devserver::DevServer::start(options);
  if (!tls_server) {
    std::fprintf(stderr, "cannot start the stand-in server: %s\n", tls_server.error().c_str());
    return 1;
  }
  single_call(**server, iterations, "≤ 1.10×");
  single_call(**tls_server, std::max(1, iterations / 5), "≤ 1.00×");
#if defined(__linux__)
  single_call(**tls_server, std::max(1, iterations / 5), "—", Placement::one_processor);
#else
  // macOS lets no program put a thread on a processor of its choice.
  std::printf("the one-processor row needs thread affinity (Linux); not measured here\n");
#endif
  quick_command_under_load(**server);
  std::filesystem::remove_all(data);
  return 0;
}
