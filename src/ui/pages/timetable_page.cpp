/*
 * Shows one week's lessons as a grid of five weekdays against lesson hours, with a sidebar of
 * subjects and classes whose selected ids the cell commands read. The constructor builds the
 * sidebar and the grid column once; refresh and reload reread the lists and the hours per day,
 * rebuild the grid only when those hours differ, and then draw_all_cells reloads the week, updates
 * the header and draws each enabled cell through compute_cell and apply_cell. drawn_ records the
 * database version and week of the last full drawing, so a reload with nothing written only drops
 * the list selections. With A/B weeks, variant_ and variant_chosen_ pick which grid is shown and
 * edited; when that is not the week's own, other_cells_ holds its cells. Button, cell and menu
 * commands all run inside run_guarded.
 */
#include "timetable_page.h"

#include "core/calendar.h"
#include "core/cell_look.h"
#include "core/store_timetable.h"
#include "core/plan_files.h"
#include "core/store_plans.h"
#include "ui/guard.h"
#include "core/hours.h"
#include "ui/plan_editing.h"
#include "ui/dialogs/day_view_dialog.h"
#include "ui/dialogs/timetable_dialogs.h"
#include "ui/dialogs/timetables_dialog.h"
#include "ui/dialogs/week_change_dialog.h"
#include "ui/widgets/carry_plans.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/pill_button.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/layout_changes.h"
#include "ui/modal.h"
#include "ui/widgets/move_plans.h"
#include "ui/widgets/print_week.h"
#include "ui/dialogs/school_free_dialog.h"
#include "ui/widgets/teacher_text.h"
#include "ui/dialogs/split_timetable_dialog.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/timetable_cell.h"
#include "ui/widgets/wrap_label.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Clears both the selection and the current item with signals blocked, so the itemSelectionChanged
// handlers do not run; callers reset selected_subject_id and selected_class_id themselves.
void drop_choice(QListWidget* list) {
    const QSignalBlocker block(list);
    list->clearSelection();
    list->setCurrentItem(nullptr);
}

// A quiet veil on the dark grid: the day is visibly off, not a glaring block.
const CellColors FREE_DAY_LOOK{.fill = QColor(140, 150, 170, 26), .text = QColor(210, 220, 235, 110)};

// Returns the id stored under Qt::UserRole of the first selected item, or nullopt when nothing is
// selected; the lists use SingleSelection, so there is at most one.
std::optional<qint64> first_selected_id(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return items.first()->data(Qt::UserRole).toLongLong();
}

// The section title as wide as its text while there is room, cut with "…"
// where there isn't: a long name must not push the A | B switch away.
class TitleLabel : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;
    // Reports QLabel's natural size for the full text rather than the elided one, so the layout
    // grants the whole title when it fits; the Preferred size policy still lets it shrink and
    // elide.
    QSize sizeHint() const override { return QLabel::sizeHint(); }
};

}  // namespace

// Per-drawing memo, so a full redraw reads each subject, class and weekday
// state once instead of once per cell.
struct TimetablePage::Lookups {
    // Passed to every cell_look call of one drawing.
    CellLookCache cells;
    // Weekday to school-free flag, filled on first need by compute_cell.
    std::map<int, bool> free_days;
};

// Starts at the current ISO week; nothing is read from the database until refresh or
// set_active_week.
TimetablePage::TimetablePage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    week_ = current_iso_week();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The sidebar has a fixed width; the timetable column takes all remaining space through its
    // stretch factor of 1.
    layout->addWidget(build_sidebar());
    layout->addWidget(build_timetable_column(), 1);
}

