// Laying a sequence into the lessons of a class, and taking it back.
#include "core/store_plans.h"
#include "store_fixture.h"
#include "store_access.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/plan_files.h"
#include "core/sequence_files.h"
#include "core/sequence_scheduling.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names of the files in the attachments directory. Tests take it before and after a call to see
// which stored files it added or left behind.
QSet<QString> attachment_files() {
    const auto list = QDir(attachments_dir()).entryList(QDir::Files);
    return QSet<QString>(list.begin(), list.end());
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each test works on the fixture's store with subject mathe_ and class c5a_. src_ holds the source
// files for attachments, and entries_ keeps the ids of the three entries in position order.
class TestSequenceScheduling : public QObject {
    Q_OBJECT
    LessonStore store_;
    QTemporaryDir src_;
    qint64 mathe_ = 0, c5a_ = 0, seq_ = 0;
    std::vector<qint64> entries_;

    Database& db() { return *store_.db; }
    int count(const char* table) { return store_.count(table); }
    // Writes the bytes into src_ and returns the path. qFatal stops the whole run if the file
    // cannot be created.
    QString source(const QString& name, const QByteArray& content) {
        const QString path = src_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        f.write(content);
        return path;
    }

private slots:
    // Runs before every test, emptying the attachments directory and resetting the store, so that
    // file sets and row counts start from the same state each time.
    void init() {
        QDir(attachments_dir()).removeRecursively();
        store_.reset();
        mathe_ = store_.mathe, c5a_ = store_.c5a;
        // Wednesday 16 December is school-free, so the lesson of that day is skipped without a row
        // in the preview.
        TimetableStore(db()).set_school_free("2026-12-16", true, "Ausflug");

        seq_ = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        entries_.clear();
        const QStringList titles{"Einstieg", "Kürzen", "Erweitern"};
        for (int i = 0; i < titles.size(); ++i) {
            entries_.push_back(SequenceStore(db()).create_sequence_entry(
                seq_, i + 1,
                {titles[i], "Notiz " + titles[i], "Material " + titles[i], "HA " + titles[i]}));
        }
        // The first entry has two files, stored as the sequences page stores them.
        save_sequence_entry(db(), entries_[0], {"Einstieg", "Notiz Einstieg", "Material Einstieg",
                                                "HA Einstieg"},
                            {{source("Blatt.pdf", "pdf-bytes"), "Blatt.pdf"},
                             {source("Folie.png", "png-bytes"), "Folie.png"}},
                            {});
        // In the way: a plan with text on Monday 21 December, and an empty
        // plan row on Wednesday 23 December, which may be filled.
        PlanStore(db()).write_plan({2026, 52, 0, 2}, {.title = "Klassenarbeit"});
        // A plan key reads as ISO year, ISO week, weekday from 0, and hour. {2026, 52, 2, 3} is
        // Wednesday 23 December, 3rd lesson. Written with default texts, it creates a row with an
        // empty title. Together with the Klassenarbeit plan this gives the two lesson_plans rows
        // that later counts start from.
        PlanStore(db()).write_plan({2026, 52, 2, 3}, {});
    }

    // Starting Monday 14 December, the class's lessons run Monday 2nd and Wednesday 3rd. The
    // occupied Monday 21st is listed with its own title, and the entries move on to the next free
    // lesson. The empty row on the 23rd counts as free, and the school-free 16th does not appear.
    void preview_names_each_entry_and_each_lesson_passed_over() {
        const SchedulePreview p = preview_sequence_schedule(db(), seq_, c5a_, QDate(2026, 12, 14));
        QCOMPARE(p.entries, 3);
        QVERIFY(p.missing_files.isEmpty());
        QStringList rows;
        for (const ScheduleRow& r : p.rows) {
            rows << QStringLiteral("%1/%2 %3 %4")
                        .arg(iso_date(r.lesson.date))
                        .arg(r.lesson.hour)
                        .arg(r.occupied ? "belegt" : "frei", r.title);
        }
        QCOMPARE(rows, (QStringList{"2026-12-14/2 frei Einstieg", "2026-12-21/2 belegt Klassenarbeit",
                                    "2026-12-23/3 frei Kürzen", "2026-12-28/2 frei Erweitern"}));
    }

    void scheduling_writes_the_texts_and_copies_of_the_files() {
        const qint64 empty_rowid = *PlanStore(db()).plan_rowid({2026, 52, 2, 3});
        const QSet<QString> before = attachment_files();
        const ScheduleResult r = schedule_sequence(db(), seq_, c5a_, QDate(2026, 12, 14));
        // 2 existing + 2 new (14th and 28th) gives the 4 lesson_plans rows checked below. The
        // empty row on the 23rd is filled in place, keeping its rowid.
        QCOMPARE(r.plans, 3);
        QCOMPARE(r.first, QDate(2026, 12, 14));
        QCOMPARE(r.last, QDate(2026, 12, 28));

        const auto first = PlanStore(db()).get_plan({2026, 51, 0, 2});
        QVERIFY(first);
        QCOMPARE(first->texts.title, QString("Einstieg"));
        QCOMPARE(first->texts.notes, QString("Notiz Einstieg"));
        QCOMPARE(first->texts.material, QString("Material Einstieg"));
        QCOMPARE(first->texts.homework, QString("HA Einstieg"));
        QCOMPARE(first->class_id, c5a_);
        QCOMPARE(PlanStore(db()).get_plan({2026, 52, 0, 2})->texts.title, QString("Klassenarbeit"));
        QCOMPARE(PlanStore(db()).get_plan({2026, 52, 2, 3})->texts.title, QString("Kürzen"));
        QCOMPARE(*PlanStore(db()).plan_rowid({2026, 52, 2, 3}), empty_rowid);
        // Monday 28 December 2026 falls in ISO week 53 of 2026.
        const auto last = PlanStore(db()).get_plan({2026, 53, 0, 2});
        QCOMPARE(last->texts.title, QString("Erweitern"));
        QCOMPARE(last->year, 2026);
        QCOMPARE(last->class_id, c5a_);
        QCOMPARE(count("lesson_plans"), 4);

        // Own copies under new names: the sequence's files stay its own.
        const auto atts =
            PlanStore(db()).list_attachments(*PlanStore(db()).plan_rowid({2026, 51, 0, 2}));
        QCOMPARE(atts.size(), std::size_t(2));
        QCOMPARE(atts[0].original_name, QString("Blatt.pdf"));
        QCOMPARE(atts[1].original_name, QString("Folie.png"));
        // Each copy gets a fresh name of 32 hex digits plus the original extension, and the bytes
        // match the source. Exactly these two files are new in the directory.
        const QRegularExpression fresh(QStringLiteral("^[0-9a-f]{32}\\.(pdf|png)$"));
        for (const auto& a : atts) QVERIFY2(fresh.match(a.stored_path).hasMatch(), qPrintable(a.stored_path));
        QCOMPARE(read(attachment_file_path(atts[0].stored_path)), QByteArray("pdf-bytes"));
        QCOMPARE(read(attachment_file_path(atts[1].stored_path)), QByteArray("png-bytes"));
        QCOMPARE(attachment_files() - before, (QSet<QString>{atts[0].stored_path, atts[1].stored_path}));
        QCOMPARE(count("lesson_plan_attachments"), 2);

        const auto summary = last_sequence_scheduling(db(), seq_);
        QVERIFY(summary);
        QCOMPARE(summary->class_name, QString("5a"));
        QCOMPARE(summary->plans, 3);
        QCOMPARE(*summary->last, QDate(2026, 12, 28));
    }

    void a_failure_in_the_middle_writes_nothing() {
        // The second plan cannot be written.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER fail_second BEFORE INSERT ON sequence_scheduled_plans "
            "WHEN (SELECT COUNT(*) FROM sequence_scheduled_plans) >= 1 "
            "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
        const QSet<QString> files = attachment_files();
        const int plans = count("lesson_plans");
        try {
            schedule_sequence(db(), seq_, c5a_, QDate(2026, 12, 14));
            QFAIL("scheduling should fail");
        } catch (const InputError& e) {
            // The InputError says nothing was saved and carries the database message.
            QVERIFY(QString::fromUtf8(e.what()).contains("nichts gespeichert"));
            QVERIFY(QString::fromUtf8(e.what()).contains("disk I/O error"));
        }
        QCOMPARE(count("lesson_plans"), plans);
        QVERIFY(!PlanStore(db()).get_plan({2026, 51, 0, 2}));
        QCOMPARE(PlanStore(db()).get_plan({2026, 52, 2, 3})->texts.title, QString());
        QCOMPARE(count("lesson_plan_attachments"), 0);
        QCOMPARE(count("sequence_schedulings"), 0);
        QCOMPARE(attachment_files(), files);
    }

    void refusals_name_the_reason_and_write_nothing() {
        // A file of an entry has gone missing.
        const auto rows = SequenceStore(db()).list_sequence_attachments(entries_[0]);
        // Deletes the stored file of the entry's second attachment, Folie.png.
        QVERIFY(QFile::remove(sequence_attachment_file(rows[1])));
        const QSet<QString> files = attachment_files();
        // The first call checks the exception type and the second reads its message. The unchanged
        // file set shows that the refusal happens before any file is copied.
        QVERIFY_THROWS_EXCEPTION(InputError, schedule_sequence(db(), seq_, c5a_, QDate(2026, 12, 14)));
        try {
            schedule_sequence(db(), seq_, c5a_, QDate(2026, 12, 14));
        } catch (const InputError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("Einstieg: Folie.png"));
        }
        QCOMPARE(attachment_files(), files);
        // A class without lessons of the subject, and a sequence without entries.
        const qint64 c7c = TimetableStore(db()).add_class("7c");
        QVERIFY_THROWS_EXCEPTION(InputError, schedule_sequence(db(), seq_, c7c, QDate(2026, 12, 14)));
        const qint64 empty = SequenceStore(db()).create_sequence(mathe_, "Leer");
        QVERIFY_THROWS_EXCEPTION(InputError, schedule_sequence(db(), empty, c5a_, QDate(2026, 12, 14)));
        // Still only the two plans from init.
        QCOMPARE(count("lesson_plans"), 2);
        QCOMPARE(count("sequence_schedulings"), 0);
    }

    // Only plans still matching what scheduling wrote are removed. The first plan goes with its
    // attachment rows and copied files. The edited second plan and the third plan with an extra
    // attachment are kept and listed by weekday, date, lesson and title. The Klassenarbeit plan
    // was never part of the scheduling.
    void taking_back_removes_only_unchanged_plans() {
        schedule_sequence(db(), seq_, c5a_, QDate(2026, 12, 14));
        const qint64 first = *PlanStore(db()).plan_rowid({2026, 51, 0, 2});
        const auto files = PlanStore(db()).list_attachments(first);
        // The teacher edits the second plan's texts and adds a file to the third.
        PlanStore(db()).write_plan({2026, 52, 2, 3}, {.title = "Kürzen", .notes = "anders"});
        PlanStore(db()).add_attachment(*PlanStore(db()).plan_rowid({2026, 53, 0, 2}), "eigene.pdf",
                                       "eigene.pdf");

        const TakeBackResult r = take_back_last_scheduling(db(), seq_);
        QCOMPARE(r.removed, 1);
        QCOMPARE(r.kept, (QStringList{"Mi 23.12.2026, 3. Std. – Kürzen",
                                      "Mo 28.12.2026, 2. Std. – Erweitern"}));
        QVERIFY(!PlanStore(db()).get_plan({2026, 51, 0, 2}));
        QVERIFY(PlanStore(db()).list_attachments(first).empty());
        for (const auto& f : files) QVERIFY(!QFile::exists(QDir(attachments_dir()).filePath(f.stored_path)));
        QCOMPARE(PlanStore(db()).get_plan({2026, 52, 0, 2})->texts.title, QString("Klassenarbeit"));
        QCOMPARE(PlanStore(db()).get_plan({2026, 52, 2, 3})->texts.notes, QString("anders"));
        QVERIFY(PlanStore(db()).get_plan({2026, 53, 0, 2}));
        // The sequence's own files stay, and there is nothing left to take back.
        for (const auto& row : SequenceStore(db()).list_sequence_attachments(entries_[0])) {
            QVERIFY(QFile::exists(sequence_attachment_file(row)));
        }
        // After the take-back no scheduling remains for the sequence, so a second take-back raises
        // InputError.
        QVERIFY(!last_sequence_scheduling(db(), seq_));
        QVERIFY_THROWS_EXCEPTION(InputError, take_back_last_scheduling(db(), seq_));
    }
};

KALVORA_TEST_MAIN(TestSequenceScheduling)
#include "test_sequence_scheduling.moc"
