// Which words of a file record go into the keyword index, and when.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/host/file_db_options.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index.h"

namespace common {

// Adds every word of `text` for `reference`. With an old record, a word is
// added only when it occurs nowhere in the old record's stored bytes (fixed
// part and long text, ignoring case).
void AddWords(KeywordIndex& index, const FileRecord* old_record, std::span<const uint8_t> text,
              int32_t reference);

// Calls `take` with each word that adding `record` puts into the index, in
// order: name, sort text, text, long text (when `file_db_options` asks for
// it), keywords. A checker uses it to know which words a record must have.
void ForEachRecordWord(const FileRecord& record, uint32_t file_db_options,
                       const std::function<void(std::string_view word)>& take);

// The words of a newly added record (ForEachRecordWord), for `reference`.
void AddRecordWords(KeywordIndex& index, const FileRecord& record, int32_t reference,
                    uint32_t file_db_options);

// The words of an updated record that the old one lacks: only the fields that
// changed are scanned, and of those only the words the old record does not
// hold. An update of sizes, dates or counters adds nothing.
void AddChangedRecordWords(KeywordIndex& index, const FileRecord& old_record,
                           const FileRecord& record, int32_t reference, uint32_t file_db_options);

}  // namespace common
