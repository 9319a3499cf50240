// The stand-in desktop API under /api/desktop/v1 and the web app it hands out.
#include "state.hpp"

namespace devserver {

namespace {

using nlohmann::json;

constexpr const char* kApi = "/api/desktop/v1";

// The path comes without a leading slash: "auth/login" becomes "/api/desktop/v1/auth/login".
std::string route(std::string_view path) {
  return std::string(kApi) + "/" + std::string(path);
}

// Parses with exceptions off, so bad JSON comes back as a discarded value. Arrays and plain values
// are refused too, which lets string_member look up names without checking the type again.
std::optional<json> json_body(const httplib::Request& request) {
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

// A member that is absent, null or not a string reads as "", so handlers have one case to refuse
// instead of three.
std::string string_member(const json& object, const char* name) {
  auto member = object.find(name);
  return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

// The prefix must match exactly, case and space included; a missing header or another scheme gives
// an empty token.
std::string bearer_token(const httplib::Request& request) {
  std::string value = request.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  return value.starts_with(prefix) ? value.substr(prefix.size()) : "";
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Both parts go in as they are, so a caller must pass text that came from a request through
// html_escape first.
std::string page(std::string_view title, std::string_view body_html) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
         "</title></head><body><main>" + std::string(body_html) + "</main></body></html>";
}

// Sign-in codes go to the server's output, where a developer reads them.
void send_code(DevServer::State& state, const std::string& email) {
  state.log("Sign-in code for " + email + ": " + state.accounts.new_code(email));
}

void login(DevServer::State& state, const httplib::Request& request, httplib::Response& response) {
  auto body = json_body(request);
  std::string email = body ? string_member(*body, "email") : "";
  // A body that is not JSON, a missing email and an email of the wrong type all arrive here as "",
  // which has no '@', so this one test answers them all with 400.
  if (email.find('@') == std::string::npos) {
    return reply(response, 400, failure("invalid_email", "Enter a valid email address."));
  }
  send_code(state, email);
  reply(response, 200, success({{"sent", true}}));
}

void resend(DevServer::State& state, const httplib::Request& request, httplib::Response& response) {
  auto body = json_body(request);
  std::string email = body ? string_member(*body, "email") : "";
  if (!state.accounts.has_pending_code(email)) {
    return reply(response, 400, failure("no_pending_code", "Ask for a code first."));
  }
  send_code(state, email);
  reply(response, 200, success({{"sent", true}}));
}

// An unreadable body turns into an empty email and code, so it gets the same 401 as a wrong code
// rather than an error of its own.
void verify(DevServer::State& state, const httplib::Request& request, httplib::Response& response) {
  auto body = json_body(request);
  std::string email = body ? string_member(*body, "email") : "";
  std::string code = body ? string_member(*body, "code") : "";
  auto token = state.accounts.verify(email, code);
  if (!token) return reply(response, 401, failure("invalid_code", "That code is not right."));
  reply(response, 200, success({{"token", *token}, {"user", {{"email", email}}}}));
}

// The answer is 200 whatever the token was, so a client can sign out with a session that has
// already ended.
void logout(DevServer::State& state, const httplib::Request& request, httplib::Response& response) {
  state.accounts.revoke(bearer_token(request));
  reply(response, 200, success(nullptr));
}

// Trades the bearer token for a ticket, because a browser opening the address sends no
// Authorization header. Only the ticket appears in the URL, and web_app turns it back into the
// account.
void webview(DevServer::State& state, const httplib::Request& request,
             httplib::Response& response) {
  auto email = state.accounts.email_for_token(bearer_token(request));
  if (!email) return reply(response, 401, failure("unauthorized", "Your session has ended."));
  std::string ticket = state.accounts.new_ticket(*email);
  reply(response, 200, success({{"url", state.origin() + "/app?ticket=" + ticket}}));
}

void update(DevServer::State& state, const httplib::Request& request, httplib::Response& response) {
  // Read once, so the fields below agree with each other even if /__test/update changes the mode
  // meanwhile.
  UpdateMode mode = state.update.load();
  // With mode none the client's own version is echoed back: current=1.2.0 gives version 1.2.0 and
  // no update. With optional the same request gets 9.9.9, available but not mandatory.
  json info = {
      {"update_available", mode != UpdateMode::none},
      {"url", state.origin() + "/download"},
      {"mandatory", mode == UpdateMode::mandatory},
      {"version", mode == UpdateMode::none ? request.get_param_value("current") : "9.9.9"}};
  reply(response, 200, success(info));
}

void web_app(DevServer::State& state, const httplib::Request& request,
             httplib::Response& response) {
  auto email = state.accounts.redeem_ticket(request.get_param_value("ticket"));
  if (!email) {
    // A page rather than the JSON envelope, since this address is opened in a web view and not
    // called as an API.
    response.status = 403;
    return response.set_content(page("Quorvel", "<h1>This link has expired</h1>"), "text/html");
  }
  response.set_content(page("Quorvel", "<h1>Quorvel</h1><p id=\"signed-in\">Signed in as " +
                                           html_escape(*email) + "</p>"),
                       "text/html");
}

}  // namespace

void add_service_routes(httplib::Server& server, DevServer::State& state) {
  // The returned lambda outlives this call, so it keeps its own copy of the handler but only a
  // reference to the state, which must live as long as the server does.
  auto bind = [&state](auto handler) {
    return [&state, handler](const httplib::Request& request, httplib::Response& response) {
      handler(state, request, response);
    };
  };
  server.Post(route("auth/login"), bind(login));
  server.Post(route("auth/verify"), bind(verify));
  server.Post(route("auth/resend"), bind(resend));
  server.Post(route("auth/logout"), bind(logout));
  server.Post(route("session/webview"), bind(webview));
  server.Get(route("app/update"), bind(update));
  server.Get("/app", bind(web_app));
  server.Get("/download", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(page("Quorvel download", "<h1>Download Quorvel 9.9.9</h1>"), "text/html");
  });
  // httplib tries routes in the order they were added. Registered after the real endpoints, this
  // catches only what they left; registered after the catch-all below, a GET to an unknown
  // endpoint would get a web page with status 200 instead of a JSON 404.
  auto api_missing = [](const httplib::Request&, httplib::Response& response) {
    reply(response, 404, failure("not_found", "No such endpoint."));
  };
  server.Get(R"(/api/.*)", api_missing);
  server.Post(R"(/api/.*)", api_missing);
  // Any other address is a page of the web app, so deep links have somewhere to land.
  server.Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(
        page("Quorvel", "<h1>Quorvel</h1><p>" + html_escape(request.path) + "</p>"), "text/html");
  });
}

}  // namespace devserver
