/*
 * Runs child processes and takes Linux's own measurements for the tests. RunProgram and
 * PeakGrowthMiB both fork, receive the child's result through a pipe and then reap the child;
 * OpenDescriptors and HeapInUse look at the calling process itself.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "process.h"

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* out) {
  int pipe_fds[2];
  // The flag closes both pipe ends at exec; the copy that dup2 makes as descriptor 1 does not
  // carry it and stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return -1;
  }
  out->clear();
  char buf[4096];
  // Read to the end before waiting: a child that has filled the pipe would block in its write and
  // never exit.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SystemHasFifos() { return true; }

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool SystemMeasuresPeakMemory() { return true; }

long PeakGrowthMiB(const std::function<void()>& work) {
  // VmHWM is the peak resident size in kB, or -1 here when the line is not found.
  const auto peak_kib = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1L;
  };
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // Start the peak afresh at the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = peak_kib();
    work();
    const long growth = (peak_kib() - before) / 1024;
    if (::write(pipe_fds[1], &growth, sizeof growth) != sizeof growth) std::_Exit(1);
    // Skips the exit handlers and static destructors copied from the parent.
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  long growth = -1;
  // A child that dies during the work writes nothing, so the read comes up short and the answer is
  // -1.
  if (::read(pipe_fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return growth;
}

long OpenDescriptors() {
  long n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool SystemMeasuresHeap() { return true; }

std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  // Large blocks that malloc maps directly are counted only in hblkhd.
  return m.uordblks + m.hblkhd;
}
