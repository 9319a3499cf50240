#pragma once

#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/builder.hpp"
#include "shell/runtime.hpp"
#include "shell/stop_token.hpp"
#include "shell/worker_pool.hpp"

namespace shell {

// The neutral heart of the shell: owns the backend, the plug-ins, the command routing, the
// events and the worker pool. Programs reach it only through AppHandle.
class Core : public RuntimeHost, public std::enable_shared_from_this<Core> {
 public:
  Core(std::unique_ptr<Runtime> runtime, std::vector<std::unique_ptr<Plugin>> plugins,
       CommandHandler handler, SetupHook setup);
  ~Core() override;

  std::expected<void, std::string> init(Config config);
  int run(const RunEventHandler& on_event);

  Runtime& runtime() { return *runtime_; }

  // Runs f on the main thread and returns its result; directly when already there.
  template <class T>
  std::expected<T, std::string> on_main(std::function<std::expected<T, std::string>()> f);

  void listen(std::string event, std::function<void(const std::string&)> listener);
  void emit(const std::string& event, const std::string& payload);
  void spawn(std::function<void()> task) { pool_.submit(std::move(task)); }
  void spawn_ordered(std::function<void()> task) { ordered_.submit(std::move(task)); }
  // Stopped when the clean-up begins.
  StopToken ending() const { return ending_.get_token(); }
  // Main thread only, once: `ending()` is stopped, so service calls in progress give up;
  // the worker pool drops what has not started and is joined; the ordered worker finishes
  // what the page asked of it; the plug-ins clean up and the listeners are dropped.
  // Afterwards no thread of the shell runs.
  void cleanup() override;

  // Only the packaged page, in the main frame, may call into the program.
  bool sender_allowed(const Sender& sender) const override;

  // RuntimeHost
  const Config& config() const override { return config_; }
  std::string page_scripts() const override;
  void invoke_from_page(const Sender& sender, std::string command, Payload payload,
                        Responder responder) override;
  PackagedResponse serve_packaged(std::string_view request_url) const override;
  AppHandle handle() override { return AppHandle(shared_from_this()); }
  void open_urls(const std::vector<std::string>& urls) override;
  void reopen() override;

 private:
  std::unique_ptr<Runtime> runtime_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  Config config_;
  WorkerPool pool_;
  // File work off the main thread, one task at a time in the order the page asked for it.
  WorkerPool ordered_{1};
  std::mutex events_mutex_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::once_flag cleanup_once_;
  StopSource ending_;
};

inline constexpr const char* kLoopGone = "the event loop is not running";

template <class T>
std::expected<T, std::string> Core::on_main(std::function<std::expected<T, std::string>()> f) {
  if (runtime_->is_main_thread()) return f();
  auto promise = std::make_shared<std::promise<std::expected<T, std::string>>>();
  auto answer = promise->get_future();
  bool queued = runtime_->post([promise, f = std::move(f)]() mutable { promise->set_value(f()); });
  if (!queued) return std::unexpected(kLoopGone);
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected(kLoopGone);  // the loop ended before it ran the request
  }
}

}  // namespace shell
