#pragma once

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app_config.hpp"
#include "commands.hpp"
#include "plugins/opener.hpp"
#include "shell/builder.hpp"
#include "shell/core.hpp"
#include "shell/fake_runtime.hpp"

namespace quorvel::testing {

// A temporary directory removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The program's dispatch and its opener on the in-memory backend, with its data directory in a temp
// dir.
class FakeApp {
 public:
  // api_fetch calls only the API at api_url.
  explicit FakeApp(shell::Config config = config::shell_config(), EarlyCalls early = {},
                   std::string api_url = std::string(config::kApiUrl)) {
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    auto runtime = std::make_unique<shell::FakeRuntime>();
    runtime_ = runtime.get();
    shell::Builder builder(std::move(runtime));
    builder.plugin(std::make_unique<shell::OpenerPlugin>());
    builder.invoke_handler(command_handler(std::move(early), std::move(api_url)));
    auto app = builder.build(std::move(config));
    app_.emplace(std::move(*app));
    handle_ = app_->handle();
    (void)runtime_->create_window(config::main_window());
  }

  // Invokes as the packaged page would, without waiting for the answer.
  std::future<shell::Reply> send(const std::string& command, shell::Payload payload,
                                 const std::string& page = "quorvel-page://localhost/index.html") {
    auto answer = std::make_shared<std::promise<shell::Reply>>();
    auto future = answer->get_future();
    runtime_->host()->invoke_from_page(
        shell::Sender{page, true}, command, std::move(payload),
        shell::Responder([answer](shell::Reply reply) { answer->set_value(std::move(reply)); }));
    return future;
  }

  // Invokes as the packaged page would and waits for the answer.
  shell::Reply invoke(const std::string& command, shell::Payload payload,
                      const std::string& page = "quorvel-page://localhost/index.html") {
    return send(command, std::move(payload), page).get();
  }

  // Ends the application as Quit does: its clean-up runs here, on this (the main) thread.
  void end() { app_.reset(); }

  std::filesystem::path data_dir() const { return data_.path() / config::kIdentifier; }
  shell::FakeRuntime& runtime() { return *runtime_; }
  const shell::AppHandle& handle() const { return handle_; }

 private:
  TempDir data_;
  shell::FakeRuntime* runtime_ = nullptr;
  std::optional<shell::App> app_;  // cleans up (worker pool included) when the test ends
  shell::AppHandle handle_;
};

}  // namespace quorvel::testing
