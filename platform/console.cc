#include "platform/console.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <deque>

#include "platform/console_line_mode.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace platform {

// The device of a test's console: shows nothing; keys come from the test.
class MemoryConsoleDevice : public ConsoleDevice {
 public:
  MemoryConsoleDevice(int rows, Display display) : rows_(rows), display_(display) {}

  bool line_mode() const override { return false; }
  bool color() const override { return display_ == Display::kColor; }
  int rows() const override { return rows_; }
  bool cosmetic_pauses() const override { return false; }
  bool has_keyboard() const override { return !typed_.empty() || !scheduled_.empty(); }

  // Scheduled bytes come only with a real wait for a key, not with a poll
  // or the short wait after an Esc.
  bool ReadInput(int timeout_ms, std::string* bytes) override {
    if (typed_.empty() && (timeout_ms < 0 || timeout_ms >= 50) && !scheduled_.empty()) {
      typed_ = std::move(scheduled_.front());
      scheduled_.pop_front();
    }
    if (typed_.empty()) return false;
    *bytes += typed_;
    typed_.clear();
    return true;
  }
  void DiscardInput() override { typed_.clear(); }

  void Push(std::string_view bytes) { typed_ += bytes; }
  void Schedule(std::string_view bytes) { scheduled_.emplace_back(bytes); }

 private:
  int rows_;
  Display display_;
  std::string typed_;
  std::deque<std::string> scheduled_;
};

namespace {

// Set by Ctrl-C (as a key or as SIGINT); read at the next keyboard read.
volatile std::sig_atomic_t g_break_requested = 0;

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int kEscapeWaitMs = 30;
// Drawing while the program runs is limited to this rate.
constexpr uint64_t kPresentIntervalMs = 40;

Console* g_installed = nullptr;
Console* g_program_console = nullptr;

Console& BuiltInConsole() {
  static Console console(25, Display::kMonochrome);
  return console;
}

void ShutdownProgramConsole() {
  if (g_program_console != nullptr) g_program_console->Shutdown();
  FlushStandardError();
}

extern "C" void OnInterrupt(int) { g_break_requested = 1; }

// Ctrl-C as SIGINT is Ctrl-Break; the stop signals and SIGPIPE are the
// program's (stop_signals.h).
void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  InstallStopHandlers();
}

bool NoColorRequested() {
  auto value = CurrentEnv()->GetVariable("NO_COLOR");
  return value.has_value() && !value->empty();
}

}  // namespace

Console::Console(int rows, Display display)
    : Console(std::make_unique<MemoryConsoleDevice>(rows, display)) {}

Console::Console(std::unique_ptr<ConsoleDevice> device)
    : device_(std::move(device)), screen_(device_->rows()) {
  memory_ = dynamic_cast<MemoryConsoleDevice*>(device_.get());
  screen_.set_scroll_listener([this](const Window& window) { device_->Scrolled(window); });
  device_->Attach(screen_);
}

Console::~Console() {
  if (g_installed == this) g_installed = nullptr;
  if (g_program_console == this) g_program_console = nullptr;
}

void Console::LineOutput(std::string_view text, bool line_end) {
  screen_.LineOutput(text, line_end);
  if (!quiet_) device_->LineText(text, line_end);
}

void Console::Flush() {
  device_->Present(screen_, cursor_visible_);
  last_present_ms_ = CurrentEnv()->MonotonicMillis();
}

void Console::FeedBytes(const std::string& bytes) {
  for (char c : bytes) {
    if (c == 3) {  // Ctrl-C
      RequestBreak();
      continue;
    }
    decoder_.Feed(static_cast<uint8_t>(c));
  }
}

void Console::ReadAvailable(int timeout_ms) {
  std::string bytes;
  if (device_->ReadInput(timeout_ms, &bytes)) FeedBytes(bytes);
  // A sequence that has begun is waited for briefly; an Esc alone is a key.
  while (decoder_.pending()) {
    bytes.clear();
    if (!device_->ReadInput(kEscapeWaitMs, &bytes)) {
      decoder_.Timeout();
      break;
    }
    FeedBytes(bytes);
  }
}

bool Console::KeyWaiting() {
  if (screen_.any_dirty() &&
      CurrentEnv()->MonotonicMillis() - last_present_ms_ >= kPresentIntervalMs) {
    Flush();
  }
  if (g_break_requested) return true;
  if (decoder_.empty() && device_->has_keyboard()) ReadAvailable(0);
  return g_break_requested || !decoder_.empty();
}

int Console::GetKey() {
  if (g_break_requested) HandleBreak();
  if (decoder_.empty()) Flush();
  while (decoder_.empty() && !g_break_requested) {
    if (!device_->has_keyboard()) return 0;
    if (StopRequested()) return kKeyEsc;  // a stop ends the wait as Esc would
    ReadAvailable(-1);
  }
  if (g_break_requested) HandleBreak();
  return decoder_.Take();
}

bool Console::has_keyboard() const { return device_->has_keyboard(); }

bool Console::WaitForKey(int timeout_ms) {
  if (KeyWaiting()) return true;
  if (!device_->has_keyboard()) return false;
  Flush();
  ReadAvailable(timeout_ms);
  return g_break_requested || !decoder_.empty();
}

void Console::RequestBreak() { g_break_requested = 1; }
bool Console::break_requested() { return g_break_requested != 0; }

void Console::HandleBreak() {
  decoder_.Clear();
  device_->DiscardInput();
  g_break_requested = 0;
  LineOutput("^C", true);
  Flush();
  ExitProgram(255);
}

void Console::WaitMilliseconds(uint32_t milliseconds) {
  Flush();
  if (!StopRequested()) CurrentEnv()->SleepMillis(milliseconds);
}

void Console::CosmeticPause(uint32_t milliseconds) {
  if (device_->cosmetic_pauses()) WaitMilliseconds(milliseconds);
}

void Console::PushInput(std::string_view bytes) {
  if (memory_ != nullptr) memory_->Push(bytes);
}

void Console::ScheduleInput(std::string_view bytes) {
  if (memory_ != nullptr) memory_->Schedule(bytes);
}

void Console::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  device_->Present(screen_, cursor_visible_);
  device_->Restore();
}

Console& CurrentConsole() { return g_installed != nullptr ? *g_installed : BuiltInConsole(); }

void SetCurrentConsole(Console* console) { g_installed = console; }

void OpenConsole() {
  if (g_program_console != nullptr) return;
  bool monochrome = NoColorRequested();
  std::unique_ptr<ConsoleDevice> device;
  if (::isatty(STDOUT_FILENO)) device = OpenTerminalDevice(monochrome);
  if (device == nullptr) device = MakeLineModeDevice(STDOUT_FILENO, monochrome);
  // Lives until the process ends; the exit handler gives the terminal back.
  g_program_console = new Console(std::move(device));
  g_installed = g_program_console;
  std::atexit(ShutdownProgramConsole);
  InstallSignalHandlers();
}

void ExitProgram(int exit_code) {
  // A second exit from inside an exit handler (a fatal report while tables
  // are closed at exit) must not run the handlers again.
  static bool exiting = false;
  exit_code = FinalExitCode(exit_code);
  if (exiting) {
    ShutdownProgramConsole();
    std::_Exit(exit_code);
  }
  exiting = true;
  std::exit(exit_code);
}

}  // namespace platform
