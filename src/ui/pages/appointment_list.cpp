/*
 * Holds the appointment rows and paints each one as a card whose height follows its wrapped title
 * and note. The model builds an entry's texts only when the view asks for them, and keeps the date
 * and time pills per row until the rows are replaced. The delegate keeps one height per row,
 * measured at the current text width. Zero means not measured, and such a row counts with its
 * least height. Measuring happens in idle batches of at most 100 rows, around a given row on
 * request, or when a row is painted. Whenever a measured row proves taller, the list is laid out
 * again and the scroll bar is shifted so the top entry stays put.
 */
#include "appointment_list.h"

#include "core/appointment_times.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/teacher_text.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

// Clearing the pill cache inside the reset brackets leaves pills_of to size it anew. The
// delegate's modelReset connection then drops every measured height.
void AppointmentListModel::set_rows(std::vector<AppointmentRecord> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    pills_.clear();
    endResetModel();
}

// The row must be valid, because nothing here checks it; data() calls this only after row_at found
// the row. The cache is resized, and so emptied, whenever its size differs from the rows.
const AppointmentPills& AppointmentListModel::pills_of(int row) const {
    // Reading the times is the dear part of an entry's texts, and every
    // paint asks for both pills.
    if (pills_.size() != rows_.size()) pills_.assign(rows_.size(), std::nullopt);
    auto& cached = pills_[static_cast<size_t>(row)];
    if (!cached) cached = appointment_pills(rows_[static_cast<size_t>(row)].starts_at,
                                            rows_[static_cast<size_t>(row)].ends_at);
    return *cached;
}

// Out of range, including -1, gives null rather than an index error.
const AppointmentRecord* AppointmentListModel::row_at(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(row)] : nullptr;
}

