#pragma once

// Which lesson a week has: the timetable in force in that week, its A or B
// week, and the changes for that week alone. Everything that shows, counts,
// prints, exports or moves lessons asks here.

#include "calendar.h"
#include "store_timetable.h"

#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <vector>

enum class AbWeek { None, A, B };

// The lessons of one calendar week.
struct WeekTimetable {
    IsoWeek week;
    TimetableInfo timetable;  // the one in force in this week
    AbWeek ab = AbWeek::None;
    bool ab_flipped = false;  // the week has the other letter than the rhythm gives
    // The grid the week's regular lessons come from.
    TimetableGrid grid;
    // The week's lessons, one-week changes applied; a slot without an entry
    // is empty.
    CellMap cells;
    // The timetable's cell of every slot that a one-week change replaces.
    CellMap regular_of_changed;

    CellRecord cell(int weekday, int hour) const;
    bool changed(int weekday, int hour) const;
    // The timetable's own cell of a changed slot.
    std::optional<CellRecord> regular(int weekday, int hour) const;
    // "A-Woche", "B-Woche", or empty without A/B weeks.
    QString ab_label() const;
};

// "KW 6 · 2027": a week as the timetables' titles name it.
QString timetable_week(const IsoWeek& w);
// "Stundenplan ab KW 6 · 2027 – 2. Halbjahr"; the first timetable "Stundenplan"
// (with its name after the dash when it has one).
QString timetable_title(const TimetableInfo& t);

// Where the weeks of timetable `id` end: the first week of the one after
// it; none for the last one (or an id not in the list).
std::optional<IsoWeek> next_first_week(const std::vector<TimetableInfo>& all, qint64 id);
// Whether all weeks of timetable `id` lie before `today`: the next one has
// begun already. Edits to it then reach only weeks that were taught.
bool timetable_is_past(const std::vector<TimetableInfo>& all, qint64 id, const IsoWeek& today);
// Whole weeks from `from` up to `to` (excluded); 0 when `to` is not later.
int weeks_between(const IsoWeek& from, const IsoWeek& to);

// Answers for many weeks from one read of the timetables; the lessons of a
// grid and the changes of a week are read when first asked for. A
// calendar reads the store as it is when it is made: make a new one after
// a change.
class TimetableCalendar {
public:
    explicit TimetableCalendar(Database& db);
    // The weeks as they would be without one of the later timetables: its
    // weeks fall to the one before it (to compare a new timetable with what
    // the weeks had before it).
    TimetableCalendar(Database& db, qint64 leave_out);

    const std::vector<TimetableInfo>& timetables() const { return timetables_; }
    // The timetable in force in the week.
    const TimetableInfo& timetable_of(const IsoWeek& week) const;
    // A, B, or None when that timetable has no A/B weeks.
    AbWeek ab_of(const IsoWeek& week);
    WeekTimetable week(const IsoWeek& week);
    // The lesson of one week, weekday and hour.
    CellRecord lesson(const IsoWeek& week, int weekday, int hour);
    // The weeks with a change for that week alone or the other A/B letter,
    // in order: after the last of them and the last timetable's first week
    // the weeks repeat.
    std::vector<IsoWeek> irregular_weeks();

private:
    const CellMap& grid(const TimetableGrid& g);
    const CellMap& changes(const IsoWeek& week);
    // Weeks from `from` (included) to `to` (excluded) that count in the rhythm.
    qint64 counted_weeks(const QDate& from, const QDate& to, bool skip_free);

    Database& db_;
    std::vector<TimetableInfo> timetables_;
    QSet<QString> flipped_;  // "year-week"
    std::map<std::pair<qint64, int>, CellMap> grids_;
    std::map<std::pair<int, int>, CellMap> changes_;
    bool any_changes_ = true;
    // Mondays (day numbers) of the weeks whose five weekdays are all
    // school-free, sorted; read when first needed.
    std::optional<std::vector<qint64>> free_weeks_;
};