QWidget* TimetablePage::build_sidebar() {
    auto* sidebar = new Surface(this);
    sidebar->setObjectName(QStringLiteral("timetable_sidebar"));
    sidebar->setProperty("role", "timetable_sidebar");
    sidebar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* col = new QVBoxLayout(sidebar);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);

    // Hint texts with role "muted" get a WrapLabel so they wrap inside the narrow sidebar; titles
    // stay one-line QLabels.
    auto label = [sidebar](const QString& text, const char* role) {
        auto* l = qstrcmp(role, "muted") == 0 ? new WrapLabel(text, sidebar) : new QLabel(text, sidebar);
        l->setProperty("role", role);
        return l;
    };
    auto list = [sidebar] {
        auto* l = new QListWidget(sidebar);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setMinimumWidth(220);
        // Long names are cut with "…" and shown whole as tooltip.
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setTextElideMode(Qt::ElideRight);
        return l;
    };
    auto ghost = [sidebar](const QString& text) {
        auto* b = new QPushButton(text, sidebar);
        b->setProperty("role", "ghost");
        b->setAutoDefault(false);
        return b;
    };

    col->addWidget(label(QStringLiteral("Fächer"), "sectiontitle"));
    col->addWidget(
        label(QStringLiteral("Fach auswählen → dann im Stundenplan auf eine Zelle klicken."), "muted"));
    subject_list_ = list();
    col->addWidget(subject_list_, 1);
    QPushButton* clear_subject = ghost(QStringLiteral("Auswahl aufheben (→ Klick löscht)"));
    col->addWidget(clear_subject);

    col->addWidget(label(QStringLiteral("Klassen"), "sectiontitle"));
    col->addWidget(label(
        QStringLiteral("Optional: Klasse auswählen → Zelle zeigt z.B. „Deutsch 3a“."), "muted"));
    class_list_ = list();
    col->addWidget(class_list_, 1);
    QPushButton* clear_class = ghost(QStringLiteral("Klasse abwählen"));
    col->addWidget(clear_class);

    // These handlers keep the public selected ids in step with user clicks; drop_choice blocks
    // them, which is why reload and rebuild_lists reset the ids by hand.
    connect(subject_list_, &QListWidget::itemSelectionChanged, this,
            [this] { selected_subject_id = first_selected_id(subject_list_); });
    connect(class_list_, &QListWidget::itemSelectionChanged, this,
            [this] { selected_class_id = first_selected_id(class_list_); });
    connect(clear_subject, &QPushButton::clicked, this, [this] {
        subject_list_->clearSelection();
        subject_list_->setCurrentItem(nullptr);
        // Reset explicitly because clearSelection emits nothing when the list had no selection.
        selected_subject_id.reset();
    });
    connect(clear_class, &QPushButton::clicked, this, [this] {
        class_list_->clearSelection();
        class_list_->setCurrentItem(nullptr);
        selected_class_id.reset();
    });
    return sidebar;
}

