#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/console_cp437.h"
#include "platform/env.h"
#include "platform/stop_signals.h"
#include "platform/terminal_terminfo.h"

namespace platform {
namespace {

// False when the terminal took not all of it (hung up, gone).
bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Set by SIGWINCH; the device redraws at its next chance.
volatile std::sig_atomic_t g_resized = 0;

extern "C" void OnWindowChange(int) { g_resized = 1; }

// The terminal's size: the window size of the descriptor, else terminfo's
// lines and cols, else 80 x 25.
void TerminalSize(int fd, int* rows, int* columns) {
  *rows = 25;
  *columns = 80;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    *rows = size.ws_row;
    *columns = size.ws_col;
    return;
  }
  int r = TerminfoNumber("lines");
  int c = TerminfoNumber("cols");
  if (r > 0) *rows = r;
  if (c > 0) *columns = c;
}

// The locale's character set (LC_CTYPE, set up by the console) is UTF-8.
bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The locale's character set is plain ASCII (the C locale).
bool LocaleIsAscii() { return std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0; }

class TerminalDevice : public ConsoleDevice {
 public:
  TerminalDevice(int out_fd, int in_fd, bool own_in_fd, bool monochrome, int rows, int columns)
      : out_fd_(out_fd), in_fd_(in_fd), own_in_fd_(own_in_fd) {
    cup_ = TerminfoString("cup");
    csr_ = TerminfoString("csr");
    el_ = TerminfoOutput("el");
    sgr0_ = TerminfoOutput("sgr0");
    if (sgr0_.empty()) sgr0_ = "\x1b[0m";
    bold_ = TerminfoOutput("bold");
    rev_ = TerminfoOutput("rev");
    setaf_ = TerminfoString("setaf");
    setab_ = TerminfoString("setab");
    civis_ = TerminfoOutput("civis");
    cnorm_ = TerminfoOutput("cnorm");
    u7_ = TerminfoOutput("u7");
    if (u7_.empty()) u7_ = "\x1b[6n";
    has_eat_newline_glitch_ = TerminfoFlag("xenl");
    clear_ = TerminfoOutput("clear");

    int colours = TerminfoNumber("colors");
    color_ = !monochrome && colours >= 8 && !setaf_.empty() && !setab_.empty();
    sixteen_colours_ = colours >= 16;
    utf8_ = LocaleIsUtf8();
    if (!utf8_) SetUpFallbackGlyphs();

    term_rows_ = rows;
    term_cols_ = columns;
    model_rows_ = rows;
    shadow_.assign(static_cast<std::size_t>(model_rows_ * ScreenModel::kColumns), Cell{});
    attribute_sgr_.resize(256);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnWindowChange;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    EnterRawMode();
  }

  ~TerminalDevice() override {
    if (own_in_fd_ && in_fd_ >= 0) ::close(in_fd_);
  }

  bool line_mode() const override { return false; }
  bool color() const override { return color_; }
  int rows() const override { return model_rows_; }
  bool cosmetic_pauses() const override { return true; }
  bool has_keyboard() const override { return in_fd_ >= 0 && !keyboard_gone_; }

  void Attach(ScreenModel& screen) override {
    screen_ = &screen;
    int row = term_rows_;
    int column = 1;
    QueryCursor(&row, &column);
    screen.SetCursorPos(std::min(column, ScreenModel::kColumns), std::min(row, screen.rows()));
  }

  void Scrolled(const Window& window) override {
    // Scroll the terminal itself when the window spans whole rows, so that
    // what the shell left on the screen moves along with the drawn cells.
    if (window.left != 1 || window.right != ScreenModel::kColumns) return;
    if (window.bottom > term_rows_) return;
    bool whole_screen = window.top == 1 && window.bottom == term_rows_;
    if (!whole_screen && csr_.empty()) return;
    SetAttribute(0x07);
    if (!whole_screen) out_ += TerminfoParam(csr_, window.top - 1, window.bottom - 1);
    out_ += TerminfoParam(cup_, window.bottom - 1, 0);
    out_ += '\n';
    if (!whole_screen) out_ += TerminfoParam(csr_, 0, term_rows_ - 1);
    cursor_row_ = 0;  // unknown after a scroll region change
    for (int row = window.top; row < window.bottom; ++row) {
      for (int col = 1; col <= ScreenModel::kColumns; ++col)
        shadow(row, col) = shadow(row + 1, col);
    }
    for (int col = 1; col <= ScreenModel::kColumns; ++col) shadow(window.bottom, col) = Cell{};
  }

