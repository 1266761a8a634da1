// A large source scanned by chunks on several threads. The scanner has three states, so a
// worker whose chunk's start is not known yet walks the chunk's head from each of them,
// writing nothing, until two of the walks meet (from text and from a piece they meet at the
// first tag or so; a walk from inside quotes may keep the wrong side of every quote for
// long). From there on the state is the same for the starts whose walks met: the worker
// scans the rest of the chunk at once, which also gives the chunk's end state for those
// starts, and scans the head when the start is known, placing its bytes in front of the
// rest. Where the true start is the other one, it scans the whole chunk again from it;
// where no two walks meet early, they go on to the chunk's end and the worker scans the
// whole chunk once its start is known. Joining the chunks' end states in order gives each
// chunk its true start state. The
// calling thread writes the chunks' buffers in order and reports the progress, while, for
// the pair, another thread writes the code file. Each worker has a buffer of its own for
// the source and two chunk slots for the outputs, so that its buffers stay in its
// processor's cache from chunk to chunk; the slots bound the memory: a worker waits for one
// of its own that has been written. A thread that changes what others wait for wakes them
// once it has let go of the mutex, and only those the change concerns, so that a woken
// thread does not sleep again at once on the mutex, nor wake for another's chunk.
#include "progress.h"
#include "source_scan.h"
#include "worker_threads.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <iterator>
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

// The longest head walked from the three start states before the worker gives up waiting
// for the walks to meet, and the steps of that walk: a block, or less in a small chunk.
std::size_t longest_head(std::size_t chunk_size) { return std::min<std::size_t>(16 * 1024, chunk_size / 2); }
std::size_t head_step(std::size_t chunk_size) { return std::clamp<std::size_t>(chunk_size / 4, 1, 64); }

struct Chunk {
    explicit Chunk(std::size_t chunk_size, bool pair)
        : text(chunk_size + 64), code(pair ? 2 * chunk_size + 64 : 1),
          head_text(longest_head(chunk_size) + 64), head_code(pair ? 2 * longest_head(chunk_size) + 64 : 1)
    {
    }

    // Owned by the worker that claimed the chunk, then by the writing threads.
    unsigned char* source = nullptr; // the worker's
    std::size_t size = 0;
    bool short_read = false; // the file ended early, or a read failed
    int read_error = 0;      // the errno of a failed read
    // Never attached: the writing threads send their bytes, from text_from and code_from on.
    // Large enough for any chunk: a source byte gives at most one text byte and two code
    // bytes (an off-character and its CR), and a kernel asks for 64 bytes of room beyond.
    ByteWriter text, code;
    std::size_t text_from = 0, code_from = 0;
    ScanState end = ScanState::text;
    ScanFacts facts;
    // A head scanned after the rest of its chunk: its bytes, then copied in front of the
    // rest, and its facts, which come before the rest's.
    ByteWriter head_text, head_code;
    bool has_head = false;
    ScanFacts head_facts;

    // Under the mutex.
    std::int64_t index = -1;
    unsigned owner = 0; // the worker whose slot this is
    bool start_known = false;
    ScanState start = ScanState::text;
    unsigned known_ends = 0; // bit i: ends[i] is known (for the start state i)
    ScanState ends[3] = {};
    bool scanned = false;
};

// The threads to wake for what changed under the mutex, woken once it is let go.
struct Wakeups {
    // The workers whose chunks' starts were found; all of them where more were found at once.
    unsigned start_owners[8];
    unsigned start_count = 0;
    bool all_starts = false;
    int slot_owner = -1; // the worker whose slot was written
    bool text_turn = false, code_turn = false, code_finished = false;

    void start_found(unsigned owner)
    {
        if (start_count < std::size(start_owners)) start_owners[start_count++] = owner;
        else all_starts = true;
    }
};

class ParallelScan {
public:
    ParallelScan(int fd, std::int64_t length, const ScanChars& chars, bool pair, bool list_flagged,
                 const EngineSettings& settings)
        : fd_(fd), length_(length), chars_(chars), pair_(pair), list_flagged_(list_flagged), chunk_size_(settings.chunk_size),
          chunks_((length + static_cast<std::int64_t>(chunk_size_) - 1) / static_cast<std::int64_t>(chunk_size_)),
          workers_(settings.threads)
    {
        for (unsigned w = 0; w < workers_; ++w) {
            auto worker = std::make_unique<Worker>(chunk_size_);
            for (std::unique_ptr<Chunk>& chunk : worker->slots) {
                chunk = std::make_unique<Chunk>(chunk_size_, pair);
                chunk->owner = w;
            }
            workers_in_use_.push_back(std::move(worker));
        }
        in_flight_.resize(2 * static_cast<std::size_t>(workers_));
    }

