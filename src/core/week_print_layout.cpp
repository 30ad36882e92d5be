// The pages of a print week laid out in millimetres: the grid page and the
// pages of full notes, with texts fitted to their boxes.
#include "core/week_print.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QString date_text(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
QString short_date_text(const QDate& d) { return d.toString(QStringLiteral("dd.MM.")); }

}  // namespace

// ---------------------------------------------------------------- colours on paper

namespace {

// Gives the relative luminance of the colour: each channel is made linear, then weighted with
// green most and blue least, so white gives 1 and black 0.
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * lin(rgb.redF()) + 0.7152 * lin(rgb.greenF()) + 0.0722 * lin(rgb.blueF());
}

// Contrast against white paper, 1 (none) to 21 (black).
double contrast_on_paper(const QColor& c) { return 1.05 / (luminance(c) + 0.05); }

// The colour darkened until it reaches the contrast: a subject coloured
// pale yellow on screen must still print as a visible bar and readable text.
QColor darkened_to(const QColor& c, double contrast) {
    // Without a valid colour, a fixed dark grey is used.
    if (!c.isValid()) return QColor(0x55, 0x55, 0x55);
    QColor out = c.toRgb();
    // Each step scales all three channels by 0.9. The loop stops after at most 40 steps, where 0.9
    // to the 40th power is about 0.015, so it ends even for white.
    for (int i = 0; i < 40 && contrast_on_paper(out) < contrast; ++i) {
        out = QColor::fromRgbF(out.redF() * 0.9, out.greenF() * 0.9, out.blueF() * 0.9);
    }
    return out;
}

// A light tint of the subject's colour behind dark text.
QColor tint(const QColor& c, double amount) {
    const QColor rgb = c.toRgb();
    // Each channel moves towards white: with amount 0.10 a channel of 0 becomes 0.9 and a channel
    // of 1 stays 1, so a tenth of the colour remains.
    auto mix = [amount](double v) { return 1.0 - amount * (1.0 - v); };
    return QColor::fromRgbF(mix(rgb.redF()), mix(rgb.greenF()), mix(rgb.blueF()));
}

const QColor INK(0x1a, 0x1a, 0x1a);
const QColor MUTED(0x4a, 0x4a, 0x4a);
const QColor LINE(0xb4, 0xb4, 0xb4);
const QColor FAINT(0xd6, 0xd6, 0xd6);
const QColor FREE_FILL(0xec, 0xec, 0xec);
const QColor FREE_LINE(0x8c, 0x8c, 0x8c);

}  // namespace

// ---------------------------------------------------------------- text fitting

namespace {

constexpr double MM_PER_PT = 25.4 / 72.0;
double line_height(double size_pt) { return size_pt * MM_PER_PT * 1.3; }

const QString ELLIPSIS = QStringLiteral("…");

// A cut never lands inside a surrogate pair.
int safe_cut(const QString& s, int n) {
    // Qt strings hold UTF-16. When the unit at the cut is the low half of a pair, the cut moves
    // one back so the pair stays whole.
    if (n > 0 && n < s.size() && s.at(n).isLowSurrogate()) --n;
    return n;
}

// Fitter answers width questions through a PrintMeasure it holds by reference, so the measure must
// outlive it, as it does inside layout_print_week.
class Fitter {
public:
    explicit Fitter(const PrintMeasure& measure) : measure_(measure) {}

    double width(const QString& s, double size, bool bold) const { return measure_(s, size, bold); }

