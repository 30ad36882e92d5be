/*
 * Turns the current row of a SqlStatement into store records by column position. Each reader
 * depends on its SELECT listing the columns in a fixed order, so a query and its reader must
 * change together.
 */
#pragma once

// Row readers and argument helpers shared by the store's domain files.

#include "store_appointments.h"
#include "store_plans.h"
#include "store_sequences.h"
#include "store_timetable.h"

namespace db_rows {

// read_plan's indices follow this list: updated_at at 9, class_id at 10.
inline const char* const PLAN_COLUMNS =
    "week_start, year, week, weekday, hour, title, notes, material, homework, updated_at, class_id";

// The four text columns from `first` on, in the order title, notes,
// material, homework.
inline LessonTexts read_texts(const SqlStatement& st, int first) {
    return {st.text(first), st.text(first + 1), st.text(first + 2), st.text(first + 3)};
}

inline PlanRecord read_plan(const SqlStatement& st) {
    PlanRecord p;
    p.week_start = st.text(0);
    // year and week may be NULL in a row and then keep PlanRecord's defaults.
    if (!st.is_null(1)) p.year = static_cast<int>(st.int64(1));
    if (!st.is_null(2)) p.week = static_cast<int>(st.int64(2));
    p.weekday = static_cast<int>(st.int64(3));
    p.hour = static_cast<int>(st.int64(4));
    p.texts = read_texts(st, 5);
    p.updated_at = st.text(9);
    p.class_id = st.opt_int64(10);
    return p;
}

inline SubjectRecord read_subject(const SqlStatement& st) {
    return {st.int64(0), st.text(1), st.text(2), st.text(3), st.text(4)};
}

inline EntryRecord read_entry(const SqlStatement& st) {
    return {st.int64(0), st.int64(1), st.int64(2), read_texts(st, 3)};
}

// Pass with_stamps only when the query selects created_at and updated_at as columns 5 and 6.
inline AppointmentRecord read_appointment(const SqlStatement& st, bool with_stamps) {
    AppointmentRecord a;
    a.id = st.int64(0);
    a.starts_at = st.text(1);
    a.ends_at = st.opt_text(2);
    a.title = st.text(3);
    a.notes = st.text(4);
    if (with_stamps) {
        a.created_at = st.opt_text(5);
        a.updated_at = st.opt_text(6);
    }
    return a;
}

// A null QString is also empty, so null and "" both become nullopt.
inline std::optional<QString> blank_to_null(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

}  // namespace db_rows