    SourceScan run(ByteWriter& text, ByteWriter* code, EngineReports& reports);

private:
    // Its buffers are taken before the threads start, on the calling thread: a thread that
    // could not have its memory would end the process.
    struct Worker {
        explicit Worker(std::size_t chunk_size) : source(new unsigned char[chunk_size]) {}
        std::unique_ptr<unsigned char[]> source;
        std::unique_ptr<Chunk> slots[2];
        std::condition_variable slot_freed, start_found;
        // Under the mutex: the calling thread waits for a chunk this worker has scanned, and
        // is woken once the worker stops scanning (when it waits or ends).
        bool owes_text_turn = false;
    };

    // Under the mutex: the chunk claimed as `index`, while it is in flight (claimed, and not
    // written yet: each worker has at most two in flight).
    Chunk& slot(std::int64_t index) { return *in_flight_[static_cast<std::size_t>(index) % in_flight_.size()]; }
    bool scanned(std::int64_t index)
    {
        return index < claimed_ && slot(index).index == index && slot(index).scanned;
    }
    // The chunks whose text and code are both written.
    std::int64_t written() const { return pair_ ? std::min(written_, code_written_) : written_; }
    // A slot of the worker's whose chunk is written, and whether all of them are.
    Chunk* free_slot(const Worker& worker) const
    {
        for (const std::unique_ptr<Chunk>& chunk : worker.slots)
            if (chunk->index < written()) return chunk.get();
        return nullptr;
    }
    bool slots_free(const Worker& worker) const
    {
        return std::all_of(std::begin(worker.slots), std::end(worker.slots),
                           [&](const std::unique_ptr<Chunk>& chunk) { return chunk->index < written(); });
    }
    void chunk_written(std::int64_t index, Wakeups& wake);
    void chunk_scanned(const Chunk& chunk, Wakeups& wake);
    void wake(const Wakeups& wake);
    void work(unsigned worker);
    void write_code(ByteWriter& code);
    Chunk* claim(Worker& worker);
    void scan(Chunk& chunk);
    std::size_t walk_head(const unsigned char* begin, std::size_t size, ScanState ends[3]) const;
    bool scan_after_head(Chunk& chunk, std::size_t head, const ScanState at_head[3]);
    void note_ends(Chunk& chunk, unsigned starts, ScanState end, Wakeups& wake);
    void join_end_states(Wakeups& wake);
    void stop();

    const int fd_;
    const std::int64_t length_;
    const ScanChars chars_;
    const bool pair_;
    const bool list_flagged_; // the pieces that pass a quoted off-character, where they begin
    const std::size_t chunk_size_;
    const std::int64_t chunks_;
    const unsigned workers_;
    std::vector<std::unique_ptr<Worker>> workers_in_use_;
    std::vector<Chunk*> in_flight_;

    std::mutex mutex_;
    // Each wait has a condition of its own, so that a change wakes only the threads it
    // concerns: a worker for a slot of its own written (Worker::slot_freed) or for its
    // chunk's start (Worker::start_found), each writing thread for the chunk next in its
    // turn, the calling thread for the end of the code file.
    std::condition_variable text_turn_, code_turn_, code_finished_;
    unsigned next_worker_ = 0;
    std::int64_t claimed_ = 0;  // chunks handed to workers
    std::int64_t written_ = 0;  // chunks whose text is written and whose progress is reported
    std::int64_t code_written_ = 0; // chunks whose code is written
    bool code_failed_ = false;
    std::int64_t frontier_ = 0; // the first chunk whose end state is not known yet
    ScanState frontier_start_ = ScanState::text;
    bool stopping_ = false;
};

void ParallelScan::work(unsigned index)
{
    Worker& worker = *workers_in_use_[index];
    while (Chunk* chunk = claim(worker)) {
        chunk->source = worker.source.get();
        scan(*chunk);
    }
}

