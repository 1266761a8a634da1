// The counting pass of a large pair by ranges of both files, counted by several threads and
// joined in order; it notes where each range of the text file starts in both files. The
// interleaving pass then gives each thread a range of the text file at a time: it finds
// the range's first piece in the code file and writes the range into a buffer of its own,
// which goes to the rebuilt document in the range's turn, with the range's progress. A
// range whose output outgrows the buffer waits for its turn to write the rest.
#include "parallel_rebuild.h"

#include "byte_search.h"
#include "pair_ranges.h"
#include "progress.h"
#include "run_state.h"
#include "worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace detag {

namespace {

// A pass of fewer bytes may report differently without its markers' steps (StepCount).
constexpr std::int64_t smallest_shared_pass = 200;
// Ranges per file at most, so that the notes of the counting pass stay small.
constexpr std::int64_t most_ranges = 16384;

std::int64_t ranges_of(std::int64_t size, std::int64_t range) { return (size + range - 1) / range; }

} // namespace

bool shares_pair(std::int64_t text_size, std::int64_t code_size, const EngineSettings& settings)
{
    const std::int64_t pass = text_size + code_size;
    return settings.threads > 1 && text_size > 0 && pass >= settings.parallel_from && pass >= smallest_shared_pass;
}

PairSurvey survey_pair_in_parallel(int text_fd, int code_fd, std::int64_t text_size, std::int64_t code_size,
                                   const EngineSettings& settings)
{
    // Ranges of the text file whose rebuilt bytes come to about one chunk each.
    const auto chunk = static_cast<std::int64_t>(settings.chunk_size);
    const std::int64_t text_range =
        std::max({std::int64_t{1}, chunk * text_size / (text_size + code_size), text_size / most_ranges + 1});
    const std::int64_t code_range = std::max(chunk, code_size / most_ranges + 1);
    const std::int64_t text_ranges = ranges_of(text_size, text_range), code_ranges = ranges_of(code_size, code_range);

    std::vector<TextCounts> text_counts(static_cast<std::size_t>(text_ranges));
    std::vector<CodeCounts> code_counts(static_cast<std::size_t>(code_ranges));
    std::atomic<std::int64_t> next{0};
    WorkerThreads threads(settings.threads, [&] {
        ByteReader reader;
        for (std::int64_t i; (i = next++) < text_ranges + code_ranges;) {
            if (i < text_ranges) {
                reader.attach(text_fd, i * text_range);
                text_counts[static_cast<std::size_t>(i)] = count_text(reader, text_range);
            } else {
                reader.attach(code_fd, (i - text_ranges) * code_range);
                code_counts[static_cast<std::size_t>(i - text_ranges)] = count_code(reader, code_range);
            }
        }
    });
    threads.join();

    // Join the counts in order; note where each range of the text starts.
    auto chunks = std::make_shared<PairChunks>();
    TextCounts text;
    std::int64_t run = 0; // the CR run that goes on into the next range
    for (const TextCounts& range : text_counts) {
        chunks->text.push_back({text.size, text.markers, run});
        text.crs_before_markers += range.crs_before_markers + (range.first_run_open ? run : 0);
        text.markers += range.markers;
        text.size += range.size;
        text.failed |= range.failed;
        run = range.only_crs ? run + range.final_crs : range.final_crs;
    }
    text.final_crs = run;
    CodeCounts code;
    chunks->code_chunk = code_range;
    for (const CodeCounts& range : code_counts) {
        chunks->code_crs.push_back(code.crs);
        code.crs += range.crs;
        code.size += range.size;
        code.failed |= range.failed;
        if (range.last >= 0) code.last = range.last;
    }
    chunks->code_crs.push_back(code.crs);

    PairSurvey survey = decide_reading(text, code);
    if (survey.mode == PairMode::crs_in_pieces) {
        // Each marker takes its run's CRs and one more; so far each range start counts one.
        std::int64_t taken = 0, markers = 0;
        for (std::size_t i = 0; i < chunks->text.size(); ++i) {
            TextRangeStart& start = chunks->text[i];
            start.code_crs_before = markers + taken;
            taken += text_counts[i].crs_before_markers + (text_counts[i].first_run_open ? start.held_crs : 0);
            markers += text_counts[i].markers;
        }
    }
    survey.chunks = std::move(chunks);
    return survey;
}

