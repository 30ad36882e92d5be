/*
 * Reads and writes the backup ZIP archives over libzip, turning every library and system failure
 * into an ArchiveError with a German sentence and a technical detail. ZipReader lists the entries
 * once when opened, then streams one entry at a time through a fixed buffer, checking its length
 * against the declared size, so extracting and verifying share one path. ZipWriter only records
 * entries until close(): then ParallelDeflate reads and deflates the listed files on worker
 * threads, and a DeflatedFile source per entry hands the finished pieces to libzip unchanged. The
 * writer and these sources share one State for progress, cancellation and the first read failure.
 * copy_archive copies a whole archive without parsing it.
 */
#include "zip_archive.h"

#include "parallel_deflate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace {

QString zip_error_text(zip_error_t* err) {
    return QString::fromLocal8Bit(zip_error_strerror(err));
}

// A failed write, said in German where the teacher can act on it; the
// system's or library's own text goes to the technical line.
ArchiveError write_failure(const QString& lead, int system_errno, const QString& detail) {
    // Only the errno picks the sentence. A full disk or quota gives DiskFull with no technical
    // line, because the sentence says it all. Permission and read-only errors keep the detail, and
    // any other code falls to the general sentence.
    switch (system_errno) {
    case ENOSPC:
    case EDQUOT:
        return ArchiveError(lead + QStringLiteral(" Auf dem Datenträger ist nicht genug Platz."),
                            QString(), ArchiveError::Cause::DiskFull);
    case EACCES:
    case EPERM:
    case EROFS:
        return ArchiveError(lead + QStringLiteral(" Im Ordner darf nicht geschrieben werden."), detail);
    default:
        return ArchiveError(lead + QStringLiteral(" Beim Schreiben ist ein Fehler aufgetreten."),
                            detail);
    }
}

// The default level of deflate: the size of level 9 within a few per cent,
// in a fraction of the time.
constexpr int kDeflateLevel = 6;

// Archive entries are plain files, readable by all and written by their owner.
constexpr zip_uint32_t kFileAttributes = (S_IFREG | 0644) << 16;

// The "extended timestamp" extra field (as zip and unzip write it): the
// modification time to the second, where the ZIP header only has two-second
// steps in local time.
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

// Writes the extended timestamp field: a flags byte of 1 (modification time present), then the
// time as four little-endian bytes. Times before 1970 or beyond the signed 32-bit range are left
// to the header's own time.
void set_exact_mtime(zip_t* za, zip_uint64_t idx, std::time_t mtime) {
    if (mtime < 0 || mtime > 0x7fffffff) return;
    const auto t = static_cast<std::uint32_t>(mtime);
    const zip_uint8_t data[5] = {1, zip_uint8_t(t), zip_uint8_t(t >> 8), zip_uint8_t(t >> 16),
                                 zip_uint8_t(t >> 24)};
    zip_file_extra_field_set(za, idx, kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, data, sizeof data,
                             ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

// Accepts the field from the central directory only when it has at least the flags byte and four
// time bytes and the flags say the modification time is present. The time is read as signed 32
// bits, as the field stores it.
std::optional<std::time_t> exact_mtime(zip_t* za, zip_uint64_t idx) {
    zip_uint16_t len = 0;
    const zip_uint8_t* d =
        zip_file_extra_field_get_by_id(za, idx, kExtendedTimestamp, 0, &len, ZIP_FL_CENTRAL);
    if (!d || len < 5 || !(d[0] & 1)) return std::nullopt;
    return std::time_t(std::int32_t(std::uint32_t(d[1]) | std::uint32_t(d[2]) << 8 |
                                    std::uint32_t(d[3]) << 16 | std::uint32_t(d[4]) << 24));
}

// For Unix archives the upper 16 bits of the external attributes hold the file mode. A type of 0
// means no Unix type was recorded and counts as ordinary, just like regular files and directories.
bool is_special_mode(zip_uint8_t opsys, zip_uint32_t attributes) {
    if (opsys != ZIP_OPSYS_UNIX) return false;
    const mode_t type = (attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

}  // namespace

bool sync_path(const QString& path) {
    // A folder can also be opened read-only, so the same call flushes a folder's entries after a
    // rename.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// ---- Reader ---------------------------------------------------------------

ZipReader::ZipReader(const QString& path, bool check) : path_(path) {
    int code = 0;
    za_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | (check ? ZIP_CHECKCONS : 0),
                   &code);
    if (!za_) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        const QString detail = zip_error_text(&err);
        zip_error_fini(&err);
        // Only open, missing-file and read errors count as an unreadable file; any other code
        // means the file was read but is not a usable archive, and it is named by its file name
        // alone.
        if (code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ) {
            throw ArchiveError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path),
                               detail);
        }
        throw ArchiveError(QStringLiteral("Die Datei „%1“ ist kein vollständiges ZIP-Archiv.")
                               .arg(QFileInfo(path).fileName()),
                           detail);
    }
    const zip_int64_t n = zip_get_num_entries(za_, 0);
    entries_.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // An entry that libzip cannot stat is left out, so entries_ can have gaps; that is why
        // each entry keeps its archive index instead of its position in the list.
        if (zip_stat_index(za_, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        ZipEntryInfo e;
        e.index = static_cast<std::uint64_t>(i);
        e.name = QString::fromUtf8(st.name ? st.name : "");
        // Fields that libzip marks as invalid become 0, so a missing header time gives an mtime of
        // 0, which extract_to then leaves unset.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        e.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        if (const auto exact = exact_mtime(za_, e.index)) {
            e.mtime = *exact;
            e.exact_mtime = true;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za_, e.index, 0, &opsys, &attributes) == 0) {
            e.is_special = is_special_mode(opsys, attributes);
            if (opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFDIR) e.is_dir = true;
        }
        // Either slash at the end marks a directory, even when the attributes say nothing about
        // the type.
        if (e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'))) e.is_dir = true;
        entries_.push_back(std::move(e));
    }
}

