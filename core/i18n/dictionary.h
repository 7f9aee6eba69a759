// The till's compiled-in dictionaries: one entry per key with its Kazakh and Russian text.
#pragma once

#include <array>
#include <cstddef>

namespace kassa::i18n {

inline constexpr std::size_t kDictionarySize = 429;

struct DictionaryEntry {
    const char *key;
    const char *kk;
    const char *ru;
};

const std::array<DictionaryEntry, kDictionarySize> &dictionaryEntries();

} // namespace kassa::i18n
