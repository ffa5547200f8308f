/*
 * Runs a child with its three standard streams on pipes, moves all data in one poll loop and then
 * collects the exit status. Serving input and both outputs together keeps parent and child from
 * blocking each other on a full pipe. The loop ends when both outputs reach end of file, even if
 * input is left over.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace velmo::test {
namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // A child that exits without reading would otherwise kill the test process; now write fails
  // instead. The setting stays in force and the child inherits it.
  signal(SIGPIPE, SIG_IGN);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] left open here would keep the child from ever seeing the end of its input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const auto& [name, value] : options.setEnv) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unsetEnv) unsetenv(name.c_str());
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Does not search PATH, so argv[0] must be a path; it returns only on failure.
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held a write end, read would never report end of file.
  close(out[1]);
  close(err[1]);
  set_nonblocking(in[1]);
  set_nonblocking(out[0]);
  set_nonblocking(err[0]);

  ProcessResult result;
  std::size_t written = 0;
  bool inOpen = true, outOpen = true, errOpen = true;
  if (input.empty()) {
    close(in[1]);
    inOpen = false;
  }
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    int inIdx = -1, outIdx = -1, errIdx = -1;
    if (inOpen) {
      fds[n] = {in[1], POLLOUT, 0};
      inIdx = n++;
    }
    if (outOpen) {
      fds[n] = {out[0], POLLIN, 0};
      outIdx = n++;
    }
    if (errOpen) {
      fds[n] = {err[0], POLLIN, 0};
      errIdx = n++;
    }
    if (poll(fds, n, -1) < 0) continue;
    if (inIdx >= 0 && fds[inIdx].revents) {
      std::size_t chunk = input.size() - written;
      // 10 bytes with writeChunk 4 go out as 4, 4 and 2.
      if (options.writeChunk > 0 && chunk > options.writeChunk) chunk = options.writeChunk;
      const ssize_t w = write(in[1], input.data() + written, chunk);
      if (w > 0) written += static_cast<std::size_t>(w);
      // A child that closes its input early just ends the feeding.
      if (w < 0 || written == input.size()) {
        close(in[1]);
        inOpen = false;
      }
    }
    auto drain = [](int fd, std::string& into, bool& open) {
      char buf[65536];
      const ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0)
        into.append(buf, static_cast<std::size_t>(r));
      else if (r == 0) {
        close(fd);
        open = false;
      }
    };
    if (outIdx >= 0 && fds[outIdx].revents) drain(out[0], result.out, outOpen);
    if (errIdx >= 0 && fds[errIdx].revents) drain(err[0], result.err, errOpen);
  }
  if (inOpen) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace velmo::test
