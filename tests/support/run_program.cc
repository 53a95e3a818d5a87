#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace startup_testing {

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::string& directory,
                         const std::map<std::string, std::string>& environment) {
  std::vector<std::string> env_strings;
  if (environment.find("PATH") == environment.end()) env_strings.push_back("PATH=/usr/bin:/bin");
  for (const auto& [name, value] : environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{path};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  return RunForked([&](int output) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    close(output);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  });
}

ProgramResult RunForked(const std::function<void(int output)>& child_body) {
  ProgramResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    child_body(out[1]);
    _exit(99);
  }
  close(out[1]);
  result.output = ReadToEnd(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace startup_testing
