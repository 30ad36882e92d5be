#include "appointment_list.h"

#include "core/appointment_times.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/teacher_text.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <algorithm>

void AppointmentListModel::set_rows(std::vector<AppointmentRecord> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    pills_.clear();
    endResetModel();
}

const AppointmentPills& AppointmentListModel::pills_of(int row) const {
    // Reading the times is the dear part of an entry's texts, and every
    // paint asks for both pills.
    if (pills_.size() != rows_.size()) pills_.assign(rows_.size(), std::nullopt);
    auto& cached = pills_[static_cast<size_t>(row)];
    if (!cached) cached = appointment_pills(rows_[static_cast<size_t>(row)].starts_at,
                                            rows_[static_cast<size_t>(row)].ends_at);
    return *cached;
}

const AppointmentRecord* AppointmentListModel::row_at(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(row)] : nullptr;
}

int AppointmentListModel::row_of(qint64 id) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [id](const auto& r) { return r.id == id; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

int AppointmentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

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
        return one_line_note(note) == note ? QString() : tooltip_text(note);
    }
    case Qt::AccessibleTextRole: {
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
const int TEXT_FLAGS = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Alpha as a style sheet reads it: cut, not rounded, to 0…255.
QColor rgba(int r, int g, int b, double a) { return QColor(r, g, b, static_cast<int>(a * 255)); }

const QColor TEXT(0xd7, 0xde, 0xea);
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

Fonts fonts_of(const QFont& base) {
    Fonts f{base, base};
    f.title.setPixelSize(15);
    f.title.setWeight(QFont::DemiBold);
    f.small.setPixelSize(12);
    return f;
}

int wrapped_height(const QFontMetrics& fm, int width, const QString& text) {
    return fm.boundingRect(QRect(0, 0, width, 1 << 20), TEXT_FLAGS, text).height();
}

int pill_height(const QFontMetrics& small) { return small.height() + 2 * (PILL_PAD_Y + BORDER); }

}  // namespace

AppointmentDelegate::AppointmentDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { forget_heights(); });
}

void AppointmentDelegate::forget_heights() {
    heights_.clear();
    measured_width_ = -1;
}

int AppointmentDelegate::text_width() const {
    // Entries span the viewport but for the list's spacing; the texts sit
    // inside the border and the card's margins.
    return view_->viewport()->width() - 2 * view_->spacing() - 2 * (BORDER + MARGIN_X);
}

int AppointmentDelegate::measure(const QModelIndex& index, int width) const {
    const QString note = index.data(AppointmentListModel::NoteRole).toString();
    const int floor = note.isEmpty() ? HEIGHT_WITHOUT_NOTE : HEIGHT_WITH_NOTE;
    if (width <= 0) return floor;
    const Fonts f = fonts_of(view_->font());
    const QFontMetrics small(f.small);
    int h = 2 * (BORDER + MARGIN_Y) + pill_height(small) + SPACING +
            wrapped_height(QFontMetrics(f.title), width,
                           breakable_text(index.data(AppointmentListModel::TitleRole).toString(), WORD_RUN));
    if (!note.isEmpty()) h += SPACING + wrapped_height(small, width, breakable_text(note, WORD_RUN));
    return std::max(floor, h);
}

QSize AppointmentDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = text_width();
    if (width != measured_width_) {
        heights_.clear();
        measured_width_ = width;
    }
    const auto row = static_cast<size_t>(index.row());
    if (heights_.size() <= row) heights_.resize(static_cast<size_t>(index.model()->rowCount()), 0);
    if (row >= heights_.size()) return QSize(0, measure(index, width));
    if (heights_[row] == 0) heights_[row] = measure(index, width);
    // The width is the view's: a list of one column makes every entry as
    // wide as the viewport.
    return QSize(0, heights_[row]);
}

void AppointmentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    paint_surface(*p, option.rect,
                  selected ? SurfaceLook{SELECTED_BACKGROUND, SELECTED_BORDER, RADIUS}
                           : SurfaceLook{CARD_BACKGROUND, CARD_BORDER, RADIUS});

    const Fonts f = fonts_of(option.font);
    const QFontMetrics small(f.small);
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
        const QRect pill(x, y, std::min(text_w + 2 * (indent + PILL_PAD_X + BORDER), content.right() + 1 - x),
                         pill_h);
        if (pill.width() <= 2 * PILL_RADIUS) break;
        paint_surface(*p, pill, {PILL_BACKGROUND, PILL_BORDER, PILL_RADIUS});
        p->setPen(TEXT);
        const QRect inner = pill.adjusted(BORDER + PILL_PAD_X + indent, BORDER + PILL_PAD_Y,
                                          -(BORDER + PILL_PAD_X), -(BORDER + PILL_PAD_Y));
        p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                    small.elidedText(text, Qt::ElideRight, inner.width()));
        x = pill.right() + 1 + PILL_GAP;
    }
    y += pill_h + SPACING;

    // Plain text, never markup: drawn as typed.
    const QString title = breakable_text(index.data(AppointmentListModel::TitleRole).toString(), WORD_RUN);
    p->setFont(f.title);
    p->setPen(TEXT);
    const int title_h = wrapped_height(QFontMetrics(f.title), content.width(), title);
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
