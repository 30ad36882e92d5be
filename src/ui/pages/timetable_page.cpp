#include "timetable_page.h"

#include "core/calendar.h"
#include "core/cell_look.h"
#include "core/store_timetable.h"
#include "core/plan_files.h"
#include "ui/guard.h"
#include "core/hours.h"
#include "ui/plan_editing.h"
#include "ui/dialogs/day_view_dialog.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/layout_changes.h"
#include "ui/widgets/modal.h"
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
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

void drop_choice(QListWidget* list) {
    const QSignalBlocker block(list);
    list->clearSelection();
    list->setCurrentItem(nullptr);
}

// A quiet veil on the dark grid: the day is visibly off, not a glaring block.
const CellColors FREE_DAY_LOOK{.fill = QColor(140, 150, 170, 26), .text = QColor(210, 220, 235, 110)};

std::optional<qint64> first_selected_id(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return items.first()->data(Qt::UserRole).toLongLong();
}

}  // namespace

// Per-drawing memo, so a full redraw reads each subject, class and weekday
// state once instead of once per cell.
struct TimetablePage::Lookups {
    CellLookCache cells;
    std::map<int, bool> free_days;
};

TimetablePage::TimetablePage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    week_ = current_iso_week();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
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

    connect(subject_list_, &QListWidget::itemSelectionChanged, this,
            [this] { selected_subject_id = first_selected_id(subject_list_); });
    connect(class_list_, &QListWidget::itemSelectionChanged, this,
            [this] { selected_class_id = first_selected_id(class_list_); });
    connect(clear_subject, &QPushButton::clicked, this, [this] {
        subject_list_->clearSelection();
        subject_list_->setCurrentItem(nullptr);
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

    auto* title = new QLabel(QStringLiteral("Stundenplan"), column);
    title->setProperty("role", "sectiontitle");
    col->addWidget(title);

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

    // Twelve hours in a small window: the rows keep their height and the
    // grid scrolls instead of squeezing them together.
    grid_scroll_ = new QScrollArea(column);
    grid_scroll_->setObjectName(QStringLiteral("timetable_scroll"));
    grid_scroll_->setFrameShape(QFrame::NoFrame);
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

QPushButton* TimetablePage::toolbar_button(const QString& text) const {
    for (QPushButton* b : toolbar_buttons_) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

TimetablePage::~TimetablePage() = default;

QPushButton* TimetablePage::cell_button(int weekday, int hour) const {
    const auto it = cells_.find({weekday, hour});
    return it == cells_.end() ? nullptr : it->second;
}

QLabel* TimetablePage::weekday_header(int weekday) const {
    const auto it = headers_.find(weekday);
    return it == headers_.end() ? nullptr : it->second;
}

CellColors TimetablePage::cell_colors(int weekday, int hour) const {
    const auto it = cells_.find({weekday, hour});
    return it == cells_.end() ? CellColors() : it->second->colors();
}

// ---------------------------------------------------------------- page protocol

// Everything is read again, but the widgets stay: the grid is built anew
// only when the lesson hours changed, and only cells whose text or look
// changed are touched.
void TimetablePage::refresh() {
    // Nothing written since the grid was drawn for this week: only the
    // choice in the lists goes, as at every visit.
    const Database::Version now = db_.version();
    if (drawn_ && drawn_->store == now && drawn_->year == week_.year &&
        drawn_->week == week_.week) {
        for (QListWidget* list : {subject_list_, class_list_}) drop_choice(list);
        selected_subject_id.reset();
        selected_class_id.reset();
        return;
    }
    drawn_.reset();  // until this drawing is complete
    rebuild_lists();
    const std::map<int, int> hours = TimetableStore(db_).get_hours_per_day();
    if (!grid_ || hours != grid_hours_) {
        build_grid(hours);
    } else {
        update_weekday_headers();
    }
    draw_all_cells();
    drawn_ = Drawn{now, week_.year, week_.week};
}

void TimetablePage::set_active_week(const IsoWeek& week) {
    const std::optional<Database::Version> current =
        drawn_ ? std::optional(drawn_->store) : std::nullopt;
    drawn_.reset();
    week_ = week;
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
    drop_choice(list);
    const QSignalBlocker block(list);
    const int n = static_cast<int>(records.size());
    while (list->count() > n) delete list->takeItem(list->count() - 1);
    for (int i = 0; i < n; ++i) {
        const Record& r = records[static_cast<size_t>(i)];
        QListWidgetItem* item = list->item(i);
        if (!item) item = new QListWidgetItem(list);
        if (item->text() == r.name && item->data(Qt::UserRole).toLongLong() == r.id) continue;
        item->setText(r.name);
        item->setData(Qt::UserRole, QVariant::fromValue(r.id));
        item->setToolTip(tooltip_text(r.name));
    }
}

}  // namespace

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
    grid_hours_ = hours;
    int rows = hours.empty() ? DEFAULT_HOURS_PER_DAY : 0;
    for (const auto& [day, count] : hours) rows = std::max(rows, drawn_hours(hours, day));
    rows = std::max(rows, 1);

    // A fresh layout: a reused grid keeps the row count of its largest build.
    if (grid_) {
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

    grid_->addWidget(new QLabel(grid_frame_), 0, 0);
    for (int d = 0; d < 5; ++d) {
        auto* header = new QLabel(WEEKDAYS.at(d), grid_frame_);
        header->setObjectName(QStringLiteral("TimetableWeekdayHeader"));
        header->setTextFormat(Qt::PlainText);
        header->setAlignment(Qt::AlignCenter);
        header->setProperty("role", "muted");
        header->setProperty("kind", "weekdayheader");
        grid_->addWidget(header, 0, d + 1);
        headers_[d] = header;
    }
    grid_->setColumnStretch(0, 0);
    for (int c = 1; c <= 5; ++c) grid_->setColumnStretch(c, 1);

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
            connect(cell, &QPushButton::clicked, this,
                    [this, d, h] { run_guarded(this, [&] { on_cell_clicked(d, h); }); });
            connect(cell, &QWidget::customContextMenuRequested, this, [this, d, h, cell] {
                run_guarded(this, [&] { show_cell_menu(d, h, cell); });
            });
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

TimetablePage::CellView TimetablePage::compute_cell(int weekday, int hour, Lookups& lookups) {
    const CellLook look = read_cell_look(db_, weekday, hour, week_, &lookups.cells);
    if (!look.has_subject) {
        auto free = lookups.free_days.find(weekday);
        if (free == lookups.free_days.end()) {
            free = lookups.free_days.emplace(weekday, is_school_free_weekday(weekday).first).first;
        }
        return {QString(), free->second ? FREE_DAY_LOOK : CellColors(), QString(), look.unread};
    }
    return {look.text,
            CellColors{.fill = QColor(look.background),
                       .fill2 = look.background2.isEmpty() ? QColor() : QColor(look.background2),
                       .edge = QColor(look.border),
                       .text = QColor(look.foreground)},
            look.class_name, look.unread};
}

void TimetablePage::apply_cell(TimetableCell* cell, const CellView& view) {
    cell->set_cell_text(view.text, view.class_name);
    cell->set_colors(view.colors);
    cell->set_unread(view.unread);
}

void TimetablePage::draw_cell(int weekday, int hour) {
    const auto it = cells_.find({weekday, hour});
    if (it == cells_.end() || !it->second->isEnabled()) return;
    Lookups lookups;
    const CellView view = compute_cell(weekday, hour, lookups);
    apply_cell(it->second, view);
}

void TimetablePage::draw_all_cells() {
    const auto snapshot = db_.read_snapshot();
    Lookups lookups;
    for (const auto& [slot, cell] : cells_) {
        if (!cell->isEnabled()) continue;
        const CellView view = compute_cell(slot.first, slot.second, lookups);
        apply_cell(cell, view);
    }
}

// ---------------------------------------------------------------- school-free days

QString TimetablePage::iso_date_for_weekday(int weekday) const {
    return iso_date(iso_week_monday(week_.year, week_.week).addDays(weekday));
}

std::pair<bool, QString> TimetablePage::is_school_free_weekday(int weekday) {
    std::pair<bool, QString> state{false, QString()};
    if (!run_silently(
            [&] { state = TimetableStore(db_).is_school_free(iso_date_for_weekday(weekday)); })) {
        return {false, QString()};
    }
    return state;
}

void TimetablePage::show_non_modal_info(const QString& title, const QString& text) {
    modal::information_nonmodal(window(), title, text);
}

void TimetablePage::show_locked_info(const QString& reason) {
    const QString r = reason.trimmed();
    QString text = QStringLiteral("Schulfrei");
    if (!r.isEmpty()) text += QStringLiteral(": ") + r;
    text += QStringLiteral(" – Bearbeitung ist gesperrt.");
    show_non_modal_info(QStringLiteral("Schulfrei"), text);
}

// ---------------------------------------------------------------- cell commands

void TimetablePage::on_cell_clicked(int weekday, int hour) {
    QPushButton* button = cell_button(weekday, hour);
    if (!button || !button->isEnabled()) return;
    const auto [is_free, reason] = is_school_free_weekday(weekday);
    if (is_free) {
        show_locked_info(reason);
        return;
    }
    if (selected_subject_id) {
        TimetableStore(db_).set_timetable_cell(weekday, hour, selected_subject_id,
                                               selected_class_id);
    } else {
        TimetableStore(db_).set_timetable_cell(weekday, hour, std::nullopt, std::nullopt);
    }
    draw_cell(weekday, hour);
}

void TimetablePage::show_cell_menu(int weekday, int hour, QPushButton* button) {
    if (!button || !button->isEnabled()) return;
    const auto [is_free, reason] = is_school_free_weekday(weekday);
    if (is_free) {
        show_locked_info(reason);
        return;
    }

    const PlanSlot slot{week_.year, week_.week, weekday, hour};
    std::optional<StoredPlan> stored;
    run_silently([&] { stored = load_plan_with_files(db_, slot); });

    QMenu menu(this);
    QAction* plan = menu.addAction(QStringLiteral("Stunde planen…"));
    QAction* move_on = menu.addAction(QStringLiteral("Stunde fällt aus – Planung verschieben"));
    QAction* move_back = menu.addAction(QStringLiteral("Planung zurückziehen"));
    menu.addSeparator();
    // Offered only where there is a plan, apart from the entries that keep
    // it, and never without a question: a slip must not cost a plan.
    QAction* unplan = nullptr;
    if (stored) {
        unplan = menu.addAction(QStringLiteral("Planung löschen…"));
        menu.addSeparator();
    }
    QAction* clear = menu.addAction(QStringLiteral("Fach aus dieser Stunde löschen"));
    menu.addSeparator();
    QAction* split = menu.addAction(QStringLiteral("Stunde teilen…"));
    QAction* unsplit = menu.addAction(QStringLiteral("Teilung entfernen"));
    bool has_split = false;
    run_silently(
        [&] { has_split = TimetableStore(db_).get_timetable_split(weekday, hour).has_value(); });
    unsplit->setEnabled(has_split);

    QAction* chosen = modal::exec_menu(menu, button->mapToGlobal(button->rect().bottomLeft()));
    if (!chosen) return;
    if (chosen == plan) {
        plan_lesson(weekday, hour);  // draws the cell itself
        return;
    }
    if (chosen == move_on || chosen == move_back) {
        // Plans of other weeks move too; the grid shows only this week's marks.
        const bool moved =
            chosen == move_on
                ? run_move_plans_on(this, db_, week_.year, week_.week, weekday, hour)
                : run_move_plans_back(this, db_, week_.year, week_.week, weekday, hour);
        if (moved) refresh();
        return;
    }
    if (chosen == unplan) {
        if (!confirm_plan_deletion(this, stored->plan.texts.title,
                                   int(stored->attachments.size()))) {
            return;
        }
        delete_plan(weekday, hour);
    } else if (chosen == clear) {
        TimetableStore(db_).set_timetable_cell(weekday, hour, std::nullopt, std::nullopt);
    } else if (chosen == split) {
        split_cell(weekday, hour);
    } else if (chosen == unsplit) {
        run_silently([&] { TimetableStore(db_).set_timetable_split(weekday, hour, std::nullopt); });
    }
    draw_cell(weekday, hour);
}

void TimetablePage::plan_lesson(int weekday, int hour) {
    const QString subject_name = read_cell_look(db_, weekday, hour, std::nullopt).subject_name;

    const PlanSlot slot{week_.year, week_.week, weekday, hour};
    if (edit_plan(this, db_, slot, subject_name)) draw_cell(weekday, hour);
}

void TimetablePage::delete_plan(int weekday, int hour) {
    delete_plan_with_files(db_, PlanSlot{week_.year, week_.week, weekday, hour});
}

void TimetablePage::split_cell(int weekday, int hour) {
    CellRecord cell;
    run_silently([&] { cell = TimetableStore(db_).get_timetable_cell_full(weekday, hour); });
    if (!cell.subject2_id) {
        run_silently(
            [&] { cell.subject2_id = TimetableStore(db_).get_timetable_split(weekday, hour); });
    }

    SplitTimetableDialog dialog(this, db_, weekday, hour, cell.subject_id, cell.subject2_id);
    dialog.set_save_handler([&](const SplitResult& result) {
        if (result.remove) {
            TimetableStore(db_).set_timetable_split(weekday, hour, std::nullopt);
            return true;
        }
        if (!result.subject1_id) {
            modal::information(&dialog, QStringLiteral("Hinweis"),
                               QStringLiteral("Bitte wähle mindestens ein Fach für „Fach 1“."));
            return false;
        }
        const std::optional<qint64> class_id = cell.class_id ? cell.class_id : selected_class_id;
        // A class that is gone must not cost the teacher her subjects.
        if (!run_silently([&] {
                TimetableStore(db_).set_timetable_cell(weekday, hour, result.subject1_id, class_id);
            })) {
            TimetableStore(db_).set_timetable_cell(weekday, hour, result.subject1_id);
        }
        TimetableStore(db_).set_timetable_split(weekday, hour, result.subject2_id);
        return true;
    });
    modal::exec_dialog(dialog);
}

// ---------------------------------------------------------------- toolbar

void TimetablePage::open_school_free_dialog() {
    SchoolFreeDialog dialog(
        window(), [this](int weekday) { return is_school_free_weekday(weekday); },
        [this](int weekday, bool is_free, const QString& reason) {
            try {
                TimetableStore(db_).set_school_free(iso_date_for_weekday(weekday), is_free, reason);
            } catch (const std::exception&) {
                show_non_modal_info(QStringLiteral("Schulfrei"),
                                    QStringLiteral("Konnte Schulfrei nicht speichern."));
                return false;
            }
            // Runs inside the dialog's event loop: nothing may escape from here.
            run_guarded(this, [&] {
                update_weekday_headers();
                draw_all_cells();
            });
            return true;
        });
    modal::exec_dialog(dialog);
}

void TimetablePage::open_day_view() {
    DayViewDialog dialog(db_, std::nullopt, this, week_);
    modal::exec_dialog(dialog);
}

void TimetablePage::print_week() { ::print_week(this, db_, week_); }

void TimetablePage::show_export_notice() {
    modal::information(this, QStringLiteral("Hinweis"),
                       QStringLiteral("Export ist in dieser Version noch nicht verfügbar."));
}

void TimetablePage::show_import_notice() {
    modal::information(this, QStringLiteral("Hinweis"),
                       QStringLiteral("Import ist in dieser Version noch nicht verfügbar."));
}
