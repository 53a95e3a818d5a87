// Line mode: standard output is not a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/frame/frame.h"
#include "platform/console.h"
#include "platform/console_cp437.h"
#include "platform/console_line_mode.h"
#include "tests/support/delegating_env.h"

namespace {

// A line-mode console writing into a pipe, read back after Shutdown.
class LineModeTest : public testing::Test {
 protected:
  LineModeTest() {
    EXPECT_EQ(pipe(fds_), 0);
    console_ = std::make_unique<platform::Console>(platform::MakeLineModeDevice(fds_[1], false));
    platform::SetCurrentConsole(console_.get());
  }
  ~LineModeTest() override {
    platform::SetCurrentConsole(nullptr);
    close(fds_[0]);
  }
  std::string Output() {
    console_->Shutdown();
    close(fds_[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<platform::Console> console_;
};

TEST_F(LineModeTest, LinesGoOutAsUtf8AndAnOpenLineIsEndedAtTheEnd) {
  platform::LineOutput("Caf\x82 \xCD\xCD \xB1", true);
  platform::LineOutput("Press Any Key to Exit...", false);
  EXPECT_EQ(Output(), "Caf\u00e9 \u2550\u2550 \u2592\nPress Any Key to Exit...\n");
}

// Control bytes of a name never reach standard output raw: a BEL would
// ring, a BS or CR would overwrite what the line showed.
TEST_F(LineModeTest, ControlBytesOfANameAreShownInCaretNotation) {
  platform::LineOutput(std::string("A\aB\bC\rD\nE\tF\x7F\x1B", 13) + std::string(1, '\0'), false);
  platform::LineOutput(" not found!", true);
  EXPECT_EQ(Output(), "A^GB^HC^MD^JE\tF^?^[^@ not found!\n");
}

TEST_F(LineModeTest, FixedPlacesAndTheStatusPlaceAreNotPrinted) {
  common::PaintTitleBar(" Restamp 4.00", common::FrameParts{.first_output_row = 2});
  platform::PutText("progress", 4, 8, 0x1E);
  common::ShowStatus("Lock retry #1");
  platform::LineOutput("A.ZIP refreshed", true);
  common::ShowStatus("              ");
  EXPECT_EQ(Output(), "A.ZIP refreshed\n");
  // The screen model still holds everything, for the same layout as on a terminal.
  EXPECT_EQ(console_->screen().RowText(2).substr(0, 15), "A.ZIP refreshed");
}

TEST_F(LineModeTest, NoKeyIsEverWaitingAndPausesAreSkipped) {
  EXPECT_FALSE(platform::KeyWaiting());
  common::WaitAnyKey();  // returns at once
  EXPECT_FALSE(common::EscPressed());
  EXPECT_TRUE(console_->line_mode());
  EXPECT_FALSE(console_->has_keyboard());

  class SleepCounter : public testing_support::DelegatingEnv {
   public:
    void SleepMillis(uint32_t ms) override { slept += ms; }
    uint32_t slept = 0;
  } env;
  testing_support::ScopedEnv scoped(&env);
  platform::CosmeticPause(2000);  // a message's pause: nobody is watching
  EXPECT_EQ(env.slept, 0u);
  platform::WaitMilliseconds(600);  // a sharing-retry wait is never skipped
  EXPECT_EQ(env.slept, 600u);
}

// The Esc poll of a walk, once per record: a shown screen with changes is
// brought up to date at most every 40 ms, for which the poll reads the
// clock; line mode shows no screen and reads none.
TEST(EscPollTest, OnlyAShownScreenMakesThePollReadTheClock) {
  class ClockEnv : public testing_support::DelegatingEnv {
   public:
    uint64_t MonotonicMillis() override {
      ++reads;
      return now;
    }
    uint64_t now = 1000;
    int reads = 0;
  };
  class Device : public platform::ConsoleDevice {
   public:
    explicit Device(bool line_mode) : line_mode_(line_mode) {}
    bool line_mode() const override { return line_mode_; }
    bool color() const override { return true; }
    int rows() const override { return 25; }
    bool cosmetic_pauses() const override { return false; }
    bool has_keyboard() const override { return false; }
    bool ReadInput(int, std::string*) override { return false; }
    void Present(platform::ScreenModel& screen, bool) override {
      ++presents;
      screen.ClearDirty();
    }
    int presents = 0;

   private:
    bool line_mode_;
  };
  struct Case {
    bool line_mode;
    int clock_reads;  // by 100 polls, 1 ms apart, each after the screen changed
    int presents;
  };
  for (const Case& c : {Case{true, 0, 0}, Case{false, 100 + 2, 2}}) {
    SCOPED_TRACE(c.line_mode ? "line mode" : "shown screen");
    ClockEnv env;
    testing_support::ScopedEnv scoped(&env);
    auto owned = std::make_unique<Device>(c.line_mode);
    Device* device = owned.get();
    platform::Console console(std::move(owned));
    platform::SetCurrentConsole(&console);
    console.Flush();
    const int reads = env.reads;
    const int presents = device->presents;
    for (int i = 0; i < 100; ++i) {
      console.PutText(std::to_string(i), 4, 67, 0x1F);  // a percentage that moves
      EXPECT_FALSE(common::EscPressed());
      ++env.now;
    }
    // A shown screen: presented at 40 and 80 ms, each present noting the time.
    EXPECT_EQ(env.reads - reads, c.clock_reads);
    EXPECT_EQ(device->presents - presents, c.presents);
    platform::SetCurrentConsole(nullptr);
  }
}

TEST(Cp437Test, GlyphsAndTheirWayBack) {
  struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x41, U'A'},      {0x7F, U'\u2302'},
               {0x80, U'\u00C7'}, {0xB0, U'\u2591'}, {0xB2, U'\u2593'}, {0xC4, U'\u2500'},
               {0xCD, U'\u2550'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Cp437ToUnicode(c.byte), c.glyph) << int{c.byte};
    if (c.byte != 0) {
      EXPECT_EQ(platform::Cp437FromUnicode(c.glyph), c.byte) << int{c.byte};
    }
  }
  EXPECT_EQ(platform::Cp437FromUnicode(U'\u20AC'), std::nullopt);  // the euro sign has none
  // Every byte but 0 has its own glyph, so the way back is unique.
  for (int byte = 1; byte < 256; ++byte) {
    ASSERT_EQ(platform::Cp437FromUnicode(platform::Cp437ToUnicode(static_cast<uint8_t>(byte))),
              byte);
  }
}

}  // namespace
