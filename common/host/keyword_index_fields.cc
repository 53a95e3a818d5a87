/*
 * Cuts the text fields of file records into words and hands them to the keyword index under the
 * record's reference. A new record has all its fields scanned; an update first picks the fields
 * that differ and then filters their words against the old record's bytes. Nothing here takes
 * words out of the index, and a word found in two fields is handed over twice.
 */
#include "common/host/keyword_index_fields.h"

#include <algorithm>
#include <cstring>

#include "common/host/keyword_index_words.h"

namespace common {
namespace {

template <std::size_t Max>
std::span<const uint8_t> Bytes(const platform::Text<Max>& text) {
  // The span only points into the text, so the text must outlive it. That is why callers keep a
  // field in a named variable or finish the scan within the same expression.
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // An empty span may have a null data pointer, which memcmp must not be given even for length 0.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

void AddWords(KeywordIndex& index, const FileRecord* old_record, std::span<const uint8_t> text,
              int32_t reference) {
  std::span<const uint8_t> old_bytes;
  if (old_record != nullptr) {
    old_bytes = std::span<const uint8_t>(old_record->data(), old_record->RecordLength());
  }
  ForEachWord(text, [&](const platform::Text255& word) {
    // The search answers an optional position, so a match at offset 0 counts as found too.
    if (old_record != nullptr && SearchIgnoreCase(old_bytes, word.view())) return;
    index.AddKeyword(word.view(), reference);
  });
}

void ForEachRecordWord(const FileRecord& record, uint32_t file_db_options,
                       const std::function<void(std::string_view word)>& take) {
  auto scan = [&](std::span<const uint8_t> text) {
    ForEachWord(text, [&](const platform::Text255& word) { take(word.view()); });
  };
  scan(Bytes(record.Name()));
  if (auto sort_text = record.SortText(); !sort_text.empty()) scan(Bytes(sort_text));
  if (auto text = record.Text(); !text.empty()) scan(Bytes(text));
  if ((file_db_options & kIndexLongDescriptions) != 0 && !record.LongText().empty()) {
    scan(record.LongText());
  }
  for (int i = 0; i < kKeywordCount; ++i) {
    if (auto keyword = record.Keyword(i); !keyword.empty()) scan(Bytes(keyword));
  }
}

void AddRecordWords(KeywordIndex& index, const FileRecord& record, int32_t reference,
                    uint32_t file_db_options) {
  ForEachRecordWord(record, file_db_options,
                    [&](std::string_view word) { index.AddKeyword(word, reference); });
}

void AddChangedRecordWords(KeywordIndex& index, const FileRecord& old_record,
                           const FileRecord& record, int32_t reference, uint32_t file_db_options) {
  // Passing the old record turns on the filter in AddWords; a null pointer there would add every
  // word of a changed field.
  const FileRecord* old = &old_record;
  if (record.Name() != old_record.Name()) AddWords(index, old, Bytes(record.Name()), reference);
  if (auto sort_text = record.SortText();
      sort_text != old_record.SortText() && !sort_text.empty()) {
    AddWords(index, old, Bytes(sort_text), reference);
  }
  if (auto text = record.Text(); text != old_record.Text() && !text.empty()) {
    AddWords(index, old, Bytes(text), reference);
  }
  if ((file_db_options & kIndexLongDescriptions) != 0 && !record.LongText().empty()) {
    std::span<const uint8_t> long_text = record.LongText();
    std::span<const uint8_t> old_long_text = old_record.LongText();
    // The recorded lengths are compared first, then the bytes. The min keeps first() within the
    // new text, and a new text shorter than the old one then differs in size and counts as
    // changed.
    if (record.LongTextLength() != old_record.LongTextLength() ||
        !SameBytes(old_long_text,
                   long_text.first(std::min(long_text.size(), old_long_text.size())))) {
      AddWords(index, old, long_text, reference);
    }
  }
  for (int i = 0; i < kKeywordCount; ++i) {
    // Keywords are compared slot by slot, so one moved to another slot is scanned again, and the
    // search of the old record decides which of its words are added.
    if (auto keyword = record.Keyword(i); keyword != old_record.Keyword(i) && !keyword.empty()) {
      AddWords(index, old, Bytes(keyword), reference);
    }
  }
}

}  // namespace common
