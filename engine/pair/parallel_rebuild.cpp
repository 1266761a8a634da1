// The counting pass of a large pair by ranges of both files, counted by several threads and
// joined in order; it notes where each range of the text file starts in both files. The
// interleaving pass then gives each thread a range of the text file at a time: it finds
// the range's first piece in the code file and writes the range into one of its two
// buffers, which the calling thread writes to the rebuilt document in order, reporting the
// progress. A range whose output outgrows the buffer waits until the ranges before it are
// written, then writes the rest itself. Where the first bytes of the pieces must be known
// before anything is written, the same ranges are read through without writing.
#include "parallel_rebuild.h"

#include "byte_search.h"
#include "piece_start_walk.h"
#include "progress.h"
#include "detag/pair_format.h"
#include "worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace detag {

namespace {

// Ranges per file at most, so that the notes of the counting pass stay small.
constexpr std::int64_t most_ranges = 16384;

std::int64_t ranges_of(std::int64_t size, std::int64_t range) { return (size + range - 1) / range; }

} // namespace

namespace {

std::int64_t file_size(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Whether a pair of these sizes is shared among threads.
bool shares_pair(std::int64_t text_size, std::int64_t code_size, const EngineSettings& settings)
{
    const std::int64_t pass = text_size + code_size;
    return settings.threads > 1 && text_size > 0 && pass >= settings.parallel_from &&
           pass >= settings.shared_rebuild_from;
}

PairSurvey count_in_parallel(int text_fd, int code_fd, std::int64_t text_size, std::int64_t code_size,
                             const EngineSettings& settings)
{
    // Ranges of the text file whose rebuilt bytes come to about one chunk each.
    const auto chunk = static_cast<std::int64_t>(settings.chunk_size);
    const std::int64_t text_range =
        std::max({std::int64_t{1}, chunk * text_size / (text_size + code_size), text_size / most_ranges + 1});
    // Ranges of the code file are smaller: a range of the text finds its first piece by
    // counting CRs from the start of the code range that holds it.
    const std::int64_t code_range = std::max({std::int64_t{1}, chunk / 8, code_size / most_ranges + 1});
    const std::int64_t text_ranges = ranges_of(text_size, text_range), code_ranges = ranges_of(code_size, code_range);

    std::vector<TextSurvey> text_counts(static_cast<std::size_t>(text_ranges));
    std::vector<CodeSurvey> code_counts(static_cast<std::size_t>(code_ranges));
    std::atomic<std::int64_t> next{0};
    auto count = [&] {
        ByteReader reader;
        for (std::int64_t i; (i = next++) < text_ranges + code_ranges;) {
            if (i < text_ranges) {
                reader.attach(text_fd, i * text_range);
                text_counts[static_cast<std::size_t>(i)] = survey_text(reader, text_range);
            } else {
                reader.attach(code_fd, (i - text_ranges) * code_range);
                code_counts[static_cast<std::size_t>(i - text_ranges)] = survey_code(reader, code_range);
            }
        }
    };
    WorkerThreads threads(settings.threads, count);
    if (threads.started() == 0) count(); // no thread to be had: the calling thread counts
    threads.join();

    // Join the counts in order; note where each range of the text starts.
    auto ranges = std::make_shared<PairRanges>();
    ranges->threads = settings.threads;
    TextSurvey text;
    for (const TextSurvey& range : text_counts) {
        // Each marker so far took one CR of the code file; the runs' CRs are added below.
        ranges->text.push_back({text.size, text.markers, text.markers, text.final_crs});
        text = text.then(range);
    }
    CodeSurvey code;
    ranges->code_range = code_range;
    for (const CodeSurvey& range : code_counts) {
        ranges->code_crs.push_back(code.crs);
        code = code.then(range);
    }
    ranges->code_crs.push_back(code.crs);

    PairSurvey survey = survey_pair(text, code);
    if (survey.mode == PairMode::crs_in_pieces) {
        // Each marker takes its run's CRs as well.
        TextSurvey before;
        for (std::size_t i = 0; i < ranges->text.size(); ++i) {
            ranges->text[i].code_crs_before += before.crs_before_markers;
            before = before.then(text_counts[i]);
        }
    }
    survey.ranges = std::move(ranges);
    return survey;
}

} // namespace

PairSurvey count_pair(int text_fd, int code_fd)
{
    EngineSettings settings = engine_settings();
    const std::int64_t text_size = file_size(text_fd), code_size = file_size(code_fd);
    if (shares_pair(text_size, code_size, settings)) settings.threads = sharing_threads(settings);
    if (shares_pair(text_size, code_size, settings))
        return count_in_parallel(text_fd, code_fd, text_size, code_size, settings);
    return count_and_walk(text_fd, code_fd);
}

namespace {

// The position right after the `count`-th CR of the code file; -1 when the file has fewer,
// -2 when it cannot be read.
std::int64_t after_cr(int code_fd, const PairRanges& ranges, std::int64_t count, ByteReader& reader)
{
    if (count == 0) return 0;
    // The range that holds the CR: the last whose CRs before it are fewer than `count`.
    auto range = std::lower_bound(ranges.code_crs.begin(), ranges.code_crs.end(), count) - ranges.code_crs.begin() - 1;
    if (range < 0 || range + 1 >= static_cast<std::ptrdiff_t>(ranges.code_crs.size())) return -1;
    std::int64_t position = range * ranges.code_range;
    std::int64_t wanted = count - ranges.code_crs[static_cast<std::size_t>(range)];
    reader.attach(code_fd, position);
    while (std::size_t got = reader.fill()) {
        const unsigned char* p = reader.data();
        const unsigned char* end = p + got;
        if (const std::int64_t crs = count_byte(p, end, eol_char); crs < wanted) {
            wanted -= crs;
        } else {
            for (const unsigned char* cr; (cr = find_byte(p, end, eol_char)) != end; p = cr + 1)
                if (--wanted == 0) return position + (cr + 1 - reader.data());
        }
        position += static_cast<std::int64_t>(got);
    }
    return reader.failed() ? -2 : -1;
}

// Interleaves range `index` of the text file (as the counting pass noted it) into `out`.
template <class Output>
InterleaveOutcome interleave_text_range(int text_fd, int code_fd, const PairSurvey& survey, std::int64_t index,
                                        ByteReader& text, Output& out, Interleaved& read, StepCount& steps)
{
    const PairRanges& ranges = *survey.ranges;
    const auto range_count = static_cast<std::int64_t>(ranges.text.size());
    const TextRangeStart& start = ranges.text[static_cast<std::size_t>(index)];
    TextRange range;
    range.offset = start.offset;
    range.last = index + 1 == range_count;
    range.bytes = (range.last ? survey.text.size : ranges.text[static_cast<std::size_t>(index + 1)].offset) - start.offset;
    range.held_crs = survey.mode == PairMode::crs_in_pieces ? start.held_crs : 0;
    range.markers_before = start.markers_before;
    if (!range.last) range.markers_after = ranges.text[static_cast<std::size_t>(index + 1)].markers_before;
    const std::int64_t code_offset = after_cr(code_fd, ranges, start.code_crs_before, text);
    if (code_offset == -1) return InterleaveOutcome::changed;
    if (code_offset < 0) {
        read.read_error = text.error();
        return InterleaveOutcome::read_failed;
    }
    text.attach(text_fd, start.offset);
    CodeCursor code(code_fd, code_offset);
    return interleave_range(text, code, out, survey, range, read, steps);
}

// Adds what a range read to what the ranges before it read.
void join_read(Interleaved& all, const Interleaved& range)
{
    all.starts.join(range.starts);
    all.text.then(range.text);
    all.cut_off_bytes = range.cut_off_bytes;
    all.text_unread = range.text_unread;
    all.read_error = range.read_error;
}

class ParallelInterleave {
public:
    ParallelInterleave(int text_fd, int code_fd, int out_fd, const PairSurvey& survey, const EngineSettings& settings)
        : text_fd_(text_fd), code_fd_(code_fd), out_fd_(out_fd), survey_(survey),
          range_count_(static_cast<std::int64_t>(survey.ranges->text.size())), threads_(survey.ranges->threads),
          thread_changed_(survey.ranges->threads), in_hand_(2 * survey.ranges->threads)
    {
        for (unsigned i = 0; i < 2 * threads_; ++i)
            buffers_.push_back(std::make_unique<RangeBuffer>(*this, i / 2, 2 * settings.chunk_size));
    }

