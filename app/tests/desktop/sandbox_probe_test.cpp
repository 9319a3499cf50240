// Whether the web engine's sandbox can start: the trial run of bwrap against the real one and
// against stand-ins that fail in the ways a system can (missing, namespaces refused, killed,
// hanging), and the bus proxy's presence. The sandbox around a real web process, and the
// program's start without it, are covered end to end.
#include "sandbox.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "posix/unique_fd.hpp"
#include "scratch_dir.hpp"

namespace shell::gtk {
namespace {

using quorvel::desktop_testing::ScratchDir;

// An executable shell script in dir, returning its path.
std::string script(const ScratchDir& dir, const std::string& name, const std::string& body) {
  std::string path = (dir.path() / name).string();
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(SandboxProbe, TheSystemsBwrapAndProxyCanStartTheSandbox) {
  SandboxProbe probe(QUORVEL_BWRAP, QUORVEL_DBUS_PROXY);
  auto result = probe.result();
  EXPECT_TRUE(result.has_value()) << result.error();
}

TEST(SandboxProbe, ABwrapThatCannotStartItGivesItsReason) {
  ScratchDir dir;
  const std::string missing = (dir.path() / "no-bwrap").string();
  struct Case {
    std::string bwrap;
    std::string reason;
  } cases[] = {
      {missing, "Failed to execute child process “" + missing + "” (No such file or directory)"},
      {script(dir, "refused",
              "echo 'bwrap: No permissions to create a new namespace, likely because the kernel "
              "does not allow non-privileged user namespaces.' >&2\necho second line >&2\nexit 1"),
       dir.path().string() +
           "/refused cannot create the sandbox: bwrap: No permissions to create a new "
           "namespace, likely because the kernel does not allow non-privileged user namespaces."},
      {script(dir, "silent", "exit 3"),
       dir.path().string() + "/silent cannot create the sandbox: exit status 3"},
      {script(dir, "killed", "kill -9 $$"),
       dir.path().string() + "/killed cannot create the sandbox: ended by signal 9"},
      // It must not hold the window's start for long; killed, it leaves nothing behind.
      {script(dir, "hanging", "exec sleep 60"),
       dir.path().string() + "/hanging did not finish within two seconds"},
  };
  for (const auto& [bwrap, reason] : cases) {
    SandboxProbe probe(bwrap, "/bin/sh");
    auto result = probe.result();
    ASSERT_FALSE(result.has_value()) << bwrap;
    EXPECT_EQ(result.error(), reason);
  }
}

// The trial gets no descriptor of the program's but its standard ones: not even one opened
// without close-on-exec.
TEST(SandboxProbe, TheTrialInheritsOnlyStandardDescriptors) {
  ScratchDir dir;
  posix::UniqueFd open_one(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(open_one);
  const std::string lister = script(dir, "lister", "ls /proc/self/fd >&2; exit 1");
  // ls's own listing descriptor shows too; it is the only one past the standard three.
  auto reason = SandboxProbe(lister, "/bin/sh").result().error();
  const std::string prefix = lister + " cannot create the sandbox: ";
  ASSERT_TRUE(reason.starts_with(prefix)) << reason;
  EXPECT_EQ(reason.substr(prefix.size()), "0") << "first of the child's descriptors";
  SandboxProbe counter(script(dir, "counter", "ls /proc/self/fd | wc -l >&2; exit 1"), "/bin/sh");
  EXPECT_EQ(counter.result().error(),
            dir.path().string() + "/counter cannot create the sandbox: 4");
}

TEST(SandboxProbe, TheBusProxyMustBeThere) {
  ScratchDir dir;
  const std::string works = script(dir, "works", "exit 0");
  EXPECT_TRUE(SandboxProbe(works, "/bin/sh").result().has_value());
  const std::string proxy = (dir.path() / "no-proxy").string();
  EXPECT_EQ(SandboxProbe(works, proxy).result().error(), proxy + " is missing");
  // Present but not a program.
  std::ofstream(dir.path() / "plain") << "text\n";
  const std::string plain = (dir.path() / "plain").string();
  EXPECT_EQ(SandboxProbe(works, plain).result().error(), plain + " is missing");
}

// An engine built with bare names runs them through PATH; so does the trial.
TEST(SandboxProbe, BareNamesAreLookedUpThroughPath) {
  ScratchDir dir;
  script(dir, "quorvel-test-bwrap", "exit 0");
  script(dir, "quorvel-test-proxy", "exit 0");
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (dir.path().string() + ":" + path).c_str(), 1);
  EXPECT_TRUE(SandboxProbe("quorvel-test-bwrap", "quorvel-test-proxy").result().has_value());
  EXPECT_FALSE(SandboxProbe("quorvel-test-bwrap", "quorvel-test-absent").result().has_value());
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(SandboxProbe("quorvel-test-bwrap", "/bin/sh").result().has_value());
}

}  // namespace
}  // namespace shell::gtk
