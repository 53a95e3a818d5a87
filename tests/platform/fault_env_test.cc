// The fault-injecting Env of the tests: which calls it picks and what a
// picked call leaves behind.
#include "tests/support/fault_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/env.h"
#include "tests/support/delegating_env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::File;
using platform::OpenAccess;
using testing_support::FaultEnv;
using testing_support::FaultOp;
using testing_support::FaultRule;

class FaultEnvTest : public ::testing::Test {
 protected:
  FaultEnvTest() : drive_("DOSDRIVE_T", dir_.path()) {
    dir_.WriteFile("TABLE.DAT", "0123456789");
    dir_.WriteFile("TABLE.DIA", "0123456789");
  }

  // Opens through faults_, so the handle is subject to its rules and the open itself counts as a
  // kOpen call. A failure is only recorded here, because ASSERT macros cannot be used in a
  // function that returns a value.
  std::unique_ptr<File> Open(const std::string& name) {
    std::unique_ptr<File> file;
    EXPECT_EQ(faults_.OpenFile("T:\\" + name, OpenAccess::kReadWrite, &file), platform::kDosOk);
    return file;
  }

  // Gives only the DOS code. Tests that care how many bytes went out call WriteAt themselves.
  static uint16_t Write(File& file, uint64_t offset, const std::string& bytes) {
    std::size_t done = 0;
    return file.WriteAt(offset, bytes.data(), bytes.size(), &done);
  }

  // The order matters: drive_ is built from dir_.path(), so dir_ has to be declared first.
  // Destruction runs the other way, and the drive mapping goes before the directory does.
  testing_support::TempDir dir_;
  testing_support::ScopedVariable drive_;
  FaultEnv faults_;
};

