/*
 * Fills benchmark stores and folders with generated data, all drawn from generators seeded by the
 * caller or by a fixed seed. generate_data writes a synthetic store through the store classes and
 * prepared SQL in one transaction: classes and subjects first, then a full timetable grid whose
 * cells the plans reuse, then plans, sequences, appointments, school-free days and, optionally,
 * extra timetables and one-week changes on the weeks the plans produced. write_oldest_layout_file
 * writes a file in an older table layout straight through SqlConnection. generate_attachment_tree
 * fills a folder with random binary and text files. write_school_years builds a realistic data
 * folder of several school years, with holidays, plans, sequences, appointments and scaled
 * attachment files.
 */
#include "data_generator.h"
#include "../tests/store_access.h"
#include "core/store_appointments.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"

#include "core/errors.h"
#include "core/paths.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>
#include <memory>
#include <random>

namespace {

// Indexed modulo its twelve entries; from the thirteenth class on, the index is appended to keep
// names distinct, so i = 12 gives "5a12".
const char* const CLASS_NAMES[] = {"5a", "5b", "6a", "6c", "7b", "8a", "9c", "10a", "10b", "Q1", "Q2", "EF"};
const char* const SUBJECT_NAMES[] = {
    "Mathe", "Deutsch", "Englisch", "Physik", "Biologie", "Chemie", "Geschichte", "Erdkunde",
    "Kunst", "Musik", "Sport", "Religion", "Informatik", "Latein", "Französisch", "Politik",
};
// A shared pool of topics: plan titles, the lines of notes_text and the filler text of write_text
// all draw from it.
const char* const TOPICS[] = {
    "Brüche erweitern", "Lineare Funktionen", "Satz des Pythagoras", "Gedichtanalyse",
    "Der Dreißigjährige Krieg", "Photosynthese", "Ohmsches Gesetz", "Present Perfect",
    "Kurvendiskussion", "Erörterung schreiben", "Zellteilung", "Die Weimarer Republik",
};

// Draws an index uniformly from 0 to n - 1, so n must be at least 1; n - 1 on a size_t would wrap
// for an empty list.
QString pick(std::mt19937& rng, const char* const* list, size_t n) {
    return QString::fromUtf8(list[std::uniform_int_distribution<size_t>(0, n - 1)(rng)]);
}

// Deduces N from the array type, so callers pass a fixed array such as TOPICS without a separate
// count.
template <size_t N>
QString pick(std::mt19937& rng, const char* const (&list)[N]) {
    return pick(rng, list, N);
}

// Draws a 24-bit number and prints it as six hex digits padded with zeros, so 0xa3f becomes
// "#000a3f".
QString colour(std::mt19937& rng) {
    return QStringLiteral("#%1").arg(std::uniform_int_distribution<int>(0, 0xffffff)(rng), 6, 16,
                                     QLatin1Char('0'));
}

// A few lines of planning text of realistic length.
QString notes_text(std::mt19937& rng, int lines) {
    // Each line is numbered from 1 and names a random topic; lines are joined by newlines with
    // none at the end, and lines = 0 gives an empty string.
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        out << QStringLiteral("%1. %2: Einstieg, Erarbeitung in Partnerarbeit, Sicherung an der Tafel")
                   .arg(i + 1)
                   .arg(pick(rng, TOPICS));
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace

// Every step runs inside the transaction opened below and is committed only at the end. Classes
// and subjects come first because the grid, plans and sequences draw their ids; the plan loop
// fills out.weeks, which the appointment, timetable and week-change sections read afterwards.
GeneratedData generate_data(Database& db, const DataSetSize& size) {
    // Every random choice below comes from this generator in a fixed order, so the same seed and
    // sizes give the same draws.
    std::mt19937 rng(size.seed);
    GeneratedData out;
    SqlConnection& con = raw_sql(db);
    SqlTransaction tx(con);

    for (int i = 0; i < size.classes; ++i) {
        // With more classes than names the base names repeat, and the appended index keeps them
        // apart: i = 13 gives "5b13".
        const QString base = QString::fromUtf8(CLASS_NAMES[i % std::size(CLASS_NAMES)]);
        const QString name = i < int(std::size(CLASS_NAMES)) ? base : base + QString::number(i);
        out.class_ids.push_back(TimetableStore(db).add_class(name));
    }
    // Subjects follow the same naming rule, each with three random colours drawn in the order the
    // store takes them.
    for (int i = 0; i < size.subjects; ++i) {
        const QString base = QString::fromUtf8(SUBJECT_NAMES[i % std::size(SUBJECT_NAMES)]);
        const QString name = i < int(std::size(SUBJECT_NAMES)) ? base : base + QString::number(i);
        out.subject_ids.push_back(
            TimetableStore(db).add_subject(name, colour(rng), colour(rng), colour(rng)));
    }

    // Timetable: every cell filled, every n-th one split.
    std::uniform_int_distribution<size_t> any_class(0, out.class_ids.size() - 1);
    // Both distributions need at least one class and one subject, because size() - 1 would
    // otherwise wrap around.
    std::uniform_int_distribution<size_t> any_subject(0, out.subject_ids.size() - 1);
    // Remembers each filled cell together with its class, so the plans written below land in
    // exactly these slots with the matching class.
    struct Slot { int weekday, hour; qint64 class_id; };
    std::vector<Slot> cells;
    // Counts cells across all five days, not per day, so the split pattern runs on over day
    // boundaries.
    int cell = 0;
    for (int day = 0; day < 5; ++day) {
        // The day's number of hours is set before any cell of that day is written.
        TimetableStore(db).set_hours_for_day(day, size.hours_per_day);
        for (int hour = 1; hour <= size.hours_per_day; ++hour, ++cell) {
            const qint64 class_id = out.class_ids[any_class(rng)];
            TimetableStore(db).set_timetable_cell(day, hour, out.subject_ids[any_subject(rng)],
                                                  class_id);
            // With split_every = 4 the cells 3, 7, 11 and so on are split, one in four; a value of
            // 0 turns splitting off.
            if (size.split_every > 0 && cell % size.split_every == size.split_every - 1) {
                TimetableStore(db).set_timetable_split(day, hour,
                                                       out.subject_ids[any_subject(rng)]);
            }
            cells.push_back({day, hour, class_id});
        }
    }

    // Plans, written the way the planning page writes them: with their class.
    const int per_week = size.plans_per_week > 0 ? std::min<int>(size.plans_per_week, cells.size())
                                                 : int(cells.size());
    // Prepared once and reset before each new binding, so thousands of inserts reuse a single
    // statement.
    auto insert_plan = con.prepare(
        "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, material, "
        "homework, class_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto insert_attachment = con.prepare(
        "INSERT INTO lesson_plan_attachments (plan_rowid, stored_path, original_name) VALUES (?, ?, ?)");
    // w runs from weeks - 1 down to 0, so the shifts go from -(weeks - 1) up to 0; out.weeks ends
    // up ascending, and its back() is size.last_week.
    for (int w = size.weeks - 1; w >= 0; --w) {
        const IsoWeek week = shift_iso_week(size.last_week, -w);
        out.weeks.push_back(week);
        const QString week_start = iso_week_start(week.year, week.week);
        // Uses the first per_week cells in grid order: with 8 hours a day and 30 plans, these are
        // days 0 to 2 in full and hours 1 to 6 of day 3.
        for (int i = 0; i < per_week; ++i) {
            const Slot& s = cells[i];
            insert_plan.reset();
            insert_plan
                .bind_all(week_start, week.year, week.week, s.weekday, s.hour, pick(rng, TOPICS),
                          notes_text(rng, 3), QStringLiteral("Arbeitsblatt, Buch S. %1").arg(i + 10),
                          QStringLiteral("AB Nr. %1").arg(i + 1), s.class_id)
                .exec();
            ++out.plans;
            // The plan's rowid is read right after its own insert. With attachment_every = 4, the
            // 12th plan gets the stored name "00000012.pdf", padded to eight digits.
            if (size.attachment_every > 0 && out.plans % size.attachment_every == 0) {
                insert_attachment.reset();
                insert_attachment
                    .bind_all(con.last_insert_rowid(),
                              QStringLiteral("%1.pdf").arg(out.plans, 8, 10, QLatin1Char('0')),
                              QStringLiteral("Arbeitsblatt %1.pdf").arg(out.plans))
                    .exec();
                ++out.plan_attachments;
            }
        }
    }

    // Sequences with entries; every other entry has a file.
    for (int i = 0; i < size.sequences; ++i) {
        // Subjects cycle with i modulo the subject count, so with 14 subjects sequence 14 takes
        // the first subject again.
        const qint64 seq = SequenceStore(db).create_sequence(
            out.subject_ids[i % out.subject_ids.size()],
            QStringLiteral("%1 (Reihe %2)").arg(pick(rng, TOPICS)).arg(i + 1),
            QStringLiteral("Unterrichtsreihe"));
        out.sequence_ids.push_back(seq);
        // Entries take positions 1 to entries_per_sequence, and the even positions get an
        // attachment.
        for (int p = 1; p <= size.entries_per_sequence; ++p) {
            const qint64 entry = SequenceStore(db).create_sequence_entry(
                seq, p,
                {.title = pick(rng, TOPICS),
                 .notes = notes_text(rng, 2),
                 .material = QStringLiteral("Folie %1").arg(p),
                 .homework = QString()});
            out.entry_ids.push_back(entry);
            if (p % 2 == 0) {
                SequenceStore(db).add_sequence_attachment(
                    entry, QStringLiteral("/daten/attachments/Reihe_%1_%2.pdf").arg(i).arg(p),
                    QStringLiteral("Reihe %1 Stunde %2.pdf").arg(i).arg(p));
                ++out.sequence_attachments;
            }
        }
    }

    // Appointments spread over the plan weeks and a little beyond.
    const QDate first = QDate::fromString(iso_week_start(out.weeks.front().year, out.weeks.front().week),
                                          Qt::ISODate);
    // Days counted from the Monday of the oldest plan week: 520 weeks give 3700 days, which reach
    // 60 days past the last week.
    const int span = size.weeks * 7 + 60;
    std::uniform_int_distribution<int> day_of(0, span - 1);
    // Start minutes run from 420 to 1080, that is 07:00 to 18:00.
    std::uniform_int_distribution<int> minute_of(7 * 60, 18 * 60);
    for (int i = 0; i < size.appointments; ++i) {
        const QDate d = first.addDays(day_of(rng));
        const int m = minute_of(rng);
        const QString start = QStringLiteral("%1T%2:%3").arg(iso_date(d)).arg(m / 60, 2, 10, QLatin1Char('0'))
                                  .arg(m % 60, 2, 10, QLatin1Char('0'));
        // Every third appointment (i % 3 == 0) has no end; the others end one hour after the same
        // minute, for example 17:45 to 18:45, and never later than 19:00.
        const QString end = i % 3 == 0 ? QString()
                                       : QStringLiteral("%1T%2:%3").arg(iso_date(d))
                                             .arg(m / 60 + 1, 2, 10, QLatin1Char('0'))
                                             .arg(m % 60, 2, 10, QLatin1Char('0'));
        AppointmentStore(db).add_appointment(start, end, QStringLiteral("Termin %1").arg(i + 1),
                                             QStringLiteral("Raum %1").arg(i % 30));
        ++out.appointments;
    }
    // Drawn with the same day distribution as the appointments, so the same date can be drawn more
    // than once.
    for (int i = 0; i < size.school_free_days; ++i) {
        TimetableStore(db).set_school_free(iso_date(first.addDays(day_of(rng))), true,
                                           QStringLiteral("Ferien"));
    }

    // step is 52 / timetables_per_year, and at least 1. With 4 timetables a year it is 13, so
    // timetables start at week indices 13, 26, … 507 of 520 weeks, 39 in all, and none at index 0.
    if (size.timetables_per_year > 0 && !out.weeks.empty()) {
        // Every timetable changes a few lessons of the one before it.
        const int step = std::max(1, 52 / size.timetables_per_year);
        TimetableStore t(db);
        for (std::size_t i = std::size_t(step); i < out.weeks.size(); i += std::size_t(step)) {
            const qint64 id = t.add_timetable(out.weeks[i], QStringLiteral("Stundenplan %1").arg(i), true);
            // Each new timetable changes four random cells; because day and hour are drawn freely,
            // two of the four can hit the same cell.
            for (int n = 0; n < 4; ++n) {
                const int day = std::uniform_int_distribution<int>(0, 4)(rng);
                const int hour = std::uniform_int_distribution<int>(1, size.hours_per_day)(rng);
                t.set_grid_cell({id, 0}, day, hour,
                                {out.subject_ids[std::size_t(rng()) % out.subject_ids.size()],
                                 out.class_ids[std::size_t(rng()) % out.class_ids.size()],
                                 std::nullopt});
            }
            ++out.timetables;
        }
    }
    // Visits week indices 0, 10, 20 and so on, so 520 weeks give 52 attempts. The hour is 1 + i %
    // hours_per_day (i = 10 with 8 hours gives hour 3), and subject and class are also picked by
    // i.
    if (size.week_change_every > 0) {
        TimetableStore t(db);
        for (std::size_t i = 0; i < out.weeks.size(); i += std::size_t(size.week_change_every)) {
            // A lesson swapped on a day that is not school-free.
            for (int day = 0; day < 5; ++day) {
                // Tries Monday through Friday in turn. An InputError moves on to the next day; the
                // first success is counted and ends the loop, and a week where all five days throw
                // gets no change.
                try {
                    t.set_week_change(out.weeks[i], day, 1 + int(i % std::size_t(size.hours_per_day)),
                                      {out.subject_ids[i % out.subject_ids.size()],
                                       out.class_ids[i % out.class_ids.size()], std::nullopt});
                    ++out.week_changes;
                    break;
                } catch (const InputError&) {
                }
            }
        }
    }
    // All inserts of this call become visible together here.
    tx.commit();
    return out;
}

// Builds the tables by script straight through SqlConnection, with no Database involved. Its
// lesson_plans are keyed by week_start, weekday and hour, and have no year, week or class columns.
void write_oldest_layout_file(const QString& path, int plans) {
    SqlConnection con(path);
    con.exec_script(R"(
CREATE TABLE classes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
CREATE TABLE subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
    bg TEXT NOT NULL, border TEXT NOT NULL, text TEXT NOT NULL);
CREATE TABLE timetable (weekday INTEGER NOT NULL, hour INTEGER NOT NULL, subject_id INTEGER,
    PRIMARY KEY (weekday, hour));
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE lesson_plans (
    week_start TEXT NOT NULL,
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    material TEXT NOT NULL DEFAULT '',
    homework TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (week_start, weekday, hour));
CREATE TABLE sequence_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id INTEGER NOT NULL,
    stored_path TEXT NOT NULL,
    original_name TEXT NOT NULL,
    added_at TEXT NOT NULL DEFAULT (datetime('now')));
)");
    // A fixed seed, apart from any size seed, so the file's text is the same on every call with
    // the same plan count.
    std::mt19937 rng(7);
    SqlTransaction tx(con);
    auto insert = con.prepare(
        "INSERT INTO lesson_plans (week_start, weekday, hour, title, notes, material, homework) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    const QDate last_monday(2026, 12, 14);
    for (int i = 0; i < plans; ++i) {
        // Forty slots per week: the hour is i % 8 + 1 and the weekday is (i / 8) % 5, counted back
        // seven days per week_back. For example i = 47 gives the previous week, weekday 0, hour 8.
        // No key repeats, so the primary key holds.
        const int week_back = i / 40;
        const int weekday = (i / 8) % 5;
        const int hour = i % 8 + 1;
        insert.reset();
        insert
            .bind_all(iso_date(last_monday.addDays(-7 * week_back)), weekday, hour, pick(rng, TOPICS),
                      notes_text(rng, 3), QStringLiteral("Buch S. %1").arg(i % 200),
                      QStringLiteral("AB %1").arg(i % 50))
            .exec();
    }
    auto attach = con.prepare(
        "INSERT INTO sequence_attachments (entry_id, stored_path, original_name) VALUES (?, ?, ?)");
    // Two hundred rows, two for each entry_id from 1 to 100 (i / 2 + 1); no entry table is created
    // in this script.
    for (int i = 0; i < 200; ++i) {
        attach.reset();
        attach.bind_all(i / 2 + 1, QStringLiteral("/alt/Blatt_%1.pdf").arg(i), QStringLiteral("Blatt.pdf")).exec();
    }
    tx.commit();
}

// Returns at once if any application object already exists, so only the first call creates one.
void ensure_bench_app() {
    if (QCoreApplication::instance()) return;
    // Chooses the offscreen platform unless the environment already names one, so windows can be
    // shown without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are static and live as long as the
    // application.
    static int argc = 1;
    static char name[] = "kalvora_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every widget a benchmark keeps.
    new QApplication(argc, argv);
}

// ---- Attachment files for the backup benchmark ------------------------------

namespace {

// Fills a 64 KiB buffer with 64-bit words and writes n bytes in chunks. (len + 7) / 8 words cover
// the chunk, so a final chunk of 10 bytes draws two words. The random bytes do not compress.
void write_random(QFile& f, std::mt19937_64& rng, qint64 n) {
    // Left uninitialized because every byte that is written is first overwritten by a drawn word.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    while (n > 0) {
        const qint64 len = std::min<qint64>(n, chunk.size());
        auto* words = reinterpret_cast<quint64*>(chunk.data());
        for (qint64 i = 0; i < (len + 7) / 8; ++i) words[i] = rng();
        f.write(chunk.constData(), len);
        n -= len;
    }
}

// Builds one block of German planning text, then writes it over and over until n bytes are out.
void write_text(QFile& f, std::mt19937_64& rng, qint64 n) {
    // A 32-bit generator seeded from one draw of the caller's, because pick and notes_text take
    // std::mt19937; the caller's stream moves on by just that one draw.
    std::mt19937 pick_rng(static_cast<unsigned>(rng()));
    QByteArray block;
    // Lines are appended until the block holds at least 64 KiB, so it can end up slightly larger.
    while (block.size() < (1 << 16)) {
        block += QStringLiteral("%1 – Stunde %2: %3. Hausaufgabe S. %4, Nr. %5; Material: Arbeitsblatt %6.\n")
                     .arg(pick(pick_rng, TOPICS))
                     .arg(pick_rng() % 8 + 1)
                     .arg(notes_text(pick_rng, 1))
                     .arg(pick_rng() % 300 + 1)
                     .arg(pick_rng() % 20 + 1)
                     .arg(pick_rng() % 99 + 1)
                     .toUtf8();
    }
    // Writes whole blocks and then a cut-off last one; after each write one random byte of the
    // block is set to a lowercase letter.
    while (n > 0) {
        const qint64 len = std::min<qint64>(n, block.size());
        f.write(block.constData(), len);
        n -= len;
        // Each block a little different, as real notes are.
        block[pick_rng() % block.size()] = char('a' + pick_rng() % 26);
    }
}

}  // namespace

