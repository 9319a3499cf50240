/*
 * Shared ground for the service tests. SetUp clears the proxy variables, starts both servers with
 * one common log, and then builds the client settings from the TLS server's root certificate. A
 * test hands those settings to the client and compares outcomes as text through describe. Log
 * lines from both servers meet in one vector under a mutex.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devserver.hpp"
#include "service/http_client.hpp"
#include "shell/json.hpp"

namespace quorvel::testing {

// A settled result as readable text, so a failed comparison shows both sides.
inline std::string describe(const std::expected<shell::Json, std::string>& result) {
  if (!result) return "reject: " + result.error();
  // The replace handler puts U+FFFD where the text is not valid UTF-8; the default handler would
  // throw and hide the comparison.
  return "resolve: " + result->dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}
inline std::string describe(const std::expected<std::string, std::string>& result) {
  return result ? "resolve: " + *result : "reject: " + result.error();
}

// Sets or clears environment variables for one test and puts the old values back after.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    // A name saved without a value was unset before the test, so it is removed again rather than
    // left as an empty string.
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void clear(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    // Only the first change of a name is recorded: after setting it to 1 and then to 2, the value
    // from before the test is still the one put back.
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    // The text is copied at once, because a later setenv may invalidate the pointer getenv gave.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// A file that cannot be opened gives an empty string, not an error.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A plain and a TLS stand-in server for one test, a client setting that trusts the TLS one,
// and no proxy variables from the machine.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "http_proxy",
                             "https_proxy", "all_proxy", "no_proxy"})
      env.clear(name);
    auto log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    };
    devserver::Options options;
    options.log = log;
    auto plain = devserver::DevServer::start(options);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    http_server = std::move(*plain);
    options.tls = true;
    auto tls = devserver::DevServer::start(options);
    ASSERT_TRUE(tls.has_value()) << tls.error();
    https_server = std::move(*tls);
    settings.connect_timeout = std::chrono::seconds(5);
    settings.total_timeout = std::chrono::seconds(20);
    // Needs the running TLS server, so it comes after both starts.
    settings.trust_anchors =
        http::TrustAnchors::builtin_and(read_file(https_server->root_certificate())).value();
  }

  // Returns a copy taken under the lock, so a caller can go through it while the servers keep
  // logging.
  std::vector<std::string> log_lines() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  // The echo route's record of a request: method, target, headers, body.
  static shell::Json echoed(const http::Response& response) {
    return shell::Json::parse(response.body).at("data");
  }
  // Names are compared exactly, case included. Repeated headers come back in the echoed order, and
  // an absent one gives an empty vector.
  static std::vector<std::string> header_values(const shell::Json& echo, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& header : echo.at("headers")) {
      if (header[0].get<std::string>() == name) values.push_back(header[1].get<std::string>());
    }
    return values;
  }

  ScopedEnv env;
  std::unique_ptr<devserver::DevServer> http_server;
  std::unique_ptr<devserver::DevServer> https_server;
  http::Settings settings;

 private:
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

}  // namespace quorvel::testing
