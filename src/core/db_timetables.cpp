/*
 * Manages several timetables, each holding from its first ISO week until the next one starts,
 * together with optional alternating A/B weeks, weeks whose A/B order is flipped, and one-week
 * changes to single lessons. `list_timetables` gives them in start order with the first timetable
 * in front. Adding, moving and A/B changes read that list inside a transaction to check order and
 * to find the grid to copy. Grids are addressed by `TimetableGrid`: its default value maps to the
 * first timetable's tables in the other source file, and any other value maps to rows of
 * `timetable_cells` with a timetable id and a variant (0 for A, 1 for B).
 */
#include "store_timetable.h"

#include <algorithm>

namespace {

// Reads a year and week pair from two columns of a row. Absent when either column is NULL or the
// pair is outside 1900 to 9999 or past that year's last ISO week.
std::optional<IsoWeek> read_week(const SqlStatement& st, int year_col, int week_col) {
    const auto year = st.opt_int64(year_col);
    const auto week = st.opt_int64(week_col);
    // A week no calendar has (a file written elsewhere) counts as none: the
    // weeks are counted from it on every page.
    if (!year || !week || *year < 1900 || *year > 9999 || *week < 1 ||
        *week > iso_weeks_in_year(static_cast<int>(*year))) {
        return std::nullopt;
    }
    return IsoWeek{static_cast<int>(*year), static_cast<int>(*week)};
}

// Refuses a week before it is stored: week 53 passes only in years that have 53 ISO weeks.
void check_week(const IsoWeek& w) {
    if (w.week < 1 || w.year < 1900 || w.year > 9999 || w.week > iso_weeks_in_year(w.year)) {
        throw InputError(QStringLiteral("Das Jahr %1 hat keine KW %2.").arg(w.year).arg(w.week));
    }
}

// Names a timetable in messages by its name in quotes, or as "ab" plus its first week when it has
// no name. An unnamed entry therefore needs a first week here.
QString quoted(const TimetableInfo& t) {
    return t.name.isEmpty() ? QStringLiteral("ab %1").arg(week_label(*t.first_week))
                            : QStringLiteral("„%1“").arg(t.name);
}

}  // namespace

// Returns the timetables sorted by first week. The front entry is always the first timetable,
// which holds from the start and has no first week. It is filled from the row with id 0 when one
// exists and otherwise stays default.
std::vector<TimetableInfo> TimetableStore::list_timetables() {
    std::vector<TimetableInfo> out;
    out.push_back(TimetableInfo{});
    auto st = con_.prepare(
        "SELECT id, name, first_year, first_week, ab_weeks, ab_anchor_year, ab_anchor_week, "
        "ab_skip_free_weeks FROM timetables ORDER BY first_year, first_week");
    while (st.step()) {
        TimetableInfo t;
        t.id = st.int64(0);
        t.name = st.text(1);
        t.first_week = read_week(st, 2, 3);
        t.ab_weeks = st.int64(4) != 0;
        t.ab_anchor = read_week(st, 5, 6);
        t.ab_skip_free_weeks = st.int64(7) != 0;
        // The first timetable's first week is cleared so it never limits when that timetable
        // holds.
        if (t.id == 0) {
            t.first_week.reset();
            out.front() = t;
        } else if (t.first_week) {
            // A row without a (readable) first week is no timetable this
            // program wrote; it would hold for no week, so it is left out.
            out.push_back(t);
        }
    }
    // A/B weeks need a week to count from.
    for (TimetableInfo& t : out) {
        // A missing anchor falls back to the timetable's first week, or to 2000 week 1 for the
        // first timetable. This lets later code read `ab_anchor` whenever `ab_weeks` is on.
        if (t.ab_weeks && !t.ab_anchor) t.ab_anchor = t.first_week.value_or(IsoWeek{2000, 1});
    }
    return out;
}