// Keeps writing files into kw folders until their sizes add up to exactly total_bytes. About 70 %
// of the bytes go into random-content files and the rest into text files.
AttachmentTree generate_attachment_tree(const QString& dir, qint64 total_bytes, unsigned seed) {
    std::mt19937_64 rng(seed);
    AttachmentTree out;
    // The byte target for random-content files, for example 700 000 of 1 000 000 bytes.
    const qint64 compressed_goal = total_bytes * 7 / 10;
    while (out.bytes < total_bytes) {
        // A random-content file is chosen only while that target is unmet. It is forced once the
        // text files already hold their 30 % share; otherwise a 7 in 10 draw decides.
        const bool compressed = out.compressed_bytes < compressed_goal &&
                                (out.bytes - out.compressed_bytes >= total_bytes - compressed_goal ||
                                 rng() % 10 < 7);
        // The folder is one of kw01 to kw40, two digits padded with zeros, created if needed.
        const QString folder = QDir(dir).filePath(QStringLiteral("kw%1").arg(rng() % 40 + 1, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        QByteArray header;
        QString ext;
        qint64 size;
        // Text files are 2 000 to 201 999 bytes; jpg files are 200 000 to 3 999 999 bytes and pdf
        // files 100 000 to 1 999 999 bytes, each behind its fixed header.
        if (!compressed) {
            ext = QStringLiteral("txt");
            size = 2000 + qint64(rng() % 200000);
        } else if (rng() % 2) {
            ext = QStringLiteral("jpg");
            header = QByteArray::fromHex("ffd8ffe000104a46494600010101004800480000");
            size = 200000 + qint64(rng() % 3800000);
        } else {
            ext = QStringLiteral("pdf");
            header = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
            size = 100000 + qint64(rng() % 1900000);
        }
        // Caps the size at the bytes still missing, with a minimum of 1. With 100 000 bytes left,
        // a 500 000-byte pdf shrinks to 100 000, so the last file meets the total exactly and the
        // loop ends.
        size = std::min(size, std::max<qint64>(total_bytes - out.bytes, 1));
        QFile f(QDir(folder).filePath(QStringLiteral("%1.%2").arg(QString::number(rng(), 16), ext)));
        // If a file cannot be opened, the loop stops and returns the counts reached so far.
        if (!f.open(QIODevice::WriteOnly)) break;
        // The header is cut to the file size, and rest is what follows it, which is 0 when the
        // file is smaller than the header.
        f.write(header.left(size));
        const qint64 rest = size - std::min<qint64>(header.size(), size);
        if (compressed) {
            write_random(f, rng, rest);
            out.compressed_bytes += size;
        } else {
            write_text(f, rng, rest);
        }
        out.bytes += size;
        ++out.files;
    }
    return out;
}

// ---- Ten school years in a data folder --------------------------------------

namespace {

// A subject with its three colours, in the order add_subject takes them, and the topics its plans
// and sequences are titled with.
struct SubjectTopics {
    const char* subject;
    const char* bg;
    const char* border;
    const char* text;
    std::vector<const char*> topics;
};

// Built once on first use and shared by every later call.
const std::vector<SubjectTopics>& teacher_subjects() {
    static const std::vector<SubjectTopics> subjects = {
        {"Mathe", "#214a72", "#2f6aa3", "#e8f1fb",
         {"Brüche erweitern und kürzen", "Lineare Funktionen – Steigung und Achsenabschnitt",
          "Satz des Pythagoras", "Quadratische Gleichungen mit der pq-Formel",
          "Kurvendiskussion ganzrationaler Funktionen", "Wahrscheinlichkeit und Baumdiagramme",
          "Prozentrechnung im Alltag", "Terme und Gleichungen", "Kreisberechnung",
          "Exponentielles Wachstum", "Vektoren im Raum", "Integralrechnung – Flächen"}},
        {"Physik", "#5a2f6e", "#7d4796", "#f3e9f8",
         {"Ohmsches Gesetz", "Reihen- und Parallelschaltung", "Gleichförmige Bewegung",
          "Kraft und Masse", "Energieerhaltung", "Optik: Brechung an Linsen",
          "Radioaktivität und Halbwertszeit", "Elektromagnetische Induktion"}},
        {"Informatik", "#1f5c4a", "#2d8468", "#e6f6f0",
         {"Algorithmen und Struktogramme", "Schleifen in Python", "Binärzahlen",
          "Datenbanken und SQL", "Sortierverfahren im Vergleich", "Netzwerke und Protokolle",
          "Verschlüsselung nach Caesar und Vigenère", "Objektorientierte Modellierung"}},
        {"Deutsch", "#7a3b1d", "#a8572d", "#fbede5",
         {"Gedichtanalyse: Romantik", "Erörterung schreiben", "Kurzgeschichten deuten",
          "Argumentieren und Begründen", "Drama: Woyzeck", "Rechtschreibung: das und dass",
          "Sachtexte zusammenfassen", "Novelle: Der Schimmelreiter"}},
        {"Erdkunde", "#4b5a1c", "#6d8229", "#f1f6e3",
         {"Klimazonen der Erde", "Plattentektonik", "Stadtentwicklung in Deutschland",
          "Landwirtschaft im Wandel", "Tourismus in den Alpen", "Globalisierung am Beispiel Textil"}},
    };
    return subjects;
}

// The eight classes of the generated teacher; sequence descriptions name them by s modulo 8.
const char* const TEACHER_CLASSES[] = {"5a", "6b", "7c", "8a", "9b", "10a", "EF", "Q1"};

// Lesson phases; lesson_notes draws 0 to 6 of them with repeats allowed.
const char* const PHASES[] = {
    "Einstieg: stummer Impuls an der Tafel, Vermutungen sammeln",
    "Erarbeitung in Partnerarbeit mit dem Arbeitsblatt",
    "Sicherung im Plenum, Merksatz ins Heft",
    "Übungsphase mit gestuften Aufgaben (Sternchenaufgaben für Schnelle)",
    "Wiederholung der Hausaufgabe, typische Fehler besprechen",
    "Gruppenpuzzle: Expertengruppen, danach Stammgruppen",
    "Kurzer Test (10 Minuten) zur Lernstandskontrolle",
    "Differenzierung: Förderkarten für die Gruppe am Fenster",
    "Reflexion: Was habe ich heute gelernt? (Lerntagebuch)",
    "Lehrerversuch mit Beobachtungsauftrag",
};

const char* const APPOINTMENT_TITLES[] = {
    "Lehrerkonferenz", "Fachkonferenz", "Zeugniskonferenz", "Elternsprechtag", "Elternabend",
    "Klassenfahrt Vorbesprechung", "Fortbildung", "Pausenaufsicht Tausch", "Schulfest",
    "Klausur Q1", "Mündliche Prüfungen", "Wandertag", "Personalrat", "Steuergruppe",
    "Arzttermin", "Tag der offenen Tür", "Bundesjugendspiele", "Mentorengespräch Referendarin",
};

// Describes one kind of attachment file: its extension, a pattern for the name shown to the user,
// the bytes the file starts with, and its size behaviour.
struct FileKind {
    const char* ext;
    const char* original;  // a name as the teacher's file had it
    QByteArray header;
    // plan_file multiplies this by a lognormal factor whose median is 1, so this value is the
    // kind's median size in KiB.
    double median_kib;      // typical size before scaling
    bool compressed;        // already compressed: random content behind its header
};

// The order of this list matters, because pick_kind's weights and PlannedFile::kind index into it.
const std::vector<FileKind>& file_kinds() {
    static const std::vector<FileKind> kinds = {
        {"pdf", "Arbeitsblatt %1.pdf", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", 180, true},
        {"pdf", "Lösungen %1.pdf", "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n", 120, true},
        {"jpg", "Tafelbild %1.jpg", QByteArray::fromHex("ffd8ffe000104a46494600010101004800480000"), 900, true},
        {"png", "Skizze %1.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"), 250, true},
        {"docx", "Stundenentwurf %1.docx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8), 60, true},
        {"pptx", "Präsentation %1.pptx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8), 1200, true},
        {"txt", "Notizen %1.txt", QByteArray(), 4, false},
    };
    return kinds;
}

// The kind of the n-th file: worksheets most often, presentations rarely.
size_t pick_kind(std::mt19937& rng) {
    // The weights add up to 100, so they read as percentages: 35 % for the first kind and 4 % for
    // the sixth.
    static const int weights[] = {35, 12, 15, 8, 14, 4, 12};
    // The distribution is rebuilt on each call; only rng carries state from one call to the next.
    std::discrete_distribution<size_t> d(std::begin(weights), std::end(weights));
    return d(rng);
}

// Computes Easter Sunday with integer arithmetic only; month comes out as 3 or 4 and day as the
// day of that month.
QDate easter_sunday(int year) {
    // Anonymous Gregorian algorithm (Meeus/Jones/Butcher).
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday goes back six days and a Monday
// stays as it is.
QDate monday_of(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

// The weekdays of a school year starting in August of `year` that are
// school-free, with their reasons; summer holidays lie outside the year.
std::map<QDate, QString> school_free_days_of(int year) {
    // Kept sorted by date. emplace never overwrites, so a date marked twice keeps the first
    // reason: a holiday inside the autumn holidays stays "Herbstferien".
    std::map<QDate, QString> out;
    // Marks only Monday to Friday of each range, so weekends are never listed.
    const auto mark = [&](QDate from, int days, const QString& reason) {
        for (int i = 0; i < days; ++i) {
            const QDate d = from.addDays(i);
            if (d.dayOfWeek() <= 5) out.emplace(d, reason);
        }
    };
    // Autumn: two weeks from the second Monday of October.
    QDate oct(year, 10, 1);
    // (8 - dayOfWeek) % 7 days reach the first Monday on or after the 1st, and seven more reach
    // the second Monday. If the 1st is a Wednesday, that gives the 6th and then the 13th.
    oct = oct.addDays((8 - oct.dayOfWeek()) % 7 + 7);
    // Twelve days from a Monday cover two school weeks, ending on the second Friday.
    mark(oct, 12, QStringLiteral("Herbstferien"));
    mark(QDate(year, 10, 3), 1, QStringLiteral("Tag der Deutschen Einheit"));
    mark(QDate(year, 12, 23), 15, QStringLiteral("Weihnachtsferien"));
    // The school week that contains 12 February of the following year.
    mark(monday_of(QDate(year + 1, 2, 12)), 5, QStringLiteral("Winterferien"));
    const QDate easter = easter_sunday(year + 1);
    // Starts on the Monday before Easter Sunday and covers two weeks.
    mark(easter.addDays(-6), 14, QStringLiteral("Osterferien"));
    mark(QDate(year + 1, 5, 1), 1, QStringLiteral("Maifeiertag"));
    // 39 days after Easter Sunday is a Thursday, and the Friday after it, day 40, is marked as a
    // bridge day.
    mark(easter.addDays(39), 1, QStringLiteral("Christi Himmelfahrt"));
    mark(easter.addDays(40), 1, QStringLiteral("Brückentag"));
    // Day 50 is the Monday after Pentecost, so two days cover that Monday and the Tuesday.
    mark(easter.addDays(50), 2, QStringLiteral("Pfingstferien"));
    mark(easter.addDays(60), 1, QStringLiteral("Fronleichnam"));
    return out;
}

// First and last school day of the school year starting in August of `year`.
std::pair<QDate, QDate> school_year_span(int year) {
    // Runs from the Monday of the week containing 14 August to the Friday (Monday plus four days)
    // of the week containing 20 July of the following year.
    return {monday_of(QDate(year, 8, 14)), monday_of(QDate(year + 1, 7, 20)).addDays(4)};
}

QString hex_name(std::mt19937_64& rng) {
    // Two 64-bit draws, each printed as 16 hex digits padded with zeros, give a 32-character name.
    return QStringLiteral("%1%2").arg(rng(), 16, 16, QLatin1Char('0')).arg(rng(), 16, 16, QLatin1Char('0'));
}

// The text from iso_date followed by hours, minutes and ":00"; minutes = 1085 gives 18:05:00.
QString timestamp(const QDate& d, int minutes) {
    return QStringLiteral("%1 %2:%3:00")
        .arg(iso_date(d))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Zero lines give an empty string, so some plans and entries have no notes at all.
QString lesson_notes(std::mt19937& rng) {
    const int lines = std::uniform_int_distribution<int>(0, 6)(rng);
    QStringList out;
    for (int i = 0; i < lines; ++i) out << pick(rng, PHASES);
    return out.join(QLatin1Char('\n'));
}

// A file planned for the attachments folder.
struct PlannedFile {
    // An index into file_kinds.
    size_t kind = 0;
    double nominal = 0;  // KiB before scaling
    QString stored_name;
    QString original_name;
};

// Throws FileError if the file cannot be opened. The kind's header is cut to size, and the rest is
// random bytes or repeated text depending on the kind.
void write_file_content(const QString& path, const FileKind& kind, qint64 size, std::mt19937_64& rng) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("Datei konnte nicht geschrieben werden: %1").arg(path));
    }
    f.write(kind.header.left(size));
    const qint64 rest = size - std::min<qint64>(kind.header.size(), size);
    if (kind.compressed) {
        write_random(f, rng, rest);
    } else {
        write_text(f, rng, rest);
    }
}

}  // namespace

// Refuses to run when the folder already holds the database. It points the data folder at data_dir
// for the duration of the call and writes every row in one transaction. Only after the commit does
// it write the planned attachment files, their sizes scaled so that they add up near
// attachment_bytes.
SchoolYearsData write_school_years(const QString& data_dir, const SchoolYearsSize& size) {
    const QString db_file = QDir(data_dir).filePath(QStringLiteral("kalvora.sqlite3"));
    if (QFile::exists(db_file)) {
        throw FileError(QStringLiteral("Im Datenordner liegt schon eine Datenbank: %1").arg(db_file));
    }
    // The store makes its folders in the data folder chosen at the time.
    const QString chosen_before = data_dir_path() == default_data_dir() ? QString() : data_dir_path();
    // Restore brings back the earlier choice in its destructor, so the setting returns even when a
    // FileError or a store error leaves the function.
    set_data_dir(data_dir);
    struct Restore {
        QString dir;
        ~Restore() { set_data_dir(dir); }
    } restore{chosen_before};
    app_support_dir();
    const QString files_dir = attachments_dir();

    // Two streams: rng drives the content choices, and bytes_rng drives the stored names and then
    // the file bytes, so writing or skipping files never changes the rows.
    std::mt19937 rng(size.seed);
    std::mt19937_64 bytes_rng(size.seed);
    SchoolYearsData out;
    out.db_path = db_file;
    Database db(db_file);
    SqlConnection& con = raw_sql(db);
    SqlTransaction tx(con);

    // Classes and subjects; the default class 1a of a new file goes, as a
    // teacher deletes it first.
    con.exec_script("DELETE FROM classes");
    // The classes table is emptied by the script above before these eight are added.
    std::vector<qint64> classes;
    for (const char* name : TEACHER_CLASSES)
        classes.push_back(TimetableStore(db).add_class(QString::fromUtf8(name)));
    std::vector<qint64> subjects;
    for (const SubjectTopics& s : teacher_subjects()) {
        subjects.push_back(
            TimetableStore(db).add_subject(QString::fromUtf8(s.subject), QString::fromUtf8(s.bg),
                                           QString::fromUtf8(s.border), QString::fromUtf8(s.text)));
    }
    TimetableStore(db).set_bundesland(QStringLiteral("NW"));

    // The timetable: 7, 7, 6, 6 and 6 lessons; every cell a subject and a
    // class, every ninth one split between two subjects.
    struct Cell {
        int weekday, hour;
        size_t subject;
        qint64 class_id;
    };
    std::vector<Cell> cells;
    // 7 + 7 + 6 + 6 + 6 gives 32 cells.
    const int hours_of_day[] = {7, 7, 6, 6, 6};
    std::uniform_int_distribution<size_t> any_subject(0, subjects.size() - 1);
    std::uniform_int_distribution<size_t> any_class(0, classes.size() - 1);
    for (int day = 0; day < 5; ++day) {
        TimetableStore(db).set_hours_for_day(day, hours_of_day[day]);
        for (int hour = 1; hour <= hours_of_day[day]; ++hour) {
            const Cell c{day, hour, any_subject(rng), classes[any_class(rng)]};
            TimetableStore(db).set_timetable_cell(day, hour, subjects[c.subject], c.class_id);
            // Checked before the push, so cells.size() is this cell's index; cells 8, 17 and 26
            // are split, three in all.
            if (cells.size() % 9 == 8)
                TimetableStore(db).set_timetable_split(day, hour, subjects[any_subject(rng)]);
            cells.push_back(c);
        }
    }

    // The school years, oldest first; the last is the one of `today`.
    const int last_year = size.today.month() >= 8 ? size.today.year() : size.today.year() - 1;
    // Plans stop two weeks after today; the year count is set by last_year, whose school year
    // starts in August.
    const QDate plans_until = size.today.addDays(14);
    // OR IGNORE skips a date that is already stored instead of failing the transaction.
    auto insert_free = con.prepare("INSERT OR IGNORE INTO school_free_days (date, reason) VALUES (?, ?)");
    auto insert_plan = con.prepare(
        "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, material, "
        "homework, updated_at, class_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // OR REPLACE lets a second change to the same cell of the same week overwrite the first.
    auto insert_week_cell = con.prepare(
        "INSERT OR REPLACE INTO timetable_weeks (year, week, weekday, hour, subject_id, class_id) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    auto insert_attachment = con.prepare(
        "INSERT INTO lesson_plan_attachments (plan_rowid, stored_path, original_name, added_at) "
        "VALUES (?, ?, ?, ?)");
    auto insert_appointment = con.prepare(
        "INSERT INTO appointments (starts_at, ends_at, title, notes, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?)");

    std::vector<PlannedFile> files;
    std::lognormal_distribution<double> spread(0.0, 0.9);
    // Returns an index, not a reference, because push_back can move the vector's elements; callers
    // index files right after the call.
    const auto plan_file = [&]() {
        PlannedFile f;
        f.kind = pick_kind(rng);
        const FileKind& k = file_kinds()[f.kind];
        f.nominal = k.median_kib * spread(rng);
        f.stored_name = hex_name(bytes_rng) + QLatin1Char('.') + QLatin1String(k.ext);
        // The number in the shown name cycles through 1 to 97: the hundredth file (files.size() =
        // 99) is numbered 3.
        f.original_name = QString::fromUtf8(k.original).arg(files.size() % 97 + 1);
        files.push_back(f);
        return files.size() - 1;
    };

    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Oldest year first: with 10 years, from last_year - 9 up to last_year.
    for (int year = last_year - size.years + 1; year <= last_year; ++year) {
        const auto free_days = school_free_days_of(year);
        for (const auto& [day, reason] : free_days) {
            insert_free.reset();
            insert_free.bind_all(iso_date(day), reason).exec();
        }
        out.school_free_days += int(free_days.size());
        const auto [first_day, last_day] = school_year_span(year);

        // The year's plan lessons, so that the plans come to plans_per_year.
        std::vector<std::pair<QDate, const Cell*>> lessons;
        // The year's plannable lessons: each week up to both the year's end and plans_until, and
        // each cell whose date is not school-free.
        for (QDate monday = first_day; monday <= last_day && monday <= plans_until; monday = monday.addDays(7)) {
            for (const Cell& c : cells) {
                const QDate d = monday.addDays(c.weekday);
                if (!free_days.count(d)) lessons.emplace_back(monday, &c);
            }
        }
        // The same count over the whole year, without the plans_until limit, so the current,
        // unfinished year keeps the same share of planned lessons as full years.
        const int full_year_slots = [&] {
            int n = 0;
            for (QDate m = first_day; m <= last_day; m = m.addDays(7)) {
                for (const Cell& c : cells) n += free_days.count(m.addDays(c.weekday)) ? 0 : 1;
            }
            return n;
        }();
        // The chance that a lesson gets a plan: 600 plans per year over 1200 slots gives 0.5, and
        // the value never exceeds 1.
        const double planned = std::min(1.0, double(size.plans_per_year) / full_year_slots);

        std::vector<qint64> year_plans;
        QDate week_of_last_change;
        for (const auto& [monday, c] : lessons) {
            const IsoWeek w = iso_week_of(monday);
            // Now and then a week with a changed lesson (a substitution, an
            // excursion).
            if (monday != week_of_last_change && chance(rng) < 0.15) {
                week_of_last_change = monday;
                // Each lesson of a week that has no change yet rolls 0.15, planned or not, until
                // one succeeds; at most one change is written per week.
                const Cell& changed = cells[std::uniform_int_distribution<size_t>(0, cells.size() - 1)(rng)];
                insert_week_cell.reset();
                insert_week_cell.bind_all(w.year, w.week, changed.weekday, changed.hour,
                                          subjects[any_subject(rng)], classes[any_class(rng)]).exec();
                ++out.week_changes;
            }
            // Lessons without a plan still count toward the week-change rolls above.
            if (chance(rng) >= planned) continue;
            const auto& topics = teacher_subjects()[c->subject].topics;
            const QString topic = QString::fromUtf8(topics[std::uniform_int_distribution<size_t>(0, topics.size() - 1)(rng)]);
            // A part number from 1 to 4 is added to the topic, so the same topic can appear as
            // several lessons.
            const int part = std::uniform_int_distribution<int>(1, 4)(rng);
            const bool with_material = chance(rng) < 0.7;
            const bool with_homework = chance(rng) < 0.55;
            insert_plan.reset();
            // updated_at lies three days before the lesson, between 17:00 and 21:59: a draw of 125
            // gives 19:05.
            insert_plan
                .bind_all(iso_date(monday), w.year, w.week, c->weekday, c->hour,
                          QStringLiteral("%1 (%2)").arg(topic).arg(part), lesson_notes(rng),
                          with_material ? QStringLiteral("Buch S. %1, Nr. %2–%3; Arbeitsblatt %4")
                                              .arg(rng() % 250 + 10).arg(rng() % 5 + 1).arg(rng() % 5 + 6)
                                              .arg(rng() % 40 + 1)
                                        : QString(),
                          with_homework ? QStringLiteral("S. %1 Nr. %2 a–c").arg(rng() % 250 + 10).arg(rng() % 12 + 1)
                                        : QString(),
                          timestamp(monday.addDays(c->weekday - 3), 17 * 60 + int(rng() % 300)),
                          c->class_id)
                .exec();
            // Kept so the file loop below can attach files to this year's plans.
            year_plans.push_back(con.last_insert_rowid());
            ++out.plans;
        }

        // Files: most on plans (one to three on a plan), the rest on the
        // entries of the year's sequences.
        const int year_files = int(size.files_per_year * double(year_plans.size()) /
                                   std::max(1.0, planned * full_year_slots));
        // year_files is files_per_year scaled by the plans written over the plans a full year
        // would have. For 400 files a year and 300 of an expected 600 plans, that gives 200 files,
        // and 85 % of them, 170, go to plans.
        const int plan_files = year_files * 85 / 100;
        // Picks a random plan and gives it 1 to 3 files, never more than are still due; the same
        // plan can be picked again.
        for (int i = 0; i < plan_files && !year_plans.empty();) {
            const qint64 plan = year_plans[std::uniform_int_distribution<size_t>(0, year_plans.size() - 1)(rng)];
            const int n = std::min<int>(plan_files - i, std::uniform_int_distribution<int>(1, 3)(rng));
            for (int k = 0; k < n; ++k, ++i) {
                const PlannedFile& f = files[plan_file()];
                insert_attachment.reset();
                insert_attachment.bind_all(plan, f.stored_name, f.original_name,
                                           timestamp(first_day.addDays(int(rng() % 300)), 16 * 60)).exec();
                ++out.plan_files;
            }
        }
        // What the plans did not take goes to sequence entries.
        int sequence_files = year_files - plan_files;
        for (int s = 0; s < size.sequences_per_year; ++s) {
            const size_t subject = std::uniform_int_distribution<size_t>(0, subjects.size() - 1)(rng);
            const auto& topics = teacher_subjects()[subject].topics;
            // Sequences take topics in turn by s; the title adds the school year as the start year
            // and the last two digits of the next.
            const QString topic = QString::fromUtf8(topics[s % topics.size()]);
            const qint64 seq = SequenceStore(db).create_sequence(
                subjects[subject],
                QStringLiteral("%1 %2/%3")
                    .arg(topic)
                    .arg(year)
                    .arg((year + 1) % 100, 2, 10, QLatin1Char('0')),
                QStringLiteral("Unterrichtsreihe für die Klasse %1")
                    .arg(QString::fromUtf8(TEACHER_CLASSES[s % std::size(TEACHER_CLASSES)])));
            ++out.sequences;
            // Eight to fourteen entries, at positions 10, 20 and so on.
            const int entries = std::uniform_int_distribution<int>(8, 14)(rng);
            for (int p = 1; p <= entries; ++p) {
                const qint64 entry = SequenceStore(db).create_sequence_entry(
                    seq, p * 10,
                    {.title = QStringLiteral("%1: Stunde %2").arg(topic).arg(p),
                     .notes = lesson_notes(rng),
                     .material = QStringLiteral("Arbeitsblatt %1").arg(p),
                     .homework = p % 3 == 0 ? QStringLiteral("Übungen im Heft") : QString()});
                ++out.sequence_entries;
                // Estimates the entries still to come as if every sequence had 11, the middle of 8
                // to 14. Once that estimate is no more than the files still due, every entry gets
                // one; before that a coin decides.
                const int remaining = size.sequences_per_year * 11 - (s * 11 + p);
                const bool with_file = sequence_files > 0 && (remaining <= sequence_files || chance(rng) < 0.5);
                if (with_file) {
                    const PlannedFile& f = files[plan_file()];
                    // Sequence attachments are given the full path under the attachments folder,
                    // while plan attachments store just the file name.
                    SequenceStore(db).add_sequence_attachment(
                        entry, QDir(files_dir).filePath(f.stored_name), f.original_name);
                    --sequence_files;
                    ++out.sequence_files;
                }
            }
        }

        // Appointments on school days of the year.
        const int days = int(first_day.daysTo(last_day));
        // Dates fall anywhere in the school-year span, holidays included.
        for (int i = 0; i < size.appointments_per_year; ++i) {
            QDate d = first_day.addDays(std::uniform_int_distribution<int>(0, days)(rng));
            // A Saturday moves two days ahead and a Sunday one, to the next Monday.
            if (d.dayOfWeek() > 5) d = d.addDays(8 - d.dayOfWeek());
            // Starts on a quarter hour from 07:30 up to 18:15; a draw of 10 gives 10:00.
            const int start = 7 * 60 + 30 + 15 * int(rng() % 44);
            const auto at = [&](int m) {
                return QStringLiteral("%1T%2:%3").arg(iso_date(d)).arg(m / 60, 2, 10, QLatin1Char('0'))
                    .arg(m % 60, 2, 10, QLatin1Char('0'));
            };
            // Every fourth appointment (i % 4 == 0) has no end; the others last 45 to 150 minutes,
            // cut off at 23:00.
            const QString end = i % 4 == 0 ? QString() : at(std::min(start + 45 + 15 * int(rng() % 8), 23 * 60));
            insert_appointment.reset();
            // An empty end is bound as an empty optional rather than as empty text; created and
            // updated times lie 14 days before, at 19:00.
            insert_appointment
                .bind_all(at(start), end.isEmpty() ? std::optional<QString>() : std::optional<QString>(end),
                          pick(rng, APPOINTMENT_TITLES),
                          i % 3 == 0 ? QStringLiteral("Raum %1, Unterlagen mitbringen").arg(rng() % 240 + 1) : QString(),
                          timestamp(d.addDays(-14), 19 * 60), timestamp(d.addDays(-14), 19 * 60))
                .exec();
            ++out.appointments;
        }
    }
    // The rows are committed before any file is written, so writing the files is not part of the
    // transaction.
    tx.commit();

    // The files, their sizes scaled to the wanted sum.
    double nominal = 0;
    for (const PlannedFile& f : files) nominal += f.nominal;
    // The factor that makes the nominal KiB add up to attachment_bytes. Two files of 100 and 300
    // KiB with a target of 819 200 bytes give a factor of 2, so 204 800 and 614 400 bytes.
    const double scale = nominal > 0 ? double(size.attachment_bytes) / (nominal * 1024.0) : 0;
    for (const PlannedFile& f : files) {
        // Each size is held between 600 bytes and 6 MiB, so the total counted can differ from the
        // target.
        const qint64 bytes = std::clamp<qint64>(qint64(f.nominal * 1024.0 * scale), 600, 6LL << 20);
        out.attachment_bytes += bytes;
        // The sizes are counted even when no files are written; bytes_rng continues from the name
        // draws, so file contents follow on from the names.
        if (size.write_files) {
            write_file_content(QDir(files_dir).filePath(f.stored_name), file_kinds()[f.kind], bytes, bytes_rng);
        }
    }

    // The reported weeks run from the first school day of the oldest year to the earlier of
    // plans_until and the last school day of the current year.
    const QDate first = school_year_span(last_year - size.years + 1).first;
    out.first_week = iso_week_of(first);
    out.last_week = iso_week_of(std::min(plans_until, school_year_span(last_year).second));
    return out;
}
