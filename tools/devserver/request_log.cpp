// The service's record of what it was asked, so tests can compare the requests a start
// makes, their order and their headers. Secrets are replaced by what they stand for: a
// token by the account it belongs to, a one-time ticket and a sign-in code by a mark.
#include <iostream>

#include "state.hpp"

namespace devserver {

namespace {

using nlohmann::json;

bool is_test_route(const std::string& path) {
  return path.starts_with("/__test/");
}

// "ticket=<ticket>" for every ticket in the query; the rest of the target as it came.
std::string masked_target(const httplib::Request& request) {
  std::string target = request.target;
  const std::string key = "ticket=";
  for (std::size_t at = target.find(key); at != std::string::npos; at = target.find(key, at)) {
    at += key.size();
    std::size_t end = target.find('&', at);
    target.replace(at, (end == std::string::npos ? target.size() : end) - at, "<ticket>");
  }
  return target;
}

std::string masked_authorization(DevServer::State& state, const std::string& value) {
  constexpr std::string_view prefix = "Bearer ";
  if (!value.starts_with(prefix)) return "<not a bearer token>";
  auto email = state.accounts.email_for_token(value.substr(prefix.size()));
  return "Bearer <token of " + (email ? *email : std::string("nobody")) + ">";
}

json masked_body(const std::string& body) {
  if (body.empty()) return nullptr;
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::string("<").append(std::to_string(body.size())) + " bytes>";
  if (value.is_object()) {
    for (const char* secret : {"code", "token"}) {
      if (value.contains(secret)) value[secret] = std::string("<").append(secret) + ">";
    }
  }
  return value;
}

}  // namespace

void DevServer::State::record(const httplib::Request& request) {
  if (is_test_route(request.path)) return;
  if (options.print_requests) log("request " + request.method + " " + request.path);
  json headers = json::object();
  for (const auto& [name, value] : request.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    headers[name] = name == "Authorization" ? masked_authorization(*this, value) : value;
  }
  json entry = {{"method", request.method},
                {"target", masked_target(request)},
                {"headers", std::move(headers)},
                {"body", nullptr}};
  std::lock_guard lock(requests_mutex);
  bodies_due[&request] = requests.size();
  requests.push_back(std::move(entry));
}

void DevServer::State::record_body(const httplib::Request& request) {
  std::lock_guard lock(requests_mutex);
  auto due = bodies_due.find(&request);
  if (due == bodies_due.end()) return;
  // Cleared meanwhile: the entry is gone.
  if (due->second < requests.size()) requests[due->second]["body"] = masked_body(request.body);
  bodies_due.erase(due);
}

void add_request_log(httplib::Server& server, DevServer::State& state) {
  server.set_pre_routing_handler([&state](const httplib::Request& request, httplib::Response&) {
    state.record(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_logger([&state](const httplib::Request& request, const httplib::Response&) {
    state.record_body(request);
  });
  server.Get("/__test/requests", [&state](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(state.requests_mutex);
    reply(response, 200, success(state.requests));
  });
  server.Post("/__test/requests/clear",
              [&state](const httplib::Request&, httplib::Response& response) {
                {
                  std::lock_guard lock(state.requests_mutex);
                  state.requests = json::array();
                  state.bodies_due.clear();
                }
                reply(response, 200, success(nullptr));
              });
}

}  // namespace devserver
