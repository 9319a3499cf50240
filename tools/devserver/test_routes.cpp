// Routes under /__test/ with which tests make the server answer in odd ways.
#include <chrono>
#include <thread>

#include "state.hpp"

namespace devserver {

namespace {

using nlohmann::json;
// Upper bound on what one provider call builds for the huge answer, so a body of any size is made
// piece by piece and never held whole.
constexpr std::size_t kChunk = 64 * 1024;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Gives the fallback when the parameter is absent, has no leading number or does not fit a long.
// Trailing text is ignored, so "12abc" reads as 12, and a negative number comes back as it is.
long number_param(const httplib::Request& request, const char* name, long fallback) {
  if (!request.has_param(name)) return fallback;
  try {
    return std::stol(request.get_param_value(name));
  } catch (const std::exception&) {
    return fallback;
  }
}

// One handler under five methods, so a redirect that keeps the method, such as a 307 after a POST,
// still finds its route.
void on_every_method(httplib::Server& server, const std::string& pattern, const Handler& handler) {
  server.Get(pattern, handler);
  server.Post(pattern, handler);
  server.Put(pattern, handler);
  server.Patch(pattern, handler);
  server.Delete(pattern, handler);
}

// What arrived, so tests can look at the request on the wire.
void echo(const httplib::Request& request, httplib::Response& response) {
  // An array of pairs rather than an object, so a header sent twice shows up twice.
  json headers = json::array();
  for (const auto& [name, value] : request.headers) {
    // httplib adds these four itself; they were never on the wire.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    headers.push_back({name, value});
  }
  // The peer port lets a test tell whether two requests came over the same connection.
  json data = {{"method", request.method},
               {"target", request.target},
               {"headers", headers},
               {"body", request.body},
               {"peer_port", request.remote_port}};
  // Dumped here and not through reply(), because the body may hold any bytes: the default dump
  // throws on invalid UTF-8, while this one puts a replacement character in its place.
  response.set_content(success(data).dump(-1, ' ', false, json::error_handler_t::replace),
                       "application/json");
}

// Status, Content-Type (up to two) and body exactly as asked; no Content-Type when none given.
void status(const httplib::Request& request, httplib::Response& response) {
  response.status = static_cast<int>(number_param(request, "code", 200));
  for (const char* name : {"type", "type2"}) {
    if (request.has_param(name))
      response.headers.emplace("Content-Type", request.get_param_value(name));
  }
  // Assigned directly, since set_content would bring a Content-Type of its own.
  response.body = request.get_param_value("body");
}

// Sleeps in steps of 5 ms and looks at the stopping flag between them. stop() sets that flag
// before it waits for the server, so a long sleep does not hold up the shutdown. Zero or less
// returns at once.
void sleep_unless_stopping(const DevServer::State& state, long milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!state.stopping && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// N redirects on the same server, then the echo.
void redirect_chain(const httplib::Request& request, httplib::Response& response) {
  // The count travels in the address, so the server keeps no state between hops: hops=2 redirects
  // to hops=1, then to hops=0, which echoes, three requests in all. The code is passed along so
  // that each hop uses the same status.
  long hops = number_param(request, "hops", 0);
  long code = number_param(request, "code", 302);
  if (hops <= 0) return echo(request, response);
  response.set_redirect(
      "/__test/redirect?hops=" + std::to_string(hops - 1) + "&code=" + std::to_string(code),
      static_cast<int>(code));
}

// One redirect to the same port under the other name of the loopback host.
void cross_host(const DevServer::State& state, const httplib::Request& request,
                httplib::Response& response) {
  // Any Host that does not start with the numeric address, a missing one included, is sent to
  // 127.0.0.1. The test certificate names both hosts by default, so the redirect works over TLS
  // too.
  bool numeric = request.get_header_value("Host").starts_with("127.0.0.1");
  std::string target = state.scheme + "://" + (numeric ? "localhost" : "127.0.0.1") + ":" +
                       std::to_string(state.port) + "/__test/echo";
  response.set_redirect(target, static_cast<int>(number_param(request, "code", 302)));
}

// One redirect to any address, given whole in `url`.
void redirect_to(const httplib::Request& request, httplib::Response& response) {
  response.set_redirect(request.get_param_value("url"),
                        static_cast<int>(number_param(request, "code", 302)));
}

// Declares `declared` bytes, sends `bytes` of them, then drops the connection.
void reset_mid_body(const httplib::Request& request, httplib::Response& response) {
  auto declared = static_cast<std::size_t>(number_param(request, "declared", 4096));
  auto sent = static_cast<std::size_t>(number_param(request, "bytes", 16));
  // With the defaults the first call, at offset 0, writes 16 of 4096 bytes; the next comes at
  // offset 16 and returns false, which makes httplib give up the connection. The break needs
  // `bytes` below `declared`.
  response.set_content_provider(declared, "application/json",
                                [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                  if (offset >= sent) return false;
                                  std::string part(sent - offset, ' ');
                                  // There is at least one byte to set here, as an offset at or
                                  // past the end has already returned.
                                  part[0] = '{';
                                  sink.write(part.data(), part.size());
                                  return true;
                                });
}

// A success envelope of exactly `bytes` bytes, with or without a declared length.
void huge(const httplib::Request& request, httplib::Response& response) {
  auto total = static_cast<std::size_t>(number_param(request, "bytes", 1024));
  const std::string head = R"({"ok":true,"data":")";
  const std::string tail = R"("})";
  // Head and tail take 19 + 2 bytes, so a smaller request still gets a complete 21-byte envelope;
  // bytes=1024 leaves 1003 for the filler.
  total = std::max(total, head.size() + tail.size());
  // The bytes depend on the offset alone, so both ways of sending give the same body however it is
  // cut up. Captured by value, because the providers run after this handler has returned.
  auto piece = [head, tail, total](std::size_t offset, std::size_t limit) {
    std::string out;
    for (std::size_t at = offset; at < total && out.size() < limit; ++at) {
      if (at < head.size()) {
        out += head[at];
      } else if (at >= total - tail.size()) {
        out += tail[at - (total - tail.size())];
      } else {
        out += 'x';
      }
    }
    return out;
  };
  if (request.get_param_value("chunked") == "1") {
    // Shared because httplib keeps the provider as a copyable std::function and calls it after
    // this function has returned; the position has to last across those calls.
    auto offset = std::make_shared<std::size_t>(0);
    response.set_chunked_content_provider(
        "application/json", [piece, total, offset](std::size_t, httplib::DataSink& sink) {
          if (*offset >= total) {
            // Sends the closing chunk; without it the client would go on waiting for more.
            sink.done();
            return true;
          }
          std::string part = piece(*offset, kChunk);
          *offset += part.size();
          return sink.write(part.data(), part.size());
        });
    return;
  }
  response.set_content_provider(
      total, "application/json",
      [piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // httplib asks for all that is left; a shorter piece is fine, as it calls again from the
        // new offset.
        std::string part = piece(offset, std::min(length, kChunk));
        return sink.write(part.data(), part.size());
      });
}

}  // namespace

