#pragma once

// A thin RAII layer over libzip for the backup archives: a reader that
// streams entries into files and a writer that streams files into entries.
// Neither ever holds a whole file in memory.

#include "errors.h"

#include <QString>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct zip;

// An archive could not be read or written: a German sentence, and what the
// library or the system said for support (shown as a second line).
class ArchiveError : public std::runtime_error {
public:
    // What failed: a writer on one of the files it was to read, or on a full
    // disk; a reader on an entry's data that does not read back as stored;
    // or anything else (the archive written, an archive copied from).
    enum class Cause { Other, SourceFile, DiskFull, DamagedEntry };

    explicit ArchiveError(const QString& sentence, const QString& detail = QString(),
                          Cause cause = Cause::Other)
        : std::runtime_error(with_technical_detail(sentence, detail).toStdString()),
          sentence_(sentence),
          detail_(detail),
          cause_(cause) {}
    const QString& sentence() const { return sentence_; }
    const QString& detail() const { return detail_; }
    Cause cause() const { return cause_; }

private:
    QString sentence_;
    QString detail_;
    Cause cause_;
};

// The progress callback asked to stop.
class ArchiveCancelled : public std::runtime_error {
public:
    ArchiveCancelled() : std::runtime_error("cancelled") {}
};

struct ZipEntryInfo {
    std::uint64_t index = 0;
    QString name;  // as stored (UTF-8 or CP437 decoded)
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // CRC-32 of the data, as the archive states it
    std::time_t mtime = 0;
    // Read from the extended timestamp; otherwise the ZIP header's time,
    // which has two-second steps.
    bool exact_mtime = false;
    bool is_dir = false;
    // A symbolic link, device, pipe or socket: never created on extraction.
    bool is_special = false;
};

class ZipReader {
public:
    // Throws ArchiveError for a missing file or one that is not a ZIP archive.
    // `check` also compares every local header with the central directory.
    explicit ZipReader(const QString& path, bool check = false);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntryInfo>& entries() const { return entries_; }
    // The entry named exactly `name`.
    std::optional<ZipEntryInfo> find(const QString& name) const;

    // Streams the entry's data into a new file at `target` (replacing one of
    // that name), checks its length and checksum and gives the file the
    // entry's modification time. Nothing beyond the entry's declared size is
    // ever written: data that inflates to more fails there. `on_bytes` gets
    // the count of every chunk written and returns false to cancel
    // (ArchiveCancelled). On failure the partial file is removed.
    void extract_to(const ZipEntryInfo& entry, const QString& target,
                    const std::function<bool(std::int64_t)>& on_bytes = {});
    // Reads the entry's data to its end and checks length and checksum, as
    // extract_to does, writing nothing. Throws ArchiveError naming the entry.
    void verify(const ZipEntryInfo& entry, const std::function<bool(std::int64_t)>& on_bytes = {});

    zip* handle() const { return za_; }
    const QString& path() const { return path_; }

private:
    // Feeds the entry's data to `sink` in chunks, never more than its
    // declared size; throws for damaged or overlong data.
    void stream(const ZipEntryInfo& entry, const std::function<void(const char*, std::int64_t)>& sink,
                const std::function<bool(std::int64_t)>& on_bytes);

    QString path_;
    zip* za_ = nullptr;
    std::vector<ZipEntryInfo> entries_;
};

// Writes a new archive at `path` when close() succeeds (libzip writes a
// temporary file next to it and renames it). Destroyed without close(), or
// after a failed close(), nothing is left at `path`.
class ZipWriter {
public:
    // Called as the data of each entry is read: the number of the entry being
    // written (from 1, in the order of adding) and the file bytes read so far
    // in total. Returning false cancels close().
    using Progress = std::function<bool(int entry, std::int64_t bytes)>;

    explicit ZipWriter(const QString& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void set_progress(Progress progress);

    // The file is read only while close() runs, from the moment the first
    // entry is written. Deflate at the default level, on all processors;
    // `size` is the length the file must have then (ZIP64 only above 4 GiB).
    void add_file(const QString& name, const QString& source_path, std::uint64_t size,
                  std::time_t mtime);
    // The compressed data of an entry of another archive, taken over without
    // recompressing. `source` must stay open until close() returns.
    void add_copy(const QString& name, ZipReader& source, const ZipEntryInfo& entry);

    // Writes the archive and flushes it to the disk. Throws ArchiveError
    // (German, naming a file that could not be read where that was the cause)
    // or ArchiveCancelled.
    void close();

    // Shared with the sources that feed the entries.
    struct State;

private:
    std::uint64_t add_source(const QString& name, struct zip_source* src);

    QString path_;
    zip* za_ = nullptr;
    std::shared_ptr<State> state_;
    int entries_ = 0;
};

// Flushes a file or a folder (its entries) to the disk; false on failure.
bool sync_path(const QString& path);

// Copies the archive `from` to `to`, byte for byte, and flushes it to the
// disk: an archive whose every entry would be taken over unchanged. The
// system copies within the disk (or shares the blocks where the file system
// can). `progress` gets the bytes copied so far and returns false to cancel
// (ArchiveCancelled). On failure `to` is removed and ArchiveError says why.
void copy_archive(const QString& from, const QString& to,
                  const std::function<bool(std::int64_t)>& progress = {});