    // Writes the ranges in order as the threads hand them in. False, with nothing done,
    // when no thread could be started.
    bool run(InterleaveOutcome& outcome, Interleaved& read, int& write_error, EngineReports& reports)
    {
        WorkerThreads workers(threads_, [this] { work(); });
        if (workers.started() == 0) return false;
        Progress progress(survey_.text.size + survey_.code.size, reports);
        outcome = InterleaveOutcome::rebuilt;
        for (std::int64_t range = 0; range < range_count_ && outcome == InterleaveOutcome::rebuilt; ++range) {
            RangeBuffer* buffer;
            {
                std::unique_lock lock(mutex_);
                range_done_.wait(lock, [&] { return in_hand(range) && in_hand(range)->done; });
                buffer = in_hand(range);
            }
            outcome = buffer->outcome;
            if (outcome == InterleaveOutcome::rebuilt && !buffer->out.flush()) outcome = InterleaveOutcome::write_failed;
            if (outcome == InterleaveOutcome::write_failed) write_error = buffer->out.error();
            if (outcome == InterleaveOutcome::rebuilt) progress.advance(buffer->steps.steps);
            join_read(read, buffer->read);
            std::lock_guard lock(mutex_);
            buffer->free = true;
            written_ = range + 1;
            // Wake the thread whose buffer is free, and the one whose range may now write.
            thread_changed_[buffer->thread].notify_one();
            if (RangeBuffer* next = in_hand(written_)) thread_changed_[next->thread].notify_one();
            if (outcome != InterleaveOutcome::rebuilt) break;
        }
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (std::condition_variable& changed : thread_changed_) changed.notify_all();
        return true;
    }

private:
    // A range of the text file in the hands of a thread, and what came of it. Its own
    // writes wait until the ranges before it are written.
    struct RangeBuffer final : WriteGate {
        RangeBuffer(ParallelInterleave& owner, unsigned owner_thread, std::size_t capacity)
            : pass(owner), thread(owner_thread), out(capacity)
        {
        }
        bool wait_turn() override
        {
            std::unique_lock lock(pass.mutex_);
            pass.thread_changed_[thread].wait(lock, [&] { return pass.stopping_ || pass.written_ == range; });
            return !pass.stopping_;
        }

