/*
 * Deflates the listed files in pieces on a pool of worker threads and hands the finished pieces to
 * one reader in index order. The constructor cuts every file into Piece records up front. start()
 * launches the workers: each claims the next index under the mutex, deflates it outside the lock
 * and marks it done. take() waits on the same condition variable for a piece and frees the pieces
 * before it. The shared counters next_ and released_ limit how far the workers run ahead, so
 * pieces must be taken in increasing order.
 */
#include "parallel_deflate.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The 32 KiB that raw deflate can look back over; that many bytes before each piece are read as
// its dictionary.
constexpr std::uint32_t kWindow = 32 * 1024;
// Bytes deflated at level 1 to decide between stored and fully compressed blocks.
constexpr std::uint32_t kSample = 16 * 1024;

// A raw deflate stream (no zlib header: the archive has its own checksum).
struct Stream {
    z_stream z{};
    bool ok = false;
    // windowBits -15 gives a raw stream with a 32 KiB window. When init fails, ok stays false, and
    // deflate_piece turns use of that stream into Fault::Deflate.
    explicit Stream(int level) { ok = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Stream() {
        if (ok) deflateEnd(&z);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

}  // namespace

// Per-thread state reused for every piece the thread takes: three ready streams that are only
// reset, the window plus piece bytes in input, and the probe's output in scratch.
struct ParallelDeflate::Worker {
    Stream full;
    // Level 0 writes stored blocks only.
    Stream stored{0};
    Stream probe{1};
    std::vector<unsigned char> input;
    std::vector<unsigned char> scratch;
    explicit Worker(int level) : full(level) {}
};

ParallelDeflate::ParallelDeflate(std::vector<Input> files, int level, int threads)
    : files_(std::move(files)), level_(level), thread_count_(std::max(1, threads)) {
    first_piece_.reserve(files_.size() + 1);
    for (std::size_t f = 0; f < files_.size(); ++f) {
        // The extra entry pushed after the loop lets first_piece(f + 1) bound the last file's
        // pieces too.
        first_piece_.push_back(pieces_.size());
        const std::uint64_t size = files_[f].size;
        std::uint64_t offset = 0;
        // A do-while, so an empty file still gets one piece (length 0, last true) and its stream
        // is ended. Example: a 2.5 MiB file gives pieces of 1 MiB, 1 MiB and 0.5 MiB, and only the
        // third is last.
        do {
            Piece p;
            p.file = f;
            p.offset = offset;
            p.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, size - offset));
            offset += p.length;
            p.last = offset == size;
            pieces_.push_back(std::move(p));
        } while (offset < size);
    }
    first_piece_.push_back(pieces_.size());
}

ParallelDeflate::~ParallelDeflate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a worker cannot miss it between testing its wait predicate
        // and going to sleep.
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ParallelDeflate::start() {
    // threads_ being non-empty marks a started pool, so later calls and a list without pieces
    // start nothing.
    if (!threads_.empty() || pieces_.empty()) return;
    for (int i = 0; i < thread_count_; ++i) threads_.emplace_back([this] { work(); });
}

const ParallelDeflate::Piece* ParallelDeflate::take(std::size_t index, int wait_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Taking an index frees every piece below it, capacity included. Raising released_ widens the
    // workers' window, hence the notify.
    if (index > released_) {
        // The one before is no longer needed: its memory goes, and a worker
        // may go on ahead.
        for (std::size_t i = released_; i < index; ++i) {
            pieces_[i].data.clear();
            pieces_[i].data.shrink_to_fit();
        }
        released_ = index;
        changed_.notify_all();
    }
    Piece& p = pieces_[index];
    // On timeout the caller may ask again for the same index; index is then not above released_,
    // so nothing more is freed.
    if (!changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return p.done; })) return nullptr;
    return &p;
}