Chunk* ParallelScan::claim(Worker& worker)
{
    std::unique_lock lock(mutex_);
    Chunk* free = free_slot(worker);
    const bool goes_on = free != nullptr && !stopping_ && claimed_ < chunks_;
    if (!goes_on && worker.owes_text_turn) {
        worker.owes_text_turn = false;
        lock.unlock();
        text_turn_.notify_one();
        lock.lock();
        free = free_slot(worker);
    }
    if (free == nullptr && !stopping_ && claimed_ < chunks_) {
        // A worker whose slots are all in flight sleeps until all of them are written, and
        // then scans that many chunks in a row: one wake-up for each two chunks.
        worker.slot_freed.wait(lock, [&] { return stopping_ || claimed_ == chunks_ || slots_free(worker); });
        free = free_slot(worker);
    }
    if (stopping_ || claimed_ == chunks_) return nullptr;
    Chunk& chunk = *free;
    chunk.index = claimed_++;
    in_flight_[static_cast<std::size_t>(chunk.index) % in_flight_.size()] = &chunk;
    chunk.start_known = chunk.index == frontier_;
    chunk.start = frontier_start_;
    chunk.known_ends = 0;
    chunk.scanned = false;
    return &chunk;
}

void ParallelScan::scan(Chunk& chunk)
{
    const std::int64_t offset = chunk.index * static_cast<std::int64_t>(chunk_size_);
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length_ - offset, chunk_size_));
    chunk.read_error = 0;
    chunk.size = read_at(fd_, chunk.source, want, offset, chunk.read_error);
    chunk.short_read = chunk.size < want;
    chunk.text_from = chunk.code_from = 0;
    chunk.has_head = false;
    const unsigned char* begin = chunk.source;

    std::unique_lock lock(mutex_);
    if (!chunk.start_known) {
        lock.unlock();
        ScanState ends[3];
        const std::size_t head = walk_head(begin, chunk.size, ends);
        if (head < chunk.size) {
            if (scan_after_head(chunk, head, ends)) return;
            // The start's walk was not among those that met: the chunk is scanned again.
            chunk.text.clear();
            chunk.code.clear();
            chunk.text_from = chunk.code_from = 0;
            lock.lock();
        } else {
            Wakeups wakeups;
            lock.lock();
            std::copy(ends, ends + 3, chunk.ends);
            chunk.known_ends = 7;
            join_end_states(wakeups);
            lock.unlock();
            wake(wakeups);
            lock.lock();
            workers_in_use_[chunk.owner]->start_found.wait(lock, [&] { return stopping_ || chunk.start_known; });
        }
        if (stopping_) return;
    }
    const ScanState start = chunk.start;
    lock.unlock();

    Scanner scanner(chars_, chunk.text, pair_ ? &chunk.code : nullptr, start, offset);
    if (list_flagged_) scanner.list_flagged_pieces();
    scanner.scan(begin, begin + chunk.size);
    chunk.end = scanner.state();
    chunk.facts = scanner.facts();

    Wakeups wakeups;
    lock.lock();
    if ((chunk.known_ends >> static_cast<int>(start) & 1) == 0)
        note_ends(chunk, 1u << static_cast<int>(start), chunk.end, wakeups);
    chunk.scanned = true;
    chunk_scanned(chunk, wakeups);
    lock.unlock();
    wake(wakeups);
}

// Walks the chunk's first bytes from each start state until two of the walks meet; `ends`
// gets each start's state there. Returns how far the walks went: the chunk's size where
// none met within its longest head (they then went on to its end).
std::size_t ParallelScan::walk_head(const unsigned char* begin, std::size_t size, ScanState ends[3]) const
{
    ends[0] = ScanState::text;
    ends[1] = ScanState::code;
    ends[2] = ScanState::quoted;
    const std::size_t step = head_step(chunk_size_);
    const std::size_t most = std::min(longest_head(chunk_size_), size);
    std::size_t at = 0;
    while (at < most) {
        const std::size_t n = std::min(step, most - at);
        ScanState after[3];
        Scanner::end_states(begin + at, n, chars_, after);
        for (int i = 0; i < 3; ++i) ends[i] = after[static_cast<int>(ends[i])];
        at += n;
        if (ends[0] == ends[1] || ends[1] == ends[2] || ends[0] == ends[2]) return at < size ? at : size;
    }
    if (at < size) {
        ScanState after[3];
        Scanner::end_states(begin + at, size - at, chars_, after);
        for (int i = 0; i < 3; ++i) ends[i] = after[static_cast<int>(ends[i])];
    }
    return size;
}

