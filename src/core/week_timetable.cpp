/*
 * Resolves which lessons a given ISO week holds. TimetableCalendar loads the timetables and the
 * flipped weeks once at construction. timetable_of picks the timetable in force for a week. ab_of
 * derives A or B from the distance to that timetable's anchor, optionally skipping wholly
 * school-free weeks, and inverts the result in flipped weeks. week copies the grid of the chosen
 * variant and lays the week's changes over it. WeekTimetable keeps the regular cell behind each
 * changed slot. Grids, changes and free weeks are cached in the calendar, so edits to the store
 * made after a lookup are not seen by that instance.
 */
#include "week_timetable.h"

#include <algorithm>

namespace {

// No zero padding; the dash keeps year and week apart in the key.
QString week_key(const IsoWeek& w) { return QStringLiteral("%1-%2").arg(w.year).arg(w.week); }

}  // namespace

CellRecord WeekTimetable::cell(int weekday, int hour) const {
    const auto found = cells.find({weekday, hour});
    return found == cells.end() ? CellRecord{} : found->second;
}

bool WeekTimetable::changed(int weekday, int hour) const {
    return regular_of_changed.count({weekday, hour}) != 0;
}

// A changed slot that was empty in the grid yields a default CellRecord, not nullopt.
std::optional<CellRecord> WeekTimetable::regular(int weekday, int hour) const {
    const auto found = regular_of_changed.find({weekday, hour});
    if (found == regular_of_changed.end()) return std::nullopt;
    return found->second;
}

QString WeekTimetable::ab_label() const {
    switch (ab) {
        case AbWeek::A: return QStringLiteral("A-Woche");
        case AbWeek::B: return QStringLiteral("B-Woche");
        case AbWeek::None: break;
    }
    return {};
}

QString timetable_week(const IsoWeek& w) {
    return QStringLiteral("KW %1 · %2").arg(w.week).arg(w.year);
}

QString timetable_title(const TimetableInfo& t) {
    QString title = t.first_week ? QStringLiteral("Stundenplan ab ") + timetable_week(*t.first_week)
                                 : QStringLiteral("Stundenplan");
    if (!t.name.isEmpty()) title += QStringLiteral(" – ") + t.name;
    return title;
}

// Gives nullopt when the id is unknown or is the last timetable.
std::optional<IsoWeek> next_first_week(const std::vector<TimetableInfo>& all, qint64 id) {
    // The list is in the order the timetables follow each other.
    const auto self = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.id == id; });
    if (self == all.end() || std::next(self) == all.end()) return std::nullopt;
    return std::next(self)->first_week;
}

// A timetable is past once its successor starts at or before today.
bool timetable_is_past(const std::vector<TimetableInfo>& all, qint64 id, const IsoWeek& today) {
    const std::optional<IsoWeek> end = next_first_week(all, id);
    return end && *end <= today;
}

// For example, week 1 to week 3 of one year is 14 days apart, which gives 2.
int weeks_between(const IsoWeek& from, const IsoWeek& to) {
    if (to <= from) return 0;
    return static_cast<int>(
        iso_week_monday(from.year, from.week).daysTo(iso_week_monday(to.year, to.week)) / 7);
}

TimetableCalendar::TimetableCalendar(Database& db) : db_(db) {
    TimetableStore store(db);
    timetables_ = store.list_timetables();
    for (const IsoWeek& w : store.list_flipped_weeks()) flipped_.insert(week_key(w));
    auto st = store.con_.prepare("SELECT 1 FROM timetable_weeks LIMIT 1");
    // A single row is enough to set the flag. Without any rows, changes() and irregular_weeks()
    // skip their queries.
    any_changes_ = st.step();
}

TimetableCalendar::TimetableCalendar(Database& db, qint64 leave_out) : TimetableCalendar(db) {
    // The first timetable holds the weeks before all others: it stays.
    std::erase_if(timetables_,
                  [&](const TimetableInfo& t) { return t.first_week && t.id == leave_out; });
}

