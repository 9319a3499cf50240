/*
 * Runs the real server executable as a child process and checks it from outside: the address read
 * from its piped standard output is the one the API request goes to, and its exit status is judged
 * last.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "service/api.hpp"

extern char** environ;

namespace quorvel {
namespace {

// Runs the built quorvel-devserver, reads its first line and stops it with SIGTERM.
TEST(DevserverProgram, PrintsItsAddressServesTheApiAndStopsCleanly) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const char* program = QUORVEL_DEVSERVER_PROGRAM;
  // Port 0 lets the system pick a free port, so the test has to learn the number from the printed
  // line.
  char* argv[] = {const_cast<char*>(program),     const_cast<char*>("--port"),
                  const_cast<char*>("0"),         const_cast<char*>("--update"),
                  const_cast<char*>("mandatory"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
  // The parent's write end is closed next, so that fgets gets end-of-file instead of blocking if
  // the child exits without printing.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  FILE* output = ::fdopen(pipe_fds[0], "r");
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);

  std::smatch match;
  // The match points into this string, which must therefore outlive it.
  std::string first(line);
  ASSERT_TRUE(
      std::regex_match(first, match, std::regex(R"(listening on (http://127\.0\.0\.1:\d+)\n)")))
      << first;
  const std::string origin = match[1];
  auto answer = api_fetch(shell::Json{
      {"args",
       {{"apiUrl", origin + "/api/desktop/v1"}, {"path", "app/update?platform=x&current=0.1.0"}}}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->at("mandatory"), true);

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Death by SIGTERM's default action would make WIFEXITED false, so the program must handle the
  // signal and exit with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::fclose(output);
}

}  // namespace
}  // namespace quorvel