// Adds a timetable starting at `first`. With `copy_in_force` it starts as a copy of the timetable
// in force just before, taking over its A/B setting and both grids. The list read and the inserts
// share one transaction.
qint64 TimetableStore::add_timetable(const IsoWeek& first, const QString& name,
                                     bool copy_in_force) {
    check_week(first);
    SqlTransaction tx(con_);
    const std::vector<TimetableInfo> all = list_timetables();
    const TimetableInfo* in_force = &all.front();
    for (const TimetableInfo& t : all) {
        if (t.first_week && *t.first_week == first) {
            throw InputError(
                QStringLiteral("In %1 beginnt schon der Stundenplan %2. Wähle eine andere Woche "
                               "oder ändere diesen Stundenplan.")
                    .arg(week_label(first), quoted(t)));
        }
        // The list is sorted, so the last entry starting before `first` wins. With starts at W10
        // and W30, a new timetable at W20 copies the W10 one.
        if (!t.first_week || *t.first_week < first) in_force = &t;
    }
    // A/B settings are taken over only when copying. Otherwise the new timetable starts without
    // A/B weeks.
    const bool ab = copy_in_force && in_force->ab_weeks;
    con_.prepare(
            "INSERT INTO timetables (name, first_year, first_week, ab_weeks, ab_anchor_year, "
            "ab_anchor_week, ab_skip_free_weeks) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(name.trimmed(), first.year, first.week, ab ? 1 : 0,
                  ab ? std::optional<int>(in_force->ab_anchor->year) : std::nullopt,
                  ab ? std::optional<int>(in_force->ab_anchor->week) : std::nullopt,
                  ab && in_force->ab_skip_free_weeks ? 1 : 0)
        .exec();
    const qint64 id = con_.last_insert_rowid();
    if (copy_in_force) {
        // Variant 1, the B week, is copied only when A/B weeks are taken over.
        for (int variant = 0; variant < (ab ? 2 : 1); ++variant) {
            for (const auto& [slot, cell] : grid_cells({in_force->id, variant})) {
                set_grid_cell({id, variant}, slot.first, slot.second, cell);
            }
        }
    }
    tx.commit();
    return id;
}

void TimetableStore::rename_timetable(qint64 id, const QString& name) {
    SqlTransaction tx(con_);
    // The first timetable may have no row yet, so one with id 0 is created before the name is set.
    if (id == 0) con_.prepare("INSERT OR IGNORE INTO timetables (id) VALUES (0)").exec();
    con_.prepare("UPDATE timetables SET name = ? WHERE id = ?").bind_all(name.trimmed(), id).exec();
    tx.commit();
}

// Moves a timetable's start week without changing the order of the timetables. The new week must
// lie strictly between the start weeks of its neighbours: with neighbours at W10 and W30, only W11
// to W29 are accepted.
void TimetableStore::move_timetable(qint64 id, const IsoWeek& first) {
    check_week(first);
    if (id == 0) {
        throw InputError(QStringLiteral(
            "Der erste Stundenplan gilt von Anfang an; seine erste Woche lässt sich nicht "
            "verschieben."));
    }
    SqlTransaction tx(con_);
    const std::vector<TimetableInfo> all = list_timetables();
    const auto self = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.id == id; });
    if (self == all.end()) throw InputError(QStringLiteral("Diesen Stundenplan gibt es nicht mehr."));
    const auto before = std::prev(self);
    const auto after = std::next(self);
    if (before->first_week && first <= *before->first_week) {
        throw InputError(
            QStringLiteral("Der Stundenplan kann erst nach %1 beginnen, wo der Stundenplan %2 "
                           "beginnt. Die Reihenfolge der Stundenpläne bleibt, wie sie ist.")
                .arg(week_label(*before->first_week), quoted(*before)));
    }
    // Every entry after the front has a first week, so `after->first_week` can be read here.
    if (after != all.end() && first >= *after->first_week) {
        throw InputError(
            QStringLiteral("Der Stundenplan muss vor %1 beginnen, wo der Stundenplan %2 "
                           "beginnt. Die Reihenfolge der Stundenpläne bleibt, wie sie ist.")
                .arg(week_label(*after->first_week), quoted(*after)));
    }
    con_.prepare("UPDATE timetables SET first_year = ?, first_week = ? WHERE id = ?")
        .bind_all(first.year, first.week, id)
        .exec();
    tx.commit();
}

void TimetableStore::delete_timetable(qint64 id) {
    if (id == 0) {
        throw InputError(QStringLiteral(
            "Der erste Stundenplan gilt von Anfang an und lässt sich nicht löschen."));
    }
    SqlTransaction tx(con_);
    // The timetable's cells are deleted before its row, in one transaction, so no cells remain
    // without their timetable.
    con_.prepare("DELETE FROM timetable_cells WHERE timetable_id = ?").bind_all(id).exec();
    con_.prepare("DELETE FROM timetables WHERE id = ?").bind_all(id).exec();
    tx.commit();
}