void ParallelDeflate::work() {
    Worker worker(level_);
    // Pieces deflated ahead of the writer: enough to keep every worker busy
    // while the writer waits for the oldest.
    const std::size_t ahead = static_cast<std::size_t>(thread_count_) * 2 + 2;
    for (;;) {
        std::size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || next_ >= pieces_.size() || next_ < released_ + ahead; });
            if (stop_ || next_ >= pieces_.size()) return;
            index = next_++;
        }
        // Used without the lock: pieces_ is never resized after construction, and only this worker
        // writes the piece until done is set.
        Piece& piece = pieces_[index];
        try {
            deflate_piece(piece, worker);
        } catch (const std::exception&) {
            // Out of memory: the writer reports it; the thread must not end the program.
            piece.data.clear();
            piece.fault = Fault::Deflate;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            piece.done = true;
        }
        changed_.notify_all();
    }
}

void ParallelDeflate::deflate_piece(Piece& piece, Worker& worker) {
    // Only this worker touches the piece until it is marked done.
    const Input& file = files_[piece.file];
    // min(32 KiB, offset): a file's first piece has no window.
    const std::uint32_t window = static_cast<std::uint32_t>(std::min<std::uint64_t>(kWindow, piece.offset));
    // The last piece asks for one byte more: a file that grew is caught.
    const std::size_t want = std::size_t(window) + piece.length + (piece.last ? 1 : 0);
    worker.input.resize(want);

    const int fd = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        piece.error = errno;
        piece.fault = piece.error == ENOENT ? Fault::Vanished : Fault::Open;
        return;
    }
    std::size_t got = 0;
    while (got < want) {
        // Reading starts window bytes before the piece, so input begins with the dictionary. Short
        // reads loop, and EINTR is retried.
        const ssize_t n = ::pread(fd, worker.input.data() + got, want - got, off_t(piece.offset - window + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            piece.error = errno;
            piece.fault = Fault::Read;
            ::close(fd);
            return;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Fewer bytes mean the file shrank; the one extra byte on a last piece means it grew.
    if (got != std::size_t(window) + piece.length) {
        piece.fault = Fault::Changed;
        return;
    }

    const unsigned char* bytes = worker.input.data() + window;
    // The CRC covers only the piece's own bytes, not the window.
    piece.crc = static_cast<std::uint32_t>(crc32(0, bytes, piece.length));

    // Does deflate gain anything here? A small sample says.
    Stream* stream = &worker.full;
    if (piece.length >= kSample) {
        z_stream& z = worker.probe.z;
        deflateReset(&z);
        worker.scratch.resize(deflateBound(&z, kSample));
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = kSample;
        z.next_out = worker.scratch.data();
        z.avail_out = static_cast<uInt>(worker.scratch.size());
        // Stored is chosen when level 1 leaves the sample at 98% of its size or more: 16384 - 327
        // = 16057 bytes.
        if (deflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out >= kSample - kSample / 50) {
            stream = &worker.stored;
        }
    }
    if (!stream->ok) {
        piece.fault = Fault::Deflate;
        return;
    }
    z_stream& z = stream->z;
    deflateReset(&z);
    // A stored stream gets no dictionary, since level 0 does not search back.
    if (window > 0 && stream != &worker.stored) {
        deflateSetDictionary(&z, worker.input.data(), window);
    }
    // Room for the worst case and the empty block that ends a piece.
    piece.data.resize(deflateBound(&z, piece.length) + 16);
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = piece.length;
    z.next_out = piece.data.data();
    z.avail_out = static_cast<uInt>(piece.data.size());
    // Z_SYNC_FLUSH ends a middle piece on a byte boundary, so the pieces join into one stream.
    // Z_FINISH marks the final block on the last piece.
    const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc = deflate(&z, flush);
    // A middle piece is complete when all input is consumed and output space is left over; a full
    // buffer may still hold pending output.
    while ((piece.last ? rc != Z_STREAM_END : (z.avail_in > 0 || z.avail_out == 0)) && rc != Z_STREAM_ERROR) {
        // Not expected with the bound above; grown and asked again.
        const std::size_t used = piece.data.size() - z.avail_out;
        piece.data.resize(piece.data.size() * 2);
        z.next_out = piece.data.data() + used;
        z.avail_out = static_cast<uInt>(piece.data.size() - used);
        rc = deflate(&z, flush);
    }
    if (rc == Z_STREAM_ERROR) {
        piece.fault = Fault::Deflate;
        piece.data.clear();
        return;
    }
    // Trims data to the bytes deflate wrote.
    piece.data.resize(piece.data.size() - z.avail_out);
}
