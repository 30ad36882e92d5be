#pragma once

// A large, realistic data set for the benchmarks: a teacher's classes and
// subjects, a full week timetable with split lessons, many weeks of lesson
// plans (each with its class, some with files), teaching sequences with
// entries and files, appointments and school-free days. Deterministic for a
// given seed.

#include "core/calendar.h"
#include "core/db.h"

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
};

// Fills an open store (normally a new, empty file) in one transaction.
GeneratedData generate_data(Database& db, const DataSetSize& size = {});

// Writes a new file in the oldest layout a teacher may still have: plans
// without year, week and class (`plans` rows, eight per weekday over as many
// weeks as needed, ending in the week of 2026-12-14), no class, and sequence
// attachments with a required original name and no file name. Opening it
// with `Database` runs every migration.
void write_oldest_layout_file(const QString& path, int plans);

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
