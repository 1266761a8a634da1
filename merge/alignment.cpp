#include "alignment.h"

#include "anchored_diff.h"
#include "old_run_index.h"
#include "run_words.h"

#include <algorithm>

namespace detag::merge {

static_assert(no_match == Alignment::unmatched, "the diff's matches are the alignment's old indices");

namespace {

// Old runs of one gap compared with each new run: the ones near its place, as many as this
// on either side, so that a gap as long as a whole document costs no more than a short one.
constexpr std::size_t resemblance_reach = 8;

class Aligner {
public:
    Aligner(const Version& old_version, const Version& new_version) : old_(old_version), new_(new_version) {}

    Alignment run()
    {
        Key key_count = 0;
        for (const std::vector<Key>* keys : {&old_.keys, &new_.keys})
            for (Key k : *keys) key_count = std::max(key_count, k + 1);
        a_.old_index = anchored_diff(old_.keys, new_.keys, key_count);
        a_.fate.assign(new_.size(), Fate::added);
        old_taken_.assign(old_.size(), false);
        for (std::size_t j = 0; j < new_.size(); ++j) {
            if (open(j)) continue;
            a_.fate[j] = Fate::carried;
            old_taken_[a_.old_index[j]] = true;
        }
        take_moved(key_count);
        take_respaced();
        judge_gaps();
        resemble_anywhere();
        mark_checks();
        return std::move(a_);
    }

private:
    bool open(std::size_t j) const { return a_.old_index[j] == Alignment::unmatched; }

    void take(std::size_t j, std::size_t i, Fate fate)
    {
        a_.old_index[j] = static_cast<std::uint32_t>(i);
        a_.fate[j] = fate;
        old_taken_[i] = true;
    }

    // Elements whose bytes stand once in each version, and that the diff left apart.
    void take_moved(Key key_count)
    {
        std::vector<std::uint8_t> old_count(key_count, 0), new_count(key_count, 0); // 2: more than once
        std::vector<std::uint32_t> old_place(key_count, 0);
        auto count = [](std::uint8_t& n) { n = static_cast<std::uint8_t>(std::min(n + 1, 2)); };
        for (std::size_t i = 0; i < old_.size(); ++i) {
            count(old_count[old_.keys[i]]);
            old_place[old_.keys[i]] = static_cast<std::uint32_t>(i);
        }
        for (Key k : new_.keys) count(new_count[k]);
        for (std::size_t j = 0; j < new_.size(); ++j) {
            const Key k = new_.keys[j];
            if (!open(j) || old_count[k] != 1 || new_count[k] != 1 || old_taken_[old_place[k]]) continue;
            if (ElementPlaces::is_run(j) && !has_words(new_.elements.bytes(j))) continue;
            take(j, old_place[k], Fate::moved);
        }
    }

    // Runs equal but for their spacing to one old run that nothing took, where no other
    // open new run reads the same: like a moved element, a run has one place to go to.
    void take_respaced()
    {
        using Placed = std::pair<std::uint64_t, std::uint32_t>; // hash, place
        std::vector<Placed> old_runs, new_runs;                 // sorted
        for (std::size_t i = 0; i < old_.size(); i += 2)
            if (!old_taken_[i] && has_words(old_.elements.bytes(i)))
                old_runs.emplace_back(hash_but_spacing(old_.elements.bytes(i)), static_cast<std::uint32_t>(i));
        for (std::size_t j = 0; j < new_.size(); j += 2)
            if (open(j) && has_words(new_.elements.bytes(j)))
                new_runs.emplace_back(hash_but_spacing(new_.elements.bytes(j)), static_cast<std::uint32_t>(j));
        std::sort(old_runs.begin(), old_runs.end());
        std::sort(new_runs.begin(), new_runs.end());
        // The one run of `runs` with hash `h`, or nullptr.
        auto only = [](const std::vector<Placed>& runs, std::uint64_t h) -> const Placed* {
            auto first = std::lower_bound(runs.begin(), runs.end(), Placed{h, 0});
            if (first == runs.end() || first->first != h) return nullptr;
            if (first + 1 != runs.end() && (first + 1)->first == h) return nullptr;
            return &*first;
        };
        for (const auto& [h, j] : new_runs) {
            const Placed* old_run = only(old_runs, h);
            if (old_run == nullptr || only(new_runs, h) == nullptr) continue;
            const std::uint32_t i = old_run->second;
            if (same_but_spacing(old_.elements.bytes(i), new_.elements.bytes(j))) take(j, i, Fate::check);
        }
    }

    // The stretches between two elements the diff matched (those carried so far): what the
    // new version has there stands in for what the old one had, one for one and kind for
    // kind (changed); the rest is new, or removed.
    void judge_gaps()
    {
        std::size_t old_from = 0, new_from = 0;
        for (std::size_t j = 0; j <= new_.size(); ++j) {
            if (j < new_.size() && a_.fate[j] != Fate::carried) continue;
            const std::size_t old_to = j < new_.size() ? a_.old_index[j] : old_.size();
            judge_gap(old_from, old_to, new_from, j);
            old_from = old_to + 1;
            new_from = j + 1;
        }
    }

