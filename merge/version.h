// One version of a document as the merge holds it: its elements as places in the document,
// and for each element a key that is equal for elements of the same kind and bytes, in both
// versions alike. No element's bytes are copied.
#pragma once

#include "element_places.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace detag::merge {

using Key = std::uint32_t;

// Gives equal elements equal keys; the bytes are viewed, not copied, so the documents must
// outlive the table.
class KeyTable {
public:
    Key key(ElementKind kind, std::string_view bytes);
    std::size_t size() const { return keys_.size(); }

private:
    struct Entry {
        ElementKind kind;
        std::string_view bytes;
        bool operator==(const Entry&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Entry& e) const;
    };
    std::unordered_map<Entry, Key, Hash> keys_;
};

struct Version {
    ElementPlaces elements;
    std::vector<Key> keys;

    Version() = default;
    Version(ElementPlaces places, KeyTable& table);
    std::size_t size() const { return elements.size(); }
};

} // namespace detag::merge
