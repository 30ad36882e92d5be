// The printed week and day: what is read for a class, where the layout puts
// it (a full week of long texts on one page, cut with "…"), the pages of full
// notes, the PDF's text, and the preview opened from both pages.
#include "core/calendar.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/week_print.h"
#include "test_support.h"
#include "ui/pages/day_page.h"
#include "ui/pages/timetable_page.h"
#include "scripted_modals.h"
#include "ui/widgets/print_week.h"
#include "widget_lookup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

constexpr IsoWeek KW10{2026, 10};  // Monday 2026-03-02
const QSizeF LANDSCAPE{277, 190};  // A4 landscape inside 10 mm margins

// Every character the same width: long texts must be cut however a font measures.
double measure(const QString& text, double size_pt, bool bold) {
    // For example, 10 characters at 8.5 pt bold measure 10 × 8.5 × 0.2 = 17, in the same units as
    // the page size, so comparing against a rectangle's width is direct.
    return text.size() * size_pt * (bold ? 0.2 : 0.18);
}

// Runs pdftotext with -layout and "-" as output, so the text arrives on stdout; it waits at most
// 20 seconds and returns whatever was captured.
QString pdf_text(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool inside(const QRectF& inner, const QRectF& outer) {
    // The tolerance lets a rectangle that ends exactly on the edge after floating-point sums still
    // count as inside.
    const double e = 1e-6;
    return inner.left() >= outer.left() - e && inner.top() >= outer.top() - e &&
           inner.right() <= outer.right() + e && inner.bottom() <= outer.bottom() + e;
}

QStringList texts_of(const PrintPage& page) {
    QStringList out;
    for (const PrintText& t : page.texts) out << t.text;
    return out;
}

// Two classes, twelve hours every day, every cell a lesson with a plan. The
// names are 100 characters long, the titles one word of 300 letters, the
// notes 3000 characters, and the texts carry what German needs.
struct Fixture {
    QTemporaryDir dir;
    // Members are initialised in declaration order: dir must exist before the database file is
    // placed in it, and db must exist before the classes and subjects below are added.
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("p.sqlite3"));
    qint64 c3a = TimetableStore(*db).add_class("3a");
    qint64 c4b = TimetableStore(*db).add_class("4b");
    // "Mathematik " is 11 characters, and 89 ä make the name 100 long.
    const QString long_subject = QStringLiteral("Mathematik ") + QString(89, QChar(u'ä'));
    qint64 deutsch = TimetableStore(*db).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
    qint64 lang = TimetableStore(*db).add_subject(long_subject, "#f4f4a0", "#e6d26a", "#1a1a00");

    // The text is padded with a repeated sentence to exactly 2990 characters, then gets an end
    // marker. "Anfang…" and "Ende…" carry the slot, so a check can find both the start and the
    // last words of one slot's notes.
    QString notes_of(int weekday, int hour) const {
        QString s = QStringLiteral("Anfang%1x%2 ").arg(weekday).arg(hour);
        while (s.size() < 2990) s += QStringLiteral("Größe „Fuß“ kostet 5 € und übt Ähnliches. ");
        return s.left(2990) + QStringLiteral(" Ende%1x%2").arg(weekday).arg(hour);
    }

    void fill_week() {
        // 120 writes, each committed: the disk need not wait for every one.
        raw_sql(*db).exec_script("PRAGMA synchronous = OFF");
        // Twelve hours on each weekday gives 60 cells in the week.
        for (int wd = 0; wd < 5; ++wd) TimetableStore(*db).set_hours_for_day(wd, 12);
        for (int wd = 0; wd < 5; ++wd) {
            for (int h = 1; h <= 12; ++h) {
                // Odd hours get Deutsch and even hours the long subject; Monday, Wednesday and
                // Friday belong to 3a, Tuesday and Thursday to 4b.
                TimetableStore(*db).set_timetable_cell(wd, h, (h % 2) ? deutsch : lang,
                                                       (wd % 2) ? c4b : c3a);
                PlanStore(*db).write_plan(
                    {KW10.year, KW10.week, wd, h},
                    {.title = QString(300, QChar(u'W')),
                     .notes = notes_of(wd, h),
                     .material = QStringLiteral("Arbeitsblatt „Brüche“ – 2 €"),
                     .homework = QStringLiteral("S. 12 Nr. 3 ") + QString(200, QChar(u'h'))});
            }
        }
    }
};

}  // namespace

