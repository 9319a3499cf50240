#include "devserver.hpp"

#include <stdlib.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "state.hpp"
#include "test_certs.hpp"

namespace devserver {

void reply(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

nlohmann::json success(nlohmann::json data) {
  return {{"ok", true}, {"data", std::move(data)}, {"error", nullptr}, {"code", nullptr}};
}

nlohmann::json failure(std::string_view code, std::string_view message) {
  return {{"ok", false}, {"data", nullptr}, {"error", message}, {"code", code}};
}

std::optional<UpdateMode> parse_update_mode(std::string_view text) {
  if (text == "none") return UpdateMode::none;
  if (text == "optional") return UpdateMode::optional;
  if (text == "mandatory") return UpdateMode::mandatory;
  return std::nullopt;
}

void DevServer::State::log(const std::string& line) const {
  if (options.log) {
    options.log(line);
  } else {
    std::cout << line << std::endl;
  }
}

namespace {

std::expected<std::unique_ptr<httplib::Server>, std::string> make_server(DevServer::State& state) {
  if (!state.options.tls) {
    state.scheme = "http";
    return std::make_unique<httplib::Server>();
  }
  std::filesystem::path dir = state.options.cert_dir;
  if (dir.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-devserver-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected("cannot make a temp dir");
    dir = state.owned_cert_dir = pattern;
  }
  auto files = write_test_certificates(dir);
  if (!files) return std::unexpected(files.error());
  state.scheme = "https";
  state.root = files->root;
  auto server =
      std::make_unique<httplib::SSLServer>(files->certificate.c_str(), files->key.c_str());
  if (!server->is_valid()) return std::unexpected("cannot load the test certificate");
  return server;
}

}  // namespace

std::expected<std::unique_ptr<DevServer>, std::string> DevServer::start(Options options) {
  std::unique_ptr<DevServer> dev(new DevServer());
  dev->state_ = std::make_unique<State>();
  State& state = *dev->state_;
  state.options = std::move(options);
  state.update = state.options.update;
  auto server = make_server(state);
  if (!server) return std::unexpected(server.error());
  state.server = std::move(*server);
  // httplib's default options add SO_REUSEPORT, with which a second server on the same port
  // starts fine and silently takes part of the connections; a taken port must fail instead.
  state.server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // Answers go out as written: with Nagle's algorithm a reply written in parts waits for
  // the client's delayed acknowledgement, some 40 ms on every exchange over TLS.
  state.server->set_tcp_nodelay(true);
  int threads = std::max(1, state.options.threads);
  state.server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Test routes first: the web app's catch-all would otherwise take their addresses.
  add_request_log(*state.server, state);
  add_test_routes(*state.server, state);
  add_service_routes(*state.server, state);
  if (state.options.port == 0) {
    state.port = state.server->bind_to_any_port("127.0.0.1");
  } else if (state.server->bind_to_port("127.0.0.1", state.options.port)) {
    state.port = state.options.port;
  }
  if (state.port <= 0) {
    return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(state.options.port));
  }
  state.thread = std::thread([&state] { state.server->listen_after_bind(); });
  // stop() only reaches a loop that runs, so wait for it before handing the server out.
  while (!state.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return dev;
}

DevServer::~DevServer() {
  stop();
}

void DevServer::stop() {
  if (!state_ || state_->stopping.exchange(true)) return;
  state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
  if (!state_->owned_cert_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(state_->owned_cert_dir, ignored);
  }
}

int DevServer::port() const {
  return state_->port;
}
std::string DevServer::origin() const {
  return state_->own_origin();
}
std::string DevServer::api_url() const {
  return origin() + "/api/desktop/v1";
}
std::filesystem::path DevServer::root_certificate() const {
  return state_->root;
}

}  // namespace devserver