TEST(NameMatchesTest, GlobIgnoresCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern has to cover the whole name, so "A" does not match "AB", and a star runs across
  // backslashes and colons. In the last case the star after A can stop at the B in the middle, but
  // text is left over and the name ends in C, so no way of matching remains.
  const Case cases[] = {
      {"*", "C:\\ANY.DAT", true},
      {"*.DIA", "C:\\WC\\ALLFILES.DIA", true},
      {"*.dia", "C:\\WC\\ALLFILES.DIA", true},
      {"*.DIA", "C:\\WC\\ALLFILES.DAT", false},
      {"*ALL*.D?T", "c:\\wc\\allfiles.dat", true},
      {"*ALL*.D?T", "C:\\ALLFILES.DIA", false},
      {"?:\\A.*", "C:\\A.ZIP", true},
      {"A", "AB", false},
      {"", "", true},
      {"*A*B", "AXBXAXC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing_support::NameMatches(c.pattern, c.name), c.matches)
        << c.pattern << " " << c.name;
  }
}

TEST_F(FaultEnvTest, NthWriteAcrossMatchingHandlesFails) {
  // Without per_handle the rule keeps one count for all matching handles: "a" is 1, "c" through
  // the second handle is 2, and "d" is 3 and fails. The rule is not sticky, so "e" passes as
  // number 4.
  int rule = faults_.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DIA", .nth = 3});
  auto dia = Open("TABLE.DIA");
  auto second_dia = Open("table.dia");
  auto dat = Open("TABLE.DAT");
  EXPECT_EQ(Write(*dia, 0, "a"), platform::kDosOk);
  EXPECT_EQ(Write(*dat, 0, "b"), platform::kDosOk);  // not matched, not counted
  EXPECT_EQ(Write(*second_dia, 1, "c"), platform::kDosOk);
  EXPECT_EQ(Write(*dia, 2, "d"), platform::kDosGeneralFailure);
  EXPECT_EQ(Write(*dia, 3, "e"), platform::kDosOk);
  // Matched counts every call the pattern fits, with the failed one among them, while Injected
  // counts only the failures.
  EXPECT_EQ(faults_.Matched(rule), 4u);
  EXPECT_EQ(faults_.Injected(rule), 1u);
  EXPECT_EQ(dir_.ReadFile("TABLE.DIA"), "ac2e456789");  // the failed write left nothing
  EXPECT_EQ(faults_.Calls(FaultOp::kWrite, "*.DIA"), 4u);
  // Without a pattern the write to TABLE.DAT is counted too, which makes 5.
  EXPECT_EQ(faults_.Calls(FaultOp::kWrite), 5u);
}

TEST_F(FaultEnvTest, PerHandleCountingAndStickyFaults) {
  // Each handle has its own count. With a shared one, the first Sync of the second handle would
  // already be call 2 and fail. Being sticky, the rule goes on failing a handle from its second
  // call onwards.
  faults_.AddFault({.op = FaultOp::kSync,
                    .nth = 2,
                    .per_handle = true,
                    .sticky = true,
                    .error = platform::kDosInvalidHandle});
  auto first = Open("TABLE.DAT");
  auto second = Open("TABLE.DIA");
  EXPECT_EQ(first->Sync(), platform::kDosOk);
  EXPECT_EQ(second->Sync(), platform::kDosOk);
  EXPECT_EQ(first->Sync(), platform::kDosInvalidHandle);
  EXPECT_EQ(first->Sync(), platform::kDosInvalidHandle);
  EXPECT_EQ(second->Sync(), platform::kDosInvalidHandle);
  // Clearing the rules frees handles that are already open; they need not be opened again.
  faults_.ClearFaults();
  EXPECT_EQ(first->Sync(), platform::kDosOk);
}

TEST_F(FaultEnvTest, TornAndShortWrites) {
  // Both rules count every write, including one that another rule fails, so nth 1 and nth 2 pick
  // the first and the second write of the test.
  faults_.AddFault({.op = FaultOp::kWrite, .nth = 1, .bytes_before_failure = 2});
  faults_.AddFault(
      {.op = FaultOp::kWrite, .nth = 2, .error = platform::kDosOk, .bytes_before_failure = 1});
  auto file = Open("TABLE.DAT");
  std::size_t done = 99;
  // A torn write: two of the four bytes reach the file and the call still reports an error, with
  // done telling how far it got.
  EXPECT_EQ(file->WriteAt(0, "wxyz", 4, &done), platform::kDosGeneralFailure);
  EXPECT_EQ(done, 2u);
  // A short write reports success, so only done shows that a single byte was stored. This is how
  // DOS signals a full disk, and a caller checking the code alone would miss it.
  EXPECT_EQ(file->WriteAt(5, "WXYZ", 4, &done), platform::kDosOk);  // disk full
  EXPECT_EQ(done, 1u);
  // "wx" covers offsets 0 and 1, "W" lands at offset 5, and the other bytes keep their old values.
  EXPECT_EQ(dir_.ReadFile("TABLE.DAT"), "wx234W6789");
}

TEST_F(FaultEnvTest, FailedUnlockKeepsTheLockAndFailedLockTakesNone) {
  faults_.AddFault({.op = FaultOp::kLock, .nth = 1, .error = platform::kDosLockViolation});
  faults_.AddFault({.op = FaultOp::kUnlock, .nth = 1});
  auto holder = Open("TABLE.DIA");
  auto other = Open("TABLE.DIA");
  EXPECT_EQ(holder->Lock(3, 1), platform::kDosLockViolation);
  EXPECT_EQ(other->Lock(3, 1), platform::kDosOk);  // the refused lock took nothing
  EXPECT_EQ(other->Unlock(3, 1), platform::kDosGeneralFailure);
  // The lock rule was used up by the first call, so this refusal comes from the real conflict
  // between two handles. It proves that the failed Unlock did not release the range underneath.
  EXPECT_EQ(holder->Lock(3, 1), platform::kDosLockViolation);  // still held by `other`
  EXPECT_EQ(other->Unlock(3, 1), platform::kDosOk);
  EXPECT_EQ(holder->Lock(3, 1), platform::kDosOk);
}

TEST_F(FaultEnvTest, OpenFaultsAndPassThrough) {
  // A kOpen rule covers creating a file as well as opening one. The refused create leaves the
  // pointer null, and the next create goes through.
  faults_.AddFault({.op = FaultOp::kOpen,
                    .name_pattern = "*.IX",
                    .nth = 1,
                    .error = platform::kDosTooManyOpenFiles});
  std::unique_ptr<File> file;
  EXPECT_EQ(faults_.CreateFile("T:\\TABLE.IX", &file), platform::kDosTooManyOpenFiles);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(faults_.CreateFile("T:\\TABLE.IX", &file), platform::kDosOk);
  // The name does not fit "*.IX", so this error comes from the underlying Env and is passed on
  // unchanged.
  EXPECT_EQ(faults_.OpenFile("T:\\MISSING.DAT", OpenAccess::kReadOnly, &file),
            platform::kDosFileNotFound);

  auto dat = Open("TABLE.DAT");
  char buffer[4];
  std::size_t done = 0;
  ASSERT_EQ(dat->ReadAt(0, buffer, 4, &done), platform::kDosOk);
  EXPECT_EQ(std::string(buffer, done), "0123");
  EXPECT_EQ(dat->Name(), "T:\\TABLE.DAT");
}

// A base Env that counts the calls a create reaches it with.
class CreateCountingEnv : public testing_support::DelegatingEnv {
 public:
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<File>* file) override {
    ++creates;
    return DelegatingEnv::CreateFile(dos_path, file);
  }
  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<File>* file) override {
    ++exclusive_creates;
    return DelegatingEnv::CreateNewFile(dos_path, file);
  }
  // Queries are counted because an exclusive create imitated by a check and a plain create would
  // show up here and in creates. Each counter goes up before the call is forwarded, so calls that
  // then fail are counted too.
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    ++attribute_queries;
    return DelegatingEnv::FileAttributes(dos_path, attributes);
  }
  int creates = 0;
  int exclusive_creates = 0;
  int attribute_queries = 0;
};

