// The end of a process while .NET threads raise events whose native handler makes requests: each way of
// ending, twenty runs of a child program, each ending normally with nothing on its error output (no crash
// report of Mono's, no sanitizer report). Likewise the end of threads that make requests after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  bool hung = false;
  std::string errors;
};

Outcome RunChild(std::string aProgram, const std::string& aHow, const std::string& aErrorFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, aErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  char* argv[] = {aProgram.data(), const_cast<char*>(aHow.c_str()), nullptr};
  // The leak checker's table of the suppressions it used is no report: it stays out of the output.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0)
      environment.emplace_back(*e);
  const char* lsan = std::getenv("LSAN_OPTIONS");
  environment.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                        "print_suppressions=0");
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  Outcome out;
  if (posix_spawn(&pid, aProgram.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
    // A child that hangs (as one may after a crash report) is stopped, and fails the run, instead of
    // holding up the test until its time-out.
    bool ended = false;
    for (int i = 0; i < 12000 && !ended; ++i) {
      ended = waitpid(pid, &out.status, WNOHANG) == pid;
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &out.status, 0);
      out.hung = true;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream f(aErrorFile);
  std::stringstream text;
  text << f.rdbuf();
  out.errors = text.str();
  return out;
}

void ExpectCleanEnd(const Outcome& aRun, const std::string& aWhich) {
  ASSERT_FALSE(aRun.hung) << aWhich << ": the program did not end\n" << aRun.errors;
  ASSERT_TRUE(WIFEXITED(aRun.status) && WEXITSTATUS(aRun.status) == 0)
      << aWhich << ": status " << aRun.status
      << (WIFSIGNALED(aRun.status) ? " (signal " + std::to_string(WTERMSIG(aRun.status)) + ")" : "") << "\n"
      << aRun.errors;
  ASSERT_EQ(aRun.errors, "") << aWhich;
}

class EndOfProcess : public ::testing::TestWithParam<const char*> {};

TEST_P(EndOfProcess, WhileEventsMakeRequests) {
  const std::string how = GetParam();
  const std::string errorFile = ::testing::TempDir() + "exit-child-" + std::to_string(::getpid()) + ".err";
  for (int run = 1; run <= 20; ++run) {
    ExpectCleanEnd(RunChild(DUVOLEN_EXIT_CHILD, how, errorFile), how + ", run " + std::to_string(run));
    if (HasFatalFailure())
      break;
  }
  std::remove(errorFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(Ways, EndOfProcess, ::testing::Values("return", "exit", "finalize-return"),
                         [](const auto& aInfo) {
                           std::string name = aInfo.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

} // namespace

namespace {

// Requests from destructors of thread-exit keys made after the threads' first requests: they run after
// the middle library and Mono let the thread go, and each must still be answered.
TEST(EndOfThread, RequestsFromTheLastDestructorsAreAnswered) {
  const std::string errorFile =
      ::testing::TempDir() + "thread-end-child-" + std::to_string(::getpid()) + ".err";
  for (int run = 1; run <= 5; ++run) {
    ExpectCleanEnd(RunChild(DUVOLEN_THREAD_END_CHILD, "", errorFile), "run " + std::to_string(run));
    if (HasFatalFailure())
      break;
  }
  std::remove(errorFile.c_str());
}

} // namespace
