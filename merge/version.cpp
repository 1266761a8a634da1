/*
 * Numbers elements through a KeyTable, so that comparing two keys stands in for comparing kind and
 * bytes; versions to be compared must share one table.
 */
#include "version.h"

#include <functional>

namespace detag::merge {

std::size_t KeyTable::Hash::operator()(const Entry& e) const
{
    return std::hash<std::string_view>{}(e.bytes) ^ static_cast<std::size_t>(e.kind);
}

Key KeyTable::key(ElementKind kind, std::string_view bytes)
{
    // A new entry takes the number of entries so far as its key, a known one keeps its own: run
    // "a", piece "b", run "a" get 0, 1, 0.
    return keys_.try_emplace(Entry{kind, bytes}, static_cast<Key>(keys_.size())).first->second;
}

Version::Version(ElementPlaces places, KeyTable& table) : elements(std::move(places))
{
    keys.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) keys.push_back(table.key(elements.kind(i), elements.bytes(i)));
}

} // namespace detag::merge