// Turns A/B weeks on or off and stores the anchor week, which counts as an A week, and whether
// school-free weeks are skipped in the count.
void TimetableStore::set_ab_weeks(qint64 id, bool on, const IsoWeek& anchor, bool skip_free_weeks) {
    check_week(anchor);
    if (on) {
        const QDate monday = iso_week_monday(anchor.year, anchor.week);
        // An anchor week whose five weekdays, Monday to Friday, are all school-free is refused
        // when turning A/B weeks on.
        if (list_school_free_days(iso_date(monday), iso_date(monday.addDays(4))).size() >= 5) {
            throw InputError(
                QStringLiteral("%1 ist ganz schulfrei. Wähle als A-Woche eine Woche mit Unterricht.")
                    .arg(week_label(anchor)));
        }
    }
    SqlTransaction tx(con_);
    if (id == 0) con_.prepare("INSERT OR IGNORE INTO timetables (id) VALUES (0)").exec();
    // Checked before the update: a B grid that already has lessons is kept rather than
    // overwritten.
    bool had_b = false;
    {
        auto st = con_.prepare(
            "SELECT 1 FROM timetable_cells WHERE timetable_id = ? AND variant = 1 LIMIT 1");
        st.bind_all(id);
        had_b = st.step();
    }
    con_.prepare(
            "UPDATE timetables SET ab_weeks = ?, ab_anchor_year = ?, ab_anchor_week = ?, "
            "ab_skip_free_weeks = ? WHERE id = ?")
        .bind_all(on ? 1 : 0, anchor.year, anchor.week, skip_free_weeks ? 1 : 0, id)
        .exec();
    // No changed row means the id has no row. For id 0 the insert above has already made sure the
    // row exists.
    if (con_.changes() == 0) throw InputError(QStringLiteral("Diesen Stundenplan gibt es nicht mehr."));
    // The B week keeps its lessons while A/B weeks are off, so that turning
    // them on again brings them back.
    if (on && !had_b) {
        // The first time A/B weeks are turned on, the B week starts as a copy of the A week.
        for (const auto& [slot, cell] : grid_cells({id, 0})) {
            set_grid_cell({id, 1}, slot.first, slot.second, cell);
        }
    }
    tx.commit();
}

// Marks or unmarks a week whose A/B order is reversed. Repeating either call changes nothing.
void TimetableStore::set_week_flipped(const IsoWeek& week, bool flipped) {
    check_week(week);
    if (flipped) {
        con_.prepare("INSERT OR IGNORE INTO timetable_week_flips (year, week) VALUES (?, ?)")
            .bind_all(week.year, week.week)
            .exec();
    } else {
        con_.prepare("DELETE FROM timetable_week_flips WHERE year = ? AND week = ?")
            .bind_all(week.year, week.week)
            .exec();
    }
}

std::vector<IsoWeek> TimetableStore::list_flipped_weeks() {
    std::vector<IsoWeek> out;
    auto st = con_.prepare("SELECT year, week FROM timetable_week_flips ORDER BY year, week");
    while (st.step()) out.push_back({static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))});
    return out;
}

// Weeks that hold at least one one-week change, each listed once.
std::vector<IsoWeek> TimetableStore::list_changed_weeks() {
    std::vector<IsoWeek> out;
    auto st = con_.prepare(
        "SELECT DISTINCT year, week FROM timetable_weeks ORDER BY year, week");
    while (st.step()) out.push_back({static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))});
    return out;
}

// Gives a grid's cells keyed by weekday and hour. The default grid is put together from the first
// timetable's table and its split table, and other grids come from `timetable_cells`.
CellMap TimetableStore::grid_cells(const TimetableGrid& grid) {
    CellMap out;
    if (grid == TimetableGrid{}) {
        {
            auto st = con_.prepare("SELECT weekday, hour, subject_id, class_id FROM timetable");
            while (st.step()) {
                CellRecord& c = out[{static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))}];
                c.subject_id = st.opt_int64(2);
                c.class_id = st.opt_int64(3);
            }
        }
        auto st = con_.prepare("SELECT weekday, hour, subject2_id FROM timetable_splits");
        while (st.step()) {
            const auto found =
                out.find({static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))});
            // A split without its cell has no lesson to split.
            if (found != out.end()) found->second.subject2_id = st.opt_int64(2);
        }
        return out;
    }
    auto st = con_.prepare(
        "SELECT weekday, hour, subject_id, class_id, subject2_id FROM timetable_cells "
        "WHERE timetable_id = ? AND variant = ?");
    st.bind_all(grid.timetable_id, grid.variant);
    while (st.step()) {
        out[{static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))}] =
            CellRecord{st.opt_int64(2), st.opt_int64(3), st.opt_int64(4)};
    }
    return out;
}

// A slot with no row gives an empty record.
CellRecord TimetableStore::grid_cell(const TimetableGrid& grid, int weekday, int hour) {
    if (grid == TimetableGrid{}) return get_timetable_cell_full(weekday, hour);
    auto st = con_.prepare(
        "SELECT subject_id, class_id, subject2_id FROM timetable_cells "
        "WHERE timetable_id = ? AND variant = ? AND weekday = ? AND hour = ?");
    st.bind_all(grid.timetable_id, grid.variant, weekday, hour);
    if (!st.step()) return {};
    return {st.opt_int64(0), st.opt_int64(1), st.opt_int64(2)};
}

