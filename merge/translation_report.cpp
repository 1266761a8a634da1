/*
 * Turns a finished merge into the lines a translator works through and the closing counts. The
 * listing walks the merged runs in document order, keeps a running line number, and passes each
 * line on as soon as it is made. The number of runs to translate that it returns is what the
 * summary expects as its second argument.
 */
#include "translation_report.h"

#include "run_words.h"

#include <algorithm>

namespace detag::merge {

namespace {

constexpr std::size_t words_shown = 60;

std::int64_t line_feeds(std::string_view s) { return std::count(s.begin(), s.end(), '\n'); }

const char* listed_kind(Fate fate)
{
    switch (fate) {
    case Fate::check: return "check";
    case Fate::moved: return "moved";
    case Fate::changed: return "changed";
    case Fate::added: return "new";
    case Fate::carried: break;
    }
    // Carried runs have no kind to show; the listing skips them before it builds an entry, since a
    // std::string cannot be made from a null pointer.
    return nullptr;
}

std::string entry(const Merged& merged, std::size_t j, Fate fate, const std::string& words)
{
    std::string line = std::string(listed_kind(fate)) + ": " + words;
    // One index serves both lookups below, so the translated elements must stand at the same
    // places as the old version's.
    const std::uint32_t old = merged.alignment.resembled(j);
    if (old != Alignment::unmatched)
        line += " | was: " + first_words(merged.old_version.elements.bytes(old)) +
                " | translated: " + first_words(merged.translated.bytes(old));
    return line;
}

std::string counts_line(const char* what, const KindCounts& k, bool runs)
{
    std::string line = std::string(what) + std::to_string(k.carried) + " carried, ";
    if (runs) line += std::to_string(k.check) + " check, ";
    return line + std::to_string(k.moved) + " moved, " + std::to_string(k.added) + " new, " +
           std::to_string(k.changed) + " changed, " + std::to_string(k.removed) + " removed";
}

} // namespace

std::string first_words(std::string_view run) { return shown_text(run, words_shown); }

std::int64_t list_runs_to_look_at(const std::string& text_name, const Merged& merged,
                                  const std::function<void(const std::string&)>& line_out)
{
    std::int64_t to_translate = 0;
    std::int64_t line = 1; // a piece leaves no line feed in the text file, only CRs and its marker
    // Runs stand at the even places and pieces at the odd ones, hence the step of two.
    for (std::size_t j = 0; j < merged.size(); j += 2) {
        const std::string_view run = merged.element(j).bytes;
        const Fate fate = merged.alignment.fate[j];
        std::string words = fate == Fate::carried ? std::string() : first_words(run);
        // Skipped runs still move the line number on, or later entries would name lines too early.
        if (words.empty()) {
            line += line_feeds(run);
            continue;
        }
        auto first = static_cast<std::size_t>(std::find_if_not(run.begin(), run.end(), is_blank) - run.begin());
        line += line_feeds(run.substr(0, first));
        line_out(text_name + ":" + std::to_string(line) + ": " + entry(merged, j, fate, words) + "\n");
        line += line_feeds(run.substr(first));
        if (fate == Fate::changed || fate == Fate::added) ++to_translate;
    }
    return to_translate;
}

std::string summary(const MergeCounts& counts, std::int64_t to_translate)
{
    return counts_line("runs:   ", counts.runs, true) + " (" + std::to_string(to_translate) + " to translate)\n" +
           counts_line("pieces: ", counts.pieces, false) + "\n";
}

} // namespace detag::merge