QWidget* TimetablePage::build_timetable_column() {
    auto* column = new QWidget(this);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // With one timetable and no A/B weeks this is the plain title, as it
    // always was; its weeks show beside it when there are later ones. The
    // timetables' own commands sit on its right.
    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    title_ = new TitleLabel(QStringLiteral("Stundenplan"), column);
    title_->setObjectName(QStringLiteral("timetable_title"));
    title_->setProperty("role", "sectiontitle");
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    head->addWidget(title_);
    span_ = new QLabel(column);
    span_->setObjectName(QStringLiteral("timetable_span"));
    span_->setTextFormat(Qt::PlainText);
    span_->setProperty("role", "muted");
    span_->hide();
    head->addWidget(span_);
    head->addStretch(1);
    // Each entry pairs a button text with a member command; the loop below makes one ghost button
    // per entry, and toolbar_button later finds it by that exact text.
    const std::pair<QString, void (TimetablePage::*)()> timetable_tools[] = {
        {QStringLiteral("Neuer Stundenplan ab…"), &TimetablePage::new_timetable},
        {QStringLiteral("Stundenpläne…"), &TimetablePage::open_timetables},
    };
    for (const auto& [text, command] : timetable_tools) {
        auto* b = new QPushButton(text, column);
        b->setProperty("role", "ghost");
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, command] { run_guarded(this, [&] { (this->*command)(); }); });
        head->addWidget(b);
        toolbar_buttons_.append(b);
    }
    col->addLayout(head);

    auto* toolbar = new Surface(column);
    toolbar->setObjectName(QStringLiteral("timetable_toolbar"));
    toolbar->setProperty("role", "timetable_toolbar");
    auto* flow = new FlowLayout(toolbar, 0, 8);
    flow->setContentsMargins(10, 8, 10, 8);
    const std::pair<QString, void (TimetablePage::*)()> tools[] = {
        {QStringLiteral("Export…"), &TimetablePage::show_export_notice},
        {QStringLiteral("Import…"), &TimetablePage::show_import_notice},
        {QStringLiteral("Tag…"), &TimetablePage::open_day_view},
        {QStringLiteral("Schulfrei…"), &TimetablePage::open_school_free_dialog},
        {QStringLiteral("Woche drucken…"), &TimetablePage::print_week},
    };
    for (const auto& [text, command] : tools) {
        auto* b = new QPushButton(text, toolbar);
        b->setProperty("role", "ghost");
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, command] { run_guarded(this, [&] { (this->*command)(); }); });
        flow->addWidget(b);
        toolbar_buttons_.append(b);
    }
    col->addWidget(toolbar);

    // With A/B weeks the grid gets a switch: which week's lessons are shown
    // and edited. It starts at the letter of the active week.
    ab_box_ = new QWidget(column);
    ab_box_->setObjectName(QStringLiteral("timetable_ab"));
    auto* ab_row = new QHBoxLayout(ab_box_);
    ab_row->setContentsMargins(2, 0, 0, 0);
    ab_row->setSpacing(4);
    // Variant 0 is the A button and 1 the B button; ab_buttons_ is indexed by variant, and
    // ab_switch and update_header rely on that order.
    for (int v = 0; v < 2; ++v) {
        auto* b = new PillButton(v == 0 ? QStringLiteral("A") : QStringLiteral("B"), ab_box_);
        b->setToolTip(v == 0 ? QStringLiteral("Die A-Woche zeigen und bearbeiten")
                             : QStringLiteral("Die B-Woche zeigen und bearbeiten"));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, v] { run_guarded(this, [&] { choose_variant(v); }); });
        ab_row->addWidget(b);
        ab_buttons_[v] = b;
    }
    ab_label_ = new QLabel(ab_box_);
    ab_label_->setObjectName(QStringLiteral("timetable_ab_label"));
    ab_label_->setTextFormat(Qt::PlainText);
    ab_label_->setProperty("role", "muted");
    ab_row->addSpacing(8);
    ab_row->addWidget(ab_label_);
    ab_row->addStretch(1);
    flip_ = new QPushButton(ab_box_);
    flip_->setProperty("role", "ghost");
    flip_->setAutoDefault(false);
    connect(flip_, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { flip_week(); }); });
    ab_row->addWidget(flip_);
    // Stays hidden until update_header finds a week with A/B weeks.
    ab_box_->hide();
    col->addWidget(ab_box_);

    // Twelve hours in a small window: the rows keep their height and the
    // grid scrolls instead of squeezing them together.
    grid_scroll_ = new QScrollArea(column);
    grid_scroll_->setObjectName(QStringLiteral("timetable_scroll"));
    grid_scroll_->setFrameShape(QFrame::NoFrame);
    // Resizable content with the horizontal bar off makes the grid fit the width and scroll only
    // vertically; the stretch under grid_frame_ takes spare height so rows keep theirs.
    grid_scroll_->setWidgetResizable(true);
    grid_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(grid_scroll_);
    content->setObjectName(QStringLiteral("timetable_scroll_content"));
    auto* content_col = new QVBoxLayout(content);
    content_col->setContentsMargins(0, 0, 0, 0);
    grid_frame_ = new Surface(content);
    grid_frame_->setObjectName(QStringLiteral("timetable_grid"));
    grid_frame_->setProperty("role", "timetable_grid");
    content_col->addWidget(grid_frame_, 0, Qt::AlignTop);
    content_col->addStretch(1);
    grid_scroll_->setWidget(content);
    col->addWidget(grid_scroll_, 1);
    return column;
}