  void Present(ScreenModel& screen, bool cursor_visible) override {
    cursor_wanted_ = cursor_visible;
    if (g_resized) Resize(screen);
    // The cursor goes away before anything is drawn, and comes back after.
    if (!cursor_visible && cursor_shown_) {
      out_ += civis_;
      cursor_shown_ = false;
    }
    int last_row = std::min(screen.rows(), term_rows_);
    int last_col = std::min(ScreenModel::kColumns, term_cols_);
    if (screen.any_dirty()) {
      for (int row = 1; row <= last_row; ++row) {
        if (!screen.row_dirty(row)) continue;
        bool drew_last_column = false;
        for (int col = 1; col <= last_col; ++col) {
          const Cell& cell = screen.cell(row, col);
          Cell& drawn = shadow(row, col);
          if (!cell.known || cell == drawn) continue;
          // Without the newline glitch, the bottom-right cell would scroll.
          if (row == term_rows_ && col == term_cols_ && !has_eat_newline_glitch_) continue;
          MoveTo(row, col);
          SetAttribute(cell.attribute);
          AppendGlyph(cell.character);
          drawn = cell;
          if (col == ScreenModel::kColumns) drew_last_column = true;
        }
        if (drew_last_column && term_cols_ > ScreenModel::kColumns && !el_.empty()) {
          // Columns beyond the PC screen are cleared to the terminal's own colours.
          SetAttribute(0x07);
          out_ += el_;
        }
      }
      screen.ClearDirty();
    }
    MoveTo(std::min(screen.CursorScreenRow(), term_rows_),
           std::min(screen.CursorScreenColumn(), term_cols_));
    if (cursor_visible && !cursor_shown_) {
      out_ += cnorm_;
      cursor_shown_ = true;
    }
    WriteOut();
  }

