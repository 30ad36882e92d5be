/*
 * Keeps the timetable data in SQL tables through the connection `con_`: classes, subjects and
 * their colours, the lesson count per weekday, the grid of the first timetable with its second
 * subjects, school-free days and the state setting. Each method prepares its own statements. Reads
 * return empty or absent values when no row matches. Changes that touch several rows run inside
 * one `SqlTransaction`, committed only at the end. Lookups on the split tables catch
 * `DatabaseError`, so a file lacking those tables reads as having no splits.
 */
#include "store_timetable.h"
#include "db_rows.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

using namespace db_rows;

// ---------------------------------------------------------------- classes

std::vector<ClassRecord> TimetableStore::list_classes() {
    // Sorted by name without regard to case, so "mathe" and "Physik" keep alphabetical order
    // whatever their capitals.
    std::vector<ClassRecord> out;
    auto st = con_.prepare("SELECT id, name FROM classes ORDER BY name COLLATE NOCASE");
    while (st.step()) out.push_back({st.int64(0), st.text(1)});
    return out;
}

std::optional<ClassRecord> TimetableStore::get_class(qint64 class_id) {
    auto st = con_.prepare("SELECT id, name FROM classes WHERE id = ?");
    st.bind_all(class_id);
    if (!st.step()) return std::nullopt;
    return ClassRecord{st.int64(0), st.text(1)};
}

std::optional<qint64> TimetableStore::find_class_nocase(const QString& name) {
    auto st = con_.prepare("SELECT id FROM classes WHERE name = ? COLLATE NOCASE LIMIT 1");
    st.bind_all(name);
    if (!st.step()) return std::nullopt;
    return st.int64(0);
}

// Returns the id of the class with this name, creating it only when no class matches without
// regard to case, so "5a" and "5A " both give the same id.
qint64 TimetableStore::add_class(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) throw InputError(QStringLiteral("Klassenname fehlt"));
    // A name already present in other capitals reuses that row instead of adding a second one.
    if (auto existing = find_class_nocase(n)) return *existing;
    try {
        con_.prepare("INSERT INTO classes (name) VALUES (?)").bind_all(n).exec();
        return con_.last_insert_rowid();
    } catch (const DatabaseError&) {
        // If the insert fails but a matching class now exists, that id is returned. Otherwise the
        // error goes to the caller.
        if (auto existing = find_class_nocase(n)) return *existing;
        throw;
    }
}

void TimetableStore::delete_class(qint64 class_id) {
    con_.prepare("DELETE FROM classes WHERE id = ?").bind_all(class_id).exec();
}

// ---------------------------------------------------------------- subjects

std::vector<SubjectRecord> TimetableStore::list_subjects() {
    std::vector<SubjectRecord> out;
    auto st = con_.prepare(
        "SELECT id, name, bg, border, text FROM subjects ORDER BY name COLLATE NOCASE");
    while (st.step()) out.push_back(read_subject(st));
    return out;
}

// Counts the rows that point at a class. `lessons` sums the first timetable's cells, the cells of
// all later timetables and the single-week changes, and `plans` counts lesson plans. A count whose
// query returns no row stays at the value `ClassUse` starts with.
ClassUse TimetableStore::count_class_use(qint64 class_id) {
    ClassUse use;
    // Every timetable's lessons and the one-week changes count.
    auto lessons = con_.prepare(
        "SELECT (SELECT COUNT(*) FROM timetable WHERE class_id = ?1) + "
        "(SELECT COUNT(*) FROM timetable_cells WHERE class_id = ?1) + "
        "(SELECT COUNT(*) FROM timetable_weeks WHERE class_id = ?1)");
    // The three subqueries share the numbered parameter `?1`, so one bound value serves all of
    // them.
    lessons.bind_all(class_id);
    if (lessons.step()) use.lessons = static_cast<int>(lessons.int64(0));
    auto plans = con_.prepare("SELECT COUNT(*) FROM lesson_plans WHERE class_id = ?");
    plans.bind_all(class_id);
    if (plans.step()) use.plans = static_cast<int>(plans.int64(0));
    return use;
}

std::optional<SubjectRecord> TimetableStore::get_subject(qint64 sid) {
    auto st = con_.prepare("SELECT id, name, bg, border, text FROM subjects WHERE id = ?");
    st.bind_all(sid);
    if (!st.step()) return std::nullopt;
    return read_subject(st);
}

