#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "devserver.hpp"

namespace devserver {

// Who is signed in where: pending codes, live tokens and one-time tickets.
class Accounts {
 public:
  std::string new_code(const std::string& email);
  bool has_pending_code(const std::string& email);
  std::optional<std::string> verify(const std::string& email, const std::string& code);
  std::optional<std::string> email_for_token(const std::string& token);
  void revoke(const std::string& token);
  void expire_all();
  std::string new_ticket(const std::string& email);
  std::optional<std::string> redeem_ticket(const std::string& ticket);
  std::optional<std::string> last_code(const std::string& email);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> codes_;    // email -> code
  std::map<std::string, std::string> tokens_;   // token -> email
  std::map<std::string, std::string> tickets_;  // ticket -> email
};

struct DevServer::State {
  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string scheme;
  std::filesystem::path root;
  std::filesystem::path owned_cert_dir;  // removed on stop when we made it
  Accounts accounts;
  std::atomic<UpdateMode> update{UpdateMode::none};
  std::atomic<bool> stopping{false};

  // What the service has been asked, in arrival order, the test routes left out. An entry
  // gets its body once the request has been handled (it is read after the head), found by
  // the request it belongs to.
  std::mutex requests_mutex;
  nlohmann::json requests = nlohmann::json::array();
  std::map<const httplib::Request*, std::size_t> bodies_due;

  std::string own_origin() const { return scheme + "://127.0.0.1:" + std::to_string(port); }
  std::string origin() const {
    return options.public_origin.empty() ? own_origin() : options.public_origin;
  }
  void log(const std::string& line) const;
  void record(const httplib::Request& request);
  void record_body(const httplib::Request& request);
};

// Answers in the service's envelope.
void reply(httplib::Response& response, int status, const nlohmann::json& body);
nlohmann::json success(nlohmann::json data);
nlohmann::json failure(std::string_view code, std::string_view message);

void add_service_routes(httplib::Server& server, DevServer::State& state);
void add_test_routes(httplib::Server& server, DevServer::State& state);
void add_request_log(httplib::Server& server, DevServer::State& state);

}  // namespace devserver
