#pragma once

// The week (or one day) on paper: what is printed is read from the store
// once, laid out as placed boxes and lines of text in millimetres, and only
// then drawn, so the preview, the printer and the PDF show the same page and
// the layout can be checked without painting anything.

#include "core/calendar.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Database;
class QPagedPaintDevice;

// One lesson of the printed week: a timetable cell with a subject (or a
// slot with a plan) on a school day that is shown.
struct PrintLesson {
    int weekday = 0;  // 0 = Montag … 4 = Freitag
    int hour = 0;
    QString subject_line;  // "Deutsch / Kunst 3a"; "—" for a plan without a subject
    QColor color;          // the first subject's colour; invalid without one
    QColor color2;         // the second subject's colour; invalid when not split
    bool has_plan = false;
    QString title;
    QString notes;
    QString material;
    QString homework;
    QStringList files;  // names of the plan's attached files
};

struct PrintDay {
    QDate date;
    int weekday = 0;
    int hours = 0;  // lesson hours of that weekday
    bool school_free = false;
    QString reason;
};

struct PrintWeek {
    IsoWeek week;
    QString scope;               // "Alle Klassen" or "Klasse 3a"
    QString ab_label;            // "A-Woche", "B-Woche", or empty without A/B weeks
    std::vector<PrintDay> days;  // five for a week, one for a day
    std::vector<PrintLesson> lessons;  // by weekday and hour
    // The store's messages for what could not be read and is left off the
    // page (a class, the hours, a cell); empty when all was read.
    QStringList unread;

    bool single_day() const { return days.size() == 1; }
};

// Reads the week (or, with `only_weekday`, that day of it) for one class or,
// without a class, for all. A lesson belongs to the class of its cell; a
// plan whose cell gives no class goes by its own. School-free days have no
// lessons. A cell or subject that can't be read counts as empty and is
// named in `unread`; a failing plan query throws the store's error.
PrintWeek read_print_week(Database& db, const IsoWeek& week, std::optional<qint64> class_id,
                          std::optional<int> only_weekday = std::nullopt);

// What a page is made of, in millimetres from the top-left corner of the
// printable area.
struct PrintBox {
    enum Kind { Frame, Cell, Bar, SchoolFree, Rule };
    Kind kind = Frame;
    QRectF rect;
    QColor fill;        // invalid: not filled
    QColor stroke;      // invalid: no outline
    double stroke_mm = 0.2;
    int weekday = -1;  // for cells, bars and school-free marks
    int hour = 0;      // for cells and bars
};

struct PrintText {
    QRectF rect;  // one line; the text fits its width
    QString text;
    double size_pt = 8;
    bool bold = false;
    QColor color;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int weekday = -1;  // texts inside a cell or a school-free mark
    int hour = 0;
};

struct PrintPage {
    std::vector<PrintBox> boxes;
    std::vector<PrintText> texts;
};

struct PrintLayout {
    QSizeF size;  // the printable area
    std::vector<PrintPage> pages;
};

// Width of a line of text in millimetres at a point size.
using PrintMeasure = std::function<double(const QString& text, double size_pt, bool bold)>;

// The page the week is printed on: A4 landscape for a week, portrait for a day.
QPageLayout print_page_layout(const PrintWeek& data);

// Places the first page (the grid of days and hours, every text cut with
// "…" to stay in its cell) and the pages of full notes and materials that
// follow. Pure: the same data, area and measure give the same layout.
PrintLayout layout_print_week(const PrintWeek& data, const QSizeF& area_mm,
                              const PrintMeasure& measure);

// The font every page is printed in.
QFont print_font(double size_pt, bool bold);
// "Wochenplan · KW 7 · 2026", or "Tagesplan · Montag, 09.02.2026" for a day.
QString print_title(const PrintWeek& data);

// Lays the week out for the device's printable area and paints it, page by
// page. The device's page layout is used as it is.
void draw_print_week(QPagedPaintDevice& device, const PrintWeek& data);

// Writes the PDF under a temporary name beside the target and renames it
// when complete; a failure leaves nothing behind and throws a German message.
void write_print_week_pdf(const PrintWeek& data, const QString& path);

// "Wochenplan_KW07_2026_3a.pdf": a file name to propose.
QString print_file_name(const PrintWeek& data);
