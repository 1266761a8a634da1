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

// Indices of entries, placed by 32 bits of their hash: 8 bytes a slot, a power of two of
// them at most half full, no copy of the entries' texts. A slot's hash tells most entries
// apart without a look at them (each a cache miss away).
class IndexSlots {
public:
    // Room for about this many more entries without growing.
    void expect(std::size_t count);
    // The index noted with `hash` for which `same(index)` holds; where there is none,
    // `added` is noted with `hash`, and nothing is returned.
    template <class Same>
    std::optional<std::uint32_t> find_or_add(std::uint32_t hash, std::uint32_t added, Same same)
    {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.entry == empty) {
                slot = {added, hash};
                ++count_;
                return std::nullopt;
            }
            if (slot.hash == hash && same(slot.entry)) return slot.entry;
        }
    }
    // The index noted with `hash` for which `same(index)` holds, if there is one.
    template <class Same>
    std::optional<std::uint32_t> find(std::uint32_t hash, Same same) const
    {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.entry == empty) return std::nullopt;
            if (slot.hash == hash && same(slot.entry)) return slot.entry;
        }
    }

private:
    struct Slot {
        std::uint32_t entry;
        std::uint32_t hash;
    };
    static constexpr std::uint32_t empty = UINT32_MAX;
    void grow();

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

class EntryIndex {
public:
    // Room for about this many entries without growing.
    void expect(std::size_t count) { slots_.expect(count); }
    // Adds entries[at] unless an entry of the same context and msgid is in; returns that
    // entry's index then.
    std::optional<std::size_t> insert(const std::vector<PoEntry>& entries, std::size_t at);
    // The index of the entry of this msgid without a context, if there is one.
    std::optional<std::size_t> find(const std::vector<PoEntry>& entries, std::string_view msgid) const;

private:
    static std::uint32_t hash_of(const std::string* context, std::string_view msgid);

    IndexSlots slots_;
};

} // namespace detag::po
