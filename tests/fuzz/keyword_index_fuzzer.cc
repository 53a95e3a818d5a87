// Adds words to an arbitrary keyword index file, reads their references
// back and checks the file. Nothing may crash, read outside a buffer, leak or
// loop. When the file was sound before, every added word must be found with
// its new reference as the newest, and the file must still be sound.
//
// Input: the keyword file as a length-prefixed part, then a text whose words
// are added with references 1, 2, ... (fuzz_parts.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/host/keyword_index.h"
#include "common/host/keyword_index_check.h"
#include "common/host/keyword_index_words.h"
#include "common/text/upcase.h"
#include "tests/fuzz/fuzz_parts.h"
#include "tests/support/memory_env.h"

namespace {

testing_support::MemoryEnv* g_env = nullptr;
constexpr int kMaxWords = 24;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_env = new testing_support::MemoryEnv();
  common::InitUpcaseTable();
  common::InitKeywordCharSets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_support::InputParts parts(data, size);
  g_env->Put("T.QX", parts.Next());
  const std::vector<uint8_t> text = parts.Rest();
  std::vector<std::string> words;
  common::ForEachWord(text, [&](const platform::Text255& word) {
    if (words.size() < kMaxWords) words.emplace_back(word.view());
  });

  common::KeywordIndex index(*g_env);
  if (index.Open("T.QX") != platform::kDosOk) return 0;
  const bool sound = common::CheckKeywordIndex(*index.file()).ok();
  int32_t reference = 0;
  for (const std::string& word : words) {
    index.AddKeyword(word, ++reference);
    std::vector<int32_t> found = index.References(word);
    if (sound && (found.empty() || found.front() != reference)) std::abort();
  }
  common::KeywordIndexReport after = common::CheckKeywordIndex(*index.file());
  if (sound && !after.ok()) std::abort();
  index.Close();
  return 0;
}
