/*
 * A search field with a popup of grouped hits. Each text change restarts a single-shot pause
 * timer, and its timeout runs search_now, which queries SearchStore unless the query words hold
 * fewer than two letters. show_results then fills the popup's list with group headers, notes and
 * hit rows. Each selectable hit stores a QVariantMap target under kTargetRole, and choose_row
 * reads it back to emit plan_chosen, sequence_chosen or appointment_chosen. The popup is a child
 * of the window, created lazily and placed by place_popup. While it is shown, an application-wide
 * event filter hides it on outside presses or window resizes. The keyboard stays in the field
 * throughout.
 */
#include "ui/widgets/search_box.h"

#include "core/calendar.h"
#include "core/store_search.h"
#include "ui/guard.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/line_icons.h"
#include "ui/widgets/teacher_text.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPopupWidth = 580;
constexpr int kMargin = 16;  // between the popup and the window's edges
// Item data role for a hit's target map; headers, notes and undated plan hits carry none and are
// not selectable.
constexpr int kTargetRole = Qt::UserRole + 1;

// Stored as ints in the target map and cast back in choose_row.
enum class Kind { Plan = 1, Sequence = 2, Appointment = 3 };

// Indexed by QDate::dayOfWeek() - 1, since Qt numbers Monday 1 through Sunday 7.
const char* const SHORT_DAYS[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

QString day_text(const QDate& d) {
    // Short weekday, a space, then the date as two-digit day and month and four-digit year.
    return QString::fromLatin1(SHORT_DAYS[d.dayOfWeek() - 1]) + QLatin1Char(' ') +
           d.toString(QStringLiteral("dd.MM.yyyy"));
}

QLabel* rich_label(const QString& html, const char* name, QWidget* parent) {
    auto* l = new QLabel(html, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    // Clicks go through to the list, which chooses the hit.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

}  // namespace

SearchPopup::SearchPopup(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("SearchPopup"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("SearchResults"));
    // The field keeps the keyboard: arrows and Enter reach it, not the list.
    list_->setFocusPolicy(Qt::NoFocus);
    // Rows are sized to the list's width by row_width, so no horizontal scrolling is needed.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hit rows differ in height, so scrolling goes by pixel rather than by item.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_);
}

SearchBox::SearchBox(Database& db, QWidget* parent) : QLineEdit(parent), db_(db) {
    setObjectName(QStringLiteral("SearchField"));
    setPlaceholderText(QStringLiteral("Suchen…"));
    // A pasted page is no query: the index takes a few words (the rest
    // would be dropped anyway), and the field stays light to lay out.
    setMaxLength(kMaxQueryLength);
    // Drawn, not the toolkit's clear button: that one first reads the
    // desktop's icon theme, which cost more than the rest of the top bar.
    auto* clear_action = new QAction(line_icon(LineIcon::Clear, palette().color(QPalette::Text)),
                                     QStringLiteral("Suche leeren"), this);
    clear_action->setObjectName(QStringLiteral("SearchClear"));
    addAction(clear_action, QLineEdit::TrailingPosition);
    clear_action->setVisible(false);  // after adding: adding shows its button
    // Clearing emits textChanged, which hides this action again and restarts the pause timer.
    connect(clear_action, &QAction::triggered, this, [this] {
        clear();
        setFocus(Qt::MouseFocusReason);
    });
    connect(this, &QLineEdit::textChanged, clear_action,
            [clear_action](const QString& text) { clear_action->setVisible(!text.isEmpty()); });
    setToolTip(QStringLiteral("Planungen, Sequenzen und Termine durchsuchen (Strg+F)"));
    // Debounces typing: every change restarts the timer, so a search runs kPauseMs after the last
    // keystroke.
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    connect(pause_, &QTimer::timeout, this, &SearchBox::search_now);
    connect(this, &QLineEdit::textChanged, this, [this] { pause_->start(); });
}

// popup_ stays null until the first results are shown.
bool SearchBox::popup_visible() const { return popup_ && popup_->isVisible(); }

// A dated hit shows its day, an undated one its calendar week and year; then comes the hour, then
// subject and class if any, joined by " · ".
QString SearchBox::meta_line(const PlanHit& h) {
    QStringList parts;
    if (h.date.isValid()) {
        parts << day_text(h.date);
    } else {
        parts << QStringLiteral("KW %1 – %2").arg(h.week).arg(h.year);
    }
    parts << QStringLiteral("%1. Stunde").arg(h.hour);
    // Trimming after the join means a missing subject or class leaves no stray space, and if both
    // are missing the part is dropped.
    const QString lesson = QStringList{h.subject, h.class_name}.join(QLatin1Char(' ')).trimmed();
    if (!lesson.isEmpty()) parts << lesson;
    return parts.join(QStringLiteral(" · "));
}

// With an entry_id the hit lies inside a sequence entry and shows the sequence's title and the
// entry's position; otherwise it is the sequence itself.
QString SearchBox::meta_line(const SequenceHit& h) {
    QStringList parts;
    if (h.entry_id) {
        parts << h.sequence_title << QStringLiteral("Stunde %1").arg(h.position);
    } else {
        parts << QStringLiteral("Sequenz");
    }
    if (!h.subject.isEmpty()) parts << h.subject;
    return parts.join(QStringLiteral(" · "));
}

QString SearchBox::meta_line(const AppointmentHit& h) {
    const QDateTime at = QDateTime::fromString(h.starts_at, QStringLiteral("yyyy-MM-dd'T'HH:mm"));
    // Text that doesn't parse as minute-precision ISO is shown raw.
    if (!at.isValid()) return h.starts_at;
    return day_text(at.date()) + QStringLiteral(" · ") + at.toString(QStringLiteral("HH:mm"));
}

// Walks the match ranges in order, escaping the text between them and wrapping each match in a
// coloured bold span; e.g. "Bruchrechnung" with a range at 0 of length 5 gives a span around
// "Bruch" followed by plain "rechnung".
QString SearchBox::highlighted_html(const Excerpt& e, const QColor& color) {
    const auto plain = [](const QString& s) { return breakable_text(s, 30).toHtmlEscaped(); };
    QString out;
    int at = 0;
    for (const MatchRange& m : e.ranges) {
        // Skips ranges that overlap the previous one or run past the text's end, so the pieces
        // never repeat or overrun the text.
        if (m.start < at || m.start + m.length > e.text.size()) continue;
        out += plain(e.text.mid(at, m.start - at));
        out += QStringLiteral("<span style=\"color:%1; font-weight:700;\">%2</span>")
                   .arg(color.name(), plain(e.text.mid(m.start, m.length)));
        at = m.start + m.length;
    }
    out += plain(e.text.mid(at));
    return out;
}

void SearchBox::ensure_popup() {
    if (popup_) return;
    // Parented to the window so it floats over the page; eventFilter hides it when that parent is
    // resized.
    popup_ = new SearchPopup(window());
    popup_->hide();
    connect(popup_->list(), &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose_row(popup_->list()->row(item)); });
}

void SearchBox::search_now() {
    // Stops the timer so a search started by Down or Enter is not repeated when the pause ends.
    pause_->stop();
    const QString query = text();
    // Letters are summed over the words that query_words returns, so two one-letter words already
    // pass the check.
    int letters = 0;
    for (const QString& w : search_text::query_words(query)) letters += static_cast<int>(w.size());
    // One letter finds nearly everything and tells nothing.
    if (letters < 2) {
        hide_popup();
        return;
    }
    SearchResults results;
    // When the guarded search reports failure, the popup is hidden rather than left showing the
    // previous rows.
    if (!run_guarded(this, [&] { results = SearchStore(db_).search(query); })) {
        hide_popup();
        return;
    }
    show_results(results);
}

void SearchBox::show_results(const SearchResults& r) {
    ensure_popup();
    QListWidget* list = popup_->list();
    list->clear();
    place_popup();  // the width the rows wrap in

    if (r.empty()) {
        QString shown = text().simplified();
        // Long queries are cut to 39 characters plus an ellipsis, so the note quotes at most 40.
        if (shown.size() > 40) shown = shown.left(39).trimmed() + QStringLiteral("…");
        add_note(QStringLiteral("Keine Treffer für „%1“").arg(shown));
    }
    // Adds a note after a group when the store reports that it cut that group short.
    const auto more = [this](bool cut) {
        if (cut) add_note(QStringLiteral("Weitere Treffer – ein genaueres Wort grenzt sie ein."));
    };
    if (!r.plans.empty()) {
        add_header(QStringLiteral("Planungen"));
        for (const PlanHit& h : r.plans) {
            QVariantMap t{{"kind", int(Kind::Plan)}};
            QDate d = h.date;
            // An undated plan gets its day from the Monday of its ISO week plus its weekday; if
            // that fails, d stays invalid and the hit gets no target, so it can't be chosen.
            if (!d.isValid()) run_silently([&] { d = iso_week_monday(h.year, h.week).addDays(h.weekday); });
            t.insert("date", d);
            add_hit(meta_line(h), h.title, h.excerpt, d.isValid() ? QVariant(t) : QVariant());
        }
        more(r.more_plans);
    }
    if (!r.sequences.empty()) {
        add_header(QStringLiteral("Sequenzen"));
        for (const SequenceHit& h : r.sequences) {
            const QVariantMap t{{"kind", int(Kind::Sequence)},
                                {"sequence", h.sequence_id},
                                {"entry", h.entry_id.value_or(0)}};
            add_hit(meta_line(h), h.title, h.excerpt, t);
        }
        more(r.more_sequences);
    }
    if (!r.appointments.empty()) {
        add_header(QStringLiteral("Termine"));
        for (const AppointmentHit& h : r.appointments) {
            add_hit(meta_line(h), h.title, h.excerpt,
                    QVariantMap{{"kind", int(Kind::Appointment)}, {"appointment", h.id}});
        }
        more(r.more_appointments);
    }
    place_popup();  // the height the rows need
    // No row is current, so the first Down or Enter picks the first selectable hit.
    list->setCurrentRow(-1);
    list->scrollToTop();
    popup_->raise();
    popup_->show();
    // The filter watches the whole application until hide_popup removes it.
    qApp->installEventFilter(this);
}

// Rows are as wide as the list's viewport with room kept for its scroll bar,
// so that a bar appearing never hides text.
static int row_width(QListWidget* list, int popup_width) {
    const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Subtracts the popup layout's 6+6 margins, both list frames, the scroll bar's extent and 4
    // more; e.g. width 580, frame 1 and bar 12 give 580 - 12 - 2 - 12 - 4 = 550.
    return popup_width - 12 - 2 * list->frameWidth() - bar - 4;
}

void SearchBox::add_header(const QString& text) {
    QListWidget* list = popup_->list();
    auto* item = new QListWidgetItem(list);
    // Without flags, move_selection skips this row and choose_row ignores it.
    item->setFlags(Qt::NoItemFlags);
    auto* label = new QLabel(text, list);
    label->setObjectName(QStringLiteral("SearchGroupHeader"));
    item->setSizeHint(QSize(row_width(list, popup_->width()), label->sizeHint().height()));
    list->setItemWidget(item, label);
}

void SearchBox::add_note(const QString& text) {
    QListWidget* list = popup_->list();
    auto* item = new QListWidgetItem(list);
    item->setFlags(Qt::NoItemFlags);
    auto* label = new ElidedLabel(text, list);
    label->setObjectName(QStringLiteral("SearchNote"));
    item->setSizeHint(QSize(row_width(list, popup_->width()), label->sizeHint().height()));
    list->setItemWidget(item, label);
}

void SearchBox::add_hit(const QString& meta, const Excerpt& title, const Excerpt& excerpt,
                        const QVariant& target) {
    QListWidget* list = popup_->list();
    const QColor color = popup_->highlight_color();
    auto* item = new QListWidgetItem(list);
    item->setData(kTargetRole, target);
    // Only a hit with a target can be selected, so hits without one are passed over like headers.
    item->setFlags(target.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);

    auto* row = new QWidget(list);
    row->setObjectName(QStringLiteral("SearchHit"));
    // The row lets clicks through to the list, whose itemClicked leads to choose_row.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    auto* meta_label = new ElidedLabel(meta, row);
    meta_label->setObjectName(QStringLiteral("SearchHitMeta"));
    layout->addWidget(meta_label);
    layout->addWidget(rich_label(title.empty() ? QStringLiteral("(ohne Titel)")
                                               : highlighted_html(title, color),
                                 "SearchHitTitle", row));
    if (!excerpt.empty()) {
        layout->addWidget(rich_label(highlighted_html(excerpt, color), "SearchHitExcerpt", row));
    }
    const int width = row_width(list, popup_->width());
    // Polishing first makes style-sheet fonts and margins count in the measured height.
    row->ensurePolished();
    for (QLabel* l : row->findChildren<QLabel*>()) l->ensurePolished();
    // The height is taken for the fixed row width because the rich labels wrap.
    item->setSizeHint(QSize(width, layout->totalHeightForWidth(width)));
    list->setItemWidget(item, row);
}

void SearchBox::place_popup() {
    QWidget* win = popup_->parentWidget();
    // At most 580, less the margins on both sides, and never under 200; e.g. a 500-pixel window
    // gives 468, a 150-pixel one 200.
    const int width = std::max(200, std::min(kPopupWidth, win->width() - 2 * kMargin));
    const QPoint below = mapTo(win, QPoint(0, height() + 6));
    // Under the field, its right edge at the field's, inside the window.
    int x = below.x() + this->width() - width;
    // The std::max keeps the upper bound at or above kMargin, so clamp stays valid when the window
    // is narrower than the popup.
    x = std::clamp(x, kMargin, std::max(kMargin, win->width() - width - kMargin));
    QListWidget* list = popup_->list();
    int content = 0;
    for (int r = 0; r < list->count(); ++r) content += list->item(r)->sizeHint().height();
    // At least 120 pixels high, even when the field sits near the window's bottom.
    const int room = std::max(120, win->height() - below.y() - kMargin);
    // The content height plus the 12 pixels of layout margins, both frames and 2 more, capped by
    // the room below the field.
    const int height = std::min(room, content + 12 + 2 * list->frameWidth() + 2);
    popup_->setGeometry(x, below.y(), width, height);
}

void SearchBox::hide_popup() {
    // Safe to call when no popup exists yet.
    qApp->removeEventFilter(this);
    if (popup_) popup_->hide();
}

void SearchBox::move_selection(int step) {
    if (!popup_visible()) return;
    QListWidget* list = popup_->list();
    int row = list->currentRow();
    // Up with no current row starts past the end, so it lands on the last selectable hit.
    if (row < 0 && step < 0) row = list->count();
    // Skips rows that are not selectable; at either end the current row stays where it is.
    for (int r = row + step; r >= 0 && r < list->count(); r += step) {
        if (list->item(r)->flags() & Qt::ItemIsSelectable) {
            list->setCurrentRow(r);
            list->scrollToItem(list->item(r));
            return;
        }
    }
}

void SearchBox::choose_row(int row) {
    if (!popup_) return;
    QListWidgetItem* item = popup_->list()->item(row);
    if (!item || !(item->flags() & Qt::ItemIsSelectable)) return;
    const QVariantMap t = item->data(kTargetRole).toMap();
    // The popup is hidden before the signal fires, so it is already gone when receivers react.
    hide_popup();
    switch (static_cast<Kind>(t.value("kind").toInt())) {
    case Kind::Plan:
        emit plan_chosen(t.value("date").toDate());
        break;
    case Kind::Sequence:
        emit sequence_chosen(t.value("sequence").toLongLong(), t.value("entry").toLongLong());
        break;
    case Kind::Appointment:
        emit appointment_chosen(t.value("appointment").toLongLong());
        break;
    }
}

void SearchBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        if (popup_visible()) {
            move_selection(1);
        } else {
            // With the popup hidden, Down runs the search at once instead of waiting for the
            // pause.
            search_now();
        }
        return;
    case Qt::Key_Up:
        move_selection(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter searches first when the popup is hidden, and does nothing more if still no popup
        // appears.
        if (!popup_visible()) {
            search_now();
            if (!popup_visible()) return;
        }
        // With no current row, Enter takes the first selectable hit.
        if (popup_->list()->currentRow() < 0) move_selection(1);
        choose_row(popup_->list()->currentRow());
        return;
    case Qt::Key_Escape:
        // Escape first closes the popup and only clears the text on a second press.
        if (popup_visible()) {
            hide_popup();
        } else {
            clear();
        }
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void SearchBox::focusOutEvent(QFocusEvent* event) {
    // The field's own context menu takes the focus for a moment only.
    if (event->reason() != Qt::PopupFocusReason) hide_popup();
    QLineEdit::focusOutEvent(event);
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (popup_visible()) {
        // A press on any widget outside both the field and the popup hides the popup.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w != this && !isAncestorOf(w) && w != popup_ && !popup_->isAncestorOf(w)) {
                hide_popup();
            }
        } else if (event->type() == QEvent::Resize && watched == popup_->parentWidget()) {
            hide_popup();
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
