#include "text_checks.h"

#include "byte_io.h"
#include "byte_search.h"
#include "detag/pair_format.h"
#include "detag/text.h"
#include "worker_threads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace detag {

namespace {

// Notes of places beyond this many are summed up in one.
constexpr std::size_t most_place_notes = 20;
// Bytes of text shown on either side of a place.
constexpr std::ptrdiff_t context_bytes = 24;

enum class LineEnds { none, lf, crlf, mixed };

LineEnds line_ends(std::int64_t crlfs, std::int64_t bare_lfs)
{
    if (crlfs == 0) return bare_lfs == 0 ? LineEnds::none : LineEnds::lf;
    return bare_lfs == 0 ? LineEnds::crlf : LineEnds::mixed;
}

// The words around p on its line, in the buffer [begin, end): no marker, no line end, and
// no cut UTF-8 character; other control bytes as '?'.
std::string context_of(const unsigned char* begin, const unsigned char* end, const unsigned char* p)
{
    auto stops = [](unsigned char c) { return c == '\n' || c == eol_char || c == fake_eol_char; };
    const unsigned char* from = p;
    while (from > begin && p - from < context_bytes && !stops(from[-1])) --from;
    const unsigned char* to = p + 1;
    while (to < end && to - p <= context_bytes && !stops(*to)) ++to;
    // Whole words where the line goes on beyond the context.
    if (from > begin && !stops(from[-1]))
        if (const unsigned char* blank = find_byte(from, p, ' '); blank != p) from = blank + 1;
    if (to < end && !stops(*to))
        for (const unsigned char* c = to; c > p + 1; --c)
            if (c[-1] == ' ') {
                to = c - 1;
                break;
            }
    while (from < p && (*from & 0xC0) == 0x80) ++from;
    while (to < end && to > p + 1 && (*to & 0xC0) == 0x80) --to;
    std::string words;
    for (const unsigned char* c = from; c < to; ++c) words += (*c < 0x20 || *c == 0x7f) ? '?' : static_cast<char>(*c);
    return words;
}

// Reads `bytes` of the file from `from` on into `reading`.
void read_range(TextReading& reading, int fd, std::int64_t from, std::int64_t bytes,
                const std::vector<unsigned char>& openers)
{
    ByteReader text;
    text.attach(fd, from);
    std::int64_t offset = from, left = bytes;
    while (std::size_t got = text.fill_up_to(left)) {
        left -= static_cast<std::int64_t>(got);
        reading.add(text.data(), text.data() + got, offset, openers);
        offset += static_cast<std::int64_t>(got);
    }
    reading.failed = text.failed() || left != 0;
}

// The text file read by ranges, on several threads when it is large.
TextReading read_text(int fd, std::int64_t size, const std::vector<unsigned char>& openers)
{
    EngineSettings settings = engine_settings();
    if (settings.threads > 1 && size >= settings.parallel_from) settings.threads = sharing_threads(settings);
    if (settings.threads < 2 || size < settings.parallel_from) {
        TextReading whole;
        read_range(whole, fd, 0, size, openers);
        return whole;
    }
    constexpr std::int64_t most_ranges = 4096;
    const std::int64_t range = std::max({std::int64_t{1}, static_cast<std::int64_t>(settings.chunk_size), size / most_ranges + 1});
    std::vector<TextReading> ranges(static_cast<std::size_t>((size + range - 1) / range));
    std::atomic<std::size_t> next{0};
    auto read = [&] {
        for (std::size_t i; (i = next++) < ranges.size();) {
            const std::int64_t from = static_cast<std::int64_t>(i) * range;
            read_range(ranges[i], fd, from, std::min(range, size - from), openers);
        }
    };
    WorkerThreads threads(settings.threads, read);
    if (threads.started() == 0) read();
    threads.join();
    TextReading whole;
    for (const TextReading& part : ranges) whole.then(part);
    return whole;
}

// The words around the place at `offset` of the text file, read from it again.
std::string context_at(int fd, std::int64_t offset)
{
    // One byte beyond the context on either side tells whether the line goes on.
    const std::int64_t from = std::max<std::int64_t>(0, offset - context_bytes - 1);
    unsigned char window[2 * context_bytes + 3];
    const ssize_t got = ::pread(fd, window, static_cast<std::size_t>(offset + context_bytes + 2 - from), from);
    if (got <= offset - from) return "";
    return context_of(window, window + got, window + (offset - from));
}

// Adds the LFs and the CR LFs within [begin, end) to `lfs` and `crlfs`, counted in one
// reading of each 16 bytes, when the block holds no `opener` (a separated text seldom
// does); false, adding nothing, when it holds one.
bool line_ends_alone(const unsigned char* begin, const unsigned char* end, unsigned char opener, std::int64_t& lfs,
                     std::int64_t& crlfs)
{
    std::int64_t block_lfs = 0, block_crlfs = 0;
    const unsigned char* p = begin;
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8(static_cast<char>(eol_char)), line_feeds = _mm_set1_epi8('\n'),
                  openers = _mm_set1_epi8(static_cast<char>(opener));
    __m128i seen = _mm_setzero_si128();
    // Bytewise sums of the compare masks, 255 blocks of 16 at most before they are added up;
    // a block's CR LFs need the byte after it.
    while (end - p >= 17) {
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>((end - p - 1) / 16, 255);
        __m128i lf_sums = _mm_setzero_si128(), crlf_sums = _mm_setzero_si128();
        for (const unsigned char* stop = p + 16 * blocks; p < stop; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i lf = _mm_cmpeq_epi8(bytes, line_feeds);
            lf_sums = _mm_sub_epi8(lf_sums, lf);
            crlf_sums = _mm_sub_epi8(crlf_sums, _mm_and_si128(_mm_cmpeq_epi8(bytes, crs), _mm_cmpeq_epi8(next, line_feeds)));
            seen = _mm_or_si128(seen, _mm_cmpeq_epi8(bytes, openers));
        }
        const __m128i lf_halves = _mm_sad_epu8(lf_sums, _mm_setzero_si128());
        const __m128i crlf_halves = _mm_sad_epu8(crlf_sums, _mm_setzero_si128());
        block_lfs += _mm_cvtsi128_si32(lf_halves) + _mm_cvtsi128_si32(_mm_srli_si128(lf_halves, 8));
        block_crlfs += _mm_cvtsi128_si32(crlf_halves) + _mm_cvtsi128_si32(_mm_srli_si128(crlf_halves, 8));
    }
    if (_mm_movemask_epi8(seen) != 0) return false;
#endif
    for (; p < end; ++p) {
        if (*p == opener) return false;
        block_lfs += *p == '\n';
        block_crlfs += *p == eol_char && p + 1 < end && p[1] == '\n';
    }
    lfs += block_lfs;
    crlfs += block_crlfs;
    return true;
}

} // namespace