// Writes one slot of a grid. An empty main subject removes the lesson. In the first timetable a
// split is kept only while the cell has a main subject.
void TimetableStore::set_grid_cell(const TimetableGrid& grid, int weekday, int hour,
                                   const CellRecord& cell) {
    SqlTransaction tx(con_);
    if (grid == TimetableGrid{}) {
        set_timetable_cell(weekday, hour, cell.subject_id, cell.class_id);
        set_timetable_split(weekday, hour, cell.subject_id ? cell.subject2_id : std::nullopt);
    } else if (!cell.subject_id) {
        con_.prepare(
                "DELETE FROM timetable_cells WHERE timetable_id = ? AND variant = ? AND "
                "weekday = ? AND hour = ?")
            .bind_all(grid.timetable_id, grid.variant, weekday, hour)
            .exec();
    } else {
        con_.prepare(
                "INSERT OR REPLACE INTO timetable_cells (timetable_id, variant, weekday, hour, "
                "subject_id, class_id, subject2_id) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind_all(grid.timetable_id, grid.variant, weekday, hour, cell.subject_id,
                      cell.class_id, cell.subject2_id)
            .exec();
    }
    tx.commit();
}

// Gives a week's changed lessons. A change with no subject cancels that lesson for the week. A
// second subject is attached only to changes that have a main subject.
CellMap TimetableStore::week_changes(const IsoWeek& week) {
    CellMap out;
    {
        auto st = con_.prepare(
            "SELECT weekday, hour, subject_id, class_id FROM timetable_weeks "
            "WHERE year = ? AND week = ?");
        st.bind_all(week.year, week.week);
        while (st.step()) {
            CellRecord& c = out[{static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))}];
            c.subject_id = st.opt_int64(2);
            c.class_id = st.opt_int64(3);
        }
    }
    // With no changes the split table is not read.
    if (out.empty()) return out;
    auto st = con_.prepare(
        "SELECT weekday, hour, subject2_id FROM timetable_weeks_splits WHERE year = ? AND week = ?");
    st.bind_all(week.year, week.week);
    while (st.step()) {
        const auto found = out.find({static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))});
        if (found != out.end() && found->second.subject_id) found->second.subject2_id = st.opt_int64(2);
    }
    return out;
}

// Overrides one lesson for a single week. Weekday 0 is Monday, so week 2 with weekday 2 is the
// Wednesday of that week. A cell without a subject stores a cancelled lesson.
void TimetableStore::set_week_change(const IsoWeek& week, int weekday, int hour,
                                     const CellRecord& cell) {
    check_week(week);
    const QDate day = iso_week_monday(week.year, week.week).addDays(weekday);
    // Only weekdays 0 to 4 and hours from 1 are accepted.
    if (weekday < 0 || weekday > 4 || hour < 1) {
        throw InputError(QStringLiteral("Diese Stunde gibt es im Stundenplan nicht."));
    }
    if (is_school_free(iso_date(day)).first) {
        throw InputError(QStringLiteral("Am %1 ist schulfrei; an diesem Tag gibt es keine Stunde "
                                        "zu ändern.")
                             .arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
    }
    SqlTransaction tx(con_);
    // A cancelled lesson keeps no class, so a class given without a subject is dropped.
    con_.prepare(
            "INSERT OR REPLACE INTO timetable_weeks (year, week, weekday, hour, subject_id, "
            "class_id) VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(week.year, week.week, weekday, hour, cell.subject_id,
                  cell.subject_id ? cell.class_id : std::nullopt)
        .exec();
    // The week's old split is always removed first, so a change without a second subject does not
    // keep the previous one.
    con_.prepare(
            "DELETE FROM timetable_weeks_splits WHERE year = ? AND week = ? AND weekday = ? "
            "AND hour = ?")
        .bind_all(week.year, week.week, weekday, hour)
        .exec();
    if (cell.subject_id && cell.subject2_id) {
        con_.prepare(
                "INSERT INTO timetable_weeks_splits (year, week, weekday, hour, subject2_id) "
                "VALUES (?, ?, ?, ?, ?)")
            .bind_all(week.year, week.week, weekday, hour, *cell.subject2_id)
            .exec();
    }
    tx.commit();
}

// Deletes both the change and its split, so that slot shows the timetable's own lesson again.
void TimetableStore::remove_week_change(const IsoWeek& week, int weekday, int hour) {
    SqlTransaction tx(con_);
    for (const char* sql :
         {"DELETE FROM timetable_weeks WHERE year = ? AND week = ? AND weekday = ? AND hour = ?",
          "DELETE FROM timetable_weeks_splits WHERE year = ? AND week = ? AND weekday = ? AND "
          "hour = ?"}) {
        con_.prepare(sql).bind_all(week.year, week.week, weekday, hour).exec();
    }
    tx.commit();
}
