#pragma once

// The store most tests of lessons, scheduling and moving plans work on: a
// fresh file per test with Mathe for 5a on Monday's 2nd hour and, as the
// second subject of a split with Deutsch, on Wednesday's 3rd; Mathe for 6b
// on Tuesday's 1st.

#include "core/store_timetable.h"
#include "store_access.h"

#include <QTemporaryDir>
#include <memory>

struct LessonStore {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    qint64 mathe = 0, deutsch = 0, c5a = 0, c6b = 0;
    int files = 0;

    // A new file with the lessons above; call it from init().
    void reset() {
        db.reset();
        db = std::make_unique<Database>(dir.filePath(QStringLiteral("k%1.sqlite3").arg(++files)));
        TimetableStore t(*db);
        mathe = t.add_subject("Mathe", "#111111", "#222222", "#333333");
        deutsch = t.add_subject("Deutsch", "#111111", "#222222", "#333333");
        c5a = t.add_class("5a");
        c6b = t.add_class("6b");
        t.set_timetable_cell(0, 2, mathe, c5a);
        t.set_timetable_cell(2, 3, deutsch, c5a);
        t.set_timetable_split(2, 3, mathe);
        t.set_timetable_cell(1, 1, mathe, c6b);
    }

    int count(const char* table) {
        auto st =
            raw_sql(*db).prepare(QByteArray("SELECT COUNT(*) FROM ").append(table).constData());
        st.step();
        return int(st.int64(0));
    }
};
