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

  std::string origin() const { return scheme + "://127.0.0.1:" + std::to_string(port); }
  void log(const std::string& line) const;
};

// Answers in the service's envelope.
void reply(httplib::Response& response, int status, const nlohmann::json& body);
nlohmann::json success(nlohmann::json data);
nlohmann::json failure(std::string_view code, std::string_view message);

void add_service_routes(httplib::Server& server, DevServer::State& state);
void add_test_routes(httplib::Server& server, DevServer::State& state);

}  // namespace devserver