namespace {

// The position right after the `count`-th CR of the code file; -1 when the file has fewer,
// -2 when it cannot be read.
std::int64_t after_cr(int code_fd, const PairChunks& chunks, std::int64_t count, ByteReader& reader)
{
    if (count == 0) return 0;
    // The range that holds the CR: the last whose CRs before it are fewer than `count`.
    auto range = std::lower_bound(chunks.code_crs.begin(), chunks.code_crs.end(), count) - chunks.code_crs.begin() - 1;
    if (range < 0 || range + 1 >= static_cast<std::ptrdiff_t>(chunks.code_crs.size())) return -1;
    std::int64_t position = range * chunks.code_chunk;
    std::int64_t wanted = count - chunks.code_crs[static_cast<std::size_t>(range)];
    reader.attach(code_fd, position);
    while (std::size_t got = reader.fill()) {
        const unsigned char* p = reader.data();
        const unsigned char* end = p + got;
        for (const unsigned char* cr; (cr = find_byte(p, end, eol_char)) != end; p = cr + 1) {
            if (--wanted == 0) return position + (cr + 1 - reader.data());
        }
        position += static_cast<std::int64_t>(got);
    }
    return reader.failed() ? -2 : -1;
}

class ParallelInterleave {
public:
    ParallelInterleave(int text_fd, int code_fd, int out_fd, const PairSurvey& survey, const EngineSettings& settings)
        : text_fd_(text_fd), code_fd_(code_fd), out_fd_(out_fd), survey_(survey), chunks_(*survey.chunks),
          ranges_(static_cast<std::int64_t>(chunks_.text.size())), buffer_size_(2 * settings.chunk_size),
          progress_(survey.text_bytes + survey.code_bytes), turn_changed_(settings.threads)
    {
    }

    InterleaveOutcome run(unsigned threads)
    {
        WorkerThreads workers(threads, [this] { work(); });
        workers.join();
        return outcome_;
    }

private:
    // Holds a range's writes until its turn.
    class Turn : public WriteGate {
    public:
        explicit Turn(ParallelInterleave& pass) : pass_(pass) {}
        std::int64_t range = 0;
        bool wait_turn() override { return pass_.wait_turn(range); }

    private:
        ParallelInterleave& pass_;
    };

    // The ranges in hand are fewer than the threads and follow each other, so each waits on
    // a condition of its own.
    std::condition_variable& turn_changed(std::int64_t range)
    {
        return turn_changed_[static_cast<std::size_t>(range) % turn_changed_.size()];
    }

    bool wait_turn(std::int64_t range)
    {
        std::unique_lock lock(mutex_);
        turn_changed(range).wait(lock, [&] { return stopping_ || turn_ == range; });
        return !stopping_;
    }

    void work()
    {
        ByteReader text;
        CodeCursor code;
        ByteWriter out(buffer_size_);
        Turn turn(*this);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_ || claimed_ == ranges_) return;
                turn.range = claimed_++;
            }
            out.attach(out_fd_, &turn);
            StepCount steps;
            InterleaveOutcome outcome = interleave(turn.range, text, code, out, steps);
            if (!wait_turn(turn.range)) return;
            // This thread alone writes and reports until it passes the turn on.
            if (outcome == InterleaveOutcome::rebuilt && !out.flush()) outcome = InterleaveOutcome::write_failed;
            if (outcome == InterleaveOutcome::rebuilt) progress_.advance(steps.steps);
            std::lock_guard lock(mutex_);
            if (outcome != InterleaveOutcome::rebuilt) {
                outcome_ = outcome;
                stopping_ = true;
                for (std::condition_variable& changed : turn_changed_) changed.notify_all();
            }
            turn_changed(++turn_).notify_all();
        }
    }

    InterleaveOutcome interleave(std::int64_t range, ByteReader& text, CodeCursor& code, ByteWriter& out,
                                 StepCount& steps)
    {
        const TextRangeStart& start = chunks_.text[static_cast<std::size_t>(range)];
        const bool last = range + 1 == ranges_;
        const std::int64_t end = last ? survey_.text_bytes : chunks_.text[static_cast<std::size_t>(range + 1)].offset;
        const std::int64_t code_offset = after_cr(code_fd_, chunks_, start.code_crs_before, text);
        if (code_offset < 0) return code_offset == -1 ? InterleaveOutcome::changed : InterleaveOutcome::read_failed;
        text.attach(text_fd_, start.offset);
        code.start(code_fd_, code_offset);
        const std::int64_t held = survey_.mode == PairMode::crs_in_pieces ? start.held_crs : 0;
        return interleave_range(text, end - start.offset, code, out, survey_, held, last, steps);
    }

    const int text_fd_, code_fd_, out_fd_;
    const PairSurvey& survey_;
    const PairChunks& chunks_;
    const std::int64_t ranges_;
    const std::size_t buffer_size_;
    Progress progress_; // touched by the thread that has the turn

    std::mutex mutex_;
    std::vector<std::condition_variable> turn_changed_;
    std::int64_t claimed_ = 0; // ranges handed to threads
    std::int64_t turn_ = 0;    // the range whose bytes go out now
    bool stopping_ = false;
    InterleaveOutcome outcome_ = InterleaveOutcome::rebuilt;
};

} // namespace

InterleaveOutcome interleave_in_parallel(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                         const EngineSettings& settings)
{
    if (!out.flush()) return InterleaveOutcome::write_failed;
    ParallelInterleave pass(text_fd, code_fd, out.fd(), survey, settings);
    return pass.run(settings.threads);
}

} // namespace detag
