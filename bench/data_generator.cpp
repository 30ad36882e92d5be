#include "data_generator.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <random>

namespace {

const char* const CLASS_NAMES[] = {"5a", "5b", "6a", "6c", "7b", "8a", "9c", "10a", "10b", "Q1", "Q2", "EF"};
const char* const SUBJECT_NAMES[] = {
    "Mathe", "Deutsch", "Englisch", "Physik", "Biologie", "Chemie", "Geschichte", "Erdkunde",
    "Kunst", "Musik", "Sport", "Religion", "Informatik", "Latein", "Französisch", "Politik",
};
const char* const TOPICS[] = {
    "Brüche erweitern", "Lineare Funktionen", "Satz des Pythagoras", "Gedichtanalyse",
    "Der Dreißigjährige Krieg", "Photosynthese", "Ohmsches Gesetz", "Present Perfect",
    "Kurvendiskussion", "Erörterung schreiben", "Zellteilung", "Die Weimarer Republik",
};

QString pick(std::mt19937& rng, const char* const* list, size_t n) {
    return QString::fromUtf8(list[std::uniform_int_distribution<size_t>(0, n - 1)(rng)]);
}

template <size_t N>
QString pick(std::mt19937& rng, const char* const (&list)[N]) {
    return pick(rng, list, N);
}

QString colour(std::mt19937& rng) {
    return QStringLiteral("#%1").arg(std::uniform_int_distribution<int>(0, 0xffffff)(rng), 6, 16,
                                     QLatin1Char('0'));
}

// A few lines of planning text of realistic length.
QString notes_text(std::mt19937& rng, int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        out << QStringLiteral("%1. %2: Einstieg, Erarbeitung in Partnerarbeit, Sicherung an der Tafel")
                   .arg(i + 1)
                   .arg(pick(rng, TOPICS));
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace

GeneratedData generate_data(Database& db, const DataSetSize& size) {
    std::mt19937 rng(size.seed);
    GeneratedData out;
    SqlConnection& con = db.con();
    SqlTransaction tx(con);

    for (int i = 0; i < size.classes; ++i) {
        const QString base = QString::fromUtf8(CLASS_NAMES[i % std::size(CLASS_NAMES)]);
        const QString name = i < int(std::size(CLASS_NAMES)) ? base : base + QString::number(i);
        out.class_ids.push_back(db.add_class(name));
    }
    for (int i = 0; i < size.subjects; ++i) {
        const QString base = QString::fromUtf8(SUBJECT_NAMES[i % std::size(SUBJECT_NAMES)]);
        const QString name = i < int(std::size(SUBJECT_NAMES)) ? base : base + QString::number(i);
        out.subject_ids.push_back(db.add_subject(name, colour(rng), colour(rng), colour(rng)));
    }

    // Timetable: every cell filled, every n-th one split.
    std::uniform_int_distribution<size_t> any_class(0, out.class_ids.size() - 1);
    std::uniform_int_distribution<size_t> any_subject(0, out.subject_ids.size() - 1);
    struct Slot { int weekday, hour; qint64 class_id; };
    std::vector<Slot> cells;
    int cell = 0;
    for (int day = 0; day < 5; ++day) {
        db.set_hours_for_day(day, size.hours_per_day);
        for (int hour = 1; hour <= size.hours_per_day; ++hour, ++cell) {
            const qint64 class_id = out.class_ids[any_class(rng)];
            db.set_timetable_cell(day, hour, out.subject_ids[any_subject(rng)], class_id);
            if (size.split_every > 0 && cell % size.split_every == size.split_every - 1) {
                db.set_timetable_split(day, hour, out.subject_ids[any_subject(rng)]);
            }
            cells.push_back({day, hour, class_id});
        }
    }

    // Plans, written the way the planning page writes them: with their class.
    const int per_week = size.plans_per_week > 0 ? std::min<int>(size.plans_per_week, cells.size())
                                                 : int(cells.size());
    auto insert_plan = con.prepare(
        "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, material, "
        "homework, class_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto insert_attachment = con.prepare(
        "INSERT INTO lesson_plan_attachments (plan_rowid, stored_path, original_name) VALUES (?, ?, ?)");
    for (int w = size.weeks - 1; w >= 0; --w) {
        const IsoWeek week = shift_iso_week(size.last_week, -w);
        out.weeks.push_back(week);
        const QString week_start = iso_week_start(week.year, week.week);
        for (int i = 0; i < per_week; ++i) {
            const Slot& s = cells[i];
            insert_plan.reset();
            insert_plan
                .bind_all(week_start, week.year, week.week, s.weekday, s.hour, pick(rng, TOPICS),
                          notes_text(rng, 3), QStringLiteral("Arbeitsblatt, Buch S. %1").arg(i + 10),
                          QStringLiteral("AB Nr. %1").arg(i + 1), s.class_id)
                .exec();
            ++out.plans;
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
        const qint64 seq = db.create_sequence(out.subject_ids[i % out.subject_ids.size()],
                                              QStringLiteral("%1 (Reihe %2)").arg(pick(rng, TOPICS)).arg(i + 1),
                                              QStringLiteral("Unterrichtsreihe"));
        out.sequence_ids.push_back(seq);
        for (int p = 1; p <= size.entries_per_sequence; ++p) {
            const qint64 entry = db.create_sequence_entry(
                seq, p,
                {.title = pick(rng, TOPICS), .notes = notes_text(rng, 2),
                 .material = QStringLiteral("Folie %1").arg(p), .homework = QString()});
            out.entry_ids.push_back(entry);
            if (p % 2 == 0) {
                db.add_sequence_attachment(entry,
                                           QStringLiteral("/daten/attachments/Reihe_%1_%2.pdf").arg(i).arg(p),
                                           QStringLiteral("Reihe %1 Stunde %2.pdf").arg(i).arg(p));
                ++out.sequence_attachments;
            }
        }
    }

    // Appointments spread over the plan weeks and a little beyond.
    const QDate first = QDate::fromString(iso_week_start(out.weeks.front().year, out.weeks.front().week),
                                          Qt::ISODate);
    const int span = size.weeks * 7 + 60;
    std::uniform_int_distribution<int> day_of(0, span - 1);
    std::uniform_int_distribution<int> minute_of(7 * 60, 18 * 60);
    for (int i = 0; i < size.appointments; ++i) {
        const QDate d = first.addDays(day_of(rng));
        const int m = minute_of(rng);
        const QString start = QStringLiteral("%1T%2:%3").arg(iso_date(d)).arg(m / 60, 2, 10, QLatin1Char('0'))
                                  .arg(m % 60, 2, 10, QLatin1Char('0'));
        const QString end = i % 3 == 0 ? QString()
                                       : QStringLiteral("%1T%2:%3").arg(iso_date(d))
                                             .arg(m / 60 + 1, 2, 10, QLatin1Char('0'))
                                             .arg(m % 60, 2, 10, QLatin1Char('0'));
        db.add_appointment(start, end, QStringLiteral("Termin %1").arg(i + 1), QStringLiteral("Raum %1").arg(i % 30));
        ++out.appointments;
    }
    for (int i = 0; i < size.school_free_days; ++i) {
        db.set_school_free(iso_date(first.addDays(day_of(rng))), true, QStringLiteral("Ferien"));
    }

    tx.commit();
    return out;
}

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
    std::mt19937 rng(7);
    SqlTransaction tx(con);
    auto insert = con.prepare(
        "INSERT INTO lesson_plans (week_start, weekday, hour, title, notes, material, homework) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    const QDate last_monday(2026, 12, 14);
    for (int i = 0; i < plans; ++i) {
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
    for (int i = 0; i < 200; ++i) {
        attach.reset();
        attach.bind_all(i / 2 + 1, QStringLiteral("/alt/Blatt_%1.pdf").arg(i), QStringLiteral("Blatt.pdf")).exec();
    }
    tx.commit();
}

void ensure_bench_app() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kalvora_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every widget a benchmark keeps.
    new QApplication(argc, argv);
}

namespace {

// Set before main runs: the store creates its data folder in the home folder.
struct PrivateBenchHome {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kalvora-bench-XXXXXX")};
    PrivateBenchHome() { qputenv("HOME", dir.path().toLocal8Bit()); }
};

PrivateBenchHome& private_home() {
    static PrivateBenchHome home;
    return home;
}

[[maybe_unused]] const bool home_is_set = (private_home(), true);

}  // namespace

QString bench_home() { return private_home().dir.path(); }

// ---- Attachment files for the backup benchmark ------------------------------

namespace {

void write_random(QFile& f, std::mt19937_64& rng, qint64 n) {
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    while (n > 0) {
        const qint64 len = std::min<qint64>(n, chunk.size());
        auto* words = reinterpret_cast<quint64*>(chunk.data());
        for (qint64 i = 0; i < (len + 7) / 8; ++i) words[i] = rng();
        f.write(chunk.constData(), len);
        n -= len;
    }
}

void write_text(QFile& f, std::mt19937_64& rng, qint64 n) {
    std::mt19937 pick_rng(static_cast<unsigned>(rng()));
    QByteArray block;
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
    while (n > 0) {
        const qint64 len = std::min<qint64>(n, block.size());
        f.write(block.constData(), len);
        n -= len;
        // Each block a little different, as real notes are.
        block[pick_rng() % block.size()] = char('a' + pick_rng() % 26);
    }
}

}  // namespace

AttachmentTree generate_attachment_tree(const QString& dir, qint64 total_bytes, unsigned seed) {
    std::mt19937_64 rng(seed);
    AttachmentTree out;
    const qint64 compressed_goal = total_bytes * 7 / 10;
    while (out.bytes < total_bytes) {
        const bool compressed = out.compressed_bytes < compressed_goal &&
                                (out.bytes - out.compressed_bytes >= total_bytes - compressed_goal ||
                                 rng() % 10 < 7);
        const QString folder = QDir(dir).filePath(QStringLiteral("kw%1").arg(rng() % 40 + 1, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        QByteArray header;
        QString ext;
        qint64 size;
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
        size = std::min(size, std::max<qint64>(total_bytes - out.bytes, 1));
        QFile f(QDir(folder).filePath(QStringLiteral("%1.%2").arg(QString::number(rng(), 16), ext)));
        if (!f.open(QIODevice::WriteOnly)) break;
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