ZipReader::~ZipReader() {
    if (za_) zip_discard(za_);
}

std::optional<ZipEntryInfo> ZipReader::find(const QString& name) const {
    // Linear search; with two entries of the same name the first one listed wins.
    for (const ZipEntryInfo& e : entries_) {
        if (e.name == name) return e;
    }
    return std::nullopt;
}

void ZipReader::stream(const ZipEntryInfo& entry,
                       const std::function<void(const char*, std::int64_t)>& sink,
                       const std::function<bool(std::int64_t)>& on_bytes) {
    zip_file_t* in = zip_fopen_index(za_, entry.index, 0);
    if (!in) {
        throw ArchiveError(
            QStringLiteral("Der Eintrag „%1“ im Backup kann nicht gelesen werden.").arg(entry.name),
            zip_error_text(zip_get_error(za_)));
    }
    // Closes the entry on every way out, including the throws below and a cancel.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{in};
    constexpr zip_uint64_t kChunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint64_t total = 0;
    for (;;) {
        // One byte more than the entry declares is asked for, so that data
        // inflating beyond its size is caught before any of it is kept.
        const zip_uint64_t room = entry.size - total;
        // Worked example: an entry declaring 100 bytes asks for 101 at first. If 101 come back,
        // the data is overlong and is rejected before the sink sees it. After exactly 100 bytes,
        // room is 0 and the read asks for 1 byte, which must return 0 (end of data).
        const zip_uint64_t ask = room < kChunk ? room + 1 : kChunk;
        // The checksum is compared when the last byte has been read, so a
        // damaged entry fails here and never counts as read.
        const zip_int64_t n = zip_fread(in, buffer.get(), ask);
        if (n < 0) {
            throw ArchiveError(
                QStringLiteral("Der Eintrag „%1“ im Backup ist beschädigt.").arg(entry.name),
                zip_error_text(zip_file_get_error(in)), ArchiveError::Cause::DamagedEntry);
        }
        if (n == 0) break;
        if (static_cast<zip_uint64_t>(n) > room) {
            throw ArchiveError(
                QStringLiteral("Der Eintrag „%1“ im Backup ist beschädigt: er enthält mehr Daten, "
                               "als er angibt.")
                    .arg(entry.name),
                QString(), ArchiveError::Cause::DamagedEntry);
        }
        sink(buffer.get(), n);
        total += static_cast<std::uint64_t>(n);
        // The count goes out after the chunk was handed on, so progress reflects bytes already
        // written.
        if (on_bytes && !on_bytes(n)) throw ArchiveCancelled();
    }
    // A short entry ends with zip_fread returning 0 early; this catches it.
    if (total != entry.size) {
        throw ArchiveError(QStringLiteral("Der Eintrag „%1“ im Backup ist unvollständig.").arg(entry.name),
                           QString(), ArchiveError::Cause::DamagedEntry);
    }
}

