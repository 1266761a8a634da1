// A large source scanned by chunks on several threads. The scanner has three states, so a
// worker first walks its chunk from each of them, writing nothing (or skips that when the
// chunk's start is known by then). Joining the chunks' end states in order gives each
// chunk its true start state, from which the worker scans the chunk into buffers of its
// own; the calling thread writes those buffers in order and reports the progress, while, for
// the pair, another thread writes the code file. A fixed set of chunk slots bounds the
// memory: a worker waits for a slot that has been written.
#include "progress.h"
#include "source_scan.h"
#include "worker_threads.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace detag {

namespace {

// Reads up to `size` bytes at `offset`: fewer only at the end of the file or on an error,
// whose errno goes to `error`.
std::size_t read_at(int fd, unsigned char* buffer, std::size_t size, std::int64_t offset, int& error)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, buffer + got, size - got, offset + static_cast<std::int64_t>(got));
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return got;
}

struct Chunk {
    explicit Chunk(std::size_t chunk_size, bool pair)
        : source(new unsigned char[chunk_size]), text(chunk_size + 64), code(pair ? 2 * chunk_size + 64 : 1)
    {
    }

    // Owned by the worker that claimed the chunk, then by the writing thread.
    std::unique_ptr<unsigned char[]> source;
    std::size_t size = 0;
    bool short_read = false; // the file ended early, or a read failed
    int read_error = 0;      // the errno of a failed read
    // Never attached: the writing threads send their bytes. Large enough for any chunk: a
    // source byte gives at most one text byte and two code bytes (an off-character and
    // its CR), and a kernel asks for 64 bytes of room beyond.
    ByteWriter text, code;
    ScanState end = ScanState::text;
    ScanFacts facts;

    // Under the mutex.
    std::int64_t index = -1;
    bool start_known = false;
    ScanState start = ScanState::text;
    bool ends_known = false; // ends[start] at least
    ScanState ends[3] = {};
    bool scanned = false;
};

class ParallelScan {
public:
    ParallelScan(int fd, std::int64_t length, const ScanChars& chars, bool pair, bool list_flagged,
                 const EngineSettings& settings)
        : fd_(fd), length_(length), chars_(chars), pair_(pair), list_flagged_(list_flagged), chunk_size_(settings.chunk_size),
          chunks_((length + static_cast<std::int64_t>(chunk_size_) - 1) / static_cast<std::int64_t>(chunk_size_)),
          workers_(settings.threads)
    {
        for (unsigned i = 0; i < 2 * workers_; ++i) slots_.push_back(std::make_unique<Chunk>(chunk_size_, pair));
    }

    SourceScan run(ByteWriter& text, ByteWriter* code, EngineReports& reports);

private:
    Chunk& slot(std::int64_t index) { return *slots_[static_cast<std::size_t>(index) % slots_.size()]; }
    // Under the mutex: whether chunk `index` is scanned, and the chunks whose slots are free.
    bool scanned(std::int64_t index) { return slot(index).index == index && slot(index).scanned; }
    std::int64_t written() const { return pair_ ? std::min(written_, code_written_) : written_; }
    void work();
    void write_code(ByteWriter& code);
    Chunk* claim();
    void scan(Chunk& chunk);
    void join_end_states();
    void stop();

    const int fd_;
    const std::int64_t length_;
    const ScanChars chars_;
    const bool pair_;
    const bool list_flagged_; // the pieces that pass a quoted off-character, where they begin
    const std::size_t chunk_size_;
    const std::int64_t chunks_;
    const unsigned workers_;
    std::vector<std::unique_ptr<Chunk>> slots_;

    std::mutex mutex_;
    // Each wait has a condition of its own, so that a change wakes only the threads it
    // concerns: a worker for a free slot, workers for their chunks' starts, the writing
    // threads for the chunk next in turn, the calling thread for the end of the code file.
    std::condition_variable slot_freed_, starts_found_, chunk_scanned_, code_finished_;
    std::int64_t claimed_ = 0;  // chunks handed to workers
    std::int64_t written_ = 0;  // chunks whose text is written and whose progress is reported
    std::int64_t code_written_ = 0; // chunks whose code is written
    bool code_failed_ = false;
    std::int64_t frontier_ = 0; // the first chunk whose end state is not known yet
    ScanState frontier_start_ = ScanState::text;
    bool stopping_ = false;
};

void ParallelScan::work()
{
    while (Chunk* chunk = claim()) scan(*chunk);
}

Chunk* ParallelScan::claim()
{
    std::unique_lock lock(mutex_);
    slot_freed_.wait(lock, [this] {
        return stopping_ || claimed_ == chunks_ || claimed_ - written() < static_cast<std::int64_t>(slots_.size());
    });
    if (stopping_ || claimed_ == chunks_) return nullptr;
    Chunk& chunk = slot(claimed_);
    chunk.index = claimed_++;
    chunk.start_known = chunk.index == frontier_;
    chunk.start = frontier_start_;
    chunk.ends_known = false;
    chunk.scanned = false;
    return &chunk;
}