qint64 TimetableStore::add_subject(const QString& name, const QString& bg, const QString& border,
                                   const QString& text) {
    con_.prepare("INSERT INTO subjects (name, bg, border, text) VALUES (?, ?, ?, ?)")
        .bind_all(name, bg, border, text)
        .exec();
    return con_.last_insert_rowid();
}

void TimetableStore::update_subject_colors(qint64 sid, const QString& bg, const QString& border,
                                           const QString& text) {
    con_.prepare("UPDATE subjects SET bg = ?, border = ?, text = ? WHERE id = ?")
        .bind_all(bg, border, text, sid)
        .exec();
}

// True as soon as any lesson table names the subject, either as main subject or as second subject.
bool TimetableStore::is_subject_used(qint64 sid) {
    {
        // This lookup sits outside the try, so a failure on the main timetable table reaches the
        // caller. Only the tables below are allowed to be absent.
        auto st = con_.prepare("SELECT 1 FROM timetable WHERE subject_id = ? LIMIT 1");
        st.bind_all(sid);
        if (st.step()) return true;
    }
    for (const char* sql : {
             "SELECT 1 FROM timetable_splits WHERE subject2_id = ? LIMIT 1",
             "SELECT 1 FROM timetable_weeks WHERE subject_id = ? LIMIT 1",
             "SELECT 1 FROM timetable_weeks_splits WHERE subject2_id = ? LIMIT 1",
             "SELECT 1 FROM timetable_cells WHERE subject_id = ?1 OR subject2_id = ?1 LIMIT 1",
         }) {
        try {
            auto st = con_.prepare(sql);
            st.bind_all(sid);
            if (st.step()) return true;
        } catch (const DatabaseError&) {
            // A table of an older file may be missing: that finds nothing.
        }
    }
    return false;
}

void TimetableStore::delete_subject(qint64 sid) {
    // A subject still in use is refused with an `InputError`, so no lesson is left pointing at a
    // deleted subject.
    if (is_subject_used(sid)) throw InputError(QStringLiteral("Fach wird im Stundenplan verwendet"));
    con_.prepare("DELETE FROM subjects WHERE id = ?").bind_all(sid).exec();
}

// ---------------------------------------------------------------- hours per weekday

namespace {

// Fallback map: six lessons on each of the weekdays 0 to 4.
std::map<int, int> default_hours() {
    std::map<int, int> hours;
    for (int d = 0; d < 5; ++d) hours[d] = 6;
    return hours;
}

// The stored map, or absent when the text is not an object of whole numbers
// under weekday numbers (broken JSON, an array, a fraction, a text).
std::optional<std::map<int, int>> parse_hours(const QString& stored) {
    // Only the days named in the text are returned, with no defaults filled in: `{"1": 5}` gives
    // just day 1 with 5 lessons.
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    std::map<int, int> hours;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool key_ok = false;
        // The key is trimmed first, so `" 2"` reads as day 2. A key such as `"Mo"` fails and
        // rejects the whole map.
        const int day = it.key().trimmed().toInt(&key_ok);
        const double value = it.value().toDouble(std::nan(""));
        // A value like 6.5 fails the floor test and a string fails `isDouble`. Either one makes
        // the whole text unreadable, not just that day.
        if (!key_ok || !it.value().isDouble() || std::floor(value) != value ||
            std::fabs(value) > 1e9) {
            return std::nullopt;
        }
        hours[day] = static_cast<int>(value);
    }
    return hours;
}

}  // namespace

std::map<int, int> TimetableStore::get_hours_per_day() {
    std::optional<QString> stored;
    {
        auto st = con_.prepare("SELECT value FROM settings WHERE key = 'hours_per_day'");
        if (st.step()) stored = st.text(0);
    }
    if (!stored) return default_hours();
    // A text that can't be read (a restored archive from elsewhere) must not
    // stop the pages: they get the defaults, and the next set_hours_for_day
    // writes a readable text again.
    return parse_hours(*stored).value_or(default_hours());
}

