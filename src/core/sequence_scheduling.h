#pragma once

#include "core/store_scheduling.h"
#include "core/lesson_calendar.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One line of the preview: an entry and the lesson it goes into, or a
// lesson that already holds a plan and is passed over.
struct ScheduleRow {
    Lesson lesson;
    bool occupied = false;
    qint64 entry_id = 0;  // 0 for an occupied lesson
    QString title;        // the entry's title, or the title of the plan in the way
};

struct SchedulePreview {
    std::vector<ScheduleRow> rows;
    int entries = 0;
    // Files of the entries that cannot be found ("Stunde: Datei").
    QStringList missing_files;
};

// Where the entries of the sequence would go for the class from the date on.
// Every entry takes the next lesson whose slot holds no plan with text or
// file. Empty when the sequence has no entries or the class no lesson of its
// subject.
SchedulePreview preview_sequence_schedule(Database& db, qint64 sequence_id, qint64 class_id,
                                          const QDate& from);

struct ScheduleResult {
    int plans = 0;
    QDate first;
    QDate last;
};

// Writes one plan per entry (its four texts and copies of its files, with the
// class) into the lessons the preview names, and records what it created.
// The files are copied before the one transaction and removed again when it
// fails; a failure writes nothing and throws a German message.
ScheduleResult schedule_sequence(Database& db, qint64 sequence_id, qint64 class_id,
                                 const QDate& from);

// The last scheduling of a sequence as the teacher is asked about it.
struct SchedulingSummary {
    SchedulingRecord record;
    QString class_name;
    int plans = 0;  // plans of it that still exist
    std::optional<QDate> first;
    std::optional<QDate> last;
};
std::optional<SchedulingSummary> last_sequence_scheduling(Database& db, qint64 sequence_id);

struct TakeBackResult {
    int removed = 0;
    // Plans changed since they were created, kept: "Mo 12.01.2027, 3. Std. – Titel".
    QStringList kept;
};

// Removes the plans the last scheduling of the sequence created, with their
// attachment rows and copied files, unless a plan's texts or files changed
// since; then forgets that scheduling. One transaction; files go afterwards.
TakeBackResult take_back_last_scheduling(Database& db, qint64 sequence_id);