// The handlers run on the server's worker threads and hold the state by reference, so it must
// outlive the server's loop. The port is still unset at this point and is read only when a request
// comes.
void add_test_routes(httplib::Server& server, DevServer::State& state) {
  on_every_method(server, "/__test/echo", echo);
  // Status and slow answers also below the desktop API, the only place the program's
  // api_fetch goes.
  for (const char* prefix : {"", "/api/desktop/v1"})
    on_every_method(server, std::string(prefix) + "/__test/status", status);
  on_every_method(server, "/__test/redirect", redirect_chain);
  on_every_method(server, "/__test/redirect-to", redirect_to);
  on_every_method(server, "/__test/cross-host",
                  [&state](const httplib::Request& request, httplib::Response& response) {
                    cross_host(state, request, response);
                  });
  on_every_method(server, "/__test/reset", reset_mid_body);
  on_every_method(server, "/__test/huge", huge);
  for (const char* prefix : {"", "/api/desktop/v1"}) {
    on_every_method(server, std::string(prefix) + "/__test/slow",
                    [&state](const httplib::Request& request, httplib::Response& response) {
                      // The wait occupies one worker of the pool throughout, so as many slow
                      // requests as there are threads keep other requests waiting.
                      long milliseconds = number_param(request, "ms", 1000);
                      sleep_unless_stopping(state, milliseconds);
                      reply(response, 200, success({{"slept", milliseconds}}));
                    });
  }
  on_every_method(server, "/__test/set-cookie",
                  [](const httplib::Request&, httplib::Response& response) {
                    response.set_header("Set-Cookie", "quorvel_test=1; Path=/");
                    // The echo then shows whether the client kept the cookie and sent it back.
                    response.set_redirect("/__test/echo", 302);
                  });
  server.Post("/__test/expire-all", [&state](const httplib::Request&, httplib::Response& response) {
    state.accounts.expire_all();
    reply(response, 200, success(nullptr));
  });
  server.Post(
      "/__test/update", [&state](const httplib::Request& request, httplib::Response& response) {
        // A missing or unknown mode is answered with 400 and leaves the current one in place.
        auto mode = parse_update_mode(request.get_param_value("mode"));
        if (!mode)
          return reply(response, 400, failure("invalid_mode", "none, optional or mandatory"));
        state.update = *mode;
        reply(response, 200, success(nullptr));
      });
  // The pending code of an address, for end-to-end tests that cannot read the output.
  server.Get("/__test/code",
             [&state](const httplib::Request& request, httplib::Response& response) {
               auto code = state.accounts.last_code(request.get_param_value("email"));
               if (!code) return reply(response, 404, failure("no_code", "No code pending."));
               reply(response, 200, success({{"code", *code}}));
             });
}

}  // namespace devserver