    // The text, or its longest beginning followed by "…" that fits.
    QString elide(const QString& text, double w, double size, bool bold) const {
        if (width(text, size, bold) <= w) return text;
        // When even "…" alone is too wide, the empty text is returned.
        if (width(ELLIPSIS, size, bold) > w) return QString();
        int lo = 0, hi = int(text.size());
        while (lo < hi) {
            // This is a binary search over the number of characters kept. lo always names a count
            // whose candidate fits (0 gives "…" alone, which fits by the check above), and mid
            // rounds up so the loop always ends.
            const int mid = (lo + hi + 1) / 2;
            // Trimming before the "…" keeps a blank from sitting just in front of it, so "Bruch
            // rechnen" cut after "Bruch " gives "Bruch…".
            const QString candidate = text.left(safe_cut(text, mid)).trimmed() + ELLIPSIS;
            if (width(candidate, size, bold) <= w) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return text.left(safe_cut(text, lo)).trimmed() + ELLIPSIS;
    }

    // Lines of at most `w`; paragraphs stay apart, a word wider than a line
    // is broken where it must be.
    QStringList wrap(const QString& text, double w, double size, bool bold) const {
        QStringList lines;
        // CRLF line ends become plain newlines first, so each line break starts a new paragraph.
        const QStringList paragraphs = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                           .split(QLatin1Char('\n'));
        for (const QString& paragraph : paragraphs) {
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            // Runs of white space inside a paragraph count as one gap between words.
            const QStringList words = paragraph.split(blanks, Qt::SkipEmptyParts);
            if (words.isEmpty()) {
                // One empty line between paragraphs, however many were typed.
                if (!lines.isEmpty() && !lines.last().isEmpty()) lines << QString();
                continue;
            }
            QString line;
            for (QString word : words) {
                const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                if (width(joined, size, bold) <= w) {
                    line = joined;
                    continue;
                }
                if (!line.isEmpty()) lines << line;
                line.clear();
                // longest_prefix returns at least one unit, so each turn shortens the word, and
                // the loop ends once the rest fits.
                while (width(word, size, bold) > w) {
                    const int n = longest_prefix(word, w, size, bold);
                    lines << word.left(n);
                    word = word.mid(n);
                }
                line = word;
            }
            if (!line.isEmpty()) lines << line;
        }
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    // At most `max` lines; when the text needs more, the last one ends in "…".
    QStringList wrap_cut(const QString& text, double w, double size, bool bold, int max) const {
        if (max <= 0) return {};
        QStringList lines = wrap(text, w, size, bold);
        if (lines.size() <= max) return lines;
        // With max 3 and five wrapped lines, two lines are kept as they are. Lines three to five
        // are joined with blanks and elided into the third.
        const QStringList rest = lines.mid(max - 1);
        lines = lines.mid(0, max - 1);
        // The rest needs more than one line, so it always ends in "…".
        lines << elide(rest.join(QLatin1Char(' ')), w, size, bold);
        return lines;
    }

private:
    int longest_prefix(const QString& word, double w, double size, bool bold) const {
        // The search starts at 1, so it never answers 0, even when a single character is wider
        // than the line.
        int lo = 1, hi = int(word.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (width(word.left(mid), size, bold) <= w) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        const int cut = safe_cut(word, lo);
        // A cut moved back to 0 means the first character is a surrogate pair. Both halves are
        // then taken, two units, so the word still shrinks.
        return cut > 0 ? cut : std::min<int>(2, int(word.size()));
    }

    const PrintMeasure& measure_;
};

void add_line(PrintPage& page, const QRectF& rect, const QString& text, double size, bool bold,
              const QColor& color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
              int weekday = -1, int hour = 0) {
    // Empty texts are not stored, so lines elided to nothing or left blank leave no entry on the
    // page.
    if (text.isEmpty()) return;
    page.texts.push_back({rect, text, size, bold, color, align, weekday, hour});
}

}  // namespace

// ---------------------------------------------------------------- the grid page

namespace {

constexpr double TITLE_PT = 14;
constexpr double SCOPE_PT = 11;
constexpr double SUB_PT = 8.5;
constexpr double HEAD_PT = 9;
constexpr double HOUR_PT = 9;
constexpr double SUBJECT_PT = 7.5;
constexpr double PLAN_PT = 7.5;
constexpr double FOOT_PT = 7;

constexpr double HEADER_H = 13;     // title and date line
constexpr double FOOTER_H = 5;
constexpr double DAYHEAD_H = 7;
// Widths and heights here are millimetres. HOUR_W is the column of hour numbers at the left, and
// GAP the space between columns and between rows.
constexpr double HOUR_W = 8;
constexpr double GAP = 1.2;
// Rows never grow taller than this, even on a day page with few hours.
constexpr double MAX_ROW_H = 30;
constexpr double BAR_W = 1.8;
constexpr double PAD = 1.0;
constexpr double FIT_SLACK = 0.2;  // measured and drawn widths may differ by a hair

QString week_range(const PrintWeek& data) {
    // With no days the date line is empty, and add_line drops it.
    if (data.days.empty()) return QString();
    // A single day shows its week, such as "KW 7 · 2026", and a week shows its first and last
    // dates, such as "09.02.2026 – 13.02.2026".
    if (data.single_day()) return QStringLiteral("KW %1 · %2").arg(data.week.week).arg(data.week.year);
    return QStringLiteral("%1 – %2").arg(date_text(data.days.front().date),
                                         date_text(data.days.back().date));
}

void footer(PrintPage& page, const QSizeF& area, const Fitter& fit, const QString& left,
            const QString& right) {
    // The footer's line of text sits at the very bottom of the area, with a faint rule 0.8 mm
    // above it. Each half of the width holds one text.
    const double y = area.height() - line_height(FOOT_PT);
    page.boxes.push_back({PrintBox::Rule, QRectF(0, y - 0.8, area.width(), 0), QColor(), FAINT, 0.2});
    const double half = area.width() / 2;
    add_line(page, QRectF(0, y, half, line_height(FOOT_PT)),
             fit.elide(left, half - FIT_SLACK, FOOT_PT, false), FOOT_PT, false, MUTED);
    add_line(page, QRectF(half, y, half, line_height(FOOT_PT)),
             fit.elide(right, half - FIT_SLACK, FOOT_PT, false), FOOT_PT, false, MUTED,
             Qt::AlignRight | Qt::AlignVCenter);
}

// The lines a lesson shows in its cell, cut to the room there is.
void place_lesson(PrintPage& page, const PrintLesson& lesson, const QRectF& cell, const Fitter& fit,
                  bool detail) {
    // The bar colour is darkened towards a contrast of 2.2 on white and the subject text towards
    // 5.5, so pale subject colours still show on paper.
    const QColor bar = darkened_to(lesson.color.isValid() ? lesson.color : QColor(0x88, 0x88, 0x88), 2.2);
    // The cell is filled with a 10 percent tint of the subject colour, or with white when there is
    // none.
    page.boxes.push_back({PrintBox::Cell, cell, lesson.color.isValid() ? tint(lesson.color, 0.10) : QColor(Qt::white),
                          LINE, 0.25, lesson.weekday, lesson.hour});
    if (lesson.color2.isValid()) {
        // A split lesson: the bar shows both subjects' colours, one above the other.
        const QColor bar2 = darkened_to(lesson.color2, 2.2);
        // The lower half takes the rest of the height, so the two halves together fill the cell
        // exactly.
        const double half = cell.height() / 2;
        page.boxes.push_back({PrintBox::Bar, QRectF(cell.left(), cell.top(), BAR_W, half), bar, QColor(), 0,
                              lesson.weekday, lesson.hour});
        page.boxes.push_back({PrintBox::Bar, QRectF(cell.left(), cell.top() + half, BAR_W, cell.height() - half),
                              bar2, QColor(), 0, lesson.weekday, lesson.hour});
    } else {
        page.boxes.push_back({PrintBox::Bar, QRectF(cell.left(), cell.top(), BAR_W, cell.height()), bar, QColor(),
                              0, lesson.weekday, lesson.hour});
    }

    // A day's cell is wide: subject, title and homework on the left, the
    // beginning of the notes and the material on the right.
    const double left = cell.left() + BAR_W + PAD * 1.4;
    const double full = cell.right() - PAD - left;
    // A cell too narrow for any text keeps only its box and bar.
    if (full <= 0) return;
    // detail is true on a day page: the left column then takes 45 percent of the width, and the
    // right column the rest after a 3 mm gap.
    const double w = detail ? full * 0.45 : full;
    const double fit_w = w - FIT_SLACK;
    const double top = cell.top() + PAD;
    const double bottom = cell.bottom() - PAD;
    double x = left;
    double y = top;
    double col_w = w;
    const double hs = line_height(SUBJECT_PT);
    const double hp = line_height(PLAN_PT);
    auto line = [&](const QString& text, double size, bool bold, const QColor& color, double h) {
        add_line(page, QRectF(x, y, col_w, h), text, size, bold, color, Qt::AlignLeft | Qt::AlignVCenter,
                 lesson.weekday, lesson.hour);
        y += h;
    };
    if (y + hs > bottom) return;
    line(fit.elide(lesson.subject_line.simplified(), fit_w, SUBJECT_PT, true), SUBJECT_PT, true,
         darkened_to(lesson.color.isValid() ? lesson.color : MUTED, 5.5), hs);
    if (!lesson.has_plan) return;

    // The 1e-9 keeps a height that is an exact multiple of the line height from losing a line to
    // rounding.
    int room = int(std::floor((bottom - y) / hp + 1e-9));
    const QString title = lesson.title.simplified();
    const QString homework = lesson.homework.simplified();
    // The homework keeps one line below the title whatever the title's length.
    const int keep_hw = homework.isEmpty() ? 0 : 1;
    const QStringList title_lines =
        fit.wrap_cut(title, fit_w, PLAN_PT, true, std::max(0, room - (room > 1 ? keep_hw : 0)));
    for (const QString& l : title_lines) line(l, PLAN_PT, true, INK, hp);
    room -= int(title_lines.size());
    if (!homework.isEmpty() && room > 0) {
        for (const QString& l : fit.wrap_cut(QStringLiteral("HA: ") + homework, fit_w, PLAN_PT, false, room)) {
            line(l, PLAN_PT, false, MUTED, hp);
        }
    }
    if (!detail) return;

    // The right column starts again at the top of the cell.
    x = left + w + 3;
    col_w = cell.right() - PAD - x;
    y = top;
    const double right_w = col_w - FIT_SLACK;
    room = int(std::floor((bottom - y) / hp + 1e-9));
    const QString notes = lesson.notes.simplified();
    const QString material = lesson.material.simplified();
    const int keep_material = material.isEmpty() ? 0 : 1;
    if (!notes.isEmpty() && room > 0) {
        const QStringList n = fit.wrap_cut(QStringLiteral("Notizen: ") + notes, right_w, PLAN_PT, false,
                                           std::max(1, room - keep_material));
        for (const QString& l : n) line(l, PLAN_PT, false, MUTED, hp);
        room -= int(n.size());
    }
    if (!material.isEmpty() && room > 0) {
        for (const QString& l :
             fit.wrap_cut(QStringLiteral("Material: ") + material, right_w, PLAN_PT, false, room)) {
            line(l, PLAN_PT, false, MUTED, hp);
        }
    }
}

// Builds the first page: the header, the day headings and hour numbers, then one box per hour of
// each shown day, with positions in millimetres from the area's top left.
PrintPage grid_page(const PrintWeek& data, const QSizeF& area, const Fitter& fit) {
    PrintPage page;
    const double W = area.width();
    const double H = area.height();

    // Title, the class on the right, the dates below.
    const double th = line_height(TITLE_PT);
    const QString scope = fit.elide(data.scope, W * 0.4, SCOPE_PT, true);
    // The scope is measured after eliding, so the title gets all the width the scope leaves, minus
    // 4 mm between them.
    const double scope_w = fit.width(scope, SCOPE_PT, true) + 1;
    add_line(page, QRectF(0, 0, W - scope_w - 4, th),
             fit.elide(print_title(data), W - scope_w - 4 - FIT_SLACK, TITLE_PT, true), TITLE_PT, true, INK);
    add_line(page, QRectF(W - scope_w, 0, scope_w, th), scope, SCOPE_PT, true, INK,
             Qt::AlignRight | Qt::AlignVCenter);
    add_line(page, QRectF(0, th, W, line_height(SUB_PT)), week_range(data), SUB_PT, false, MUTED);

    int rows = 1;
    // The grid has as many rows as the longest day has hours, and at least one, so the division
    // below never divides by zero.
    for (const PrintDay& d : data.days) rows = std::max(rows, d.hours);
    const int cols = std::max<int>(1, int(data.days.size()));
    const double top = HEADER_H;
    const double bottom = H - FOOTER_H - 1;
    // With A4 landscape less 10 mm margins (277 × 190 mm), five columns give (277 − 8 − 6) / 5 =
    // 52.6 mm each. Eight hours give min(30, (184 − 13 − 7 − 9.6) / 8) = 19.3 mm per row.
    const double col_w = (W - HOUR_W - GAP * cols) / cols;
    const double row_h = std::min(MAX_ROW_H, (bottom - top - DAYHEAD_H - GAP * rows) / rows);
    // With these offsets the last column ends exactly at the right edge of the area.
    auto col_x = [&](int c) { return HOUR_W + GAP + c * (col_w + GAP); };
    auto row_y = [&](int hour) { return top + DAYHEAD_H + GAP + (hour - 1) * (row_h + GAP); };

    for (int c = 0; c < cols && c < int(data.days.size()); ++c) {
        const PrintDay& d = data.days[c];
        const QString head = WEEKDAYS.value(d.weekday) + QStringLiteral(" · ") + short_date_text(d.date);
        add_line(page, QRectF(col_x(c), top, col_w, DAYHEAD_H),
                 fit.elide(head, col_w - FIT_SLACK, HEAD_PT, true), HEAD_PT, true, INK,
                 Qt::AlignHCenter | Qt::AlignVCenter);
        page.boxes.push_back({PrintBox::Rule, QRectF(col_x(c), top + DAYHEAD_H, col_w, 0), QColor(), INK, 0.35});
    }
    for (int h = 1; h <= rows; ++h) {
        // Each hour label's box is at most one line plus padding high, so the number sits near the
        // top of a tall row.
        add_line(page, QRectF(0, row_y(h), HOUR_W, std::min(row_h, line_height(HOUR_PT) + 2 * PAD)),
                 QString::number(h), HOUR_PT, true, MUTED, Qt::AlignHCenter | Qt::AlignVCenter);
    }

    std::map<std::pair<int, int>, const PrintLesson*> lessons;
    // A later lesson in the same slot replaces an earlier one.
    for (const PrintLesson& l : data.lessons) lessons[{l.weekday, l.hour}] = &l;

    for (int c = 0; c < cols && c < int(data.days.size()); ++c) {
        const PrintDay& d = data.days[c];
        const double x = col_x(c);
        if (d.school_free) {
            // A school-free day spans as many rows as it has hours, at least one. It is never
            // shorter than three rows or the room left to the bottom, whichever of those two is
            // smaller.
            const double h = std::max(1, d.hours) * (row_h + GAP) - GAP;
            const QRectF box(x, row_y(1), col_w, std::max(h, std::min(row_h * 3, bottom - row_y(1))));
            page.boxes.push_back({PrintBox::SchoolFree, box, FREE_FILL, FREE_LINE, 0.3, d.weekday, 0});
            const double inner = col_w - 4;
            // The "Schulfrei" line sits a third of the way down the box, at most 20 mm below its
            // top, and the reason is wrapped below it in the room that is left.
            double y = box.top() + std::min(box.height() / 3, 20.0);
            const double hh = line_height(12);
            add_line(page, QRectF(x + 2, y, inner, hh), fit.elide(QStringLiteral("Schulfrei"), inner, 12, true), 12,
                     true, INK, Qt::AlignHCenter | Qt::AlignVCenter, d.weekday);
            y += hh + 1;
            const double hr = line_height(9);
            const int room = int(std::floor((box.bottom() - 2 - y) / hr));
            for (const QString& l : fit.wrap_cut(d.reason, inner - FIT_SLACK, 9, false, room)) {
                add_line(page, QRectF(x + 2, y, inner, hr), l, 9, false, INK,
                         Qt::AlignHCenter | Qt::AlignVCenter, d.weekday);
                y += hr;
            }
            continue;
        }
        // Only the day's own hours get a box, so rows below them stay blank on shorter days.
        for (int h = 1; h <= d.hours; ++h) {
            const QRectF cell(x, row_y(h), col_w, row_h);
            const auto it = lessons.find({d.weekday, h});
            if (it == lessons.end()) {
                // A slot without a lesson is drawn as a faint empty frame.
                page.boxes.push_back({PrintBox::Frame, cell, QColor(), FAINT, 0.2, d.weekday, h});
                continue;
            }
            place_lesson(page, *it->second, cell, fit, data.single_day());
        }
    }
    return page;
}

// ---------------------------------------------------------------- the notes pages

constexpr double NOTE_PT = 8.5;
constexpr double LABEL_PT = 7.5;
constexpr double ENTRY_PT = 9;
constexpr double DAY_PT = 10.5;
constexpr double COLUMN_GAP = 8;

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// Only lessons with a plan and some text or file get an entry on the notes pages; a lesson with
// only a subject gets none.
bool has_content(const PrintLesson& l) {
    return l.has_plan && (!blank(l.title) || !blank(l.notes) || !blank(l.material) ||
                          !blank(l.homework) || !l.files.isEmpty());
}

// Fills columns top to bottom, page after page.
class Flow {
public:
    // Flow keeps a column index and a y position, and it adds pages through start_page when it
    // runs out of columns. The constructor already opens the first page, so a Flow should be made
    // only when something will be written.
    Flow(std::vector<PrintPage>& pages, const QSizeF& area, int columns, double top, double bottom,
         std::function<void(PrintPage&)> start_page)
        : pages_(pages), columns_(columns), top_(top), bottom_(bottom), start_page_(std::move(start_page)) {
        // Two columns on an area 277 mm wide give (277 − 8) / 2 = 134.5 mm each.
        width_ = (area.width() - COLUMN_GAP * (columns - 1)) / columns;
        new_page();
    }

    double width() const { return width_; }

    // Moves on when less than `h` is left in the column.
    void need(double h) {
        // At the top of a column nothing moves on, so content taller than a whole column is placed
        // there instead of being pushed ahead forever.
        if (y_ + h > bottom_ + 1e-9 && y_ > top_) next_column();
    }
    void line(const QString& text, double size, bool bold, const QColor& color, double indent = 0) {
        const double h = line_height(size);
        need(h);
        add_line(pages_.back(), QRectF(x() + indent, y_, width_ - indent, h), text, size, bold, color);
        y_ += h;
    }
    void space(double h) {
        // Space is never added at the top of a column and never goes past the bottom.
        if (y_ > top_) y_ = std::min(y_ + h, bottom_);
    }
    double room() const { return bottom_ - y_; }

private:
    double x() const { return column_ * (width_ + COLUMN_GAP); }
    void next_column() {
        // After the last column, a new page starts with its first column.
        if (++column_ >= columns_) {
            new_page();
            return;
        }
        y_ = top_;
    }
    void new_page() {
        pages_.emplace_back();
        start_page_(pages_.back());
        column_ = 0;
        y_ = top_;
    }

    std::vector<PrintPage>& pages_;
    int columns_;
    double top_;
    double bottom_;
    std::function<void(PrintPage&)> start_page_;
    double width_ = 0;
    int column_ = 0;
    double y_ = 0;
};

void notes_pages(const PrintWeek& data, const QSizeF& area, const Fitter& fit,
                 std::vector<PrintPage>& pages) {
    std::vector<const PrintLesson*> planned;
    for (const PrintLesson& l : data.lessons) {
        if (has_content(l)) planned.push_back(&l);
    }
    // Returning before the Flow is built matters, because building it opens a page that would then
    // hold only a heading and a footer.
    if (planned.empty()) return;

    // On a day page the heading repeats the part of the title after its first " · ", such as
    // "Montag, 09.02.2026".
    const QString heading = QStringLiteral("Notizen und Material · ") +
                            (data.single_day() ? print_title(data).section(QStringLiteral(" · "), 1)
                                               : QStringLiteral("KW %1 · %2").arg(data.week.week).arg(data.week.year));
    const double th = line_height(12);
    auto start_page = [&](PrintPage& page) {
        const QString scope = fit.elide(data.scope, area.width() * 0.4, 10, true);
        const double sw = fit.width(scope, 10, true) + 1;
        add_line(page, QRectF(0, 0, area.width() - sw - 4, th),
                 fit.elide(heading, area.width() - sw - 4 - FIT_SLACK, 12, true), 12, true, INK);
        add_line(page, QRectF(area.width() - sw, 0, sw, th), scope, 10, true, INK,
                 Qt::AlignRight | Qt::AlignVCenter);
        page.boxes.push_back({PrintBox::Rule, QRectF(0, th + 1, area.width(), 0), QColor(), INK, 0.35});
    };
    // An area wider than it is tall gets two columns, and otherwise one.
    const int columns = area.width() > area.height() ? 2 : 1;
    // The columns start 3 mm below the heading's line and end above the footer, at the same bottom
    // as the grid.
    Flow flow(pages, area, columns, th + 3, area.height() - FOOTER_H - 1, start_page);
    const double w = flow.width() - FIT_SLACK;

    std::map<int, const PrintDay*> days;
    for (const PrintDay& d : data.days) days[d.weekday] = &d;

    int shown_day = -1;
    for (const PrintLesson* l : planned) {
        // The lessons come ordered by weekday, so a day heading is written each time the weekday
        // changes.
        if (l->weekday != shown_day) {
            shown_day = l->weekday;
            const PrintDay* d = days.count(l->weekday) ? days[l->weekday] : nullptr;
            QString text = WEEKDAYS.value(l->weekday);
            if (d) text += QStringLiteral(", ") + date_text(d->date);
            flow.space(3);
            // A day's heading never ends a column alone.
            flow.need(line_height(DAY_PT) + line_height(ENTRY_PT) + 2 * line_height(NOTE_PT));
            flow.line(fit.elide(text, w, DAY_PT, true), DAY_PT, true, INK);
            flow.space(1);
        }
        flow.space(1.5);
        const QString head = QStringLiteral("%1. Stunde · %2").arg(l->hour).arg(l->subject_line.simplified());
        // The hour line is kept together with two note lines, so an entry never starts at the foot
        // of a column.
        flow.need(line_height(ENTRY_PT) + 2 * line_height(NOTE_PT));
        const QColor ink = darkened_to(l->color.isValid() ? l->color : MUTED, 5.5);
        for (const QString& t : fit.wrap(head, w, ENTRY_PT, true)) flow.line(t, ENTRY_PT, true, ink);
        if (!blank(l->title)) {
            for (const QString& t : fit.wrap(l->title.trimmed(), w, ENTRY_PT, true)) flow.line(t, ENTRY_PT, true, INK);
        }
        const double indent = 3;
        auto block = [&](const QString& label, const QString& text) {
            if (blank(text)) return;
            flow.space(0.6);
            // A label never ends a column without at least one line of its text.
            flow.need(line_height(LABEL_PT) + line_height(NOTE_PT));
            flow.line(label, LABEL_PT, true, MUTED);
            for (const QString& t : fit.wrap(text.trimmed(), w - indent, NOTE_PT, false)) {
                flow.line(t, NOTE_PT, false, INK, indent);
            }
        };
        block(QStringLiteral("Notizen"), l->notes);
        block(QStringLiteral("Material"), l->material);
        block(QStringLiteral("Hausaufgabe"), l->homework);
        if (!l->files.isEmpty()) {
            flow.space(0.6);
            flow.need(line_height(LABEL_PT) + line_height(NOTE_PT));
            flow.line(QStringLiteral("Dateien"), LABEL_PT, true, MUTED);
            const QString bullet = QStringLiteral("• ");
            // Lines after the first of a file name are indented by the bullet's width, so they
            // line up under the text and not under the bullet.
            const double bw = fit.width(bullet, NOTE_PT, false);
            for (const QString& f : l->files) {
                const QStringList lines = fit.wrap(f.simplified(), w - indent - bw, NOTE_PT, false);
                for (int i = 0; i < lines.size(); ++i) {
                    flow.line(i == 0 ? bullet + lines[i] : lines[i], NOTE_PT, false, INK,
                              i == 0 ? indent : indent + bw);
                }
            }
        }
    }
}

}  // namespace

QPageLayout print_page_layout(const PrintWeek& data) {
    // Margins of 10 mm on all four sides leave 277 × 190 mm for a landscape week and 190 × 277 mm
    // for a portrait day.
    return QPageLayout(QPageSize(QPageSize::A4),
                       data.single_day() ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

PrintLayout layout_print_week(const PrintWeek& data, const QSizeF& area_mm, const PrintMeasure& measure) {
    const Fitter fit(measure);
    PrintLayout layout;
    layout.size = area_mm;
    // The grid page always comes first, and notes pages follow only when some lesson has content.
    layout.pages.push_back(grid_page(data, area_mm, fit));
    notes_pages(data, area_mm, fit, layout.pages);
    const int total = int(layout.pages.size());
    // A week gives, for example, "KW 7 · 2026 · Klasse 3a", while a day uses the title after its
    // first " · " followed by the scope.
    const QString where = data.single_day()
                              ? print_title(data).section(QStringLiteral(" · "), 1) + QStringLiteral(" · ") + data.scope
                              : QStringLiteral("KW %1 · %2 · ").arg(data.week.week).arg(data.week.year) + data.scope;
    // Footers are added last, once the total page count is known for "Seite 1 von 3".
    for (int i = 0; i < total; ++i) {
        footer(layout.pages[i], area_mm, fit, where.simplified(),
               QStringLiteral("Seite %1 von %2").arg(i + 1).arg(total));
    }
    return layout;
}

QString print_title(const PrintWeek& data) {
    if (data.single_day()) {
        const PrintDay& d = data.days.front();
        const QString day =
            QStringLiteral("Tagesplan · %1, %2").arg(WEEKDAYS.value(d.weekday), date_text(d.date));
        // The A/B label is added only when there is one, as in "Wochenplan · KW 7 · 2026 ·
        // A-Woche".
        return data.ab_label.isEmpty() ? day : day + QStringLiteral(" · ") + data.ab_label;
    }
    const QString week = QStringLiteral("Wochenplan · KW %1 · %2").arg(data.week.week).arg(data.week.year);
    return data.ab_label.isEmpty() ? week : week + QStringLiteral(" · ") + data.ab_label;
}
