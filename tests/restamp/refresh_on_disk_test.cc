// Refreshing records against files on the real file system, through the
// drive mapping and case-insensitive names.
#include <gtest/gtest.h>

#include "restamp/arguments.h"
#include "tests/restamp/fake_services.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace restamp {
namespace {

TEST(RefreshOnDiskTest, ResponseFileAndFilesThroughTheDriveMapping) {
  testing_support::TempDir dir;
  // Maps drive C: to the temporary directory; this has to be in place before the run opens its
  // first path.
  testing_support::ScopedVariable drive("DOSDRIVE_C", dir.path());
  dir.WriteFile("files/a.zip", std::string(1000, 'a'));
  dir.WriteFile("cd/Deep/B.ZIP", std::string(77, 'b'));
  // The empty line in the list is passed over without a message.
  dir.WriteFile("lists/names.lst", "a.zip  first\r\n\r\nb.zip\r\nnone.zip\r\n");

  platform::Env& env = *platform::Env::Default();
  FakeServices services;
  services.areas = {{1, "C:\\FILES\\"}};
  services.Add("A.ZIP", 1);
  services.Add("B.ZIP", 1, "C:\\CD\\DEEP\\");
  services.Add("NONE.ZIP", 1);
  ArgumentRun run(services.Context(env), services.standard_input);
  run.ProcessArguments({"@C:\\LISTS\\NAMES.LST", "@C:\\LISTS\\MISSING.LST"});
  EXPECT_EQ(services.messages,
            (std::vector<std::string>{
                "New size of A.ZIP is 1000", "New size of B.ZIP is 77", "NONE.ZIP not found!",
                "Response file C:\\LISTS\\MISSING.LST not found.  Skipping!"}));
  EXPECT_EQ(services.Find("B.ZIP", 1).Size(), 77);
}

}  // namespace
}  // namespace restamp