void ZipReader::verify(const ZipEntryInfo& entry, const std::function<bool(std::int64_t)>& on_bytes) {
    stream(entry, [](const char*, std::int64_t) {}, on_bytes);
}

void ZipReader::extract_to(const ZipEntryInfo& entry, const QString& target,
                           const std::function<bool(std::int64_t)>& on_bytes) {
    QFile out(target);
    // Unbuffered makes every write reach the system at once, so a failing write reports its own
    // errno here and not later on close.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw ArchiveError(
            QStringLiteral("Die Datei „%1“ aus dem Backup kann nicht angelegt werden.").arg(entry.name),
            out.errorString());
    }
    try {
        stream(
            entry,
            [&](const char* data, std::int64_t n) {
                if (out.write(data, n) != n) {
                    // errno is saved before errorString(), which could change it.
                    const int e = errno;
                    throw write_failure(
                        QStringLiteral("Die Datei „%1“ aus dem Backup kann nicht geschrieben werden.")
                            .arg(entry.name),
                        e, out.errorString());
                }
            },
            on_bytes);
        out.close();
        if (out.error() != QFileDevice::NoError) {
            throw ArchiveError(
                QStringLiteral("Die Datei „%1“ aus dem Backup kann nicht geschrieben werden.").arg(entry.name),
                out.errorString());
        }
        // Best effort: a file system that keeps no times still holds the data.
        if (entry.mtime > 0) {
            // Access time is left alone; only the modification time is set, to the second.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {entry.mtime, 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        }
    } catch (...) {
        out.close();
        QFile::remove(target);
        throw;
    }
}

// ---- Writer ---------------------------------------------------------------

struct ZipWriter::State {
    Progress progress;
    std::int64_t bytes = 0;
    bool cancelled = false;
    // The first file that could not be read: the sentence, and the system's text.
    QString failure;
    QString failure_detail;
    // The files to deflate, in the order of their entries; deflated while
    // close() runs.
    std::vector<ParallelDeflate::Input> inputs;
    // Exists only while close() runs; it is built there once all inputs are known.
    std::unique_ptr<ParallelDeflate> deflater;
    // The entry count for libzip's progress, copied from the writer at close().
    int entries = 0;
};

namespace {

// The deflated data of one file for libzip, which stores it as it comes:
// the deflating is done by the workers of ParallelDeflate, ahead of libzip.
struct DeflatedFile {
    // Each source holds a share of the State, so the State stays valid as long as libzip keeps any
    // source.
    std::shared_ptr<ZipWriter::State> state;
    QString name;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    // The progress number of this entry, from 1.
    int entry = 0;
    std::size_t file = 0;  // in state->inputs
    zip_error_t error;
    // While read: the piece being handed on and how far.
    const ParallelDeflate::Piece* piece = nullptr;
    std::size_t piece_index = 0;
    std::size_t piece_pos = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    bool opened = false;
    bool finished = false;

    // Only the first failing file is recorded for the message, while every failing source sets its
    // own libzip error. Returns -1 so the callers can return its result directly.
    zip_int64_t fail(int zip_code, int system_errno, const QString& reason,
                     const QString& detail = QString()) {
        if (state->failure.isEmpty()) {
            state->failure = QStringLiteral("Die Datei „%1“ konnte nicht gelesen werden%2")
                                 .arg(name, reason.isEmpty() ? QStringLiteral(".")
                                                             : QStringLiteral(": ") + reason);
            state->failure_detail = detail;
        }
        zip_error_set(&error, zip_code, system_errno);
        return -1;
    }

    bool keep_going() {
        // Without a progress callback nothing can cancel. Once cancelled, the error makes libzip
        // stop zip_close.
        if (!state->progress || state->progress(entry, state->bytes)) return true;
        state->cancelled = true;
        zip_error_set(&error, ZIP_ER_CANCELLED, 0);
        return false;
    }