// Scans the chunk from `head` on, in the state where two or three of the walks from the
// start states met, leaving room in front for the head's bytes; then, once the start is
// known, the head itself, when the start is one of those. False when it is not: the chunk
// is then to be scanned whole from its start, which is known by then.
bool ParallelScan::scan_after_head(Chunk& chunk, std::size_t head, const ScanState at_head[3])
{
    const std::int64_t offset = chunk.index * static_cast<std::int64_t>(chunk_size_);
    const unsigned char* begin = chunk.source;
    const ScanState from = at_head[0] == at_head[1] || at_head[0] == at_head[2] ? at_head[0] : at_head[1];
    unsigned met = 0; // the start states whose walks reached `from`
    for (int i = 0; i < 3; ++i)
        if (at_head[i] == from) met |= 1u << i;
    // The head gives at most a text byte and two code bytes for each of its bytes.
    unsigned char* text_room = chunk.text.reserve(head);
    chunk.text.commit(head);
    unsigned char* code_room = nullptr;
    if (pair_) {
        code_room = chunk.code.reserve(2 * head);
        chunk.code.commit(2 * head);
    }
    Scanner rest(chars_, chunk.text, pair_ ? &chunk.code : nullptr, from, offset + static_cast<std::int64_t>(head));
    if (list_flagged_) rest.list_flagged_pieces();
    rest.scan(begin + head, begin + chunk.size);
    chunk.end = rest.state();
    chunk.facts = rest.facts();

    std::unique_lock lock(mutex_);
    Wakeups ends_noted;
    note_ends(chunk, met, chunk.end, ends_noted);
    lock.unlock();
    wake(ends_noted);
    lock.lock();
    workers_in_use_[chunk.owner]->start_found.wait(lock, [&] { return stopping_ || chunk.start_known; });
    if (stopping_) return true;
    const ScanState start = chunk.start;
    lock.unlock();
    if ((met >> static_cast<int>(start) & 1) == 0) return false;

    chunk.head_text.clear();
    chunk.head_code.clear();
    Scanner scanner(chars_, chunk.head_text, pair_ ? &chunk.head_code : nullptr, start, offset);
    if (list_flagged_) scanner.list_flagged_pieces();
    scanner.scan(begin, begin + head);
    // The walk from this start reached `from` there, where the rest began.
    if (scanner.state() != from || chunk.head_text.size() > head || chunk.head_code.size() > 2 * head) std::abort();
    chunk.text_from = head - chunk.head_text.size();
    std::copy_n(chunk.head_text.data(), chunk.head_text.size(), text_room + chunk.text_from);
    if (pair_) {
        chunk.code_from = 2 * head - chunk.head_code.size();
        std::copy_n(chunk.head_code.data(), chunk.head_code.size(), code_room + chunk.code_from);
    }
    chunk.head_facts = scanner.facts();
    chunk.has_head = true;

    Wakeups wakeups;
    lock.lock();
    chunk.scanned = true;
    chunk_scanned(chunk, wakeups);
    lock.unlock();
    wake(wakeups);
    return true;
}

// Under the mutex: the chunk ends in `end` for the start states in the mask `starts`.
void ParallelScan::note_ends(Chunk& chunk, unsigned starts, ScanState end, Wakeups& wake)
{
    for (int i = 0; i < 3; ++i)
        if (starts >> i & 1) chunk.ends[i] = end;
    chunk.known_ends |= starts;
    join_end_states(wake);
}

// Under the mutex: carries the start state on through the chunks whose end states are known.
void ParallelScan::join_end_states(Wakeups& wake)
{
    while (frontier_ < claimed_ && (slot(frontier_).known_ends >> static_cast<int>(slot(frontier_).start) & 1)) {
        const Chunk& chunk = slot(frontier_);
        frontier_start_ = chunk.ends[static_cast<int>(chunk.start)];
        if (++frontier_ < claimed_) {
            slot(frontier_).start = frontier_start_;
            slot(frontier_).start_known = true;
            wake.start_found(slot(frontier_).owner);
        }
    }
}

