#pragma once

#include "core/calendar.h"

#include <QString>
#include <map>
#include <optional>

class Database;
struct SubjectRecord;
struct CellRecord;

// A colour as a style sheet may take it: a valid colour in Qt's "#rrggbb"
// form (a stored "#RRGGBB" keeps its spelling), else `fallback`. A stored
// value comes from the database, which may be a restored archive: text like
// "#214a72}" must never reach a style sheet, where it would end the rule
// and break every other rule of the sheet.
QString normalized_color(const QString& stored, const QString& fallback);

// The neutral look of a cell without (readable) colours.
inline const QString NEUTRAL_BACKGROUND = QStringLiteral("#1f2430");
inline const QString NEUTRAL_BORDER = QStringLiteral("#30384a");
inline const QString NEUTRAL_TEXT = QStringLiteral("#d7deea");

// How one timetable cell shows, for the grid, the day page and the day view.
// Every colour is normalised; without a subject they are the neutral ones.
struct CellLook {
    bool has_subject = false;
    // The grid's text: "Deutsch / Kunst 3a •" (the mark when the week has a
    // plan for the slot); empty without a subject.
    QString text;
    // The subjects and class, e.g. "Deutsch / Kunst 3a"; "—" without a subject.
    QString subject_line;
    // The first subject's name, "—" without one.
    QString subject_name;
    // The cell's class, empty without one.
    QString class_name;
    bool has_plan = false;
    QString background = NEUTRAL_BACKGROUND;
    // The second subject's background, for the right half of a split cell;
    // empty when the cell is not split or that subject has no colour.
    QString background2;
    QString border = NEUTRAL_BORDER;
    QString foreground = NEUTRAL_TEXT;
    // Why part of the cell shows neutral: the store's message for the first
    // part that could not be read; empty when all of it was.
    QString unread;

    // A style sheet background: the colour, or for a split cell a
    // horizontal gradient with the left half in the first colour and the
    // right half in the second, blending between `blend_from` and `blend_to`.
    QString background_rule(double blend_from, double blend_to) const;
};

// The plan mark the grid appends to a cell's text.
inline const QString PLAN_MARK = QStringLiteral(" •");

// Memo for drawing many cells: each subject and class is read once, and a
// failed read is told for every cell that names it.
struct CellLookCache {
    template <typename T>
    struct Read {
        T value = {};
        QString unread = {};
    };
    std::map<qint64, Read<std::optional<SubjectRecord>>> subjects;
    std::map<qint64, Read<QString>> class_names;
};

// The look of a cell (weekday 0 … 4, hour from 1), e.g. a week's lesson from
// TimetableCalendar, reading what it names: anything that can't be read
// counts as absent, so one bad stored value costs only its own part of the
// cell, and `unread` says why. The plan mark is looked up only with a week.
CellLook cell_look(Database& db, const CellRecord& cell, int weekday, int hour,
                   std::optional<IsoWeek> plan_week, CellLookCache* cache = nullptr);
