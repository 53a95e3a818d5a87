/*
 * Turns an engine error number into a short English phrase, or into a line with the number in
 * front. ErrorMeaning is one switch over the constants of status.h that returns string literals;
 * ErrorWithMeaning calls it and copies the phrase into a new string. Neither reads or changes the
 * engine's status, so both also work before the engine is started.
 */
#include "engine/error_meaning.h"

#include "engine/status.h"

namespace engine {

// The view points at a string literal, which lives as long as the program, so a caller may keep it
// without copying. The switch runs on a plain uint16_t, so the compiler does not report a constant
// that has no case: a number added to status.h but not here reads as unknown.
std::string_view ErrorMeaning(uint16_t error) {
  switch (error) {
    case kErrNone:
      return "no error";
    // The number in brackets is the DOS result, not the engine's own: FileCallError turns DOS 3
    // from an open into kErrDosPathNotFound, which is 9900.
    case kErrDosPathNotFound:
      return "a directory on the path does not exist (DOS 3)";
    case kErrDosTooManyFiles:
      return "too many open files (DOS 4)";
    case kErrDosFileNotFound:
      return "the file does not exist (DOS 2)";
    case kErrDosInvalidHandle:
      return "the file handle is not valid (DOS 6)";
    case kErrDosInvalidAccess:
      return "the access mode is not allowed (DOS 12)";
    case kErrTooFewBuffers:
      return "too few page buffers to start the engine";
    case kErrRolledBackRecordInsert:
      return "a record insert was rolled back";
    case kErrRolledBackRecordRemove:
      return "a record removal was rolled back";
    case kErrRolledBackKeyInsert:
      return "a key insert was rolled back";
    case kErrRolledBackKeyRemove:
      return "a key removal was rolled back";
    case kErrIndexOpenOrInUse:
      return "the index file cannot be opened, or the table was not closed after its last change";
    case kErrRecordLengthTooSmall:
      return "the record length is too small";
    case kErrNoHeapHeaderState:
      return "no memory for the table's header state";
    case kErrTooManyKeys:
      return "too many keys for one table";
    case kErrKeyLengthRange:
      return "a key length is out of range";
    case kErrHeaderKeyCount:
      return "the data header names more than 10 indexes (damaged header)";
    case kErrReadOnly:
      return "the table is open read-only";
    // ReadAt records this number together with a damage site. The site is kept beside the number
    // in the status, so it does not show in this text.
    case kErrShortRead:
      return "a read returned fewer bytes than asked (file too short or damaged)";
    // WriteAt reports this when the system took only part of a piece; any earlier pieces of the
    // same write are already in the file.
    case kErrShortWrite:
      return "a write wrote fewer bytes than asked (disk full?)";
    case kErrTableNotOpen:
      return "the table is not open";
    case kErrNoHeapCreate:
      return "no memory to create the table";
    case kErrNoHeapOpen:
      return "no memory to open the table";
    // The file services test the critical-error flag before the DOS result, so this number hides
    // whatever DOS error the same call returned.
    case kErrDriveNotReady:
      return "the drive is not ready";
    case kErrPageSizeNotRows:
      return "the index page size does not hold whole rows";
    case kErrPageSizeKeyLength:
      return "the index page size gives a key length outside 1..35";
    case kErrKeyTooLong:
      return "the key is too long";
    case kErrWriteRecordZero:
      return "record 0 cannot be written";
    case kErrRemoveRange:
      return "the record to remove is out of range";
    // The catch-all of the file services: a DOS error with no number of its own for that call, a
    // refused lock, and a range or size past 32 bits all end here.
    case kErrDosFailure:
      return "a file operation failed";
    case kErrFlushShared:
      return "a shared table cannot be flushed this way";
    case kErrCloseFailed:
      return "closing a file failed";
    case kErrIndexNumber:
      return "no such index number in this table";
    case kErrFreeChain:
      return "the chain of free records is damaged";
    case kErrJournalReplay:
      return "the journal cannot be replayed";
    case kErrKeyNotFound:
      return "the key was not found";
    case kErrPastLockPartial:
      return "the key was not found past the locked part";
    case kErrNoKeyAtLeast:
      return "no key at or after the one sought";
    case kErrRemoveNoEntry:
      return "no such index entry to remove";
    case kErrDuplicateEntry:
      return "the key is already in a unique index";
    case kErrStepPastEnd:
      return "stepped past the end of the index";
    case kErrStepNoPath:
      return "no current position to step from";
    case kErrStationZero:
      return "a shared open needs a station number above 0";
    case kErrStationRange:
      return "the station number is above the stations the engine serves";
    case kErrNetworkMode:
      return "the network mode is not valid";
    case kErrNetworkStop:
      return "the network services could not be stopped";
    case kErrCloseTableLock:
      return "a table lock is still held at close";
    case kErrCloseRecordLocks:
      return "record locks are still held at close";
    case kErrWriteLockTimeout:
      return "the write lock was not granted in time (another station)";
    case kErrReadLockRefresh:
      return "the read lock could not be refreshed";
    case kErrLockPassing:
      return "a lock is being passed on";
    case kErrUnlockFailed:
      return "unlocking failed";
    case kErrTempUnlockFailed:
      return "a temporary unlock failed";
    case kErrOpenUnlockFailed:
      return "unlocking after the open failed";
    case kErrRecordUnlockFailed:
      return "unlocking a record failed";
    case kErrOpenLock:
      return "the open lock was not granted (another station)";
    case kErrNoHeapNetState:
      return "no memory for the network state";
    case kErrDosFailureShared:
      return "a file operation on a shared table failed";
    case kErrNeedsWriteLock:
      return "the operation needs the write lock";
    case kErrAutoRefresh:
      return "the table changed on another station and was refreshed";
    case kErrNotFoundOther:
      return "not found (another station)";
    case kErrReplayReadOnly:
      return "a journal cannot be replayed into a read-only table";
    case kErrReadOnlyDialog:
      return "the dialog file is read-only";
    case kErrBadTable:
      return "not a table of this engine";
    case kErrBusy:
      return "the engine is busy with another operation";
    case kErrAlreadyStarted:
      return "the engine is already started";
    case kErrNotStarted:
      return "the engine is not started";
    default:
      return "unknown error";
  }
}

std::string ErrorWithMeaning(uint16_t error) {
  // A view does not turn into a std::string by itself, hence the explicit conversion. For 9903 the
  // result is "error 9903: the file does not exist (DOS 2)".
  return "error " + std::to_string(error) + ": " + std::string(ErrorMeaning(error));
}

}  // namespace engine