    // Moves on to the next piece of the file, waiting for it while the
    // progress is told now and then (so that a window can stay painted).
    zip_int64_t next_piece() {
        const std::size_t index =
            piece ? piece_index + 1 : state->deflater->first_piece(file);
        const ParallelDeflate::Piece* next = nullptr;
        // take gives nothing until the piece is ready; every empty return lets the progress run
        // and possibly cancel.
        while (!(next = state->deflater->take(index, 50))) {
            if (!keep_going()) return -1;
        }
        switch (next->fault) {
        case ParallelDeflate::Fault::None:
            break;
        case ParallelDeflate::Fault::Vanished:
            return fail(ZIP_ER_OPEN, ENOENT, QStringLiteral("Sie ist während der Sicherung verschwunden."));
        case ParallelDeflate::Fault::Changed:
            return fail(ZIP_ER_READ, 0, QStringLiteral("Sie wurde während der Sicherung verändert."));
        case ParallelDeflate::Fault::Open:
            return fail(ZIP_ER_OPEN, next->error, QString(), QString::fromLocal8Bit(std::strerror(next->error)));
        case ParallelDeflate::Fault::Read:
            return fail(ZIP_ER_READ, next->error, QString(), QString::fromLocal8Bit(std::strerror(next->error)));
        case ParallelDeflate::Fault::Deflate:
            // A deflate fault records no failure text, so close() reports it as a general write
            // failure.
            zip_error_set(&error, ZIP_ER_MEMORY, 0);
            return -1;
        }
        piece = next;
        piece_index = index;
        piece_pos = 0;
        // Adds this piece's checksum over its uncompressed length to the running one, so the whole
        // file's CRC comes without reading the data again.
        crc = static_cast<std::uint32_t>(crc32_combine(crc, next->crc, next->length));
        compressed += next->data.size();
        // Progress bytes count the file's data, not the compressed size.
        state->bytes += next->length;
        return keep_going() ? 0 : -1;
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // The pieces are handed on once: a second reading has nothing.
            if (opened) {
                zip_error_set(&error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            opened = true;
            piece = nullptr;
            crc = 0;
            compressed = 0;
            finished = false;
            if (!keep_going()) return -1;
            // No file is read before the first entry is written: what the
            // progress saw listed is what is read.
            state->deflater->start();
            return 0;
        case ZIP_SOURCE_READ: {
            // Skips to the next piece when none is held yet or the current one is used up. After
            // the last piece is used up, the read returns 0, which libzip takes as the end of the
            // data.
            while (!piece || piece_pos == piece->data.size()) {
                if (piece && piece->last) {
                    finished = true;
                    return 0;
                }
                if (next_piece() < 0) return -1;
            }
            // Copies at most what libzip asked for; the rest of the piece stays for the next read.
            const std::size_t n = std::min<std::size_t>(len, piece->data.size() - piece_pos);
            std::memcpy(data, piece->data.data() + piece_pos, n);
            piece_pos += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            // ZIP_SOURCE_GET_ARGS, without its direct call into libzip.
            if (len < sizeof(zip_stat_t)) {
                zip_error_set(&error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // Deflated already: libzip takes the data as it is and, once
            // it has all of it, the checksum and length from here.
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
            st->size = size;
            st->mtime = mtime;
            st->comp_method = ZIP_CM_DEFLATE;
            // CRC and compressed size are known only after the last piece was handed on, so libzip
            // gets them only in a later stat.
            if (finished) {
                st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                st->crc = crc;
                st->comp_size = compressed;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, len);
        case ZIP_SOURCE_FREE:
            // libzip's final call: the source deletes itself and drops its share of the State.
            zip_error_fini(&error);
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_OPEN) |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_READ) |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_CLOSE) |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_STAT) |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ERROR) |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_FREE);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<DeflatedFile*>(self)->handle(data, len, cmd);
    }
};

void on_zip_progress(zip_t*, double fraction, void* data) {
    auto* state = static_cast<ZipWriter::State*>(data);
    if (state->cancelled || !state->progress) return;
    // Maps libzip's overall fraction to an entry number. Example with 4 entries: 0.5 gives 3, 0
    // gives 1, and 1.0 gives 5, which is clamped to 4.
    const int entry = std::clamp(1 + static_cast<int>(fraction * state->entries), 1, state->entries);
    // Once cancelled, the flag stays set and on_zip_cancel makes libzip stop.
    if (!state->progress(entry, state->bytes)) state->cancelled = true;
}

