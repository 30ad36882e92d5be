/*
 * Finds on which dates and in which hours a subject is taught to a class. It reads the timetables,
 * their A/B grids and the irregular weeks through TimetableCalendar. Weekends and the school-free
 * days from SchedulingStore are skipped. LessonCalendar loads hours per day, subjects, free days
 * and the Monday from which the weeks settle once, when it is constructed. After that its const
 * lookups fill a per-week cell cache and a cached empty answer, and its searches walk forward day
 * by day. The free functions give date labels, the next school day, one week's lessons of a
 * subject and the classes that have a subject.
 */
#include "core/lesson_calendar.h"
#include "store_scheduling.h"
#include "store_timetable.h"

#include <algorithm>

namespace {

// Indexed by QDate::dayOfWeek() - 1, Monday being 1.
const char* const SHORT_DAYS[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

}  // namespace

QString Lesson::week_start() const {
    const IsoWeek w = week();
    return iso_week_start(w.year, w.week);
}

QString short_date_label(const QDate& date) {
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(SHORT_DAYS[date.dayOfWeek() - 1]),
             date.toString(QStringLiteral("dd.MM.yyyy")));
}

// For example Friday 13.03.2026, hour 3 gives "Fr 13.03.2026, 3. Std.".
QString lesson_label(const Lesson& lesson) {
    return QStringLiteral("%1, %2. Std.").arg(short_date_label(lesson.date)).arg(lesson.hour);
}

// A weekend skips at most two days and each free day at most one more, so free_days.size() + 8
// candidates are enough. If none fits, the answer falls back to the plain next day. Example: after
// Friday 13.03.2026 with Monday 16.03 free, the result is Tuesday 17.03.
QDate next_school_day(Database& db, const QDate& after) {
    QSet<QString> free_days;
    for (const QString& date : SchedulingStore(db).list_school_free_dates()) free_days.insert(date);
    QDate date = after.addDays(1);
    // Every school-free day can push the answer on by a day, no further.
    for (qsizetype i = 0; i <= free_days.size() + 7; ++i, date = date.addDays(1)) {
        if (date.dayOfWeek() <= 5 && !free_days.contains(iso_date(date))) return date;
    }
    return after.addDays(1);
}

// The cell's first subject must be a known subject. The wanted subject may stand first or second.
// The class must match exactly, and an empty class_id matches only a cell without a class.
bool is_lesson_of(const CellRecord& cell, qint64 subject_id, std::optional<qint64> class_id,
                  const QSet<qint64>& subjects) {
    if (!cell.subject_id || !subjects.contains(*cell.subject_id)) return false;
    if (cell.subject_id != subject_id && cell.subject2_id != subject_id) return false;
    return cell.class_id == class_id;
}

std::vector<SubjectLesson> week_subject_lessons(Database& db, const IsoWeek& week,
                                                qint64 subject_id, qint64 class_id) {
    TimetableStore store(db);
    std::map<qint64, QString> names;
    for (const SubjectRecord& s : store.list_subjects()) names[s.id] = s.name;
    std::vector<SubjectLesson> out;
    for (const auto& [slot, cell] : TimetableCalendar(db).week(week).cells) {
        if (!cell.subject_id || !names.count(*cell.subject_id)) continue;
        if (cell.subject_id != subject_id && cell.subject2_id != subject_id) continue;
        if (cell.class_id != class_id) continue;
        // The name joins both subjects, as in "Mathe / Physik", when the second is known and has a
        // name. The output carries the requested subject_id, not the cell's first one.
        QString name = names[*cell.subject_id];
        if (cell.subject2_id && names.count(*cell.subject2_id) && !names[*cell.subject2_id].isEmpty())
            name += QStringLiteral(" / ") + names[*cell.subject2_id];
        out.push_back({slot.first, slot.second, subject_id, name});
    }
    return out;
}

std::vector<ClassRecord> classes_with_subject(Database& db, qint64 subject_id, const IsoWeek& from) {
    TimetableStore store(db);
    QSet<qint64> subjects;
    for (const SubjectRecord& s : store.list_subjects()) subjects.insert(s.id);
    QSet<qint64> found;
    auto look_at = [&](const CellMap& cells) {
        for (const auto& [slot, cell] : cells) {
            if (cell.class_id && is_lesson_of(cell, subject_id, cell.class_id, subjects))
                found.insert(*cell.class_id);
        }
    };
    TimetableCalendar calendar(db);
    const std::vector<TimetableInfo>& timetables = calendar.timetables();
    for (std::size_t i = 0; i < timetables.size(); ++i) {
        // A timetable whose successor starts by `from` is over.
        if (i + 1 < timetables.size() && *timetables[i + 1].first_week <= from) continue;
        const TimetableInfo& t = timetables[i];
        for (int variant = 0; variant <= (t.ab_weeks ? 1 : 0); ++variant)
            look_at(store.grid_cells({t.id, variant}));
    }
    for (const IsoWeek& w : calendar.irregular_weeks()) {
        // Only irregular weeks from `from` onward count, written with operator< alone.
        if (!(w < from)) look_at(calendar.week(w).cells);
    }
    // The result keeps list_classes order, not the order in which the classes were found.
    std::vector<ClassRecord> out;
    for (const ClassRecord& c : store.list_classes()) {
        if (found.contains(c.id)) out.push_back(c);
    }
    return out;
}

// This makes its own TimetableCalendar. The other constructor lets several calendars share one.
LessonCalendar::LessonCalendar(Database& db, qint64 subject_id, std::optional<qint64> class_id)
    : LessonCalendar(db, subject_id, class_id, std::make_shared<TimetableCalendar>(db)) {}