// Reads the current map (stored or default), changes one day and writes the whole map back as one
// JSON text. Starting from the defaults, setting day 2 to 4 stores `{"0": 6, "1": 6, "2": 4, "3":
// 6, "4": 6}`. The days come out in ascending order because `std::map` is sorted.
void TimetableStore::set_hours_for_day(int weekday, int hours) {
    std::map<int, int> map = get_hours_per_day();
    map[weekday] = hours;
    QStringList members;
    for (const auto& [day, n] : map) members << QStringLiteral("\"%1\": %2").arg(day).arg(n);
    const QString json = QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
    // An upsert, so the first call creates the setting and later calls overwrite it.
    con_.prepare(
            "INSERT INTO settings (key, value) VALUES ('hours_per_day', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind_all(json)
        .exec();
}

// ---------------------------------------------------------------- timetable

void TimetableStore::set_timetable_cell(int weekday, int hour, std::optional<qint64> subject_id,
                                        std::optional<qint64> class_id) {
    // One transaction: a cleared cell never keeps its subject while losing
    // its second subject. Removing the split stays optional.
    SqlTransaction tx(con_);
    // Clearing a cell also drops its second subject. A failed delete, such as a missing split
    // table, is ignored.
    if (!subject_id) {
        try {
            con_.prepare("DELETE FROM timetable_splits WHERE weekday = ? AND hour = ?")
                .bind_all(weekday, hour)
                .exec();
        } catch (const DatabaseError&) {
        }
    }
    // A cell with no subject is still written, as a row whose subject is NULL, instead of being
    // deleted.
    con_.prepare(
            "INSERT INTO timetable (weekday, hour, subject_id, class_id) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(weekday, hour) DO UPDATE SET subject_id = excluded.subject_id, "
            "class_id = excluded.class_id")
        .bind_all(weekday, hour, subject_id, class_id)
        .exec();
    tx.commit();
}

// Absent both when the cell has no row and when its row holds no subject.
std::optional<qint64> TimetableStore::get_timetable_cell(int weekday, int hour) {
    auto st = con_.prepare("SELECT subject_id FROM timetable WHERE weekday = ? AND hour = ?");
    st.bind_all(weekday, hour);
    if (!st.step()) return std::nullopt;
    return st.opt_int64(0);
}

CellRecord TimetableStore::get_timetable_cell_full(int weekday, int hour) {
    CellRecord cell;
    {
        auto st = con_.prepare(
            "SELECT subject_id, class_id FROM timetable WHERE weekday = ? AND hour = ?");
        st.bind_all(weekday, hour);
        // With no cell row the record stays empty and the split table is not queried.
        if (!st.step()) return cell;
        cell.subject_id = st.opt_int64(0);
        cell.class_id = st.opt_int64(1);
    }
    cell.subject2_id = get_timetable_split(weekday, hour);
    return cell;
}

// Any database error, for example a missing split table, reads as "no second subject".
std::optional<qint64> TimetableStore::get_timetable_split(int weekday, int hour) {
    try {
        auto st = con_.prepare(
            "SELECT subject2_id FROM timetable_splits WHERE weekday = ? AND hour = ?");
        st.bind_all(weekday, hour);
        if (!st.step()) return std::nullopt;
        return st.opt_int64(0);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

void TimetableStore::set_timetable_split(int weekday, int hour, std::optional<qint64> subject2_id) {
    if (!subject2_id) {
        try {
            con_.prepare("DELETE FROM timetable_splits WHERE weekday = ? AND hour = ?")
                .bind_all(weekday, hour)
                .exec();
        } catch (const DatabaseError&) {
        }
        // Removing a split never fails towards the caller, even when the split table cannot be
        // reached.
        return;
    }
    con_.prepare(
            "INSERT INTO timetable_splits (weekday, hour, subject2_id) VALUES (?, ?, ?) "
            "ON CONFLICT(weekday, hour) DO UPDATE SET subject2_id = excluded.subject2_id")
        .bind_all(weekday, hour, *subject2_id)
        .exec();
}

// ---------------------------------------------------------------- school-free days

std::pair<bool, QString> TimetableStore::is_school_free(const QString& day_iso) {
    auto st = con_.prepare("SELECT reason FROM school_free_days WHERE date = ?");
    st.bind_all(day_iso);
    if (!st.step()) return {false, QString()};
    return {true, st.text(0)};
}

void TimetableStore::set_school_free(const QString& day_iso, bool is_free, const QString& reason) {
    if (is_free) {
        con_.prepare("INSERT OR REPLACE INTO school_free_days (date, reason) VALUES (?, ?)")
            .bind_all(day_iso, reason.trimmed())
            .exec();
    } else {
        con_.prepare("DELETE FROM school_free_days WHERE date = ?").bind_all(day_iso).exec();
    }
}

// Adds many school-free days at once and returns how many were new. Every date is checked before
// anything is written, so one bad entry leaves the table unchanged.
int TimetableStore::mark_school_free_days(const std::vector<SchoolFreeDay>& days) {
    for (const SchoolFreeDay& d : days) {
        // The length test keeps the strict `YYYY-MM-DD` form of 10 characters, on top of `QDate`
        // accepting it as a date.
        if (!QDate::fromString(d.date, Qt::ISODate).isValid() || d.date.size() != 10) {
            throw InputError(QStringLiteral("„%1“ ist kein Datum (JJJJ-MM-TT).").arg(d.date));
        }
    }
    SqlTransaction tx(con_);
    int added = 0;
    // `INSERT OR IGNORE` skips dates already stored, so their reason stays. Marking three days
    // when one is already present returns 2.
    auto st = con_.prepare("INSERT OR IGNORE INTO school_free_days (date, reason) VALUES (?, ?)");
    for (const SchoolFreeDay& d : days) {
        // One prepared statement is reused for every day, so it is reset before each new binding.
        st.reset();
        st.bind_all(d.date, d.reason.trimmed());
        st.exec();
        added += con_.changes();
    }
    tx.commit();
    return added;
}

std::vector<SchoolFreeDay> TimetableStore::list_school_free_days(const QString& from_iso,
                                                                 const QString& to_iso) {
    // The bounds are compared as text. This orders correctly only because the dates are in
    // `YYYY-MM-DD` form. Both ends are inclusive.
    auto st = con_.prepare(
        "SELECT date, reason FROM school_free_days WHERE date >= ? AND date <= ? ORDER BY date");
    st.bind_all(from_iso, to_iso);
    std::vector<SchoolFreeDay> out;
    while (st.step()) out.push_back({st.text(0), st.text(1)});
    return out;
}

// Dates that are not stored are simply skipped. The whole list is removed in one transaction.
void TimetableStore::remove_school_free_days(const QStringList& dates) {
    SqlTransaction tx(con_);
    auto st = con_.prepare("DELETE FROM school_free_days WHERE date = ?");
    for (const QString& date : dates) {
        st.reset();
        st.bind_all(date);
        st.exec();
    }
    tx.commit();
}

// ---------------------------------------------------------------- settings

QString TimetableStore::get_bundesland() {
    // An empty string when no state has been chosen.
    auto st = con_.prepare("SELECT value FROM settings WHERE key = 'bundesland'");
    return st.step() ? st.text(0) : QString();
}

void TimetableStore::set_bundesland(const QString& code) {
    con_.prepare(
            "INSERT INTO settings (key, value) VALUES ('bundesland', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind_all(code.trimmed())
        .exec();
}

// Lists the first timetable's lessons of one class in which the subject is either the main subject
// or the second subject, in weekday and hour order. Cells without a main subject drop out through
// the inner join. Each entry carries the requested `subject_id`, even when only the split matched.
std::vector<SubjectLesson> TimetableStore::list_subject_lessons(qint64 subject_id,
                                                                qint64 class_id) {
    std::vector<SubjectLesson> out;
    auto st = con_.prepare(
        "SELECT t.weekday, t.hour, s1.name, s2.name FROM timetable t "
        "JOIN subjects s1 ON s1.id = t.subject_id "
        "LEFT JOIN timetable_splits sp ON sp.weekday = t.weekday AND sp.hour = t.hour "
        "LEFT JOIN subjects s2 ON s2.id = sp.subject2_id "
        "WHERE (t.subject_id = ? OR sp.subject2_id = ?) AND t.class_id = ? "
        "ORDER BY t.weekday ASC, t.hour ASC");
    st.bind_all(subject_id, subject_id, class_id);
    while (st.step()) {
        QString name = st.text(2);
        const QString split = st.text(3);
        // A split lesson is shown with both names, such as "Deutsch / Englisch".
        if (!split.isEmpty()) name += QStringLiteral(" / ") + split;
        out.push_back({int(st.int64(0)), int(st.int64(1)), subject_id, name});
    }
    return out;
}