std::vector<unsigned char> markup_openers(int opener)
{
    if (opener == ':') return {':', '&'};
    if (opener >= 0) return {static_cast<unsigned char>(opener)};
    return {};
}

void TextReading::add(const unsigned char* begin, const unsigned char* end, std::int64_t offset,
                      const std::vector<unsigned char>& openers)
{
    if (begin == end) return;
    crlfs += last == eol_char && *begin == '\n';
    if (first < 0) first = *begin;
    if (openers.size() == 1 && line_ends_alone(begin, end, openers[0], lfs, crlfs)) {
        last = end[-1];
        return;
    }
    crlfs += count_byte_pairs(begin, end, eol_char, '\n');
    const unsigned char* counted = begin; // LFs are counted up to here
    auto note = [&](const unsigned char* p) {
        lfs += count_byte(counted, p, '\n');
        counted = p;
        places.push_back({offset + (p - begin), lfs, *p});
    };
    if (openers.size() == 1) {
        // One opener: its places come in order, and only the first few are noted.
        const std::size_t room = most_place_notes - std::min(places.size(), most_place_notes);
        std::size_t seen = 0;
        for (const unsigned char* p = begin; (p = find_byte(p, end, openers[0])) != end; ++p, ++seen)
            if (seen < room) note(p);
        typed += static_cast<std::int64_t>(seen);
    } else if (!openers.empty()) {
        std::vector<const unsigned char*> found;
        for (unsigned char opener : openers)
            for (const unsigned char* p = begin; (p = find_byte(p, end, opener)) != end; ++p) found.push_back(p);
        std::sort(found.begin(), found.end());
        typed += static_cast<std::int64_t>(found.size());
        for (const unsigned char* p : found) {
            if (places.size() == most_place_notes) break;
            note(p);
        }
    }
    lfs += count_byte(counted, end, '\n');
    last = end[-1];
}

