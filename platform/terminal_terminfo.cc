#include "platform/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

namespace platform {
namespace {

// Where tputs puts its characters: tputs takes a plain function, so the
// target string is handed over through this pointer for the length of a call.
std::string* g_tputs_target = nullptr;

int PutToTarget(int c) {
  g_tputs_target->push_back(static_cast<char>(c));
  return c;
}

std::string Padded(const char* capability) {
  std::string out;
  if (capability == nullptr) return out;
  g_tputs_target = &out;
  tputs(capability, 1, PutToTarget);
  g_tputs_target = nullptr;
  return out;
}

}  // namespace

bool TerminfoSetUp(int fd) {
  int error = 0;
  return setupterm(nullptr, fd, &error) == OK;
}

std::string TerminfoString(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

std::string TerminfoOutput(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return Padded(value);
}

int TerminfoNumber(const char* name) {
  int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

std::string TerminfoParam(const std::string& capability, int first, int second) {
  return Padded(tiparm(capability.c_str(), first, second));
}

}  // namespace platform