LessonCalendar::LessonCalendar(Database& db, qint64 subject_id, std::optional<qint64> class_id,
                               std::shared_ptr<TimetableCalendar> timetables)
    : subject_id_(subject_id),
      class_id_(class_id),
      timetables_(std::move(timetables)),
      db_(db) {
    TimetableStore store(db);
    hours_ = store.get_hours_per_day();
    // A weekday without its own count has as many hours as the grid has rows.
    if (!hours_.empty()) {
        rows_ = std::max_element(hours_.begin(), hours_.end(), [](const auto& a, const auto& b) {
                    return a.second < b.second;
                })->second;
    }
    rows_ = std::max(rows_, 1);
    for (const SubjectRecord& s : store.list_subjects()) subjects_.insert(s.id);
    for (const QString& date : SchedulingStore(db).list_school_free_dates())
        free_days_.insert(date);

    // settled_ is the latest of every timetable's first Monday and the Monday after the last
    // irregular week. From there on the weeks repeat, which bounds search().
    irregular_ = timetables_->irregular_weeks();
    for (const TimetableInfo& t : timetables_->timetables()) {
        if (!t.first_week) continue;
        const QDate first = iso_week_monday(t.first_week->year, t.first_week->week);
        if (!settled_.isValid() || first > settled_) settled_ = first;
    }
    if (!irregular_.empty()) {
        const QDate after =
            iso_week_monday(irregular_.back().year, irregular_.back().week).addDays(7);
        if (!settled_.isValid() || after > settled_) settled_ = after;
    }
}

bool LessonCalendar::empty() const {
    // The answer is worked out on the first call and cached; the lookups stop at the first cell
    // that is found.
    if (empty_) return *empty_;
    // Every grid of every timetable, and the weeks that differ from theirs.
    bool empty = true;
    TimetableStore store(db_);
    for (const TimetableInfo& t : timetables_->timetables()) {
        for (int variant = 0; empty && variant <= (t.ab_weeks ? 1 : 0); ++variant) {
            empty = cells_in(store.grid_cells({t.id, variant})).empty();
        }
    }
    for (const IsoWeek& w : irregular_) {
        if (!empty) break;
        empty = cells_of(w).empty();
    }
    empty_ = empty;
    return empty;
}

std::vector<LessonCell> LessonCalendar::cells_in(const CellMap& cells) const {
    std::vector<LessonCell> out;
    // The map runs in weekday and hour order.
    for (const auto& [slot, cell] : cells) {
        const auto [weekday, hour] = slot;
        // Only Monday to Friday (0 to 4) and hours from 1 up to that weekday's count pass.
        if (weekday < 0 || weekday > 4 || hour < 1) continue;
        const auto own = hours_.find(weekday);
        if (hour > (own == hours_.end() ? rows_ : own->second)) continue;
        if (is_lesson_of(cell, subject_id_, class_id_, subjects_)) out.push_back({weekday, hour});
    }
    return out;
}

const std::vector<LessonCell>& LessonCalendar::cells_of(const IsoWeek& week) const {
    const auto key = std::make_pair(week.year, week.week);
    auto found = weeks_.find(key);
    // Each week is filtered once per (year, week) and then served from the cache.
    if (found == weeks_.end()) found = weeks_.emplace(key, cells_in(timetables_->week(week).cells)).first;
    return found->second;
}

bool LessonCalendar::is_school_day(const QDate& date) const {
    return date.dayOfWeek() <= 5 && !free_days_.contains(iso_date(date));
}

std::optional<Lesson> LessonCalendar::search(const QDate& start, int min_hour) const {
    if (!start.isValid()) return std::nullopt;
    // After the settled week the weeks repeat every one or two weeks, and
    // every school-free day can hide at most one date of a lesson, so a
    // lesson turns up within this many days of it, or never.
    const QDate from = settled_.isValid() && settled_ > start ? settled_ : start;
    // Example: settled_ on 01.09 with 5 free days gives last = 01.09 + 56 days. The walk still
    // begins at start. The loop step resets min_hour to 0, so min_hour limits only the first date,
    // and the hour order within a weekday makes the first match the earliest hour.
    const QDate last = from.addDays(7 * (static_cast<qint64>(free_days_.size()) + 3));
    for (QDate date = start; date <= last; date = date.addDays(1), min_hour = 0) {
        if (!is_school_day(date)) continue;
        const int weekday = date.dayOfWeek() - 1;
        for (const LessonCell& cell : cells_of(iso_week_of(date))) {
            if (cell.weekday == weekday && cell.hour > min_hour) {
                return Lesson{date, weekday, cell.hour};
            }
        }
    }
    return std::nullopt;
}

std::optional<Lesson> LessonCalendar::first_from(const QDate& date) const { return search(date, 0); }

// Later hours of the same day come first, then the following days.
std::optional<Lesson> LessonCalendar::next_after(const Lesson& lesson) const {
    return search(lesson.date, lesson.hour);
}

bool LessonCalendar::is_lesson(const QDate& date, int hour) const {
    if (!date.isValid() || !is_school_day(date)) return false;
    const int weekday = date.dayOfWeek() - 1;
    const auto& cells = cells_of(iso_week_of(date));
    return std::any_of(cells.begin(), cells.end(), [&](const LessonCell& c) {
        return c.weekday == weekday && c.hour == hour;
    });
}

// Weekday 0 is Monday. Weekend values give no lesson.
std::optional<Lesson> LessonCalendar::lesson_at(int year, int week, int weekday, int hour) const {
    if (weekday < 0 || weekday > 4) return std::nullopt;
    const QDate date = iso_week_monday(year, week).addDays(weekday);
    if (!is_lesson(date, hour)) return std::nullopt;
    return Lesson{date, weekday, hour};
}
