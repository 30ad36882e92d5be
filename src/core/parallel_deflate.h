#pragma once

// Deflates the files of an archive on worker threads, ahead of the writer
// that stores the data. Each file is cut into pieces that are deflated on
// their own, each primed with the 32 KiB before it so that the ratio stays
// that of one stream, and ended on a byte boundary: joined in order, the
// pieces of a file are one raw deflate stream. Only a few pieces are held at
// a time, so memory stays small whatever the size of the files.
//
// A piece that does not shrink when a small sample of it is deflated (data
// compressed by its own format: photos, PDF streams) is put into stored
// deflate blocks, which is what a full search would end with, without the
// search.

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ParallelDeflate {
public:
    struct Input {
        QString path;
        std::uint64_t size = 0;
    };

    // Why a piece has no data.
    enum class Fault {
        None,
        Vanished,  // the file is gone
        Changed,   // shorter or longer than listed
        Open,      // it could not be opened (errno in `error`)
        Read,      // it could not be read (errno in `error`)
        Deflate,   // zlib refused (out of memory)
    };

    struct Piece {
        std::size_t file = 0;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;  // bytes of the file
        bool last = false;         // ends the file's stream
        // Filled by a worker.
        bool done = false;
        Fault fault = Fault::None;
        int error = 0;
        std::uint32_t crc = 0;  // CRC-32 of the piece's bytes
        std::vector<unsigned char> data;
    };

    // `level` for data that compresses; `threads` workers (at least one).
    ParallelDeflate(std::vector<Input> files, int level, int threads);
    // Stops the workers (a piece being deflated is finished first).
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // The workers start reading at the first call; before it no file is opened.
    void start();

    // The pieces of file `file`: [first_piece(file), first_piece(file + 1)).
    std::size_t first_piece(std::size_t file) const { return first_piece_[file]; }

    // Waits at most `wait_ms` for piece `index` (taken in order, each once)
    // and returns it, or nullptr when it is not ready yet. The piece taken
    // before is released at this call.
    const Piece* take(std::size_t index, int wait_ms);

    static constexpr std::uint32_t kPieceSize = 1024 * 1024;

private:
    struct Worker;
    void work();
    void deflate_piece(Piece& piece, Worker& worker);

    std::vector<Input> files_;
    std::vector<std::size_t> first_piece_;
    std::vector<Piece> pieces_;
    int level_;
    int thread_count_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;      // the next piece a worker takes
    std::size_t released_ = 0;  // pieces before this one were handed on and freed
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
