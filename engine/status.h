// Engine settings, the error numbers and the status protocol.
//
// Every engine operation leaves its result in EngineOk()/EngineError(); none
// throws. EngineErrorClass() sorts the current error for callers that decide
// between retrying, reporting and giving up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/damage_site.h"

namespace engine {

// --- The status ------------------------------------------------------------
// The outcome of the last operation. Callers ask after every operation, so it
// is one constant-initialised object read inline: there before any
// constructor runs, reached with no guard or call, and with nothing to destroy
// (the exit procedure still reports through it while static objects go away).
struct EngineStatus {
  bool ok = true;                         // EngineOk
  DamageSite damage = DamageSite::kNone;  // LastDamageSite
  uint16_t error = 0;                     // EngineError
};
inline constinit EngineStatus g_engine_status;

inline EngineStatus& CurrentStatus() { return g_engine_status; }

// --- Error numbers ---------------------------------------------------------
enum EngineErrorNumber : uint16_t {
  kErrNone = 0,
  kErrDosPathNotFound = 9900,   // DOS 3 on create, open or delete
  kErrDosTooManyFiles = 9901,   // DOS 4 on create or open
  kErrDosFileNotFound = 9903,   // DOS 2 on open or delete
  kErrDosInvalidHandle = 9904,  // DOS 6 on close, seek, read, write, size, flush
  kErrDosInvalidAccess = 9908,  // DOS 12 on open
  kErrTooFewBuffers = 10000,    // EngineStart got fewer than 8 page buffers
  kErrRolledBackRecordInsert = 10001,
  kErrRolledBackRecordRemove = 10002,
  kErrRolledBackKeyInsert = 10003,
  kErrRolledBackKeyRemove = 10004,
  kErrIndexOpenOrInUse = 10010,  // index file unopenable, or InUseFlag set at open
  kErrRecordLengthTooSmall = 10020,
  kErrNoHeapHeaderState = 10030,
  kErrTooManyKeys = 10050,
  kErrKeyLengthRange = 10055,
  kErrHeaderKeyCount = 10060,  // data header names more than 10 indexes
  kErrReadOnly = 10065,
  kErrShortRead = 10070,
  kErrShortWrite = 10075,
  kErrTableNotOpen = 10080,  // TableClose of a table not in the open list
  kErrNoHeapCreate = 10090,
  kErrNoHeapOpen = 10100,
  kErrDriveNotReady = 10110,
  kErrPageSizeNotRows = 10120,    // page size - 6 not a multiple of 62
  kErrPageSizeKeyLength = 10121,  // page size gives a key length outside 1..35
  kErrKeyTooLong = 10125,
  kErrWriteRecordZero = 10130,
  kErrRemoveRange = 10135,
  kErrDosFailure = 10140,
  kErrFlushShared = 10150,
  kErrCloseFailed = 10160,
  kErrIndexNumber = 10164,
  kErrFreeChain = 10170,
  kErrJournalReplay = 10180,
  kErrKeyNotFound = 10200,
  kErrPastLockPartial = 10205,
  kErrNoKeyAtLeast = 10210,
  kErrRemoveNoEntry = 10220,
  kErrDuplicateEntry = 10230,
  kErrStepPastEnd = 10250,
  kErrStepNoPath = 10255,
  kErrStationZero = 10306,
  // A shared open whose StationNumber is above MaxStations: its change slot
  // would lie outside the dialog file. Fatal class.
  kErrStationRange = 10307,
  kErrNetworkMode = 10310,
  kErrNetworkStop = 10315,
  kErrCloseTableLock = 10322,
  kErrCloseRecordLocks = 10323,
  kErrWriteLockTimeout = 10330,
  kErrReadLockRefresh = 10332,
  kErrLockPassing = 10335,  // classified, never produced
  kErrUnlockFailed = 10340,
  kErrTempUnlockFailed = 10341,
  kErrOpenUnlockFailed = 10342,
  kErrRecordUnlockFailed = 10345,
  kErrOpenLock = 10355,
  kErrNoHeapNetState = 10356,
  kErrDosFailureShared = 10397,
  kErrNeedsWriteLock = 10398,
  kErrAutoRefresh = 10399,
  kErrNotFoundOther = 10410,  // classified, never produced
  kErrReplayReadOnly = 10430,
  kErrReadOnlyDialog = 10440,
  kErrBadTable = 10445,
  kErrBusy = 10446,
  kErrAlreadyStarted = 10450,
  kErrNotStarted = 10455,
};

// The numbers of a search that found nothing (not found, end of index) and
// of a change that was undone.
inline constexpr uint16_t kFirstSearchMiss = 10200;
inline constexpr uint16_t kLastSearchMiss = 10299;
inline constexpr uint16_t kFirstRolledBack = 10001;
inline constexpr uint16_t kLastRolledBack = 10009;

// A page or key header whose content cannot be right: an item count above
// 62, a key longer than the index's key length, a child or root outside the
// pages the index has, a tree deeper than a search path holds. Reported as a
// failed read of the page.
inline constexpr uint16_t kErrDamagedPage = kErrShortRead;

// --- Settings --------------------------------------------------------------
// This station's number; a program sets it from its node number before
// EngineStart. A shared open refuses 0 and numbers above MaxStations.
inline uint16_t StationNumber = 0;
inline constexpr uint16_t MaxStations = 250;

inline constexpr char kDataExtension[] = "DAT";
inline constexpr char kIndexExtension[] = "IX";
inline constexpr char kDialogExtension[] = "DIA";

inline constexpr uint16_t kLockTimeoutFactor = 4;
inline constexpr uint16_t kLockTimeoutMs = 768;  // read lock; x factor for write/open lock
inline constexpr uint16_t kLockRetryDelayMs = 64;
inline constexpr uint32_t kWriteLockTimeoutMs = kLockTimeoutMs * kLockTimeoutFactor;

struct EngineSettings {
  bool reposition_on_step = true;  // a step with a stale path finds its place again
  bool use_commit = true;          // flush files by committing them
  bool verify_network = true;      // EngineStart in modes 1 and 2 tests the network
};
EngineSettings& Settings();

inline bool EngineOk() { return CurrentStatus().ok; }
inline uint16_t EngineError() { return CurrentStatus().error; }
// The check that found the bytes of a file wrong when it raised the current
// error (damage_site.h); kNone after success and after any other failure.
inline DamageSite LastDamageSite() { return CurrentStatus().damage; }

// What an error means to the caller: go on, retry, report or give up. The
// values are the class numbers the engine has always reported.
enum class ErrorClass : uint8_t {
  kSuccess = 0,
  kNotFound = 1,    // not found, end of index
  kRetry = 2,       // a lock conflict or a passing condition: try again
  kRolledBack = 3,  // the change failed and was undone
  kFatal = 4,
};
ErrorClass ClassOfError(uint16_t error);
inline ErrorClass EngineErrorClass() { return ClassOfError(EngineError()); }

// Which failure stands when a clean-up step fails after a failed operation.
enum class WhenBothFail : uint8_t { kStepStands, kEarlierStands };

// Runs a clean-up `step` (an unlock, say) after an operation whose outcome
// the caller must see: when the operation failed and the step succeeds,
// the operation's failure is put back. When both fail, `both_fail` picks
// the failure that stands. A failing step after a successful operation
// reports the step's failure.
template <typename Step>
void KeepFailureThrough(WhenBothFail both_fail, Step step) {
  EngineStatus& status = CurrentStatus();
  const EngineStatus before = status;
  step();
  if (!before.ok && (status.ok || both_fail == WhenBothFail::kEarlierStands)) status = before;
}

// --- The status and the engine state for the layers above ----------------
// The engine runs between EngineStart and EngineStop.
bool EngineStarted();
// Tables open now.
std::size_t OpenTableCount();
// Success and no error, as every operation starts.
inline void ClearStatus() { CurrentStatus() = EngineStatus{}; }
// A layer above the engine (variable-length records, say) reports its own
// failure through the engine status, with a number of the engine's or its own.
inline void ReportError(uint16_t error) {
  CurrentStatus() = EngineStatus{.ok = false, .error = error};
}

}  // namespace engine