class TestWeekPrint : public QObject {
    Q_OBJECT

private slots:
    void full_week_stays_on_one_page() {
        Fixture f;
        f.fill_week();
        // No class means every class, so all 5 × 12 = 60 cells are read as lessons.
        const PrintWeek data = read_print_week(*f.db, KW10, std::nullopt);
        QCOMPARE(data.lessons.size(), size_t(60));
        const PrintLayout layout = layout_print_week(data, LANDSCAPE, measure);
        const PrintPage& grid = layout.pages.front();
        const QRectF area(QPointF(0, 0), LANDSCAPE);

        std::vector<const PrintBox*> cells;
        for (const PrintBox& b : grid.boxes) {
            QVERIFY2(inside(b.rect, area), qPrintable(QStringLiteral("box %1/%2").arg(b.weekday).arg(b.hour)));
            if (b.kind == PrintBox::Cell) cells.push_back(&b);
        }
        QCOMPARE(cells.size(), size_t(60));
        // Every pair of the 60 cell boxes is compared, 1770 pairs, and no two may overlap.
        for (size_t i = 0; i < cells.size(); ++i) {
            for (size_t j = i + 1; j < cells.size(); ++j) {
                QVERIFY(!cells[i]->rect.intersects(cells[j]->rect));
            }
        }
        // Every line fits its width and stays in its cell; the long ones are cut.
        int titles = 0, homework = 0, subjects = 0;
        for (const PrintText& t : grid.texts) {
            QVERIFY(inside(t.rect, area));
            // The same measure used by the layout must fit each line into its rectangle's width.
            QVERIFY2(measure(t.text, t.size_pt, t.bold) <= t.rect.width() + 1e-6, qPrintable(t.text));
            // Texts with a negative weekday belong to the page, such as headings and footers, not
            // to a cell.
            if (t.weekday < 0) continue;
            const auto cell = std::find_if(cells.begin(), cells.end(), [&](const PrintBox* b) {
                return b->weekday == t.weekday && b->hour == t.hour;
            });
            QVERIFY(cell != cells.end());
            QVERIFY(inside(t.rect, (*cell)->rect));
            // Only lines cut with "…" are counted, so each count shows how many cells had that
            // text shortened.
            if (!t.text.endsWith(QStringLiteral("…"))) continue;
            titles += t.text.startsWith(QStringLiteral("WWW"));
            homework += t.text.startsWith(QStringLiteral("HA: S. 12 Nr. 3 hhh"));
            subjects += t.text.startsWith(QStringLiteral("Mathematik ää"));
        }
        // Every cell's 300-letter title and long homework, and the 100-character name.
        QCOMPARE(titles, 60);
        QCOMPARE(homework, 60);
        // The long subject sits on the six even hours of each of five days, 30 cells.
        QCOMPARE(subjects, 30);
        const QStringList texts = texts_of(grid);
        QVERIFY(texts.contains(QStringLiteral("Montag · 02.03.")));
        QVERIFY(texts.contains(QStringLiteral("Freitag · 06.03.")));
        QVERIFY(texts.contains(QStringLiteral("12")));
        QVERIFY(texts.contains(QStringLiteral("Wochenplan · KW 10 · 2026")));
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("HA: S. 12"); }));

        // The full notes follow, every word of them, on pages of their own.
        QVERIFY(layout.pages.size() > 2);
        QString rest;
        for (size_t i = 1; i < layout.pages.size(); ++i) {
            for (const PrintText& t : layout.pages[i].texts) {
                QVERIFY(inside(t.rect, area));
                QVERIFY2(measure(t.text, t.size_pt, t.bold) <= t.rect.width() + 1e-6, qPrintable(t.text));
                // The body lines, without the headings and footers between them.
                if (t.size_pt == 8.5 && !t.bold) rest += t.text + QLatin1Char(' ');
            }
        }
        // simplified() joins the body lines across line and page breaks, so a note that wraps
        // still matches as one string; the first, a middle and the last slot are checked.
        const QString flat = rest.simplified();
        for (const auto& [wd, h] : {std::pair{0, 1}, std::pair{2, 7}, std::pair{4, 12}}) {
            QVERIFY(flat.contains(f.notes_of(wd, h).simplified()));
        }
        QVERIFY(flat.contains(QStringLiteral("Arbeitsblatt „Brüche“ – 2 €")));
        // The footer of the last page names the total page count twice.
        QVERIFY(texts_of(layout.pages.back()).contains(
            QStringLiteral("Seite %1 von %1").arg(layout.pages.size())));
    }

    void school_free_days_and_classes() {
        Fixture f;
        for (int wd = 0; wd < 5; ++wd) TimetableStore(*f.db).set_hours_for_day(wd, 3);
        for (int wd = 0; wd < 5; ++wd)
            TimetableStore(*f.db).set_timetable_cell(wd, 1, f.deutsch, f.c3a);
        TimetableStore(*f.db).set_timetable_cell(0, 2, f.deutsch, f.c4b);
        // A plan in a cell without a class goes by the plan's own class.
        PlanStore(*f.db)
            .write_plan({KW10.year, KW10.week, 0, 3}, {.title = "Vertretung"}, f.c4b)
            .plan_rowid;
        // 2026-03-04 is the Wednesday of the week, weekday 2.
        TimetableStore(*f.db).set_school_free("2026-03-04", true,
                                              QStringLiteral("Brückentag nach dem Fußballfest"));

        struct Case {
            std::optional<qint64> cls;
            QString scope;
            std::vector<std::pair<int, int>> places;
        };
        // Wednesday's lesson is missing from every case because that day is school-free. Cells
        // without a plan are still lessons, and the order is weekday then hour.
        const Case cases[] = {
            {std::nullopt, "Alle Klassen", {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {3, 1}, {4, 1}}},
            {f.c3a, "Klasse 3a", {{0, 1}, {1, 1}, {3, 1}, {4, 1}}},
            {f.c4b, "Klasse 4b", {{0, 2}, {0, 3}}},
        };
        for (const Case& c : cases) {
            const PrintWeek data = read_print_week(*f.db, KW10, c.cls);
            QCOMPARE(data.scope, c.scope);
            std::vector<std::pair<int, int>> places;
            for (const PrintLesson& l : data.lessons) places.emplace_back(l.weekday, l.hour);
            QCOMPARE(places, c.places);
        }

        const PrintWeek data = read_print_week(*f.db, KW10, f.c3a);
        // days is indexed by weekday, Monday 0.
        QVERIFY(data.days[2].school_free);
        const PrintLayout layout = layout_print_week(data, LANDSCAPE, measure);
        const PrintPage& grid = layout.pages.front();
        // The free day is one mark with its reason, without its lesson.
        int marks = 0;
        for (const PrintBox& b : grid.boxes) {
            if (b.kind == PrintBox::SchoolFree) {
                ++marks;
                QCOMPARE(b.weekday, 2);
            }
            // A school-free day gets its mark box and no cell boxes.
            QVERIFY(!(b.kind == PrintBox::Cell && b.weekday == 2));
        }
        QCOMPARE(marks, 1);
        QStringList free_texts;
        for (const PrintText& t : grid.texts) {
            if (t.weekday == 2) free_texts << t.text;
        }
        // The day's first text is the word "Schulfrei", with the reason after it.
        QCOMPARE(free_texts.first(), QStringLiteral("Schulfrei"));
        QVERIFY(free_texts.join(' ').contains(QStringLiteral("Brückentag")));
        QCOMPARE(texts_of(grid).filter(QStringLiteral("Klasse 3a")).size(), 2);  // header and footer
        // Nothing planned for the class: no page of notes.
        QCOMPARE(layout.pages.size(), size_t(1));
    }

    // What can't be read is left off the page and named with it, once.
    void unreadable_parts_are_named_with_the_page() {
        Fixture f;
        for (int wd = 0; wd < 5; ++wd)
            TimetableStore(*f.db).set_timetable_cell(wd, 1, f.deutsch, f.c3a);
        // With every table in place nothing is reported as unread.
        QVERIFY(read_print_week(*f.db, KW10, f.c3a).unread.isEmpty());
        raw_sql(*f.db).exec_script("DROP TABLE classes");
        const PrintWeek week = read_print_week(*f.db, KW10, f.c3a);
        // Without the classes table the five lessons are still read; the failure is kept as a
        // message in unread, carrying the database's error text.
        QCOMPARE(week.lessons.size(), size_t(5));
        QCOMPARE(week.unread.size(), 1);
        QVERIFY2(week.unread.front().contains(QStringLiteral("no such table: classes")),
                 qPrintable(week.unread.front()));
    }

    // The preview says above the pages what is missing on them.
    void the_preview_names_what_is_missing() {
        Fixture f;
        for (int wd = 0; wd < 5; ++wd) TimetableStore(*f.db).set_timetable_cell(wd, 1, f.deutsch, f.c3a);
        const auto unread_shown = [&] {
            modal::ScriptedModals modals;
            // The marker stays if no dialog opens; an empty string means a dialog opened with the
            // label hidden or absent.
            QString shown = QStringLiteral("<no preview>");
            modals.answer_dialog([&](QDialog& d) {
                auto* label = d.findChild<QLabel*>(QStringLiteral("print_unread"));
                shown = label && !label->isHidden() ? label->text() : QString();
                return int(QDialog::Rejected);
            });
            // No parent and no class given, so the week of every class is previewed.
            print_week(nullptr, *f.db, KW10);
            return shown;
        };
        QCOMPARE(unread_shown(), QString());
        raw_sql(*f.db).exec_script("DROP TABLE subjects");
        const QString shown = unread_shown();
        QVERIFY2(shown.contains(QStringLiteral("no such table: subjects")), qPrintable(shown));
    }

    void one_day_on_a_portrait_page() {
        Fixture f;
        f.fill_week();
        // The last argument picks weekday 1, Tuesday, which is 4b's day, with twelve lessons.
        const PrintWeek data = read_print_week(*f.db, KW10, f.c4b, 1);
        QCOMPARE(data.days.size(), size_t(1));
        QCOMPARE(data.lessons.size(), size_t(12));
        QCOMPARE(print_page_layout(data).orientation(), QPageLayout::Portrait);
        // The name is built from "Tagesplan", the date and the class name.
        QCOMPARE(print_file_name(data), QStringLiteral("Tagesplan_2026-03-03_4b.pdf"));
        const PrintLayout layout = layout_print_week(data, QSizeF(190, 277), measure);
        QVERIFY(texts_of(layout.pages.front()).contains(QStringLiteral("Tagesplan · Dienstag, 03.03.2026")));
        // A day has the room for the beginning of the notes, cut, and the material.
        QStringList cell;
        for (const PrintText& t : layout.pages.front().texts) {
            if (t.weekday == 1 && t.hour == 5) cell << t.text;
        }
        // Position of the notes line within the texts of Tuesday hour 5.
        const qsizetype notes = std::find_if(cell.begin(), cell.end(), [](const QString& t) {
                                    return t.startsWith(QStringLiteral("Notizen: Anfang1x5 "));
                                }) - cell.begin();
        const qsizetype material = cell.indexOf(QStringLiteral("Material: Arbeitsblatt „Brüche“ – 2 €"));
        // notes > 0 puts a line such as the title above the notes; material > notes + 1 leaves at
        // least one line between them, so the notes run over several lines.
        QVERIFY2(notes > 0 && material > notes + 1, qPrintable(cell.join('\n')));
        // The line just before the material ends with "…", so the notes are cut before the
        // material begins.
        QVERIFY(cell[material - 1].endsWith(QStringLiteral("…")));
        // Another day's class gives nothing.
        QVERIFY(read_print_week(*f.db, KW10, f.c3a, 1).lessons.empty());
    }

    void pdf_holds_the_german_text() {
        Fixture f;
        f.fill_week();
        TimetableStore(*f.db).set_school_free("2026-03-06", true,
                                              QStringLiteral("Pädagogischer Tag „Süß“"));
        const PrintWeek data = read_print_week(*f.db, KW10, std::nullopt);
        QTemporaryDir out;
        const QString path = out.filePath("Woche.pdf");
        write_print_week_pdf(data, path);
        // Only the finished PDF is left in the folder, with no other file beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"Woche.pdf"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("%PDF"));
        // The file checks above run everywhere; only the text checks need the external tool.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext is not installed");
        }
        const QString text = pdf_text(path);
        for (const QString& expected :
             {QStringLiteral("Wochenplan · KW 10 · 2026"), QStringLiteral("Pädagogischer Tag „Süß“"),
              QStringLiteral("Größe „Fuß“ kostet 5 € und übt Ähnliches."), QStringLiteral("Montag · 02.03."),
              QStringLiteral("Ende3x12"), QStringLiteral("Notizen und Material")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected));
        }
        QVERIFY(!text.contains(QStringLiteral("Ende4x1")));  // Friday's plans: no lessons that day
    }

    void failed_pdf_leaves_nothing() {
        Fixture f;
        const PrintWeek data = read_print_week(*f.db, KW10, std::nullopt);
        QTemporaryDir out;
        const QString locked = out.filePath("gesperrt");
        QVERIFY(QDir().mkpath(locked));
        // Owner read and execute only, so creating a file inside should fail.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        // When permissions don't stop the write, a path under a folder that doesn't exist is used
        // instead, and that folder must not be created.
        if (QFileInfo(locked).isWritable() || ::getuid() == 0) {
            // root writes anywhere; a missing folder fails for everyone.
            QVERIFY_THROWS_EXCEPTION(FileError,
                                     write_print_week_pdf(data, out.filePath("fehlt/Woche.pdf")));
            QVERIFY(!QFileInfo::exists(out.filePath("fehlt")));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(FileError, write_print_week_pdf(data, locked + "/Woche.pdf"));
        // Hidden entries are listed as well, so no partial or temporary file may remain.
        QVERIFY(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void timetable_button_previews_and_saves() {
        Fixture f;
        f.fill_week();
        TimetablePage page(*f.db);
        page.refresh();
        page.set_active_week(KW10);
        QTemporaryDir out;
        // The saved file is expected at this path with ".pdf" appended.
        const QString path = out.filePath("Plan");  // the suffix is added
        modal::ScriptedModals modals;
        int pages_all = 0, pages_3a = 0;
        modals.answer_dialog([&](QDialog& d) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            preview->updatePreview();
            // The page count for all classes is read first, then again after choosing 3a in the
            // combo box; the second count is read with no further updatePreview call.
            pages_all = preview->pageCount();
            auto* combo = child<QComboBox>(*dialog, PRINT_CLASS_COMBO);
            combo->setCurrentIndex(combo->findText("3a"));
            pages_3a = preview->pageCount();
            // Clicking the PDF button uses the file answer given below and ends in the "PDF
            // gespeichert" message.
            child<QPushButton>(*dialog, PRINT_PDF_BUTTON)->click();
            return int(QDialog::Rejected);
        });
        modals.answer_file(path);
        page.toolbar_button(QStringLiteral("Woche drucken…"))->click();

        QCOMPARE(modals.calls.front().title, QStringLiteral("Woche drucken – KW 10 · 2026"));
        QVERIFY(pages_all > 2);
        // 3a has lessons on three of the five days, so its notes take fewer pages than those of
        // both classes, but still more than the grid alone.
        QVERIFY(pages_3a > 1 && pages_3a < pages_all);
        QCOMPARE(modals.count(modal::Kind::Critical), 0);
        QCOMPARE(modals.last().title, QStringLiteral("PDF gespeichert"));
        QVERIFY(QFileInfo::exists(path + ".pdf"));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = pdf_text(path + ".pdf");
            QVERIFY(text.contains(QStringLiteral("Klasse 3a")));
            // Wednesday belongs to 3a, so its hour 5 notes are in the file.
            QVERIFY(text.contains(QStringLiteral("Ende2x5")));
            QVERIFY(!text.contains(QStringLiteral("Ende1x5")));  // Dienstag is 4b's
        }
    }

    void day_button_previews_the_shown_day() {
        Fixture f;
        f.fill_week();
        // The clock passed to the page returns Thursday 2026-03-05, the same date that is picked.
        DayPage page(*f.db, [] { return QDate(2026, 3, 5); });
        page.set_active_week(KW10);
        page.pick_date(QDate(2026, 3, 5));
        modal::ScriptedModals modals;
        int pages = 0;
        modals.answer_dialog([&](QDialog& d) {
            auto* preview = d.findChild<QPrintPreviewWidget*>();
            preview->updatePreview();
            pages = preview->pageCount();
            return int(QDialog::Rejected);
        });
        child<QPushButton>(page, "DayPrintButton")->click();
        // One dialog only: the preview of the shown day, named in the title.
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.calls.front().title, QStringLiteral("Tag drucken – Donnerstag, 05.03.2026"));
        QVERIFY(pages > 1);

        // A store that can't be read: a German message, no preview.
        raw_sql(*f.db).exec_script("DROP TABLE lesson_plans");
        modal::ScriptedModals failing;
        child<QPushButton>(page, "DayPrintButton")->click();
        // Without lesson_plans the click opens no preview and ends in a message titled "Fehler".
        QCOMPARE(failing.count(modal::Kind::Dialog), 0);
        QCOMPARE(failing.last().title, QStringLiteral("Fehler"));
    }
};

KALVORA_TEST_MAIN(TestWeekPrint)
#include "test_week_print.moc"