    void judge_gap(std::size_t old_from, std::size_t old_to, std::size_t new_from, std::size_t new_to)
    {
        std::int64_t old_runs = 0, old_pieces = 0;
        for (std::size_t i = old_from; i < old_to; ++i)
            if (!old_taken_[i]) ++(ElementPlaces::is_run(i) ? old_runs : old_pieces);
        std::int64_t changed_runs = pair_resembling(old_from, old_to, new_from, new_to);
        std::int64_t changed_pieces = 0;
        // Runs with words stand in for the old ones first, so that a blank run (a line end
        // between two tags) never takes the place of one to translate.
        for (bool blank_runs : {false, true}) {
            for (std::size_t j = new_from; j < new_to; ++j) {
                if (!open(j) || a_.fate[j] == Fate::changed) continue;
                const bool run = ElementPlaces::is_run(j);
                if (blank_runs != (run && !has_words(new_.elements.bytes(j)))) continue;
                std::int64_t& changed = run ? changed_runs : changed_pieces;
                if (changed < (run ? old_runs : old_pieces)) {
                    a_.fate[j] = Fate::changed;
                    ++changed;
                }
            }
        }
        a_.removed_runs += old_runs - changed_runs;
        a_.removed_pieces += old_pieces - changed_pieces;
    }

    // Pairs the gap's new runs with old runs that share most of their words, each old run
    // with one new run at most; those new runs count as changed. Returns how many.
    std::int64_t pair_resembling(std::size_t old_from, std::size_t old_to, std::size_t new_from, std::size_t new_to)
    {
        std::vector<std::size_t> olds, news;
        for (std::size_t i = old_from + old_from % 2; i < old_to; i += 2)
            if (!old_taken_[i] && has_words(old_.elements.bytes(i))) olds.push_back(i);
        for (std::size_t j = new_from + new_from % 2; j < new_to; j += 2)
            if (open(j) && has_words(new_.elements.bytes(j))) news.push_back(j);
        if (olds.empty() || news.empty()) return 0;
        std::vector<bool> paired(olds.size(), false);
        std::int64_t count = 0;
        for (std::size_t n = 0; n < news.size(); ++n) {
            const std::vector<std::uint64_t> words = word_hashes(new_.elements.bytes(news[n]));
            const std::size_t centre = n * olds.size() / news.size();
            const std::size_t from = centre > resemblance_reach ? centre - resemblance_reach : 0;
            const std::size_t to = std::min(olds.size(), centre + resemblance_reach + 1);
            std::size_t best = olds.size(), best_shared = 0;
            for (std::size_t o = from; o < to; ++o) {
                if (paired[o]) continue;
                const std::vector<std::uint64_t> old_words = word_hashes(old_.elements.bytes(olds[o]));
                if (!mostly_same_words(words, old_words)) continue;
                const std::size_t shared = shared_words(words, old_words);
                if (shared > best_shared) best = o, best_shared = shared;
            }
            if (best == olds.size()) continue;
            paired[best] = true;
            a_.fate[news[n]] = Fate::changed;
            a_.resembling.emplace_back(static_cast<std::uint32_t>(news[n]), static_cast<std::uint32_t>(olds[best]));
            ++count;
        }
        return count;
    }

    // Runs left to translate that resemble no old run of their own gap: the old run they
    // resemble may stand anywhere (beside a paragraph that moved, the anchors fall between
    // them), so the old runs that nothing took are searched through an index of their words.
    void resemble_anywhere()
    {
        std::vector<std::uint32_t> wanted; // the new runs that look for one
        for (std::size_t j = 0; j < new_.size(); j += 2)
            if (open(j) && (a_.fate[j] == Fate::added || a_.fate[j] == Fate::changed) &&
                a_.resembled(j) == Alignment::unmatched && has_words(new_.elements.bytes(j)))
                wanted.push_back(static_cast<std::uint32_t>(j));
        if (wanted.empty()) return;
        std::vector<bool> shown(old_.size(), false); // each old run beside one new run at most
        for (const auto& [j, i] : a_.resembling) shown[i] = true;
        std::vector<std::uint32_t> places;
        for (std::size_t i = 0; i < old_.size(); i += 2)
            if (!old_taken_[i] && !shown[i] && has_words(old_.elements.bytes(i))) places.push_back(static_cast<std::uint32_t>(i));
        if (places.empty()) return;
        OldRunIndex index(old_, places);
        const std::size_t found_in_gaps = a_.resembling.size();
        for (std::uint32_t j : wanted) {
            const std::uint32_t i = index.take_resembled(new_.elements.bytes(j));
            if (i != OldRunIndex::none) a_.resembling.emplace_back(j, i);
        }
        std::inplace_merge(a_.resembling.begin(), a_.resembling.begin() + static_cast<std::ptrdiff_t>(found_in_gaps),
                           a_.resembling.end());
    }

    // A carried run beside a piece that changed is to be looked at, when it holds words.
    void mark_checks()
    {
        auto changed = [this](std::size_t j) { return j < new_.size() && a_.fate[j] == Fate::changed; };
        for (std::size_t j = 0; j < new_.size(); j += 2) {
            if (a_.fate[j] != Fate::carried || !((j > 0 && changed(j - 1)) || changed(j + 1))) continue;
            if (has_words(new_.elements.bytes(j))) a_.fate[j] = Fate::check;
        }
    }

    const Version& old_;
    const Version& new_;
    Alignment a_;
    std::vector<bool> old_taken_;
};

} // namespace

std::uint32_t Alignment::resembled(std::size_t index) const
{
    auto at = std::lower_bound(resembling.begin(), resembling.end(), std::pair<std::uint32_t, std::uint32_t>{static_cast<std::uint32_t>(index), 0});
    return at != resembling.end() && at->first == index ? at->second : unmatched;
}

Alignment align(const Version& old_version, const Version& new_version)
{
    return Aligner(old_version, new_version).run();
}

} // namespace detag::merge
