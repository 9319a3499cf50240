#pragma once

#include <expected>
#include <functional>
#include <string>

namespace quorvel::testing {

struct ChildFailure {
  bool unavailable = false;  // this machine cannot give the child its own network
  std::string text;
};

// Runs `body` in a child process that has a network and a view of /etc of its own: its only
// name server, 127.0.0.1 port 53, takes every query and never answers, and the system's
// resolver waits 20 s for it before it gives up. `body` gets the server's socket, to see
// queries arrive (it never reads them). Returns what `body` returned, or why such a child
// cannot be had here (no user namespaces) or how it ended.
std::expected<std::string, ChildFailure> with_silent_name_server(
    const std::function<std::string(int server)>& body);

}  // namespace quorvel::testing