// Linear search by exact text, ellipsis included; returns nullptr when no button carries it.
QPushButton* TimetablePage::toolbar_button(const QString& text) const {
    for (QPushButton* b : toolbar_buttons_) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

TimetablePage::~TimetablePage() = default;

// Weekdays are 0 to 4 and hours 1 to rows_; any other pair, or a call before the grid exists,
// yields nullptr.
QPushButton* TimetablePage::cell_button(int weekday, int hour) const {
    const auto it = cells_.find({weekday, hour});
    return it == cells_.end() ? nullptr : it->second;
}

QLabel* TimetablePage::weekday_header(int weekday) const {
    const auto it = headers_.find(weekday);
    return it == headers_.end() ? nullptr : it->second;
}

// A slot outside the grid gives a default-constructed CellColors.
CellColors TimetablePage::cell_colors(int weekday, int hour) const {
    const auto it = cells_.find({weekday, hour});
    return it == cells_.end() ? CellColors() : it->second->colors();
}

QString TimetablePage::cell_note(int weekday, int hour) const {
    const auto it = cells_.find({weekday, hour});
    return it == cells_.end() ? QString() : it->second->note();
}

// Only variants 0 and 1 exist; anything else yields nullptr instead of indexing past the array.
QPushButton* TimetablePage::ab_switch(int variant) const {
    return variant == 0 || variant == 1 ? ab_buttons_[variant] : nullptr;
}

QPushButton* TimetablePage::flip_button() const { return flip_; }

// ---------------------------------------------------------------- page protocol

// Everything is read again, but the widgets stay: the grid is built anew
// only when the lesson hours changed, and only cells whose text or look
// changed are touched.
void TimetablePage::refresh() {
    // A visit: the question about a past timetable is asked once per visit.
    past_confirmed_.clear();
    // A chosen A/B variant is dropped here, and drawn_ is cleared so reload cannot take its
    // shortcut with the grid still showing the other letter.
    if (variant_chosen_) {
        // The switch goes back to the week's letter: the grid shown changes.
        variant_chosen_ = false;
        drawn_.reset();
    }
    reload();
}

void TimetablePage::reload() {
    // Nothing written since the grid was drawn for this week: only the
    // choice in the lists goes, as at every visit.
    const Database::Version now = db_.version();
    // Shortcut only when the database version and the year and week all match the last completed
    // drawing.
    if (drawn_ && drawn_->store == now && drawn_->year == week_.year &&
        drawn_->week == week_.week) {
        for (QListWidget* list : {subject_list_, class_list_}) drop_choice(list);
        selected_subject_id.reset();
        selected_class_id.reset();
        return;
    }
    // If anything below fails, drawn_ stays empty and the next reload draws everything again.
    drawn_.reset();  // until this drawing is complete
    rebuild_lists();
    const std::map<int, int> hours = TimetableStore(db_).get_hours_per_day();
    // A new grid only when none exists or the hours per day differ; otherwise only the headers,
    // since school-free days may have changed. The cells are redrawn in both cases.
    if (!grid_ || hours != grid_hours_) {
        build_grid(hours);
    } else {
        update_weekday_headers();
    }
    draw_all_cells();
    drawn_ = Drawn{now, week_.year, week_.week};
}

// Keeps the version the display was current for, so lists and grid need not be reread after moving
// weeks.
void TimetablePage::set_active_week(const IsoWeek& week) {
    const std::optional<Database::Version> current =
        drawn_ ? std::optional(drawn_->store) : std::nullopt;
    drawn_.reset();
    week_ = week;
    // A new week shows its own letter, not a variant chosen for the previous one.
    variant_chosen_ = false;
    draw_all_cells();
    update_weekday_headers();
    // Lists and grid were current and still are: only the week's cells changed.
    if (current && *current == db_.version()) drawn_ = Drawn{*current, week.year, week.week};
}

namespace {

// Makes the list show these entries (id, name) in this order, without a
// selection. Entries that are already right stay as they are.
template <typename Record>
void show_entries(QListWidget* list, const std::vector<Record>& records) {
    // Example: the list holds Deutsch, Mathe, Kunst and the records are Deutsch, Musik: Kunst is
    // deleted, Deutsch is left untouched and Mathe is rewritten as Musik with its id and tooltip.
    drop_choice(list);
    const QSignalBlocker block(list);
    const int n = static_cast<int>(records.size());
    while (list->count() > n) delete list->takeItem(list->count() - 1);
    for (int i = 0; i < n; ++i) {
        const Record& r = records[static_cast<size_t>(i)];
        QListWidgetItem* item = list->item(i);
        if (!item) item = new QListWidgetItem(list);
        // Items already carrying the right name and id are skipped, so their text and tooltip are
        // not set again.
        if (item->text() == r.name && item->data(Qt::UserRole).toLongLong() == r.id) continue;
        item->setText(r.name);
        item->setData(Qt::UserRole, QVariant::fromValue(r.id));
        item->setToolTip(tooltip_text(r.name));
    }
}

}  // namespace

// Selections were dropped with signals blocked, so the selected ids are cleared by hand
// afterwards.
void TimetablePage::rebuild_lists() {
    const std::vector<SubjectRecord> subjects = TimetableStore(db_).list_subjects();
    const std::vector<ClassRecord> classes = TimetableStore(db_).list_classes();
    show_entries(subject_list_, subjects);
    show_entries(class_list_, classes);
    selected_subject_id.reset();
    selected_class_id.reset();
}

// ---------------------------------------------------------------- grid

void TimetablePage::build_grid(const std::map<int, int>& hours) {
    // Example: empty hours give DEFAULT_HOURS_PER_DAY rows; otherwise rows is the largest
    // drawn_hours over the days present, and never below 1.
    grid_hours_ = hours;
    int rows = hours.empty() ? DEFAULT_HOURS_PER_DAY : 0;
    for (const auto& [day, count] : hours) rows = std::max(rows, drawn_hours(hours, day));
    rows = std::max(rows, 1);

    // A fresh layout: a reused grid keeps the row count of its largest build.
    if (grid_) {
        // Every item is taken out and its widget passed to discard; the layout itself is then
        // deleted, because grid_frame_ takes a new QGridLayout only once it has none.
        while (QLayoutItem* item = grid_->takeAt(0)) {
            discard(item->widget());
            delete item;
        }
        delete grid_;
    }
    cells_.clear();
    headers_.clear();
    rows_ = rows;

    grid_ = new QGridLayout(grid_frame_);
    grid_->setContentsMargins(12, 12, 12, 12);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(12);
    grid_->setAlignment(Qt::AlignTop);

    // An empty label fills the top-left corner above the hour numbers.
    grid_->addWidget(new QLabel(grid_frame_), 0, 0);
    for (int d = 0; d < 5; ++d) {
        // Weekday d goes into column d + 1, leaving column 0 for the hour numbers.
        auto* header = new QLabel(WEEKDAYS.at(d), grid_frame_);
        header->setObjectName(QStringLiteral("TimetableWeekdayHeader"));
        header->setTextFormat(Qt::PlainText);
        header->setAlignment(Qt::AlignCenter);
        header->setProperty("role", "muted");
        header->setProperty("kind", "weekdayheader");
        grid_->addWidget(header, 0, d + 1);
        headers_[d] = header;
    }
    // The hour-number column keeps its own width; the five day columns share the rest equally.
    grid_->setColumnStretch(0, 0);
    for (int c = 1; c <= 5; ++c) grid_->setColumnStretch(c, 1);

    // Hour h sits in grid row h, below the header row 0.
    for (int h = 1; h <= rows; ++h) {
        auto* hour_label = new QLabel(QString::number(h), grid_frame_);
        hour_label->setObjectName(QStringLiteral("TimetableHourLabel"));
        hour_label->setAlignment(Qt::AlignCenter);
        hour_label->setProperty("role", "muted");
        hour_label->setProperty("kind", "hourlabel");
        hour_label->setMinimumWidth(26);
        grid_->addWidget(hour_label, h, 0);
        for (int d = 0; d < 5; ++d) {
            auto* cell = new TimetableCell(grid_frame_);
            // d and h are captured by value, so each cell reports its own slot; the menu also gets
            // the cell for placement.
            connect(cell, &QPushButton::clicked, this,
                    [this, d, h] { run_guarded(this, [&] { on_cell_clicked(d, h); }); });
            connect(cell, &QWidget::customContextMenuRequested, this, [this, d, h, cell] {
                run_guarded(this, [&] { show_cell_menu(d, h, cell); });
            });
            // Days missing from the hours map use every row; days present disable cells beyond
            // their drawn_hours, and disabled cells are never drawn.
            const int day_hours = hours.count(d) ? drawn_hours(hours, d) : rows;
            if (h > day_hours) cell->setEnabled(false);
            grid_->addWidget(cell, h, d + 1);
            cells_[{d, h}] = cell;
        }
    }
    update_weekday_headers();
}

void TimetablePage::update_weekday_headers() {
    for (auto& [d, header] : headers_) {
        // Example: a free Wednesday with reason "Wandertag" shows its name with a ✖ on a second
        // line and the tooltip "Schulfrei: Wandertag"; without a reason the tooltip is just
        // "Schulfrei".
        const auto [is_free, reason] = is_school_free_weekday(d);
        QString text = WEEKDAYS.at(d);
        QString tip;
        if (is_free) {
            text += QStringLiteral("\n✖");
            const QString r = reason.trimmed();
            tip = r.isEmpty() ? QStringLiteral("Schulfrei") : tooltip_text(QStringLiteral("Schulfrei: ") + r);
        }
        // Only what changed: a label told its wrapping lays out again.
        if (header->text() != text) header->setText(text);
        if (header->toolTip() != tip) header->setToolTip(tip);
        if (header->wordWrap() != is_free) header->setWordWrap(is_free);
        if (header->alignment() != Qt::AlignCenter) header->setAlignment(Qt::AlignCenter);
    }
}

// ---------------------------------------------------------------- the week's lessons

void TimetablePage::load_week() {
    // The week's lessons and the list of all timetables are read together, so the span beside the
    // title matches the week shown.
    TimetableCalendar calendar(db_);
    shown_ = calendar.week(week_);
    timetables_ = calendar.timetables();
    // Without A/B weeks only variant 0 exists and any earlier choice is dropped; with them the
    // switch follows the week's own variant unless the user chose one.
    if (shown_->ab == AbWeek::None) {
        variant_ = 0;
        variant_chosen_ = false;
    } else if (!variant_chosen_) {
        variant_ = shown_->grid.variant;
    }
    other_cells_.clear();
    // The other grid's cells are read only when the switch points away from the week's own grid.
    if (!shows_week()) other_cells_ = TimetableStore(db_).grid_cells(edit_grid());
}

// Empty grid before anything is loaded; without A/B weeks the variant is always 0.
TimetableGrid TimetablePage::edit_grid() const {
    if (!shown_) return {};
    return {shown_->timetable.id, shown_->ab == AbWeek::None ? 0 : variant_};
}

// True before anything is loaded, so shown_cell and compute_cell then use the week's own cells.
bool TimetablePage::shows_week() const { return !shown_ || edit_grid() == shown_->grid; }

// A slot missing from the other grid reads as an empty CellRecord.
CellRecord TimetablePage::shown_cell(int weekday, int hour) const {
    if (!shown_) return {};
    if (shows_week()) return shown_->cell(weekday, hour);
    const auto found = other_cells_.find({weekday, hour});
    return found == other_cells_.end() ? CellRecord{} : found->second;
}

void TimetablePage::update_header() {
    if (!shown_) return;
    const TimetableInfo& t = shown_->timetable;
    const QString title = timetable_title(t);
    if (title_->text() != title) title_->setText(title);
    QString span;
    // Example: if the next timetable starts in KW 10, the span reads "bis" followed by KW 9 as
    // timetable_week formats it; with no later timetable the label is hidden.
    if (const std::optional<IsoWeek> end = next_first_week(timetables_, t.id)) {
        span = QStringLiteral("bis ") + timetable_week(shift_iso_week(*end, -1));
    }
    span_->setText(span);
    span_->setVisible(!span.isEmpty());
    const bool ab = shown_->ab != AbWeek::None;
    ab_box_->setVisible(ab);
    if (ab) {
        // Example: KW 14 as a flipped A week reads "KW 14 ist eine" plus shown_->ab_label() and "
        // (umgestellt)"; while B is chosen the note on the B week being shown and edited follows.
        QString letter = QStringLiteral("KW %1 ist eine %2").arg(week_.week).arg(shown_->ab_label());
        if (shown_->ab_flipped) letter += QStringLiteral(" (umgestellt)");
        if (!shows_week()) {
            letter += variant_ == 1 ? QStringLiteral(" · gezeigt und bearbeitet: B-Woche")
                                    : QStringLiteral(" · gezeigt und bearbeitet: A-Woche");
        }
        ab_label_->setText(letter);
        for (int v = 0; v < 2; ++v) ab_buttons_[v]->set_active(variant_ == v);
        // The button always offers the other letter than the week's current one.
        flip_->setText(shown_->ab == AbWeek::A ? QStringLiteral("Diese Woche als B-Woche")
                                               : QStringLiteral("Diese Woche als A-Woche"));
    }
}

// Plan marks and one-week changes belong to the week's own grid only, so plan_week is nullopt
// whenever the switch shows the other grid.
TimetablePage::CellView TimetablePage::compute_cell(int weekday, int hour, Lookups& lookups) {
    const bool own_week = shows_week();
    const CellRecord cell = shown_cell(weekday, hour);
    // The other letter's grid is not this week's: no plan marks, no changes.
    const std::optional<IsoWeek> plan_week = own_week ? std::optional(week_) : std::nullopt;
    const CellLook look = cell_look(db_, cell, weekday, hour, plan_week, &lookups.cells);
    QString note;
    const std::optional<CellRecord> regular =
        own_week && shown_ ? shown_->regular(weekday, hour) : std::nullopt;
    // regular holds the normal lesson only where this week has a one-week change. Example: KW 12,
    // usually Deutsch, now empty gives "Nur KW 12: fällt aus (statt …)" with Deutsch's subject
    // line.
    if (regular) {
        const QString lead = QStringLiteral("Nur KW %1: ").arg(week_.week);
        const QString was =
            regular->subject_id
                ? cell_look(db_, *regular, weekday, hour, std::nullopt, &lookups.cells).subject_line
                : QString();
        if (!look.has_subject) {
            note = was.isEmpty() ? lead + QStringLiteral("fällt aus")
                                 : lead + QStringLiteral("fällt aus (statt %1)").arg(was);
        } else {
            note = was.isEmpty() ? lead + QStringLiteral("zusätzlich (sonst frei)")
                                 : lead + QStringLiteral("statt %1").arg(was);
        }
    }
    // An empty cell is drawn blank, or as "fällt aus" when its regular lesson dropped out this
    // week; on a school-free day it takes the muted FREE_DAY_LOOK.
    if (!look.has_subject) {
        auto free = lookups.free_days.find(weekday);
        if (free == lookups.free_days.end()) {
            // The school-free query runs once per weekday per drawing; later cells of the same day
            // read the memo.
            free = lookups.free_days.emplace(weekday, is_school_free_weekday(weekday).first).first;
        }
        QString text;
        if (regular) {
            // A lesson that falls out keeps its plan: the mark says so.
            bool planned = false;
            // If the plan lookup fails, planned stays false and the mark is left out.
            run_silently([&] {
                planned = PlanStore(db_).get_plan({week_.year, week_.week, weekday, hour}).has_value();
            });
            text = QStringLiteral("fällt aus") + (planned ? PLAN_MARK : QString());
        }
        return {text, free->second ? FREE_DAY_LOOK : CellColors(), QString(), look.unread, note};
    }
    // A second fill colour is set only when the look names one; an empty string leaves it invalid.
    return {look.text,
            CellColors{.fill = QColor(look.background),
                       .fill2 = look.background2.isEmpty() ? QColor() : QColor(look.background2),
                       .edge = QColor(look.border),
                       .text = QColor(look.foreground)},
            look.class_name, look.unread, note};
}

// Text, colours, unread marker and note are set on every call, whether or not they changed.
void TimetablePage::apply_cell(TimetableCell* cell, const CellView& view) {
    cell->set_cell_text(view.text, view.class_name);
    cell->set_colors(view.colors);
    cell->set_unread(view.unread);
    cell->set_note(view.note);
}

void TimetablePage::draw_cell(int weekday, int hour) {
    // A change may move more than this cell's lesson (the timetable's title
    // after a rename, the week's letter): the week is read anew.
    load_week();
    update_header();
    const auto it = cells_.find({weekday, hour});
    // The header is already updated even when the slot is missing or disabled and no cell is
    // drawn.
    if (it == cells_.end() || !it->second->isEnabled()) return;
    // A fresh memo per single-cell draw, so nothing stale from an earlier drawing is reused.
    Lookups lookups;
    const CellView view = compute_cell(weekday, hour, lookups);
    apply_cell(it->second, view);
}

void TimetablePage::draw_all_cells() {
    // The snapshot object stays alive until the last cell is drawn.
    const auto snapshot = db_.read_snapshot();
    load_week();
    update_header();
    Lookups lookups;
    for (const auto& [slot, cell] : cells_) {
        // Disabled cells lie beyond their day's hours and keep their empty look.
        if (!cell->isEnabled()) continue;
        const CellView view = compute_cell(slot.first, slot.second, lookups);
        apply_cell(cell, view);
    }
}

void TimetablePage::choose_variant(int variant) {
    // Ignored without a loaded week, without A/B weeks, or for a variant other than 0 or 1.
    if (!shown_ || shown_->ab == AbWeek::None || (variant != 0 && variant != 1)) return;
    variant_ = variant;
    // Choosing the week's own letter counts as no choice, so the switch goes back to following the
    // week.
    variant_chosen_ = variant != shown_->grid.variant;
    draw_all_cells();
}

void TimetablePage::flip_week() {
    if (!shown_ || shown_->ab == AbWeek::None) return;
    // Toggles the stored flip for this week only; the choice is dropped so the switch follows the
    // new letter.
    TimetableStore(db_).set_week_flipped(week_, !shown_->ab_flipped);
    variant_chosen_ = false;
    draw_all_cells();
}

// ---------------------------------------------------------------- school-free days

QString TimetablePage::iso_date_for_weekday(int weekday) const {
    // Weekday 0 is Monday, so weekday 2 gives the Wednesday of week_.
    return iso_date(iso_week_monday(week_.year, week_.week).addDays(weekday));
}

std::pair<bool, QString> TimetablePage::is_school_free_weekday(int weekday) {
    std::pair<bool, QString> state{false, QString()};
    // A failed lookup counts as a normal school day with no reason.
    if (!run_silently(
            [&] { state = TimetableStore(db_).is_school_free(iso_date_for_weekday(weekday)); })) {
        return {false, QString()};
    }
    return state;
}

void TimetablePage::show_non_modal_info(const QString& title, const QString& text) {
    // Parented to the top-level window and not modal.
    modal::information_nonmodal(window(), title, text);
}

// ---------------------------------------------------------------- timetables over time

void TimetablePage::go_to_week(const IsoWeek& week) {
    // The window moves every page that follows the week, this one included.
    if (isSignalConnected(QMetaMethod::fromSignal(&Page::week_wanted))) {
        emit week_wanted(week);
    } else {
        // With no listener to week_wanted, only this page moves.
        set_active_week(week);
    }
}

void TimetablePage::new_timetable() {
    TimetableCalendar calendar(db_);
    // The dialog gets a function naming the timetable in force at any week; it captures calendar
    // by reference, which lives until this method returns.
    NewTimetableDialog dialog(this, week_, [&calendar](const IsoWeek& w) {
        return timetable_title(calendar.timetable_of(w));
    });
    std::optional<qint64> created;
    IsoWeek first;
    // The handler stores the new id and first week and always accepts; a cancel leaves created
    // empty and ends the method.
    dialog.set_save_handler([&](const NewTimetableInput& in) {
        created = TimetableStore(db_).add_timetable(in.first, in.name, in.copy_in_force);
        first = in.first;
        return true;
    });
    if (modal::exec_dialog(dialog) != QDialog::Accepted || !created) return;
    // Plans of its weeks whose lesson is another one now may follow their
    // class and subject; asked only when there are such plans.
    offer_carry_plans(this, db_, *created);
    // She goes on with the new timetable: shown where it holds.
    variant_chosen_ = false;
    // If the current week now belongs to the new timetable it is redrawn here; otherwise the
    // display moves to the new timetable's first week.
    if (TimetableCalendar(db_).timetable_of(week_).id == *created) {
        draw_all_cells();
    } else {
        go_to_week(first);
    }
}

void TimetablePage::open_timetables() {
    TimetablesDialog dialog(this, db_, week_);
    modal::exec_dialog(dialog);
    // Whatever was renamed, moved or deleted: the week may have another
    // timetable now.
    variant_chosen_ = false;
    // Redrawn whatever the dialog's result, since any of its changes may alter the current week's
    // timetable.
    draw_all_cells();
}
