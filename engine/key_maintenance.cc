#include "engine/key_maintenance.h"

#include <array>
#include <initializer_list>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/table_files.h"
#include "engine/key_search.h"
#include "engine/status.h"

namespace engine {
namespace {

constexpr int kUnderfull = kPageMinItems - 1;  // 30: a page at or below needs repair

// State of one KeyInsert or KeyRemove.
struct Change {
  Change(IsamTable& t, int i, const KeyText& k, int32_t r)
      : table(t),
        index(i),
        state(t.states[static_cast<std::size_t>(i)]),
        key(k),
        record(r),
        initial(state) {}

  IsamTable& table;
  int index;
  HeaderState& state;
  KeyText key;
  int32_t record;
  bool done = true;        // added / removed
  bool pending = false;    // insert: an item still goes one level up
  WideItem item;           // the pending item
  bool underflow = false;  // remove: the page just changed holds 30 items or fewer
  HeaderState initial;     // the key header before the change
};

WidePage* Load(Change& op, int32_t page) { return LoadPage(op.table, op.index, page); }

// A new page for a split or a new root. In save mode the key header goes
// into the journal with its state before the change, once; a page taken
// from the free chain also gets its link repaired by a replay (see
// JournalSlotTaken), so that a replay restores the whole chain.
WidePage* AllocatePage(Change& op, int32_t* page) {
  HeaderState before = op.state;
  WidePage* p = NewPage(op.table, op.index, page);
  if (p == nullptr) return nullptr;
  if (op.table.save_mode && !JournalSlotTaken(op.table, op.index, op.initial, before, *page)) {
    return nullptr;
  }
  return p;
}

// Moves a page that the operation is about to change into the journal.
bool JournalPages(Change& op, std::initializer_list<const WidePage*> pages) {
  for (const WidePage* p : pages) {
    if (!JournalPageOnce(op.table, p)) return false;
  }
  return true;
}

// Sibling pages must be other pages than the two they are paired with.
bool DistinctPages(int32_t a, int32_t b, int32_t c) { return a != 0 && a != b && a != c && b != c; }

// Spreads the entries of full page `page` (plus the pending item after its
// item h) and of its neighbour over both, with a new separator in the
// parent. False in `*done` when there is no neighbour with room.
bool MakeRoom(Change& op, int32_t page, int32_t parent, int j, int h, bool* done) {
  *done = false;
  WidePage* par = Load(op, parent);
  if (par == nullptr) return false;
  const int m = par->count();
  if (m == 0 || j > m) return true;
  const bool page_is_left = j < m;
  const int32_t neighbour = page_is_left ? par->child(j + 1) : par->child(j - 1);
  if (!DistinctPages(neighbour, page, parent)) return true;
  WidePage* nb = Load(op, neighbour);
  if (nb == nullptr) return false;
  if (nb->count() >= kPageMaxItems) return true;
  WidePage* p = Load(op, page);  // still cached: loaded before the parent
  if (p == nullptr) return false;
  if (!JournalPages(op, {par, nb, p})) return false;

  WidePage* left = page_is_left ? p : nb;
  WidePage* right = page_is_left ? nb : p;
  const int32_t right_page = page_is_left ? neighbour : page;
  const int separator = page_is_left ? j + 1 : j;

  // One ordered sequence: left items, separator, right items, with the
  // pending item in its place in the full page.
  std::array<WideItem, 2 * kPageMaxItems + 2> seq;
  int t = 0;
  auto append_page = [&](const WidePage* from, bool with_pending) {
    if (with_pending && h == 0) seq[static_cast<std::size_t>(t++)] = op.item;
    for (int i = 1; i <= from->count(); ++i) {
      seq[static_cast<std::size_t>(t++)] = from->GetItem(i);
      if (with_pending && i == h) seq[static_cast<std::size_t>(t++)] = op.item;
    }
  };
  append_page(left, left == p);
  WideItem sep = par->GetItem(separator);
  sep.set_child(right->child(0));
  seq[static_cast<std::size_t>(t++)] = sep;
  append_page(right, right == p);

  const int total = t - 1;  // entries that stay in the two pages
  const int full_keeps = (total + 1) / 2;
  const int left_count = page_is_left ? full_keeps : total - full_keeps;
  for (int i = 0; i < left_count; ++i) left->PutItem(i + 1, seq[static_cast<std::size_t>(i)]);
  left->set_count(left_count);
  WideItem up = seq[static_cast<std::size_t>(left_count)];
  right->set_child(0, up.child());
  up.set_child(right_page);
  const int right_count = total - left_count;
  for (int i = 0; i < right_count; ++i) {
    right->PutItem(i + 1, seq[static_cast<std::size_t>(left_count + 1 + i)]);
  }
  right->set_count(right_count);
  par->PutItem(separator, up);
  MarkDirty(left);
  MarkDirty(right);
  MarkDirty(par);
  op.pending = false;
  *done = true;
  return true;
}

// Puts the pending item into page `page` after its item h; a full page makes
// room in a neighbour or splits, sending its middle entry up.
bool PutPending(Change& op, int32_t page, int32_t parent, int j, int h) {
  WidePage* p = Load(op, page);
  if (p == nullptr || !JournalPageOnce(op.table, p)) return false;
  const int n = p->count();
  if (h > n) return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
  if (n < kPageMaxItems) {
    p->MoveItems(h + 1, h + 2, n - h);
    p->PutItem(h + 1, op.item);
    p->set_count(n + 1);
    MarkDirty(p);
    op.pending = false;
    return true;
  }
  if (parent != 0) {
    bool done = false;
    if (!MakeRoom(op, page, parent, j, h, &done)) return false;
    if (done) return true;
  }
  int32_t q_page = 0;
  WidePage* q = AllocatePage(op, &q_page);
  if (q == nullptr) return false;
  p = Load(op, page);
  if (p == nullptr) return false;
  std::array<WideItem, kPageMaxItems + 1> s;
  for (int i = 1; i <= h; ++i) s[static_cast<std::size_t>(i - 1)] = p->GetItem(i);
  s[static_cast<std::size_t>(h)] = op.item;
  for (int i = h + 1; i <= n; ++i) s[static_cast<std::size_t>(i)] = p->GetItem(i);
  for (int i = 0; i < kPageMinItems; ++i) p->PutItem(i + 1, s[static_cast<std::size_t>(i)]);
  p->set_count(kPageMinItems);
  WideItem up = s[kPageMinItems];
  q->set_child(0, up.child());
  for (int i = 0; i < kPageMinItems; ++i) {
    q->PutItem(i + 1, s[static_cast<std::size_t>(kPageMinItems + 1 + i)]);
  }
  q->set_count(kPageMinItems);
  up.set_child(q_page);
  op.item = up;
  MarkDirty(p);
  MarkDirty(q);
  return true;
}

bool InsertInto(Change& op, int32_t page, int32_t parent, int j, int depth) {
  if (page == 0) {
    op.pending = true;
    op.item.set_record(op.record);
    op.item.set_child(0);
    op.item.set_key(op.key);
    return true;
  }
  if (depth > kMaxSearchDepth) return FailDamaged(kErrDamagedPage, DamageSite::kTreeTooDeep);
  const WidePage* p = Load(op, page);
  if (p == nullptr) return false;
  PageSearchResult r = SearchPage(*p, op.key, op.record, op.state.duplicates);
  if (r.found) {
    op.done = false;
    op.pending = false;
    return true;
  }
  const int hi = r.position;
  if (!InsertInto(op, p->child(hi), page, hi, depth + 1)) return false;
  if (!op.pending) return true;
  return PutPending(op, page, parent, j, hi);
}

// Repairs the underfull child at position j of `parent` by borrowing from
// or merging with its right sibling (its left one when it is the last).
bool Repair(Change& op, int32_t parent, int j) {
  WidePage* par = Load(op, parent);
  if (par == nullptr) return false;
  const int m = par->count();
  if (m == 0 || j > m) return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
  const int32_t c_page = par->child(j);
  const bool with_right = j < m;
  const int32_t s_page = with_right ? par->child(j + 1) : par->child(j - 1);
  if (!DistinctPages(s_page, c_page, parent) || c_page == 0)
    return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
  WidePage* c = Load(op, c_page);
  WidePage* sib = c == nullptr ? nullptr : Load(op, s_page);
  par = sib == nullptr ? nullptr : Load(op, parent);
  if (par == nullptr) return false;
  if (!JournalPages(op, {par, c, sib})) return false;
  const int cn = c->count();
  const int s = sib->count();
  const bool merge = cn + 1 + s <= kPageMaxItems;
  const int k = (s - cn) / 2;  // entries to borrow
  if (!merge && k < 1) return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
  if (with_right) {
    WideItem sep = par->GetItem(j + 1);
    sep.set_child(sib->child(0));
    if (merge) {
      c->PutItem(cn + 1, sep);
      c->CopyItemsFrom(*sib, 1, cn + 2, s);
      c->set_count(cn + 1 + s);
      par->MoveItems(j + 2, j + 1, m - j - 1);
      par->set_count(m - 1);
      op.underflow = m - 1 <= kUnderfull;
      MarkDirty(c);
      MarkDirty(par);
      return FreePage(op.table, op.index, s_page);
    }
    c->PutItem(cn + 1, sep);
    c->CopyItemsFrom(*sib, 1, cn + 2, k - 1);
    WideItem up = sib->GetItem(k);
    sib->set_child(0, up.child());
    up.set_child(s_page);
    par->PutItem(j + 1, up);
    sib->MoveItems(k + 1, 1, s - k);
    sib->set_count(s - k);
    c->set_count(cn + k);
    op.underflow = false;
    MarkDirty(sib);
    MarkDirty(c);
    MarkDirty(par);
    return true;
  }
  // The last child: work with the left sibling.
  WideItem sep = par->GetItem(j);
  sep.set_child(c->child(0));
  if (merge) {
    sib->PutItem(s + 1, sep);
    sib->CopyItemsFrom(*c, 1, s + 2, cn);
    sib->set_count(s + 1 + cn);
    par->set_count(m - 1);
    op.underflow = m - 1 <= kUnderfull;
    MarkDirty(sib);
    MarkDirty(par);
    return FreePage(op.table, op.index, c_page);
  }
  c->MoveItems(1, 1 + k, cn);
  c->PutItem(k, sep);
  c->CopyItemsFrom(*sib, s - k + 2, 1, k - 1);
  WideItem up = sib->GetItem(s - k + 1);
  c->set_child(0, up.child());
  up.set_child(c_page);
  par->PutItem(j, up);
  sib->set_count(s - k);
  c->set_count(cn + k);
  op.underflow = false;
  MarkDirty(sib);
  MarkDirty(c);
  MarkDirty(par);
  return true;
}

// Takes the last entry of the subtree of `page` out into `*out`, repairing
// underfull pages on the way back up.
bool RemoveLast(Change& op, int32_t page, int depth, WideItem* out) {
  if (depth > kMaxSearchDepth) return FailDamaged(kErrDamagedPage, DamageSite::kTreeTooDeep);
  WidePage* p = Load(op, page);
  if (p == nullptr) return false;
  const int n = p->count();
  if (n == 0) return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
  const int32_t child = p->child(n);
  if (child == 0) {
    if (!JournalPageOnce(op.table, p)) return false;
    *out = p->GetItem(n);
    p->set_count(n - 1);
    op.underflow = n - 1 <= kUnderfull;
    MarkDirty(p);
    return true;
  }
  if (!RemoveLast(op, child, depth + 1, out)) return false;
  if (!op.underflow) return true;
  p = Load(op, page);
  if (p == nullptr) return false;
  return Repair(op, page, p->count());
}

bool RemoveFrom(Change& op, int32_t page, int depth) {
  if (page == 0) {
    op.done = false;
    op.underflow = false;
    return true;
  }
  if (depth > kMaxSearchDepth) return FailDamaged(kErrDamagedPage, DamageSite::kTreeTooDeep);
  WidePage* p = Load(op, page);
  if (p == nullptr) return false;
  PageSearchResult r = SearchPage(*p, op.key, op.record, op.state.duplicates);
  const int hi = r.found ? r.position - 1 : r.position;
  const int32_t c_page = p->child(hi);
  if (r.found) {
    const int m = r.position;
    const int n = p->count();
    if (c_page == 0) {
      if (!JournalPageOnce(op.table, p)) return false;
      p->MoveItems(m + 1, m, n - m);
      p->set_count(n - 1);
      op.underflow = n - 1 <= kUnderfull;
      MarkDirty(p);
      return true;
    }
    WideItem predecessor;
    if (!RemoveLast(op, c_page, depth + 1, &predecessor)) return false;
    p = Load(op, page);
    if (p == nullptr || !JournalPageOnce(op.table, p)) return false;
    if (m > p->count()) return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
    predecessor.set_child(p->child(m));
    p->PutItem(m, predecessor);
    MarkDirty(p);
  } else if (!RemoveFrom(op, c_page, depth + 1)) {
    return false;
  }
  if (!op.underflow) return true;
  return Repair(op, page, hi);
}

// The end of a change in save mode: everything written back and committed,
// then the journal emptied. A failure on the way replays the journal and
// reports `rolled_back_error`; so does a journal that cannot be emptied,
// which would undo the change at the next open. When only the commit of
// the emptied journal fails, the change stands and that error is reported.
bool FinishSaveMode(Change& op, bool ok, uint16_t rolled_back_error) {
  if (!op.table.save_mode) return ok;
  const bool local = FlushesLocally(op.table);
  if (ok && !JournalHeaderOnce(op.table, op.index, op.initial, kNoLinkRepair)) ok = false;
  // Inside a change unit everything stays journalled to the end of the
  // unit; a failure undoes the whole unit.
  if (ok && op.table.unit.open) return true;
  if (ok && local && !FlushDialogFileForJournal(op.table)) ok = false;
  if (ok && !WriteBackWithHeaders(op.table, false)) ok = false;
  if (ok && local && !FlushFile(op.table.index_file, false)) ok = false;
  if (ok) {
    if (TruncateJournal(op.table)) return true;
    if (JournalIsEmpty(op.table)) return false;
  }
  RollBackChange(op.table, rolled_back_error);
  return false;
}

}  // namespace

void KeyInsert(IsamTable* table, int index, int32_t record, const KeyText& key) {
  OperationGuard guard(table, KeyChangeFlags(IndexFlagByte(index)));
  if (!guard.ok()) return;
  HeaderState& state = table->states[index];
  if (static_cast<int>(key.size()) > state.key_length) {
    Fail(kErrKeyTooLong);
    return;
  }
  if (!MarkInUse(*table)) return;
  if (table->save_mode && !BeginJournalledChange(*table)) return;
  Change op(*table, index, key, record);
  state.path_valid = false;
  bool ok = InsertInto(op, state.root, 0, 0, 1);
  if (ok && op.pending) {
    int32_t root_page = 0;
    WidePage* root = AllocatePage(op, &root_page);
    ok = root != nullptr;
    if (ok) {
      root->set_child(0, state.root);
      root->PutItem(1, op.item);
      root->set_count(1);
      MarkDirty(root);
      state.root = root_page;
      state.header_dirty = true;
    }
  }
  if (ok && op.done) {
    state.key_count = platform::WrapAdd32(state.key_count, 1);
    state.header_dirty = true;
  }
  ok = FinishSaveMode(op, ok, kErrRolledBackKeyInsert);
  if (ok && !op.done) Fail(kErrDuplicateEntry);
}

void KeyRemove(IsamTable* table, int index, int32_t record, const KeyText& key) {
  OperationGuard guard(table, KeyChangeFlags(IndexFlagByte(index)));
  if (!guard.ok()) return;
  if (!MarkInUse(*table)) return;
  HeaderState& state = table->states[index];
  Change op(*table, index, key, record);
  if (table->save_mode) {
    if (!BeginJournalledChange(*table)) return;
    if (!JournalHeaderOnce(*table, index, state, kNoLinkRepair)) {
      RollBackChange(*table, kErrRolledBackKeyRemove);
      return;
    }
  }
  state.path_valid = false;
  bool ok = RemoveFrom(op, state.root, 1);
  if (ok && op.underflow) {
    WidePage* root = LoadPage(*table, index, state.root);
    ok = root != nullptr;
    if (ok && root->count() == 0) {
      ok = JournalPageOnce(*table, root);
      const int32_t old_root = state.root;
      state.root = root->child(0);
      state.header_dirty = true;
      if (ok) ok = FreePage(*table, index, old_root);
    }
  }
  if (ok && op.done) {
    state.key_count = platform::WrapAdd32(state.key_count, -1);
    state.header_dirty = true;
  }
  ok = FinishSaveMode(op, ok, kErrRolledBackKeyRemove);
  if (ok && !op.done) Fail(kErrRemoveNoEntry);
}

}  // namespace engine