int on_zip_cancel(zip_t*, void* data) { return static_cast<ZipWriter::State*>(data)->cancelled ? 1 : 0; }

}  // namespace

ZipWriter::ZipWriter(const QString& path) : path_(path), state_(std::make_shared<State>()) {
    // A leftover of an earlier attempt must not be read as an archive to update.
    QFile::remove(path);
    int code = 0;
    za_ = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za_) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        const QString detail = zip_error_text(&err);
        // The system errno behind the libzip error, if any, so write_failure can name a full disk
        // or missing rights.
        const int sys = zip_error_code_system(&err);
        zip_error_fini(&err);
        throw write_failure(QStringLiteral("Das Archiv kann nicht angelegt werden."), sys, detail);
    }
}

ZipWriter::~ZipWriter() {
    if (za_) zip_discard(za_);
}

void ZipWriter::set_progress(Progress progress) { state_->progress = std::move(progress); }

// Takes ownership of src only when the entry is added. On failure the source is freed here, which
// also deletes a DeflatedFile through its free command.
std::uint64_t ZipWriter::add_source(const QString& name, zip_source_t* src) {
    if (!src) {
        throw ArchiveError(QStringLiteral("Der Eintrag „%1“ kann nicht angelegt werden.").arg(name),
                           zip_error_text(zip_get_error(za_)));
    }
    const zip_int64_t idx =
        zip_file_add(za_, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        throw ArchiveError(QStringLiteral("Der Eintrag „%1“ kann nicht angelegt werden.").arg(name),
                           zip_error_text(zip_get_error(za_)));
    }
    // Counts every successful add, in order, so the count matches the entry numbers used for
    // progress.
    ++entries_;
    return static_cast<std::uint64_t>(idx);
}

void ZipWriter::add_file(const QString& name, const QString& source_path, std::uint64_t size,
                         std::time_t mtime) {
    // entries_ + 1 is the number add_source is about to give this entry, and inputs.size() is the
    // place its input will take.
    auto* df = new DeflatedFile{state_, name, size, mtime, entries_ + 1, state_->inputs.size(), {}};
    zip_error_init(&df->error);
    zip_source_t* src = zip_source_function(za_, &DeflatedFile::callback, df);
    if (!src) {
        zip_error_fini(&df->error);
        delete df;
    }
    const std::uint64_t idx = add_source(name, src);
    // Pushed only after the entry was added, so a throw above leaves no input without an entry and
    // the index in df stays right.
    state_->inputs.push_back({source_path, size});
    zip_file_set_external_attributes(za_, idx, 0, ZIP_OPSYS_UNIX, kFileAttributes);
    zip_file_set_mtime(za_, idx, mtime, 0);
    set_exact_mtime(za_, idx, mtime);
}

void ZipWriter::add_copy(const QString& name, ZipReader& source, const ZipEntryInfo& entry) {
    // Start 0 and length -1 take the entry's data as it is stored, checksum
    // and sizes included: nothing is inflated or deflated again.
    zip_source_t* src = zip_source_zip(za_, source.handle(), entry.index, 0, 0, -1);
    const std::uint64_t idx = add_source(name, src);
    zip_file_set_external_attributes(za_, idx, 0, ZIP_OPSYS_UNIX, kFileAttributes);
    zip_file_set_mtime(za_, idx, entry.mtime, 0);
    // Without the exact field in the source entry, only the header time is copied, keeping its
    // two-second steps.
    if (entry.exact_mtime) set_exact_mtime(za_, idx, entry.mtime);
}

