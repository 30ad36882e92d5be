#pragma once

// A large, realistic data set for the benchmarks: a teacher's classes and
// subjects, a full week timetable with split lessons, many weeks of lesson
// plans (each with its class, some with files), teaching sequences with
// entries and files, appointments and school-free days. Deterministic for a
// given seed.

#include "core/calendar.h"
#include "core/db.h"

#include <QDate>
#include <QString>
#include <vector>

struct DataSetSize {
    int classes = 6;
    int subjects = 10;
    int hours_per_day = 8;       // every weekday; all cells are filled
    int split_every = 7;         // every n-th cell is a split lesson (0: none)
    int weeks = 40;              // weeks of plans, ending with last_week
    IsoWeek last_week = {2026, 51};
    int plans_per_week = 0;      // 0: one per timetable cell
    int attachment_every = 3;    // every n-th plan has an attachment row (0: none)
    int sequences = 24;
    int entries_per_sequence = 12;
    int appointments = 300;
    int school_free_days = 20;
    // Timetables over time: this many timetables a year over the planned
    // weeks, each a copy of the one before with a few lessons changed, and a
    // one-week change in every n-th planned week (0: none).
    int timetables_per_year = 0;
    int week_change_every = 0;
    unsigned seed = 20261216;
};

struct GeneratedData {
    std::vector<qint64> class_ids;
    std::vector<qint64> subject_ids;
    std::vector<qint64> sequence_ids;
    std::vector<qint64> entry_ids;
    std::vector<IsoWeek> weeks;  // the weeks that hold plans, oldest first
    int plans = 0;
    int plan_attachments = 0;
    int sequence_attachments = 0;
    int appointments = 0;
    int timetables = 0;    // besides the first one
    int week_changes = 0;  // weeks with a one-week change
};

// Fills an open store (normally a new, empty file) in one transaction.
GeneratedData generate_data(Database& db, const DataSetSize& size = {});

// Writes a new file in the oldest layout a teacher may still have: plans
// without year, week and class (`plans` rows, eight per weekday over as many
// weeks as needed, ending in the week of 2026-12-14), no class, and sequence
// attachments with a required original name and no file name. Opening it
// with `Database` runs every migration.
void write_oldest_layout_file(const QString& path, int plans);

// ---- Ten school years in a data folder --------------------------------------

// A teacher's data folder after some school years (German school years,
// August to July, with the usual holidays): a timetable of 32 lessons with
// split lessons, changed for single weeks now and then; a plan for nearly
// every lesson of every school week with texts of realistic length; files
// attached to plans and sequence entries (worksheets as PDFs, photos of the
// board, documents, a few notes) of realistic sizes; appointments;
// school-free days. The last school year is the one of `today`; its plans
// reach two weeks beyond it. Deterministic for a given seed.
struct SchoolYearsSize {
    int years = 10;
    int plans_per_year = 1270;
    int files_per_year = 400;
    int appointments_per_year = 150;
    int sequences_per_year = 8;
    // Bytes of all attachment files together: their sizes keep their spread
    // (a short note to a photo of a few MB) and are scaled to this sum.
    qint64 attachment_bytes = 200LL * 1024 * 1024;
    // False: the attachment rows are written, the files are not (a store for
    // measuring the database alone).
    bool write_files = true;
    QDate today = QDate(2026, 12, 16);
    unsigned seed = 20261216;
};

struct SchoolYearsData {
    QString db_path;
    int plans = 0;
    int plan_files = 0;
    int sequences = 0;
    int sequence_entries = 0;
    int sequence_files = 0;
    int appointments = 0;
    int school_free_days = 0;
    int week_changes = 0;  // rows of week-specific timetable cells
    qint64 attachment_bytes = 0;
    IsoWeek first_week{};
    IsoWeek last_week{};
};

// Writes the data folder `data_dir` (database file, attachments, backups and
// exports folders) from scratch; refuses (FileError) a folder that already
// holds a database file.
SchoolYearsData write_school_years(const QString& data_dir, const SchoolYearsSize& size = {});

// A QApplication for benchmarks of widgets (offscreen unless a platform is
// set). Created on first use and kept to the end of the run.
void ensure_bench_app();

// The private home folder of the benchmark run (set before main), so the data
// folder the store creates never touches the user's own.
QString bench_home();

// ---- Attachment files for the backup benchmark ------------------------------

struct AttachmentTree {
    int files = 0;
    qint64 bytes = 0;
    qint64 compressed_bytes = 0;  // JPEG- and PDF-like files that deflate cannot shrink
};

// Fills `dir` with about `total_bytes` of attachment files in a few dozen
// subfolders, as a teacher's folder looks after some years: 70 % of the bytes
// in already compressed photos and PDFs (random content behind a real
// header), the rest in German text files. Deterministic for a given seed.
AttachmentTree generate_attachment_tree(const QString& dir, qint64 total_bytes,
                                        unsigned seed = 20261216);