// Flipped weeks are read from the store again here, not from flipped_. Sorting and deduplicating
// merge weeks that are both changed and flipped.
std::vector<IsoWeek> TimetableCalendar::irregular_weeks() {
    std::vector<IsoWeek> out;
    if (any_changes_) out = TimetableStore(db_).list_changed_weeks();
    for (const IsoWeek& w : TimetableStore(db_).list_flipped_weeks()) out.push_back(w);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Requires at least one timetable. Each later start at or before the week replaces the earlier
// one. With timetables starting never, in week 10 and in week 30, week 20 gets the week 10
// timetable.
const TimetableInfo& TimetableCalendar::timetable_of(const IsoWeek& week) const {
    // Few timetables, sorted by first week; the first one has none.
    const TimetableInfo* found = &timetables_.front();
    for (const TimetableInfo& t : timetables_) {
        if (t.first_week && *t.first_week <= week) found = &t;
    }
    return *found;
}

qint64 TimetableCalendar::counted_weeks(const QDate& from, const QDate& to, bool skip_free) {
    // Both dates are Mondays, so the division is exact.
    const qint64 weeks = from.daysTo(to) / 7;
    if (!skip_free || weeks <= 0) return weeks;
    if (!free_weeks_) {
        // Only marked days can make a week wholly free: the weeks they fall
        // in are looked at, once, rather than every week between.
        std::map<qint64, int> free_days_of_week;  // Monday's day number → free weekdays
        for (const SchoolFreeDay& d : TimetableStore(db_).list_school_free_days(
                 QStringLiteral("0000-01-01"), QStringLiteral("9999-12-31"))) {
            const QDate day = QDate::fromString(d.date, Qt::ISODate);
            if (!day.isValid() || day.dayOfWeek() > 5) continue;
            // The key is the Monday of the day's week. A Wednesday, day 3, steps back 2 days.
            ++free_days_of_week[day.addDays(1 - day.dayOfWeek()).toJulianDay()];
        }
        // The cache is set even when empty, so the scan runs once per calendar.
        free_weeks_.emplace();
        for (const auto& [monday, days] : free_days_of_week) {
            if (days >= 5) free_weeks_->push_back(monday);
        }
    }
    // Map order leaves the Mondays sorted, as lower_bound needs. A free week starting at from is
    // subtracted, and one starting at to is not.
    const auto first = std::lower_bound(free_weeks_->begin(), free_weeks_->end(), from.toJulianDay());
    const auto last = std::lower_bound(free_weeks_->begin(), free_weeks_->end(), to.toJulianDay());
    return weeks - (last - first);
}

AbWeek TimetableCalendar::ab_of(const IsoWeek& week) {
    const TimetableInfo& t = timetable_of(week);
    if (!t.ab_weeks || !t.ab_anchor) return AbWeek::None;
    const QDate anchor = iso_week_monday(t.ab_anchor->year, t.ab_anchor->week);
    const QDate monday = iso_week_monday(week.year, week.week);
    // The distance is taken in either direction, so n is never negative.
    const qint64 n = monday >= anchor ? counted_weeks(anchor, monday, t.ab_skip_free_weeks)
                                      : counted_weeks(monday, anchor, t.ab_skip_free_weeks);
    // The anchor week (n = 0) is A and the week after it is B. Flipping that next week makes it A.
    const bool a = (n % 2 == 0) != flipped_.contains(week_key(week));
    return a ? AbWeek::A : AbWeek::B;
}

const CellMap& TimetableCalendar::grid(const TimetableGrid& g) {
    const auto key = std::make_pair(g.timetable_id, g.variant);
    auto found = grids_.find(key);
    if (found == grids_.end()) found = grids_.emplace(key, TimetableStore(db_).grid_cells(g)).first;
    return found->second;
}

const CellMap& TimetableCalendar::changes(const IsoWeek& week) {
    // Returned when no week has changes, so callers can still get a reference.
    static const CellMap none;
    if (!any_changes_) return none;
    const auto key = std::make_pair(week.year, week.week);
    auto found = changes_.find(key);
    if (found == changes_.end()) {
        found = changes_.emplace(key, TimetableStore(db_).week_changes(week)).first;
    }
    return found->second;
}

WeekTimetable TimetableCalendar::week(const IsoWeek& week) {
    WeekTimetable out;
    out.week = week;
    out.timetable = timetable_of(week);
    out.ab = ab_of(week);
    out.ab_flipped = out.ab != AbWeek::None && flipped_.contains(week_key(week));
    // Variant 1 serves B weeks; A weeks and weeks without A/B use variant 0.
    out.grid = {out.timetable.id, out.ab == AbWeek::B ? 1 : 0};
    out.cells = grid(out.grid);
    for (const auto& [slot, cell] : changes(week)) {
        const auto regular = out.cells.find(slot);
        // The grid cell is saved before the change overwrites it. This makes changed() true for
        // every changed slot, even one whose change repeats the grid.
        out.regular_of_changed[slot] = regular == out.cells.end() ? CellRecord{} : regular->second;
        out.cells[slot] = cell;
    }
    return out;
}

// Gives the same cell as week(week).cell(weekday, hour) without copying the grid. A changed slot
// returns before A/B is computed.
CellRecord TimetableCalendar::lesson(const IsoWeek& week, int weekday, int hour) {
    const CellMap& week_changes = changes(week);
    const auto changed = week_changes.find({weekday, hour});
    if (changed != week_changes.end()) return changed->second;
    const AbWeek ab = ab_of(week);
    const CellMap& cells = grid({timetable_of(week).id, ab == AbWeek::B ? 1 : 0});
    const auto found = cells.find({weekday, hour});
    return found == cells.end() ? CellRecord{} : found->second;
}