// A linear search, so with duplicate ids the first row wins.
int AppointmentListModel::row_of(qint64 id) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [id](const auto& r) { return r.id == id; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

// For example, a note of only blanks and newlines gives false. This is what least_height relies
// on, without building the folded line.
bool AppointmentListModel::has_note(int row) const {
    const AppointmentRecord* r = row_at(row);
    // The note line is the note's words on one line: none without a word.
    return r && std::any_of(r->notes.begin(), r->notes.end(), [](QChar c) { return !c.isSpace(); });
}

int AppointmentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Only column 0 of an existing row has data; anything else yields an empty variant.
QVariant AppointmentListModel::data(const QModelIndex& index, int role) const {
    const AppointmentRecord* row = row_at(index.row());
    if (!row || index.column() != 0) return {};
    switch (role) {
    case IdRole:
        return static_cast<qlonglong>(row->id);
    case Qt::DisplayRole:
    case TitleRole:
        return appointment_title(row->title);
    case DatePillRole:
        return pills_of(index.row()).date;
    case TimePillRole:
        return pills_of(index.row()).time;
    case NoteRole:
        return one_line_note(row->notes);
    case Qt::ToolTipRole: {
        // A note the entry shows folded onto one line or cut short can be
        // read as typed under the pointer.
        const QString note = row->notes.trimmed();
        // The tooltip stays empty when folding left the trimmed note unchanged, that is, when
        // nothing was joined or cut.
        return one_line_note(note) == note ? QString() : tooltip_text(note);
    }
    case Qt::AccessibleTextRole: {
        // The spoken text is assembled like "14.03.2025, 08:00–09:30, title, note", and the note
        // is left out when it is empty.
        const AppointmentPills pills = appointment_pills(row->starts_at, row->ends_at);
        QStringList parts{pills.date, pills.time, appointment_title(row->title)};
        const QString note = one_line_note(row->notes);
        if (!note.isEmpty()) parts << note;
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

namespace {

// The entry's look, as the theme draws the other cards of the program.
const int HEIGHT_WITH_NOTE = 92;
const int HEIGHT_WITHOUT_NOTE = 74;
const int BORDER = 1;
const int RADIUS = 14;
const int MARGIN_X = 14;
const int MARGIN_Y = 10;
const int SPACING = 6;
const int PILL_GAP = 8;
const int PILL_PAD_X = 8;
const int PILL_PAD_Y = 2;
const int PILL_RADIUS = 10;
// A word longer than this (a pasted link) may wrap anywhere.
const int WORD_RUN = 40;
// Measuring and drawing both use these flags, so a drawn text fills exactly the height measured
// for it.
const int TEXT_FLAGS = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Alpha as a style sheet reads it: cut, not rounded, to 0…255.
QColor rgba(int r, int g, int b, double a) { return QColor(r, g, b, static_cast<int>(a * 255)); }

const QColor TEXT(0xd7, 0xde, 0xea);
// The alpha is cut, not rounded: 0.70 × 255 = 178.5 gives 178, and 0.10 gives 25.
const QColor NOTE_TEXT = rgba(255, 255, 255, 0.70);
const QColor CARD_BORDER = rgba(255, 255, 255, 0.10);
const QColor CARD_BACKGROUND = rgba(255, 255, 255, 0.07);
const QColor SELECTED_BORDER = rgba(255, 215, 0, 0.25);
const QColor SELECTED_BACKGROUND = rgba(255, 215, 0, 0.09);
const QColor PILL_BORDER = rgba(255, 255, 255, 0.10);
const QColor PILL_BACKGROUND = rgba(255, 255, 255, 0.08);

struct Fonts {
    QFont title;
    QFont small;  // pills and note
};

// Both fonts start as copies of the view's font, keeping its family. The title becomes 15 px
// demibold and the small font 12 px.
Fonts fonts_of(const QFont& base) {
    Fonts f{base, base};
    f.title.setPixelSize(15);
    f.title.setWeight(QFont::DemiBold);
    f.small.setPixelSize(12);
    return f;
}

// A rect 2^20 pixels high never limits the text, so the result is the full height of the lines
// wrapped at `width`.
int wrapped_height(const QFontMetrics& fm, int width, const QString& text) {
    return fm.boundingRect(QRect(0, 0, width, 1 << 20), TEXT_FLAGS, text).height();
}

// The font's line height plus 2 px padding and 1 px border above and below. For example, a height
// of 16 gives a pill of 22.
int pill_height(const QFontMetrics& small) { return small.height() + 2 * (PILL_PAD_Y + BORDER); }

}  // namespace

// `base` is kept so metrics() can tell when the view's font changed. The two QFontMetrics are
// built from the derived fonts.
struct AppointmentDelegate::Metrics {
    QFont base;
    Fonts fonts;
    QFontMetrics title;
    QFontMetrics small;
};

// The view must already have its model. Only that model's resets clear the heights, and a model
// set later is not connected.
AppointmentDelegate::AppointmentDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { forget_heights(); });
}

AppointmentDelegate::~AppointmentDelegate() = default;

// The font is compared by value and by resolve mask, and the fonts and metrics are rebuilt when
// either differs.
const AppointmentDelegate::Metrics& AppointmentDelegate::metrics(const QFont& base) const {
    // Looking a font up is dearer than laying out a short title.
    if (!metrics_ || metrics_->base != base || metrics_->base.resolveMask() != base.resolveMask()) {
        const Fonts f = fonts_of(base);
        metrics_ = std::make_unique<Metrics>(Metrics{base, f, QFontMetrics(f.title), QFontMetrics(f.small)});
    }
    return *metrics_;
}

// Emptying the vector makes the next sync_width see a size mismatch and start every row unmeasured
// again.
void AppointmentDelegate::forget_heights() {
    heights_.clear();
    measured_width_ = -1;
    next_unmeasured_ = 0;
    layout_stale_ = shown_stale_ = false;
}

// For example, a viewport 600 wide with spacing 4 gives 600 − 8 − 2 × (1 + 14) = 562.
int AppointmentDelegate::text_width() const {
    // Entries span the viewport but for the list's spacing; the texts sit
    // inside the border and the card's margins.
    return view_->viewport()->width() - 2 * view_->spacing() - 2 * (BORDER + MARGIN_X);
}

// A new width or a new row count makes every stored height wrong. So all heights return to
// unmeasured, the batch cursor restarts at 0, and the stale flags drop because nothing measured
// remains.
void AppointmentDelegate::sync_width() const {
    const int width = text_width();
    const auto rows = static_cast<size_t>(view_->model()->rowCount());
    if (width != measured_width_ || heights_.size() != rows) {
        heights_.assign(rows, 0);
        measured_width_ = width;
        next_unmeasured_ = 0;
        layout_stale_ = shown_stale_ = false;
    }
}

// This is the height the layout assumes for unmeasured rows. measure() never returns less, so
// measuring can only make a row taller.
int AppointmentDelegate::least_height(int row) const {
    const auto* model = static_cast<const AppointmentListModel*>(view_->model());
    return model->has_note(row) ? HEIGHT_WITH_NOTE : HEIGHT_WITHOUT_NOTE;
}

// The height adds the border and margins (2 × 11 = 22), the pill, 6, and the title, plus 6 and the
// note when there is one. For example, with a 22 px pill and a one-line title of 19 px: 22 + 22 +
// 6 + 19 = 69, which the floor raises to 74.
int AppointmentDelegate::measure(const QModelIndex& index, int width) const {
    const QString note = index.data(AppointmentListModel::NoteRole).toString();
    const int floor = note.isEmpty() ? HEIGHT_WITHOUT_NOTE : HEIGHT_WITH_NOTE;
    // Before the viewport has a width, the floor stands in.
    if (width <= 0) return floor;
    const Metrics& m = metrics(view_->font());
    int h = 2 * (BORDER + MARGIN_Y) + pill_height(m.small) + SPACING +
            wrapped_height(m.title, width,
                           breakable_text(index.data(AppointmentListModel::TitleRole).toString(), WORD_RUN));
    if (!note.isEmpty()) h += SPACING + wrapped_height(m.small, width, breakable_text(note, WORD_RUN));
    return std::max(floor, h);
}

// Returns false for a row out of range or one already measured. It is true only on the first
// measurement of a row that proves taller than its least height.
bool AppointmentDelegate::measure_row(int row) const {
    sync_width();
    if (row < 0 || row >= static_cast<int>(heights_.size())) return false;
    int& h = heights_[static_cast<size_t>(row)];
    if (h != 0) return false;
    h = measure(view_->model()->index(row, 0), measured_width_);
    return h != least_height(row);
}

// An unmeasured row reports its least height now and leaves its real height to a batch.
QSize AppointmentDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    sync_width();
    const int row = index.row();
    int h = row >= 0 && row < static_cast<int>(heights_.size()) ? heights_[static_cast<size_t>(row)] : 0;
    if (h == 0) {
        h = least_height(row);
        schedule_batch();
    }
    // The width is the view's: a list of one column makes every entry as
    // wide as the viewport.
    return QSize(0, h);
}

// Walks downward from `row`, then upward from the row above it, each until the heights covered
// reach `reach`. For example, a 1080-high screen and a 500-high viewport give 1080 + 92 = 1172,
// about 16 bare entries each way. The clamp turns -1 into 0, and on an empty list both loops stop
// at once.
bool AppointmentDelegate::measure_near(int row) {
    sync_width();
    // A screen's height above and below: whatever the viewport's height
    // once shown, and wherever the scroll lands.
    const int reach = std::max(view_->viewport()->height(), view_->screen() ? view_->screen()->size().height() : 0) +
                      HEIGHT_WITH_NOTE;
    bool taller = false;
    const int rows = static_cast<int>(heights_.size());
    row = std::clamp(row, 0, std::max(0, rows - 1));
    for (int r = row, covered = 0; r < rows && covered < reach; ++r) {
        taller |= measure_row(r);
        covered += heights_[static_cast<size_t>(r)];
    }
    for (int r = row - 1, covered = 0; r >= 0 && covered < reach; --r) {
        taller |= measure_row(r);
        covered += heights_[static_cast<size_t>(r)];
    }
    return taller;
}

// At most one batch is pending at a time. The cast is needed because sizeHint and paint, which
// call this, are const.
void AppointmentDelegate::schedule_batch() const {
    if (batch_scheduled_) return;
    batch_scheduled_ = true;
    QTimer::singleShot(0, const_cast<AppointmentDelegate*>(this), [this] {
        batch_scheduled_ = false;
        const_cast<AppointmentDelegate*>(this)->measure_batch();
    });
}

// A painted row that proved taller is made right first, before more rows are measured. The loop
// counts only rows it actually measures toward the 100. It skips rows already measured, such as
// those painted or measured near a row, but still advances the cursor past them.
void AppointmentDelegate::measure_batch() {
    sync_width();
    if (shown_stale_) relayout_keeping_top();
    // A batch is a few milliseconds: typing and scrolling go on between them.
    const int rows = static_cast<int>(heights_.size());
    int measured = 0;
    while (next_unmeasured_ < rows && measured < 100) {
        if (heights_[static_cast<size_t>(next_unmeasured_)] == 0) {
            layout_stale_ |= measure_row(next_unmeasured_);
            ++measured;
        }
        ++next_unmeasured_;
    }
    // Batches continue until the cursor reaches the end. Only then does a single relayout take in
    // every taller row the batches found.
    if (next_unmeasured_ < rows) {
        schedule_batch();
    } else if (layout_stale_) {
        relayout_keeping_top();
    }
}

// Tries y = 0 to 2 × spacing at the viewport's middle until it hits an entry, so a gap at the very
// top still finds the first entry below it.
QModelIndex AppointmentDelegate::top_entry() const {
    // Hit below the gap between two entries.
    QModelIndex top;
    for (int y = 0; y <= 2 * view_->spacing() && !top.isValid(); ++y)
        top = view_->indexAt(QPoint(view_->viewport()->width() / 2, y));
    return top;
}

// The scroll bar moves by as much as the top entry shifted. For example, an entry at −20 before
// and at 40 after the layout scrolls 60 further, bringing it back to −20.
void AppointmentDelegate::relayout_keeping_top() {
    layout_stale_ = shown_stale_ = false;
    const QModelIndex top = top_entry();
    const int before = top.isValid() ? view_->visualRect(top).top() : 0;
    view_->doItemsLayout();
    if (top.isValid()) {
        QScrollBar* bar = view_->verticalScrollBar();
        bar->setValue(bar->value() + view_->visualRect(top).top() - before);
    }
}

// Measures the rows around the top entry, else the current row, else row 0, before the relayout.
// Through sync_width this first clears every height measured at the old width.
void AppointmentDelegate::width_changed() {
    if (view_->model()->rowCount() == 0) return;
    const QModelIndex top = top_entry();
    measure_near(top.isValid() ? top.row() : std::max(0, view_->currentIndex().row()));
    relayout_keeping_top();
}
void AppointmentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    paint_surface(*p, option.rect,
                  selected ? SurfaceLook{SELECTED_BACKGROUND, SELECTED_BORDER, RADIUS}
                           : SurfaceLook{CARD_BACKGROUND, CARD_BORDER, RADIUS});

    // Drawn inside its own card even when measured only now.
    if (measure_row(index.row())) {
        layout_stale_ = shown_stale_ = true;
        schedule_batch();
    }
    // Clipping to the slot keeps text that is taller than its current slot from spilling onto
    // neighbours.
    p->setClipRect(option.rect, Qt::IntersectClip);
    const Metrics& m = metrics(option.font);
    const Fonts& f = m.fonts;
    const QFontMetrics& small = m.small;
    const QRect content = option.rect.adjusted(BORDER + MARGIN_X, BORDER + MARGIN_Y,
                                               -(BORDER + MARGIN_X), -(BORDER + MARGIN_Y));
    int y = content.top();

    // The pills: their own width, left-aligned, cut at the card's edge.
    p->setFont(f.small);
    const int pill_h = pill_height(small);
    // A framed label pads its text by half an "x" on both sides; the pills
    // keep that.
    const int indent = small.horizontalAdvance(QLatin1Char('x')) / 2;
    int x = content.left();
    for (const int role : {AppointmentListModel::DatePillRole, AppointmentListModel::TimePillRole}) {
        const QString text = index.data(role).toString();
        const int text_w = small.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft, text).width();
        // The pill is the text width plus 2 × (indent + 8 + 1), shortened to the width left in the
        // content. For example, text 70 with indent 3 gives 94.
        const QRect pill(x, y, std::min(text_w + 2 * (indent + PILL_PAD_X + BORDER), content.right() + 1 - x),
                         pill_h);
        // A pill no wider than its two rounded ends (20 + 20) is not drawn. The break also drops
        // the time pill whenever the date pill already does not fit.
        if (pill.width() <= 2 * PILL_RADIUS) break;
        paint_surface(*p, pill, {PILL_BACKGROUND, PILL_BORDER, PILL_RADIUS});
        p->setPen(TEXT);
        const QRect inner = pill.adjusted(BORDER + PILL_PAD_X + indent, BORDER + PILL_PAD_Y,
                                          -(BORDER + PILL_PAD_X), -(BORDER + PILL_PAD_Y));
        p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                    small.elidedText(text, Qt::ElideRight, inner.width()));
        // The next pill starts 8 px after this one's right edge.
        x = pill.right() + 1 + PILL_GAP;
    }
    y += pill_h + SPACING;

    // Plain text, never markup: drawn as typed.
    const QString title = breakable_text(index.data(AppointmentListModel::TitleRole).toString(), WORD_RUN);
    p->setFont(f.title);
    p->setPen(TEXT);
    // The same function measure() used, so the title's lines match the height the row was given.
    const int title_h = wrapped_height(m.title, content.width(), title);
    p->drawText(QRect(content.left(), y, content.width(), title_h), TEXT_FLAGS, title);
    y += title_h + SPACING;

    const QString note = index.data(AppointmentListModel::NoteRole).toString();
    if (!note.isEmpty()) {
        const QString shown = breakable_text(note, WORD_RUN);
        p->setFont(f.small);
        p->setPen(NOTE_TEXT);
        p->drawText(QRect(content.left(), y, content.width(), wrapped_height(small, content.width(), shown)),
                    TEXT_FLAGS, shown);
    }
    p->restore();
}