        ParallelInterleave& pass;
        const unsigned thread; // that hands this buffer in
        ByteWriter out;
        std::int64_t range = -1;
        StepCount steps;
        Interleaved read;
        InterleaveOutcome outcome = InterleaveOutcome::rebuilt;
        bool done = false; // under the mutex: interleaved, waiting to be written
        bool free = true;  // under the mutex: written, or not used yet
    };

    // Under the mutex: the buffer of a range that is handed out and not yet written.
    RangeBuffer* in_hand(std::int64_t range)
    {
        RangeBuffer* buffer = in_hand_[static_cast<std::size_t>(range) % in_hand_.size()];
        return buffer && buffer->range == range ? buffer : nullptr;
    }

    void work()
    {
        const unsigned thread = next_thread_++;
        RangeBuffer* buffers[2] = {buffers_[2 * thread].get(), buffers_[2 * thread + 1].get()};
        ByteReader text;
        for (;;) {
            RangeBuffer* buffer;
            {
                std::unique_lock lock(mutex_);
                thread_changed_[thread].wait(lock, [&] {
                    return stopping_ || claimed_ == range_count_ || buffers[0]->free || buffers[1]->free;
                });
                if (stopping_ || claimed_ == range_count_) return;
                buffer = buffers[0]->free ? buffers[0] : buffers[1];
                buffer->range = claimed_++;
                buffer->free = buffer->done = false;
                in_hand_[static_cast<std::size_t>(buffer->range) % in_hand_.size()] = buffer;
            }
            buffer->out.attach(out_fd_, buffer);
            buffer->steps = StepCount{};
            buffer->read = Interleaved{};
            buffer->outcome = interleave(buffer->range, text, buffer->out, buffer->read, buffer->steps);
            std::lock_guard lock(mutex_);
            buffer->done = true;
            range_done_.notify_one();
        }
    }