// The exclusive create reaches the base as itself (atomic there), not as a
// check followed by a plain create; an open rule still refuses it, and the
// handle it gives is one the rules apply to.
TEST_F(FaultEnvTest, ExclusiveCreateReachesTheBaseWhole) {
  // This test puts its own FaultEnv over the counting base in place of the fixture's faults_. The
  // base is declared first so that it outlives the FaultEnv that points to it.
  CreateCountingEnv base;
  FaultEnv faults(&base);
  faults.AddFault({.op = FaultOp::kOpen,
                   .name_pattern = "*.DIA",
                   .nth = 1,
                   .error = platform::kDosAccessDenied});
  std::unique_ptr<File> file;
  EXPECT_EQ(faults.CreateNewFile("T:\\NEW.DIA", &file), platform::kDosAccessDenied);
  EXPECT_EQ(file, nullptr);
  // An injected refusal is decided before the base is reached, so all three counters stay at 0.
  EXPECT_EQ(base.exclusive_creates + base.creates + base.attribute_queries, 0);

  ASSERT_EQ(faults.CreateNewFile("T:\\NEW.DIA", &file), platform::kDosOk);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(base.exclusive_creates, 1);
  EXPECT_EQ(base.creates, 0);
  EXPECT_EQ(base.attribute_queries, 0);
  EXPECT_EQ(file->Name(), "T:\\NEW.DIA");
  // The rule is added after the file was opened and still applies to the handle. With no nth
  // given, the very first write fails.
  faults.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DIA"});
  EXPECT_EQ(Write(*file, 0, "x"), platform::kDosGeneralFailure);

  std::unique_ptr<File> again;
  // The lower-case name finds the NEW.DIA made above, so the base itself refuses. That call
  // reached it, which brings exclusive_creates to 2, while Calls also includes the injected
  // refusal and gives 3.
  EXPECT_EQ(faults.CreateNewFile("T:\\new.dia", &again), platform::kDosFileExists);
  EXPECT_EQ(base.exclusive_creates, 2);
  EXPECT_EQ(base.creates, 0);
  EXPECT_EQ(faults.Calls(FaultOp::kOpen, "*.DIA"), 3u);
}

TEST_F(FaultEnvTest, InstalledEnvIsWhatTheSuiteUses) {
  EXPECT_EQ(platform::CurrentEnv(), platform::Env::Default());
  platform::SetCurrentEnv(&faults_);
  EXPECT_EQ(platform::CurrentEnv(), &faults_);
  faults_.AddFault({.op = FaultOp::kTruncate});
  std::unique_ptr<File> file;
  ASSERT_EQ(platform::CurrentEnv()->OpenFile("T:\\TABLE.DAT", OpenAccess::kReadWrite, &file),
            platform::kDosOk);
  EXPECT_EQ(file->Truncate(0), platform::kDosGeneralFailure);
  // Passing null brings back the default Env. This must happen before the fixture is destroyed, or
  // the global pointer would be left aimed at a dead faults_.
  platform::SetCurrentEnv(nullptr);
  EXPECT_EQ(platform::CurrentEnv(), platform::Env::Default());
}

}  // namespace