void ParallelScan::scan(Chunk& chunk)
{
    const std::int64_t offset = chunk.index * static_cast<std::int64_t>(chunk_size_);
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length_ - offset, chunk_size_));
    chunk.read_error = 0;
    chunk.size = read_at(fd_, chunk.source.get(), want, offset, chunk.read_error);
    chunk.short_read = chunk.size < want;
    const unsigned char* begin = chunk.source.get();

    std::unique_lock lock(mutex_);
    if (!chunk.start_known) {
        lock.unlock();
        ScanState ends[3];
        Scanner::end_states(begin, chunk.size, chars_, ends);
        lock.lock();
        std::copy(ends, ends + 3, chunk.ends);
        chunk.ends_known = true;
        join_end_states();
        starts_found_.wait(lock, [&] { return stopping_ || chunk.start_known; });
        if (stopping_) return;
    }
    const ScanState start = chunk.start;
    lock.unlock();

    Scanner scanner(chars_, chunk.text, pair_ ? &chunk.code : nullptr, start, offset);
    if (list_flagged_) scanner.list_flagged_pieces();
    scanner.scan(begin, begin + chunk.size);
    chunk.end = scanner.state();
    chunk.facts = scanner.facts();

    lock.lock();
    if (!chunk.ends_known) {
        chunk.ends[static_cast<int>(start)] = chunk.end;
        chunk.ends_known = true;
        join_end_states();
    }
    chunk.scanned = true;
    // The writing threads wait for their next chunk in turn, not for those after it.
    if (chunk.index == written_ || (pair_ && chunk.index == code_written_)) chunk_scanned_.notify_all();
}

// Under the mutex: carries the start state on through the chunks whose end states are known.
void ParallelScan::join_end_states()
{
    const std::int64_t before = frontier_;
    while (frontier_ < claimed_ && slot(frontier_).ends_known) {
        const Chunk& chunk = slot(frontier_);
        frontier_start_ = chunk.ends[static_cast<int>(chunk.start)];
        if (++frontier_ < claimed_) {
            slot(frontier_).start = frontier_start_;
            slot(frontier_).start_known = true;
        }
    }
    if (frontier_ != before) starts_found_.notify_all();
}

// The pair's code file, chunk by chunk, beside the calling thread's text file.
void ParallelScan::write_code(ByteWriter& code)
{
    for (std::int64_t index = 0; index < chunks_; ++index) {
        Chunk* chunk;
        {
            std::unique_lock lock(mutex_);
            chunk_scanned_.wait(lock, [&] { return stopping_ || scanned(index); });
            if (stopping_) return;
            chunk = &slot(index);
        }
        const bool sent = code.write_through(chunk->code.data(), chunk->code.size());
        chunk->code.clear();
        std::lock_guard lock(mutex_);
        ++code_written_;
        code_failed_ = !sent;
        slot_freed_.notify_one();
        if (!sent || code_written_ == chunks_) code_finished_.notify_all();
        if (!sent) return;
    }
}

void ParallelScan::stop()
{
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (std::condition_variable* changed : {&slot_freed_, &starts_found_, &chunk_scanned_, &code_finished_})
        changed->notify_all();
}

SourceScan ParallelScan::run(ByteWriter& text, ByteWriter* code, EngineReports& reports)
{
    SourceScan result;
    WorkerThreads scanners(workers_, [this] { work(); });
    WorkerThreads code_writer(code ? 1 : 0, [this, code] { write_code(*code); });
    if (scanners.started() == 0 || code_writer.started() != (code ? 1u : 0u)) {
        stop(); // nothing written yet: the source is scanned again on one thread
        result.outcome = ScanOutcome::no_threads;
        return result;
    }
    Progress progress(length_, reports);
    for (std::int64_t index = 0; index < chunks_; ++index) {
        Chunk* chunk;
        {
            std::unique_lock lock(mutex_);
            chunk_scanned_.wait(lock, [&] { return scanned(index); });
            chunk = &slot(index);
        }
        // The end states were joined wrongly, or a chunk's buffer was too small.
        if (chunk->start != result.end_state || chunk->text.failed() || chunk->code.failed()) std::abort();
        bool sent = text.write_through(chunk->text.data(), chunk->text.size());
        chunk->text.clear();
        progress.advance(static_cast<std::int64_t>(chunk->size));
        result.facts.take_on(chunk->facts);
        result.end_state = chunk->end;
        if (chunk->short_read) {
            result.outcome = ScanOutcome::read_failed;
            result.read_error = chunk->read_error;
            break;
        }
        std::lock_guard lock(mutex_);
        if (!sent || code_failed_) {
            result.outcome = ScanOutcome::write_failed;
            break;
        }
        ++written_;
        slot_freed_.notify_one();
    }
    if (code && result.outcome == ScanOutcome::scanned) {
        std::unique_lock lock(mutex_);
        code_finished_.wait(lock, [&] { return code_written_ == chunks_ || code_failed_; });
        if (code_failed_) result.outcome = ScanOutcome::write_failed;
    }
    stop();
    return result;
}

} // namespace

SourceScan scan_source_in_parallel(int source_fd, std::int64_t length, const ScanChars& chars, bool list_flagged,
                                   ByteWriter& text, ByteWriter* code, const EngineSettings& settings,
                                   EngineReports& reports)
{
    ParallelScan scan(source_fd, length, chars, code != nullptr, list_flagged, settings);
    return scan.run(text, code, reports);
}

} // namespace detag
