#include "platform/console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "platform/console_line_mode.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/text_encoding.h"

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

  // Bytes scheduled without a time come only with a real wait for a key,
  // not with a poll or the wait for the rest of an escape sequence. Bytes
  // scheduled `after_ms` come with any wait at least that long.
  bool ReadInput(int timeout_ms, std::string* bytes) override {
    if (typed_.empty() && !scheduled_.empty()) {
      const Scheduled& next = scheduled_.front();
      bool arrives = next.after_ms < 0 ? !sequence_wait_ && (timeout_ms < 0 || timeout_ms >= 50)
                                       : timeout_ms < 0 || timeout_ms >= next.after_ms;
      if (arrives) {
        typed_ = next.bytes;
        scheduled_.pop_front();
      }
    }
    if (typed_.empty()) return false;
    *bytes += typed_;
    typed_.clear();
    return true;
  }
  void DiscardInput() override { typed_.clear(); }

  void Push(std::string_view bytes) { typed_ += bytes; }
  void Schedule(std::string_view bytes, int after_ms) {
    scheduled_.push_back({std::string(bytes), after_ms});
  }
  void set_sequence_wait(bool on) { sequence_wait_ = on; }

 private:
  int rows_;
  Display display_;
  struct Scheduled {
    std::string bytes;
    int after_ms;  // -1: at the next wait for a key
  };
  std::string typed_;
  std::deque<Scheduled> scheduled_;
  bool sequence_wait_ = false;
};

namespace {

// Set by Ctrl-C (as a key or as SIGINT); read at the next keyboard read.
volatile std::sig_atomic_t g_break_requested = 0;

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

// Where the program's name comes from for a notice on standard error.
const char* ProgramName() { return program_invocation_short_name; }

bool NoColorRequested() {
  auto value = CurrentEnv()->GetVariable("NO_COLOR");
  return value.has_value() && !value->empty();
}

}  // namespace

Console::Console(int rows, Display display)
    : Console(std::make_unique<MemoryConsoleDevice>(rows, display)) {}

int EscapeDelayMs(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->size() > 6) return kDefaultEscapeDelayMs;
  int ms = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return kDefaultEscapeDelayMs;
    ms = ms * 10 + (c - '0');
  }
  return ms;
}

Console::Console(std::unique_ptr<ConsoleDevice> device)
    : device_(std::move(device)),
      screen_(device_->rows()),
      escape_wait_ms_(EscapeDelayMs(CurrentEnv()->GetVariable("ESCDELAY"))) {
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
  if (memory_ != nullptr) memory_->set_sequence_wait(true);
  while (decoder_.pending()) {
    bytes.clear();
    if (!device_->ReadInput(escape_wait_ms_, &bytes)) {
      decoder_.Timeout();
      break;
    }
    FeedBytes(bytes);
  }
  if (memory_ != nullptr) memory_->set_sequence_wait(false);
}

bool Console::KeyWaiting() {
  // A poll brings a shown screen up to date at most every 40 ms. Line mode
  // shows no screen and has no keyboard: its poll, once per record of a
  // walk, reads no clock.
  if (!device_->line_mode() && screen_.any_dirty() &&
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
  if (memory_ != nullptr) memory_->Schedule(bytes, -1);
}

void Console::ScheduleInput(std::string_view bytes, int after_ms) {
  if (memory_ != nullptr) memory_->Schedule(bytes, after_ms);
}

void Console::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  device_->Present(screen_, cursor_visible_);
  device_->Restore();
}

Console& CurrentConsole() { return g_installed != nullptr ? *g_installed : BuiltInConsole(); }

void SetCurrentConsole(Console* console) { g_installed = console; }

void OpenConsole(int min_rows) {
  if (g_program_console != nullptr) return;
  // The locale's character set decides how the terminal shows glyphs and how
  // command-line texts are read (text_encoding.h).
  UseLocaleEncoding();
  bool monochrome = NoColorRequested();
  std::unique_ptr<ConsoleDevice> device;
  if (::isatty(STDOUT_FILENO)) {
    int too_few_rows = 0;
    device = OpenTerminalDevice(monochrome, min_rows, &too_few_rows);
    if (too_few_rows != 0) {
      std::fprintf(stderr,
                   "%s: the terminal has %d rows, the screen needs at least %d; running in line "
                   "mode\n",
                   ProgramName(), too_few_rows, min_rows);
    }
  }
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