void ZipWriter::close() {
    if (!za_) throw ArchiveError(QStringLiteral("Das Archiv ist bereits geschlossen."));
    // Deflating takes all the processors there are (the writer itself
    // mostly waits); a few at most, as the disk soon sets the pace.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    state_->deflater = std::make_unique<ParallelDeflate>(state_->inputs, kDeflateLevel, threads);
    if (state_->progress) {
        // Entries copied from another archive are not read through a source
        // of ours: libzip's own progress keeps the caller informed of them.
        state_->entries = entries_;
        // Progress is reported through libzip in steps of 0.001 of the whole, in addition to the
        // reports from our own sources.
        zip_register_progress_callback_with_state(za_, 0.001, &on_zip_progress, nullptr,
                                                       state_.get());
        zip_register_cancel_callback_with_state(za_, &on_zip_cancel, nullptr, state_.get());
    }
    const int closed = zip_close(za_);
    // Stops the workers before the State's outcome is read or the writer is left.
    state_->deflater.reset();
    if (closed != 0) {
        // The error is read before discard, which frees it.
        zip_error_t* err = zip_get_error(za_);
        const QString detail = zip_error_text(err);
        const int sys = zip_error_code_system(err);
        zip_discard(za_);  // removes libzip's temporary file
        // Cleared so the destructor does not discard a second time.
        za_ = nullptr;
        QFile::remove(path_);
        // Cancelling comes first, then the first unreadable file, and only then libzip's own
        // error.
        if (state_->cancelled) throw ArchiveCancelled();
        if (!state_->failure.isEmpty()) {
            throw ArchiveError(state_->failure, state_->failure_detail, ArchiveError::Cause::SourceFile);
        }
        throw write_failure(QStringLiteral("Das Archiv kann nicht geschrieben werden."), sys, detail);
    }
    za_ = nullptr;
    // An archive with no entry is not written at all by libzip.
    if (entries_ > 0 && !sync_path(path_)) {
        const int e = errno;
        QFile::remove(path_);
        throw write_failure(QStringLiteral("Das Archiv kann nicht geschrieben werden."), e,
                            QString::fromLocal8Bit(std::strerror(e)));
    }
}

void copy_archive(const QString& from, const QString& to,
                  const std::function<bool(std::int64_t)>& progress) {
    const QString lead = QStringLiteral("Das Archiv kann nicht geschrieben werden.");
    // Works on raw descriptors so that copy_file_range can copy inside the kernel.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int e = errno;
        throw ArchiveError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(from),
                           QString::fromLocal8Bit(std::strerror(e)));
    }
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        throw write_failure(QStringLiteral("Das Archiv kann nicht angelegt werden."), e,
                            QString::fromLocal8Bit(std::strerror(e)));
    }
    const auto discard = [&] {
        ::close(in);
        ::close(out);
        QFile::remove(to);
    };
    const auto fail = [&](const ArchiveError& error) {
        discard();
        throw error;
    };
    std::int64_t copied = 0;
    bool in_kernel = true;
    std::unique_ptr<char[]> buffer;
    // 8 MiB per kernel call, so the progress runs between steps and a cancel takes effect soon.
    constexpr std::size_t kStep = 8 << 20;
    for (;;) {
        // Called before each step, first with 0 and last with the full size just before the end is
        // found.
        if (progress && !progress(copied)) {
            discard();
            throw ArchiveCancelled();
        }
        ssize_t n = -1;
        if (in_kernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kStep, 0);
            // Older kernels and some file systems cannot: plain reads and writes.
            if (n < 0 && copied == 0 &&
                (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
        } else {
            if (!buffer) buffer.reset(new char[1 << 20]);
            n = ::read(in, buffer.get(), 1 << 20);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer.get() + done, static_cast<std::size_t>(n - done));
                // A write cut short by a signal is repeated; a short write goes on from where it
                // stopped.
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    // A failed write marks the whole step as failed, so the error check below
                    // reports it.
                    n = -1;
                    break;
                }
                done += w;
            }
        }
        // An interrupted step is tried again; any other error removes the target through fail.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            fail(write_failure(lead, e, QString::fromLocal8Bit(std::strerror(e))));
        }
        if (n == 0) break;
        copied += n;
    }
    // The data must be on the disk before the copy counts as done.
    if (::fsync(out) != 0) {
        const int e = errno;
        fail(write_failure(lead, e, QString::fromLocal8Bit(std::strerror(e))));
    }
    ::close(in);
    // The error of close itself is checked as well, as a write error can also show there; the
    // target is then removed.
    if (::close(out) != 0) {
        const int e = errno;
        QFile::remove(to);
        throw write_failure(lead, e, QString::fromLocal8Bit(std::strerror(e)));
    }
}