  bool ReadInput(int timeout_ms, std::string* bytes) override {
    if (g_resized && screen_ != nullptr) Present(*screen_, cursor_wanted_);
    if (!typed_ahead_.empty()) {
      *bytes += typed_ahead_;
      typed_ahead_.clear();
      return true;
    }
    if (!has_keyboard()) return false;
    pollfd p{in_fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    // Nothing, or a signal: the caller checks for Ctrl-Break or a stop.
    if (ready <= 0) return false;
    char buffer[64];
    ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
      // The terminal went away (hang-up, end of input): no more keys will come.
      keyboard_gone_ = true;
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  void DiscardInput() override {
    typed_ahead_.clear();
    if (in_fd_ >= 0) ::tcflush(in_fd_, TCIFLUSH);
  }

  void Restore() override {
    LeaveLineDrawing();
    SetAttribute(0x07);
    if (screen_ != nullptr) PlaceCursorForShell(*screen_);
    out_ += sgr0_;
    out_ += cnorm_;
    WriteOut();
    DiscardInput();
    if (raw_) ::tcsetattr(raw_fd_, TCSANOW, &saved_);
    raw_ = false;
  }

 private:
  Cell& shadow(int row, int col) {
    return shadow_[static_cast<std::size_t>((row - 1) * ScreenModel::kColumns + (col - 1))];
  }

  void EnterRawMode() {
    if (in_fd_ < 0 || ::tcgetattr(in_fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(in_fd_, TCSANOW, &raw) == 0;
    raw_fd_ = in_fd_;
  }

  // Asks the terminal where the cursor is, so that start-up messages appear
  // where the shell left it. Keys typed meanwhile are kept.
  void QueryCursor(int* row, int* column) {
    if (in_fd_ < 0) return;
    WriteAll(out_fd_, u7_.data(), u7_.size());
    std::string received;
    uint64_t deadline = CurrentEnv()->MonotonicMillis() + 300;
    while (true) {
      std::size_t esc = received.find("\x1b[");
      if (esc != std::string::npos) {
        std::size_t end = received.find('R', esc);
        if (end != std::string::npos) {
          int r = 0, c = 0;
          std::string body = received.substr(esc + 2, end - esc - 2);
          if (std::sscanf(body.c_str(), "%d;%d", &r, &c) == 2 && r >= 1 && c >= 1) {
            *row = std::min(r, term_rows_);
            *column = c;
          }
          typed_ahead_ += received.substr(0, esc) + received.substr(end + 1);
          return;
        }
      }
      uint64_t now = CurrentEnv()->MonotonicMillis();
      if (now >= deadline) break;
      pollfd p{in_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(deadline - now)) <= 0) continue;
      char buffer[64];
      ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    typed_ahead_ += received;  // no answer: all of it was typed
  }

  void MoveTo(int row, int col) {
    if (row == cursor_row_ && col == cursor_col_) return;
    out_ += TerminfoParam(cup_, row - 1, col - 1);
    cursor_row_ = row;
    cursor_col_ = col;
  }

  const std::string& AttributeSequence(uint8_t attribute) {
    std::string& sgr = attribute_sgr_[attribute];
    if (!sgr.empty()) return sgr;
    sgr = sgr0_;
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x0F;
    if (color_) {
      if (attribute == 0x07) return sgr;  // the shell's own colours
      if ((fg & 8) && !sixteen_colours_) sgr += bold_;
      int fg_colour =
          kPcToAnsi[static_cast<std::size_t>(fg & 7)] + ((fg & 8) && sixteen_colours_ ? 8 : 0);
      int bg_colour =
          kPcToAnsi[static_cast<std::size_t>(bg & 7)] + ((bg & 8) && sixteen_colours_ ? 8 : 0);
      sgr += TerminfoParam(setaf_, fg_colour);
      sgr += TerminfoParam(setab_, bg_colour);
    } else {
      if ((bg & 7) != 0) sgr += rev_;
      if (fg & 8) sgr += bold_;
    }
    return sgr;
  }

  void SetAttribute(uint8_t attribute) {
    if (attribute == current_attribute_) return;
    out_ += AttributeSequence(attribute);
    current_attribute_ = attribute;
    in_line_drawing_ = false;  // some terminals' sgr0 leaves the set, others do not
  }

  void AppendGlyph(uint8_t character) {
    char32_t glyph = Cp437ToUnicode(character);
    if (utf8_ || glyph < 0x80) {
      LeaveLineDrawing();
      AppendUtf8(out_, glyph);
    } else {
      AppendFallbackGlyph(character, glyph);
    }
    ++cursor_col_;
    if (cursor_col_ > term_cols_) cursor_row_ = 0;  // pending wrap: position unknown
  }

  // Without a UTF-8 locale: the line-drawing set where the terminal has the
  // glyph there, else the locale's own character, else an ASCII stand-in.
  void AppendFallbackGlyph(uint8_t character, char32_t glyph) {
    char line_drawing = Cp437LineDrawing(character);
    if (line_drawing != 0 && acs_map_[static_cast<uint8_t>(line_drawing)] != 0) {
      if (!in_line_drawing_) {
        out_ += smacs_;
        in_line_drawing_ = true;
        may_be_in_line_drawing_ = true;
      }
      out_ += acs_map_[static_cast<uint8_t>(line_drawing)];
      return;
    }
    LeaveLineDrawing();
    if (!ascii_locale_) {
      char buffer[MB_LEN_MAX];
      std::mbstate_t state{};
      std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(glyph), &state);
      if (n != static_cast<std::size_t>(-1)) {
        out_.append(buffer, n);
        return;
      }
    }
    out_ += Cp437Plain(character);
  }

  void LeaveLineDrawing() {
    if (!may_be_in_line_drawing_) return;
    out_ += rmacs_;
    in_line_drawing_ = false;
    may_be_in_line_drawing_ = false;
  }

  // The terminal's line-drawing set: acsc pairs a VT100 letter with the
  // character that shows it once smacs is sent.
  void SetUpFallbackGlyphs() {
    ascii_locale_ = LocaleIsAscii();
    smacs_ = TerminfoOutput("smacs");
    rmacs_ = TerminfoOutput("rmacs");
    std::string acsc = TerminfoString("acsc");
    if (smacs_.empty() || rmacs_.empty()) return;
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
      acs_map_[static_cast<uint8_t>(acsc[i])] = acsc[i + 1];
    std::string enacs = TerminfoOutput("enacs");
    WriteAll(out_fd_, enacs.data(), enacs.size());
  }

  // The terminal changed its size: the screen is cleared and drawn again
  // from the model (the model keeps its rows; rows beyond a smaller
  // terminal are not shown).
  void Resize(ScreenModel& screen) {
    g_resized = 0;
    TerminalSize(out_fd_, &term_rows_, &term_cols_);
    LeaveLineDrawing();
    SetAttribute(0x07);
    if (!clear_.empty()) {
      out_ += clear_;
    } else {
      out_ += TerminfoParam(cup_, 0, 0);
    }
    cursor_row_ = 0;
    current_attribute_ = -1;
    std::fill(shadow_.begin(), shadow_.end(), Cell{});
    screen.MarkAllDirty();
  }

  // Leaves the cursor where the shell prompt should appear: on the line
  // below the last drawn text, or at the cursor when it already stands at
  // the start of a line below everything drawn.
  void PlaceCursorForShell(const ScreenModel& screen) {
    int visible_rows = std::min(screen.rows(), term_rows_);
    int last_content = 0;
    for (int row = 1; row <= visible_rows; ++row) {
      for (int col = 1; col <= ScreenModel::kColumns; ++col) {
        const Cell& c = shadow(row, col);
        if (c.known && (c.character != ' ' || c.attribute != 0x07)) {
          last_content = row;
          break;
        }
      }
    }
    int cursor_row = std::min(screen.CursorScreenRow(), term_rows_);
    if (screen.CursorScreenColumn() == 1 && cursor_row > last_content) {
      MoveTo(cursor_row, 1);
      return;
    }
    int row = std::max(std::max(last_content, cursor_row), 1);
    MoveTo(row, 1);
    out_ += "\r\n";
    cursor_row_ = 0;
  }

  // Once a write fails the terminal is gone: the output is noted as lost
  // and what follows is dropped.
  void WriteOut() {
    if (!output_lost_ && !WriteAll(out_fd_, out_.data(), out_.size())) {
      output_lost_ = true;
      NoteOutputLost();
    }
    out_.clear();
  }

  int out_fd_;
  int in_fd_;
  bool own_in_fd_;
  termios saved_{};
  bool raw_ = false;
  int raw_fd_ = -1;  // the descriptor whose modes were changed
  bool keyboard_gone_ = false;
  bool output_lost_ = false;
  int term_rows_ = 25;
  int term_cols_ = 80;
  int model_rows_ = 25;
  bool color_ = false;
  bool sixteen_colours_ = false;
  bool utf8_ = true;
  bool ascii_locale_ = false;
  bool has_eat_newline_glitch_ = true;
  std::string cup_, csr_, el_, sgr0_, bold_, rev_, setaf_, setab_, civis_, cnorm_, u7_, clear_;
  std::string smacs_, rmacs_;
  std::array<char, 256> acs_map_{};      // VT100 letter -> the character to send after smacs
  bool in_line_drawing_ = false;         // smacs sent and still in force
  bool may_be_in_line_drawing_ = false;  // smacs sent since the last rmacs
  bool cursor_wanted_ = true;
  std::vector<std::string> attribute_sgr_;
  std::vector<Cell> shadow_;  // what the terminal shows now
  ScreenModel* screen_ = nullptr;
  std::string out_;
  std::string typed_ahead_;
  int cursor_row_ = 0;  // terminal cursor, 1-based; 0 = unknown
  int cursor_col_ = 0;
  int current_attribute_ = -1;  // -1 = unknown
  bool cursor_shown_ = true;
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenTerminalDevice(bool monochrome, int min_rows,
                                                  int* too_few_rows) {
  *too_few_rows = 0;
  if (!TerminfoSetUp(STDOUT_FILENO)) return nullptr;
  if (TerminfoString("cup").empty()) return nullptr;
  int rows = 25, columns = 80;
  TerminalSize(STDOUT_FILENO, &rows, &columns);
  if (rows < min_rows) {
    *too_few_rows = rows;
    return nullptr;
  }
  int in_fd = -1;
  bool own = false;
  if (::isatty(STDIN_FILENO)) {
    in_fd = STDIN_FILENO;
  } else {
    in_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    own = in_fd >= 0;
  }
  return std::make_unique<TerminalDevice>(STDOUT_FILENO, in_fd, own, monochrome, rows, columns);
}

}  // namespace platform