void TextReading::then(const TextReading& next)
{
    for (std::size_t i = 0; i < next.places.size() && places.size() < most_place_notes; ++i)
        places.push_back({next.places[i].offset, lfs + next.places[i].lfs, next.places[i].byte});
    crlfs += next.crlfs + (last == eol_char && next.first == '\n');
    lfs += next.lfs;
    typed += next.typed;
    if (next.last >= 0) last = next.last;
    if (first < 0) first = next.first;
    failed = failed || next.failed;
}

void check_typed_text(const ConvertNames& names, int text_fd, std::int64_t text_size, const PieceStarts& starts,
                      const CodeSurvey& code, EngineReports& reports, const TextReading* during_rebuild,
                      int during_opener)
{
    const int opener = starts.markup_opener();
    const TextReading text = during_rebuild && during_opener == opener
                                 ? *during_rebuild
                                 : read_text(text_fd, text_size, markup_openers(opener));
    if (text.failed) return;

    if (text.typed > 0) {
        reports.warning(names.text + " holds markup typed into its text");
        for (const TextReading::Place& place : text.places)
            reports.note("line " + std::to_string(place.lfs + 1) + ", byte " + std::to_string(place.offset) + " of " +
                         names.text + ": \"" + context_at(text_fd, place.offset) + "\": " + typed_markup_advice(opener, place.byte));
        if (text.typed > static_cast<std::int64_t>(text.places.size()))
            reports.note(std::to_string(text.typed - static_cast<std::int64_t>(text.places.size())) +
                         " more such places in " + names.text);
    }

    const LineEnds text_ends = line_ends(text.crlfs, text.lfs - text.crlfs);
    // A CR LF of the code file is a piece's line end unless its CR ends a piece: before the
    // bytes after the last piece when they begin with LF (an LF added at the end), or before
    // every piece of a markup whose pieces begin with LF.
    if (opener == '\n') return;
    const std::int64_t piece_crlfs = code.crlfs - (starts.cut_off() == '\n' ? 1 : 0);
    const LineEnds piece_ends = line_ends(piece_crlfs, code.lfs - piece_crlfs);
    if (text_ends == LineEnds::crlf && piece_ends == LineEnds::lf) {
        reports.warning(names.text + " and " + names.code + " have different line ends");
        reports.note(names.text + " has CR LF line ends while the pieces of " + names.code +
                     " have LF: an editor likely converted " + names.text +
                     "; convert it back to LF (for example with dos2unix " + names.text + ") and rebuild");
    } else if (text_ends == LineEnds::lf && piece_ends == LineEnds::crlf) {
        reports.warning(names.text + " and " + names.code + " have different line ends");
        reports.note(names.text + " has LF line ends while the pieces of " + names.code +
                     " have CR LF: an editor likely converted " + names.text +
                     "; convert it back to CR LF (for example with unix2dos " + names.text + ") and rebuild");
    }
}

} // namespace detag
