#include "alignment.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <string>
#include <unordered_map>

namespace detag::merge {

namespace {

using Key = std::uint32_t;

// Gives equal bytes equal keys, in both versions alike.
class KeyTable {
public:
    Key key(std::string bytes) { return keys_.try_emplace(std::move(bytes), static_cast<Key>(keys_.size())).first->second; }

private:
    std::unordered_map<std::string, Key> keys_;
};

void append_key(std::string& to, Key key) { to.append(reinterpret_cast<const char*>(&key), sizeof key); }

std::vector<Key> element_keys(const Elements& elements, KeyTable& table)
{
    constexpr Key no_piece = ~Key{0};
    std::vector<Key> piece_keys(elements.size(), no_piece);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (!e.is_run()) piece_keys[i] = table.key((e.kind == ElementKind::piece ? "P" : "U") + std::string(e.bytes));
    }
    std::vector<Key> keys(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i].is_run()) {
            keys[i] = piece_keys[i];
            continue;
        }
        std::string run = "R";
        append_key(run, i > 0 ? piece_keys[i - 1] : no_piece);
        append_key(run, i + 1 < elements.size() ? piece_keys[i + 1] : no_piece);
        run += elements[i].bytes;
        keys[i] = table.key(std::move(run));
    }
    return keys;
}

// The elements between two matched ones: some removed from the old version, some added
// in the new one. Added elements stand in for removed ones of their kind, one for one, in
// order, and count as changed; the rest count as new, or as removed.
class Gap {
public:
    void removed(const Element& e) { ++(e.is_run() ? removed_runs_ : removed_pieces_); }
    void added(const Element& e, std::size_t index, Alignment& a)
    {
        std::int64_t& standing_in = e.is_run() ? removed_runs_ : removed_pieces_;
        a.fate[index] = standing_in > 0 ? Fate::changed : Fate::added;
        if (standing_in > 0) --standing_in;
    }
    void close(Alignment& a) const
    {
        a.removed_runs += removed_runs_;
        a.removed_pieces += removed_pieces_;
    }

private:
    std::int64_t removed_runs_ = 0, removed_pieces_ = 0;
};

} // namespace

Alignment align(const Elements& old_elements, const Elements& new_elements)
{
    KeyTable table;
    std::vector<Key> old_keys = element_keys(old_elements, table);
    std::vector<Key> new_keys = element_keys(new_elements, table);

    dtl::Diff<Key> diff(old_keys, new_keys);
    diff.compose();

    Alignment a;
    a.old_index.assign(new_elements.size(), Alignment::unmatched);
    a.fate.assign(new_elements.size(), Fate::added);
    // The script is read in order, its positions counted here: the library's own numbers
    // go wrong once a long script is made in several steps. Inside a gap the removals and
    // additions come in no fixed order, so a gap's removals are counted before its
    // additions are judged.
    const auto script = diff.getSes().getSequence();
    std::size_t old_at = 0, new_at = 0;
    for (std::size_t at = 0; at < script.size();) {
        if (script[at].second.type == dtl::SES_COMMON) {
            a.old_index[new_at] = static_cast<std::int64_t>(old_at++);
            a.fate[new_at++] = Fate::kept;
            ++at;
            continue;
        }
        Gap gap;
        std::vector<std::size_t> added;
        for (; at < script.size() && script[at].second.type != dtl::SES_COMMON; ++at) {
            if (script[at].second.type == dtl::SES_DELETE)
                gap.removed(old_elements[old_at++]);
            else
                added.push_back(new_at++);
        }
        for (std::size_t n : added) gap.added(new_elements[n], n, a);
        gap.close(a);
    }
    return a;
}

} // namespace detag::merge
