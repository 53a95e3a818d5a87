#include "platform/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

namespace platform {

bool TerminfoSetUp(int fd) {
  int error = 0;
  return setupterm(nullptr, fd, &error) == OK;
}

std::string TerminfoString(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

int TerminfoNumber(const char* name) {
  int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

std::string TerminfoParam(const std::string& capability, int first, int second) {
  const char* result = tiparm(capability.c_str(), first, second);
  return result == nullptr ? std::string() : std::string(result);
}

}  // namespace platform