    InterleaveOutcome interleave(std::int64_t index, ByteReader& text, ByteWriter& out, Interleaved& read,
                                 StepCount& steps)
    {
        return interleave_text_range(text_fd_, code_fd_, survey_, index, text, out, read, steps);
    }

    const int text_fd_, code_fd_, out_fd_;
    const PairSurvey& survey_;
    const std::int64_t range_count_;
    const unsigned threads_;
    std::vector<std::unique_ptr<RangeBuffer>> buffers_; // two for each thread
    std::atomic<unsigned> next_thread_{0};

    std::mutex mutex_;
    std::condition_variable range_done_;                // for the calling thread
    std::vector<std::condition_variable> thread_changed_; // for each thread: a buffer of its own, or its turn
    std::vector<RangeBuffer*> in_hand_; // by range, modulo its size: at most two ranges per thread
    std::int64_t claimed_ = 0;          // ranges handed to threads
    std::int64_t written_ = 0;          // ranges written
    bool stopping_ = false;
};

} // namespace

InterleaveOutcome interleave_in_parallel(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                         Interleaved& read, const EngineSettings& settings, EngineReports& reports)
{
    if (!out.flush()) return InterleaveOutcome::write_failed;
    ParallelInterleave pass(text_fd, code_fd, out.fd(), survey, settings);
    int write_error = 0;
    InterleaveOutcome outcome;
    if (!pass.run(outcome, read, write_error, reports)) return interleave_alone(text_fd, code_fd, out, survey, read, reports);
    if (outcome == InterleaveOutcome::write_failed) out.note_error(write_error);
    return outcome;
}

bool read_piece_starts(int text_fd, int code_fd, const PairSurvey& survey, PieceStarts& starts)
{
    if (survey.walked_starts) {
        starts = *survey.walked_starts;
        return true;
    }
    Interleaved read;
    if (!survey.ranges) {
        ByteReader text;
        text.attach(text_fd, 0);
        CodeCursor code(code_fd, 0);
        NoOutput nowhere;
        StepCount steps;
        if (interleave_range(text, code, nowhere, survey, TextRange{}, read, steps) != InterleaveOutcome::rebuilt)
            return false;
        starts = read.starts;
        return true;
    }
    // Ranges in any order, each thread gathering what its ranges read: every piece carries its
    // marker's ordinal. Memory stays the same whatever the number of ranges.
    const auto range_count = static_cast<std::int64_t>(survey.ranges->text.size());
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> complete{true};
    std::mutex joining;
    auto walk = [&] {
        ByteReader text;
        NoOutput nowhere;
        StepCount steps;
        Interleaved mine;
        for (std::int64_t i; complete && (i = next++) < range_count;)
            if (interleave_text_range(text_fd, code_fd, survey, i, text, nowhere, mine, steps) != InterleaveOutcome::rebuilt)
                complete = false;
        std::lock_guard lock(joining);
        read.starts.join(mine.starts);
    };
    WorkerThreads threads(survey.ranges->threads, walk);
    if (threads.started() == 0) walk();
    threads.join();
    if (!complete) return false;
    starts = read.starts;
    return true;
}

} // namespace detag
