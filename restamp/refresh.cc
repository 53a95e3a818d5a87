#include "restamp/refresh.h"

#include "common/frame/dos_path_helpers.h"
#include "common/frame/file_size.h"
#include "common/text/text_format.h"
#include "restamp/dates.h"

namespace restamp {
namespace {

using Location = platform::Text<80>;

platform::Text255 Concat(std::string_view a, std::string_view b, std::string_view c = "") {
  platform::Text255 text(a);
  text += b;
  text += c;
  return text;
}

// Where the file of `record` must be on disk. Answers false (with the
// message in `*message`) when the area is unknown; `*location` stays empty
// when a directory and name are longer than a location holds: cut to fit,
// the text would name another file (the name's tail gone) and that file
// would be measured in place of the record's.
bool LocateFile(const common::FileRecord& record, std::string_view name,
                common::ProgramServices& services, Location* location, platform::Text255* message) {
  platform::Text255 candidate;  // a directory of at most 87 and a name of 12
  if (!record.Path().empty()) {
    candidate = platform::Text255(record.Path().view());
  } else {
    common::AreaRecord area;
    // The catalogue numbers its areas from 1 to 65535.
    if (!services.LookupArea(static_cast<uint16_t>(record.Area()), &area)) {
      *message = platform::Text255(kNoCategoryMessage);
      return false;
    }
    candidate = platform::Text255(area.Path().view());
  }
  candidate += name;
  *location = candidate.size() <= Location::kMax ? Location(candidate.view()) : Location();
  return true;
}

// The work done under the write lock; answers the message to show.
platform::Text255 RefreshLocked(std::string_view name, const common::ProgramContext& context) {
  platform::Env& env = context.env;
  common::ProgramServices& services = context.services;
  uint32_t reference = 0;
  common::FileKey key = common::NameAreaKey(name.substr(0, 12), 0);
  if (!services.SeekKey2(key, &reference)) return NotInDatabaseMessage(name);
  common::FileRecord record;
  if (!services.ReadRecord(reference, &record) || record.Name().view() != name) {
    return NotInDatabaseMessage(name);
  }

  Location location;
  platform::Text255 message;
  if (!LocateFile(record, name, services, &location, &message)) return message;
  if (location.empty()) return NotFoundMessage(name);

  // The usual file opens and is measured at once. One that does not open
  // is looked for, unless the open found no such name, to tell a missing
  // file from one that cannot be measured.
  common::FileSize size = common::FileSizeOf(env, location.view());
  if (!size.ok()) {
    const bool missing = size.dos_error == platform::kDosFileNotFound ||
                         size.dos_error == platform::kDosPathNotFound;
    if (missing || !common::FileExists(env, location.view())) return NotFoundMessage(name);
    return CannotMeasureMessage(name);
  }
  if (size.TooLargeForRecord()) return TooLargeMessage(name);

  const common::FileRecord old_record = record;
  record.SetSize(static_cast<int32_t>(size.bytes));
  record.SetDate(TodayDayNumber(env));
  record.SetTime(NowSeconds(env));
  if (!services.UpdateByPrimaryKey(old_record, record)) return UpdateFailedMessage(name);
  return NewSizeMessage(name, record.Size());
}

}  // namespace

platform::Text255 NotInDatabaseMessage(std::string_view name) {
  return Concat(name, " not found in database!");
}
platform::Text255 NotFoundMessage(std::string_view name) { return Concat(name, " not found!"); }
platform::Text255 CannotMeasureMessage(std::string_view name) {
  return Concat("Unable to open ", name, " to measure its size!");
}
platform::Text255 TooLargeMessage(std::string_view name) {
  return Concat("Size of ", name, " is too large for the file database!");
}
platform::Text255 NewSizeMessage(std::string_view name, int32_t size) {
  return Concat("New size of ", name, Concat(" is ", common::IntToText(size).view()).view());
}
platform::Text255 UpdateFailedMessage(std::string_view name) {
  return Concat("Failed to update ", name, "!");
}

void RefreshFileRecord(std::string_view name, const common::ProgramContext& context) {
  common::ProgramServices& services = context.services;
  name = name.substr(0, 80);
  services.Lock();
  platform::Text255 message = RefreshLocked(name, context);
  services.Unlock();
  services.ShowMessage(message.view());
}

}  // namespace restamp
