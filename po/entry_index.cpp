#include "entry_index.h"

#include "po_reader.h"

#include <functional>

namespace detag::po {

std::uint32_t EntryIndex::hash_of(const std::string* context, std::string_view msgid)
{
    const std::size_t id = std::hash<std::string_view>{}(msgid);
    return static_cast<std::uint32_t>(context ? id ^ (std::hash<std::string_view>{}(*context) * 31 + 1) : id);
}

void IndexSlots::expect(std::size_t count)
{
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (size < 2 * (count_ + count)) size *= 2;
    if (size == slots_.size()) return;
    if (count_ == 0) {
        slots_.assign(size, Slot{empty, 0});
        return;
    }
    while (slots_.size() < size) grow();
}

// Twice the room (16 slots at first); the slots' hashes place them again (the table stays
// below 2^32 slots).
void IndexSlots::grow()
{
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2, Slot{empty, 0});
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
    const PoEntry& entry = entries[at];
    const auto same = [&entries, &entry](std::uint32_t index) {
        const PoEntry& other = entries[index];
        return other.msgid == entry.msgid && (other.context ? entry.context && *other.context == *entry.context : !entry.context);
    };
    const std::optional<std::uint32_t> found =
        slots_.find_or_add(hash_of(entry.context.get(), entry.msgid), static_cast<std::uint32_t>(at), same);
    if (found) return *found;
    return std::nullopt;
}

std::optional<std::size_t> EntryIndex::find(const std::vector<PoEntry>& entries, std::string_view msgid) const
{
    const auto same = [&entries, msgid](std::uint32_t index) { return !entries[index].context && entries[index].msgid == msgid; };
    const std::optional<std::uint32_t> found = slots_.find(hash_of(nullptr, msgid), same);
    if (found) return *found;
    return std::nullopt;
}

} // namespace detag::po
