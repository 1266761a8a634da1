#include "entry_index.h"

#include "po_reader.h"

#include <functional>

namespace detag::po {

namespace {

std::size_t room_for(std::size_t count)
{
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    return size;
}

} // namespace

std::uint32_t EntryIndex::hash_of(const std::string* context, std::string_view msgid)
{
    const std::size_t id = std::hash<std::string_view>{}(msgid);
    return static_cast<std::uint32_t>(context ? id ^ (std::hash<std::string_view>{}(*context) * 31 + 1) : id);
}

void EntryIndex::expect(std::size_t count)
{
    if (count_ == 0 && room_for(count) > slots_.size()) slots_.assign(room_for(count), Slot{empty, 0});
}

// Twice the room; the slots' hashes place them again (the table stays below 2^32 slots).
void EntryIndex::grow()
{
    std::vector<Slot> old(slots_.empty() ? room_for(1) : slots_.size() * 2, Slot{empty, 0});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot slot : old) {
        if (slot.entry == empty) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].entry != empty) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::optional<std::size_t> EntryIndex::insert(const std::vector<PoEntry>& entries, std::size_t at)
{
    if (2 * (count_ + 1) > slots_.size()) grow();
    const PoEntry& entry = entries[at];
    const std::uint32_t hash = hash_of(entry.context.get(), entry.msgid);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.entry == empty) {
            slot = {static_cast<std::uint32_t>(at), hash};
            ++count_;
            return std::nullopt;
        }
        if (slot.hash != hash) continue;
        const PoEntry& other = entries[slot.entry];
        if (other.msgid == entry.msgid && (other.context ? entry.context && *other.context == *entry.context : !entry.context))
            return slot.entry;
    }
}

std::optional<std::size_t> EntryIndex::find(const std::vector<PoEntry>& entries, std::string_view msgid) const
{
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t hash = hash_of(nullptr, msgid);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.entry == empty) return std::nullopt;
        if (slot.hash != hash) continue;
        const PoEntry& other = entries[slot.entry];
        if (!other.context && other.msgid == msgid) return slot.entry;
    }
}

} // namespace detag::po
