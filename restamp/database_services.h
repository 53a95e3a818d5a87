// Restamp's services with the file database parts on the program's file
// database (common::CurrentFileDatabase), opened with the host
// configuration's settings. Each database answer is the engine's outcome:
// true when EngineOk().
#pragma once

#include <cstdint>

#include "common/host/file_record.h"
#include "restamp/restamp_services.h"

namespace restamp {

class DatabaseServices : public ConsoleRestampServices {
 public:
  using ConsoleRestampServices::ConsoleRestampServices;

  bool Open() override;
  void Close() override;
  void Lock() override;
  void Unlock() override;
  bool SeekKey2(const common::FileKey& key, uint32_t* reference) override;
  bool ReadRecord(uint32_t reference, common::FileRecord* record) override;
  bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                          const common::FileRecord& new_record) override;
};

}  // namespace restamp
