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

std::size_t EntryIndex::hash_of(const std::string* context, std::string_view msgid)
{
    const std::size_t id = std::hash<std::string_view>{}(msgid);
    return context ? id ^ (std::hash<std::string_view>{}(*context) * 31 + 1) : id;
}

void EntryIndex::expect(std::size_t count)
{
    if (count_ == 0 && room_for(count) > slots_.size()) slots_.assign(room_for(count), empty);
}

void EntryIndex::grow(const std::vector<PoEntry>& entries)
{
    std::vector<std::uint32_t> old(slots_.empty() ? room_for(1) : slots_.size() * 2, empty);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t slot : old) {
        if (slot == empty) continue;
        const PoEntry& entry = entries[slot];
        std::size_t at = hash_of(entry.context.get(), entry.msgid) & mask;
        while (slots_[at] != empty) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::optional<std::size_t> EntryIndex::insert(const std::vector<PoEntry>& entries, std::size_t at)
{
    if (2 * (count_ + 1) > slots_.size()) grow(entries);
    const PoEntry& entry = entries[at];
    const std::size_t hash = hash_of(entry.context.get(), entry.msgid);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        std::uint32_t& slot = slots_[i];
        if (slot == empty) {
            slot = static_cast<std::uint32_t>(at);
            ++count_;
            return std::nullopt;
        }
        const PoEntry& other = entries[slot];
        if (other.msgid == entry.msgid && (other.context ? entry.context && *other.context == *entry.context : !entry.context))
            return slot;
    }
}

std::optional<std::size_t> EntryIndex::find(const std::vector<PoEntry>& entries, std::string_view msgid) const
{
    if (slots_.empty()) return std::nullopt;
    const std::size_t hash = hash_of(nullptr, msgid);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = slots_[i];
        if (slot == empty) return std::nullopt;
        const PoEntry& other = entries[slot];
        if (!other.context && other.msgid == msgid) return slot;
    }
}

} // namespace detag::po
