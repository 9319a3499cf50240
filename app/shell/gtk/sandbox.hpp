#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "posix/unique_fd.hpp"

namespace shell::gtk {

// Whether the engine's web-process sandbox (bubblewrap, with xdg-dbus-proxy for the session
// bus) can start on this system. The engine does not fall back by itself: with the sandbox
// on and a bwrap that cannot create its namespaces, the first page ends the whole program.
// So bwrap is tried once, as the engine will run it, before the web context is made.
//
// The try runs in the background from start() on, beside GTK's own start, and result()
// waits for it (a few tens of milliseconds; at most two seconds for a bwrap that hangs).
class SandboxProbe {
 public:
  // bwrap and xdg-dbus-proxy where this engine build runs them: a path with a slash as is, a
  // bare name through PATH.
  SandboxProbe(std::string bwrap, std::string dbus_proxy);
  SandboxProbe(const SandboxProbe&) = delete;
  SandboxProbe& operator=(const SandboxProbe&) = delete;
  ~SandboxProbe();

  // Nothing when the sandbox can start; otherwise why not, as a short text. Once.
  std::expected<void, std::string> result();

 private:
  std::expected<void, std::string> wait_for_bwrap();
  std::expected<void, std::string> answer();

  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

  std::string bwrap_;
  std::string dbus_proxy_;
  std::string spawn_error_;  // when bwrap could not even be started
  GPid pid_ = 0;
  posix::UniqueFd stderr_;  // bwrap's error output
};

// The probe for this build's bwrap and xdg-dbus-proxy.
SandboxProbe probe_engine_sandbox();

// The engine's own switch that turns its sandbox off, read from the environment.
inline constexpr const char* kEngineSandboxSwitch = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// Why the engine will run web processes without its sandbox although the context asks for
// it (its switch in the environment), or nothing.
std::optional<std::string> engine_switched_off();

// Turns the web-process sandbox on for a context that has started no web process yet, or,
// when it cannot start, leaves it off; either way, when pages will run without it, says
// why once on standard error.
void enable_sandbox(WebKitWebContext* context, const std::expected<void, std::string>& possible);

}  // namespace shell::gtk
