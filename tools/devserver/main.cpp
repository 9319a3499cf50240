// quorvel-devserver: the stand-in desktop API and web app for development and tests.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "devserver.hpp"

namespace {

constexpr const char* kUsage =
    "usage: quorvel-devserver [--port N] [--tls] [--cert-dir DIR]\n"
    "                         [--update none|optional|mandatory] [--threads N]\n"
    "                         [--public-origin URL] [--print-requests]\n";

// Takes the text only as a whole: from_chars stops at the first character it cannot use, so "80x"
// leaves end short and is refused, as are empty text, negative numbers and values too big for int.
std::optional<int> number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.begin(), text.end(), value);
  if (error != std::errc() || end != text.end() || value < 0) return std::nullopt;
  return value;
}

std::expected<devserver::Options, std::string> parse_arguments(int argc, char** argv) {
  devserver::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    bool has_value = i + 1 < argc;
    std::string_view value = has_value ? argv[i + 1] : "";
    if (argument == "--tls") {
      options.tls = true;
      continue;
    }
    if (argument == "--print-requests") {
      options.print_requests = true;
      continue;
    }
    // This comes before the name is looked at, so an unknown option in last place is also reported
    // as a missing value.
    if (!has_value) return std::unexpected("missing value after " + std::string(argument));
    ++i;
    // A value that fails its check falls through to the last branch, so a bad port and an unknown
    // option get the same message. Port 0 passes.
    if (argument == "--port" && number(value) && *number(value) <= 65535) {
      options.port = *number(value);
    } else if (argument == "--threads" && number(value) && *number(value) > 0) {
      options.threads = *number(value);
    } else if (argument == "--public-origin") {
      options.public_origin = value;
    } else if (argument == "--cert-dir") {
      options.cert_dir = value;
    } else if (argument == "--update" && devserver::parse_update_mode(value)) {
      options.update = *devserver::parse_update_mode(value);
    } else {
      return std::unexpected("bad argument: " + std::string(argument) + " " + std::string(value));
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_arguments(argc, argv);
  if (!options) {
    std::cerr << options.error() << "\n" << kUsage;
    return 2;
  }
  // Signals are taken by sigwait below, so block them before any server thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  // New threads inherit this mask, so a stop signal cannot end the process through its default
  // action before stop() has run.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  auto server = devserver::DevServer::start(*options);
  if (!server) {
    std::cerr << "quorvel-devserver: " << server.error() << "\n";
    return 1;
  }
  // The server already accepts connections here, and the port is the real one even when 0 was
  // asked for. endl flushes, so a script reading a pipe can wait for this line.
  std::cout << "listening on " << (*server)->origin() << std::endl;
  if (options->tls)
    std::cout << "test root: " << (*server)->root_certificate().string() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  (*server)->stop();
  return 0;
}
