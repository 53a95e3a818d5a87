/*
 * Searches and walks an index's B-tree by way of a path kept in HeaderState, which holds one page
 * and item position for each level from the root down. Find builds that path from a key, and Step
 * moves it to the next entry in key order. The calls for lookup, rewind and stepping wrap these
 * two in an OperationGuard, so a position set by one call carries over to the next. A valid path
 * of depth 0 stands before the first entry. The path is marked invalid while it is being changed,
 * so a failed page read cannot leave a half-built one in use.
 */
#include "engine/key_search.h"

#include <algorithm>
#include <cassert>

#include "engine/internal/engine_state.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_cache.h"
#include "engine/status.h"

namespace engine {
namespace {

// Depth counts from 1, so the root's level is element 0; depth 0 has no level and must not be
// passed.
SearchLevel& Level(HeaderState& state, int depth) {
  assert(depth >= 1 && depth <= kMaxSearchDepth && "a search path level within the path");
  return state.search_path[static_cast<std::size_t>(depth - 1)];
}

// Finds (key, *record) from the root and leaves the path at it, or, when it
// is not there, just before the place where it would be. `*found` tells
// which; the status is set only when a page cannot be read.
bool Find(IsamTable& table, int index, const KeyText& key, int32_t* record, bool* found) {
  HeaderState& state = table.states[index];
  state.path_valid = false;
  state.path_depth = 0;
  state.last_step_valid = false;
  *found = false;
  int depth = 0;
  int32_t page = state.root;
  // Root 0 passes this check: it is an empty index, and the search ends at once with a valid path
  // of depth 0.
  if (page < 0 || page > state.highest)
    return FailDamaged(kErrDamagedPage, DamageSite::kRootOutside);
  while (page != 0 && !*found) {
    // Also ends the descent when damaged child links form a loop.
    if (depth == kMaxSearchDepth) return FailDamaged(kErrDamagedPage, DamageSite::kTreeTooDeep);
    ++depth;
    state.path_depth = static_cast<int8_t>(depth);
    SearchLevel& level = Level(state, depth);
    level.page = page;
    level.item = 0;
    const WidePage* p = LoadPage(table, index, page);
    if (p == nullptr) return false;
    PageSearchResult r = SearchPage(*p, key, *record, state.duplicates);
    level.item = static_cast<uint8_t>(r.position);
    if (r.found) {
      *record = p->record(r.position);
      *found = true;
    } else {
      page = p->child(r.position);
    }
  }
  // Item 0 means the place lies before the first item of that page, so the preceding entry is in a
  // page further up. With items 3, 0, 0 on three levels the path shrinks to depth 1 at item 3, and
  // the next step goes down child 3 to its first entry.
  if (!*found) {
    while (depth > 0 && Level(state, depth).item == 0) --depth;
  }
  state.path_depth = static_cast<int8_t>(depth);
  state.path_valid = true;
  return true;
}

// Loads the page of path level `depth` and checks that the level's item
// lies inside it.
const WidePage* LoadLevel(IsamTable& table, int index, int depth) {
  SearchLevel& level = Level(table.states[index], depth);
  const WidePage* p = LoadPage(table, index, level.page);
  if (p != nullptr && level.item > p->count()) {
    FailDamaged(kErrDamagedPage, DamageSite::kPathItem);
    return nullptr;
  }
  return p;
}

// Is item `item` of `page` above the entry the last step returned? Then it
// becomes the last step's entry.
bool FollowsLastStep(HeaderState& state, const WidePage& page, int item) {
  const uint8_t* field = page.key_field(item);
  const int32_t record = page.record(item);
  // An entry equal to or below the last one returned means the tree is out of order; without this
  // test a walk over looping pages might never end.
  if (state.last_step_valid && CompareEntry(field + 1, field[0], record, state.last_step_key.data(),
                                            state.last_step_record, state.duplicates) <= 0) {
    state.last_step_valid = false;
    return false;
  }
  std::copy(field, field + state.last_step_key.size(), state.last_step_key.begin());
  state.last_step_record = record;
  state.last_step_valid = true;
  return true;
}

// Moves to the entry after the current position and returns it in the
// caller's variables; 10250 past the last entry.
bool Step(IsamTable& table, int index, int32_t* record, KeyText* key) {
  HeaderState& state = table.states[index];
  if (!state.path_valid) {
    // The caller's key and record stand in for the lost position. Found or not, the path then lies
    // at that entry or just before its place, so the step below gives the next higher one.
    if (!state.reposition) return Fail(kErrStepNoPath);
    bool found = false;
    int32_t at = *record;
    if (!Find(table, index, *key, &at, &found)) return false;
  }
  state.path_valid = false;
  int depth = state.path_depth;
  if (depth < 0 || depth > kMaxSearchDepth) {
    return FailDamaged(kErrDamagedPage, DamageSite::kTreeTooDeep);
  }
  // From depth 0 the walk starts at the root; otherwise the next entry is the leftmost one in the
  // subtree after the current item, if there is one.
  int32_t child = state.root;
  if (depth > 0) {
    const WidePage* p = LoadLevel(table, index, depth);
    if (p == nullptr) return false;
    child = p->child(Level(state, depth).item);
  }
  while (child != 0) {
    if (depth == kMaxSearchDepth) return FailDamaged(kErrDamagedPage, DamageSite::kTreeTooDeep);
    ++depth;
    state.path_depth = static_cast<int8_t>(depth);
    Level(state, depth) = SearchLevel{child, 0};
    const WidePage* p = LoadPage(table, index, child);
    if (p == nullptr) return false;
    child = p->child(0);
  }
  if (depth > 0) {
    const WidePage* p = LoadLevel(table, index, depth);
    if (p == nullptr) return false;
    // A used-up page hands over to its parent, whose item is still the position the path went down
    // by. From item 31 of a 31-item leaf under root item 2, the step climbs to the root and takes
    // item 3.
    while (depth > 1 && Level(state, depth).item == p->count()) {
      --depth;
      state.path_depth = static_cast<int8_t>(depth);
      p = LoadLevel(table, index, depth);
      if (p == nullptr) return false;
    }
    SearchLevel& level = Level(state, depth);
    if (level.item < p->count()) {
      level.item = static_cast<uint8_t>(level.item + 1);
      if (!FollowsLastStep(state, *p, level.item)) {
        state.path_depth = 0;
        return FailDamaged(kErrDamagedPage, DamageSite::kKeyOrder);
      }
      *record = p->record(level.item);
      *key = p->key(level.item);
    } else {
      depth = 0;
    }
  }
  state.path_depth = static_cast<int8_t>(depth);
  state.path_valid = true;
  // The path stays valid at depth 0, so the walk wraps round after reporting the end once.
  if (depth == 0) {
    state.last_step_valid = false;  // the next step starts again at the first entry
    return Fail(kErrStepPastEnd);
  }
  return true;
}

// Status 0 counts as a miss because Find sets none for an absent key; codes outside the range,
// such as a damaged page, reach the caller unchanged.
bool IsSearchMiss(uint16_t error) {
  return error == 0 || (error >= kFirstSearchMiss && error <= kLastSearchMiss);
}

}  // namespace

int32_t KeyTotal(IsamTable* table, int index) {
  OperationGuard guard(table, KeyReadFlags(IndexFlagByte(index)));
  if (!guard.ok()) return 0;
  return table->states[index].key_count;
}

void KeyRewind(IsamTable* table, int index) {
  OperationGuard guard(table, KeyReadFlags(IndexFlagByte(index)));
  if (!guard.ok()) return;
  HeaderState& state = table->states[index];
  state.path_depth = 0;
  state.path_valid = true;
  state.last_step_valid = false;
}

void KeyStepForward(IsamTable* table, int index, int32_t* record, KeyText* key) {
  OperationGuard guard(table, KeyReadFlags(IndexFlagByte(index)));
  if (!guard.ok()) return;
  HeaderState& state = table->states[index];
  // Depth 0 needs no earlier position, so stepping can start at the first entry even when the path
  // was invalidated.
  if (state.path_depth == 0) state.path_valid = true;
  Step(*table, index, record, key);
}

void KeyLookup(IsamTable* table, int index, int32_t* record, const KeyText& key) {
  OperationGuard guard(table, KeyReadFlags(IndexFlagByte(index)));
  if (!guard.ok()) return;
  *record = 0;
  bool found = false;
  if (Find(*table, index, key, record, &found) && !found) {
    // With duplicates the search used record 0, so it stops before the key's entries and one step
    // reaches the first. For records 5 and 9 under one key, it returns 5. The step may also land
    // on a different key, hence the comparison.
    if (table->states[index].duplicates) {
      ResetStatus();
      KeyText scratch = key;
      found = Step(*table, index, record, &scratch) && scratch == key;
    }
  }
  if (!found && IsSearchMiss(EngineError())) Fail(kErrKeyNotFound);
}

// An exact match leaves the key as passed in; otherwise the step overwrites both key and record
// with the next higher entry.
void KeyLookupAtLeast(IsamTable* table, int index, int32_t* record, KeyText* key) {
  OperationGuard guard(table, KeyReadFlags(IndexFlagByte(index)));
  if (!guard.ok()) return;
  *record = 0;
  bool found = false;
  if (Find(*table, index, *key, record, &found) && !found) {
    ResetStatus();
    found = Step(*table, index, record, key);
  }
  if (!found && IsSearchMiss(EngineError())) Fail(kErrNoKeyAtLeast);
}

}  // namespace engine
