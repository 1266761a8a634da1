// The entries of a PO file by their context and msgid, as indices into the file's entries:
// no copy of their texts, 8 bytes a slot. The reader tells duplicate entries apart with it,
// and build looks up each segment's entry in the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct PoEntry;

class EntryIndex {
public:
    // Room for about this many entries without growing.
    void expect(std::size_t count);
    // Adds entries[at] unless an entry of the same context and msgid is in; returns that
    // entry's index then.
    std::optional<std::size_t> insert(const std::vector<PoEntry>& entries, std::size_t at);
    // The index of the entry of this msgid without a context, if there is one.
    std::optional<std::size_t> find(const std::vector<PoEntry>& entries, std::string_view msgid) const;

private:
    // An entry's index with 32 bits of its hash, which place it in the table and tell most
    // entries apart without a look at them (each a cache miss away).
    struct Slot {
        std::uint32_t entry;
        std::uint32_t hash;
    };
    static constexpr std::uint32_t empty = UINT32_MAX;
    static std::uint32_t hash_of(const std::string* context, std::string_view msgid);
    void grow();

    std::vector<Slot> slots_; // a power of two of them, at most half full
    std::size_t count_ = 0;
};

} // namespace detag::po