// Under the mutex: chunk `index` has been written, text and code; its slot is free. Its
// worker waits for all of its slots.
void ParallelScan::chunk_written(std::int64_t index, Wakeups& wake)
{
    const unsigned owner = slot(index).owner;
    if (slots_free(*workers_in_use_[owner])) wake.slot_owner = static_cast<int>(owner);
}

// Under the mutex: the chunk is scanned. The writing threads wait for their next chunk in
// turn, not for those after it. A worker that goes on to the next chunk in its other slot
// wakes the calling thread after that one, for both (the code file, the larger, is the
// one whose writing sets the pace: its thread is woken at once).
void ParallelScan::chunk_scanned(const Chunk& chunk, Wakeups& wake)
{
    Worker& worker = *workers_in_use_[chunk.owner];
    if (chunk.index == written_) {
        if (free_slot(worker) != nullptr && !stopping_ && claimed_ < chunks_) worker.owes_text_turn = true;
        else wake.text_turn = true;
    }
    wake.code_turn = pair_ && chunk.index == code_written_;
}

// With the mutex let go: wakes the threads that `wakeups` names.
void ParallelScan::wake(const Wakeups& wakeups)
{
    if (wakeups.all_starts) {
        for (const std::unique_ptr<Worker>& worker : workers_in_use_) worker->start_found.notify_one();
    } else {
        for (unsigned i = 0; i < wakeups.start_count; ++i) workers_in_use_[wakeups.start_owners[i]]->start_found.notify_one();
    }
    if (wakeups.slot_owner >= 0) workers_in_use_[static_cast<std::size_t>(wakeups.slot_owner)]->slot_freed.notify_one();
    if (wakeups.text_turn) text_turn_.notify_one();
    if (wakeups.code_turn) code_turn_.notify_one();
    if (wakeups.code_finished) code_finished_.notify_one();
}

// The pair's code file, chunk by chunk, beside the calling thread's text file.
void ParallelScan::write_code(ByteWriter& code)
{
    for (std::int64_t index = 0; index < chunks_; ++index) {
        Chunk* chunk;
        {
            std::unique_lock lock(mutex_);
            code_turn_.wait(lock, [&] { return stopping_ || scanned(index); });
            if (stopping_) return;
            chunk = &slot(index);
        }
        const bool sent = code.write_through(chunk->code.data() + chunk->code_from, chunk->code.size() - chunk->code_from);
        chunk->code.clear();
        Wakeups wakeups;
        {
            std::lock_guard lock(mutex_);
            ++code_written_;
            code_failed_ = !sent;
            if (written_ >= code_written_) chunk_written(index, wakeups);
            wakeups.code_finished = !sent || code_written_ == chunks_;
        }
        wake(wakeups);
        if (!sent) return;
    }
}

void ParallelScan::stop()
{
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (std::condition_variable* changed : {&text_turn_, &code_turn_, &code_finished_}) changed->notify_all();
    for (const std::unique_ptr<Worker>& worker : workers_in_use_) {
        worker->slot_freed.notify_all();
        worker->start_found.notify_all();
    }
}

SourceScan ParallelScan::run(ByteWriter& text, ByteWriter* code, EngineReports& reports)
{
    SourceScan result;
    WorkerThreads scanners(workers_, [this] {
        unsigned index;
        {
            std::lock_guard lock(mutex_);
            index = next_worker_++;
        }
        work(index);
    });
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
            text_turn_.wait(lock, [&] { return scanned(index); });
            chunk = &slot(index);
        }
        // The end states were joined wrongly, or a chunk's buffer was too small.
        if (chunk->start != result.end_state || chunk->text.failed() || chunk->code.failed()) std::abort();
        bool sent = text.write_through(chunk->text.data() + chunk->text_from, chunk->text.size() - chunk->text_from);
        chunk->text.clear();
        progress.advance(static_cast<std::int64_t>(chunk->size));
        if (chunk->has_head) result.facts.take_on(chunk->head_facts);
        result.facts.take_on(chunk->facts);
        result.end_state = chunk->end;
        if (chunk->short_read) {
            result.outcome = ScanOutcome::read_failed;
            result.read_error = chunk->read_error;
            break;
        }
        Wakeups wakeups;
        {
            std::lock_guard lock(mutex_);
            if (!sent || code_failed_) {
                result.outcome = ScanOutcome::write_failed;
                break;
            }
            ++written_;
            if (!pair_ || code_written_ >= written_) chunk_written(index, wakeups);
        }
        wake(wakeups);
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
