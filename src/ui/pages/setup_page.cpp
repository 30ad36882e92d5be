/*
 * Builds the setup page and keeps it in step with the timetable store: classes, subjects with
 * their colours, a count of lessons for each weekday, and a card for school-free days. Every
 * button and Enter press runs its handler inside run_guarded. Each handler reads or writes through
 * a fresh TimetableStore over the shared Database and then calls refresh to redraw. refresh
 * refills both lists and the school-free card on every call, but fills the hour selectors only
 * until one fill succeeds. Each hour selector keeps the count last known to be stored in its
 * "shown" property, so a failed write can put that count back.
 */
#include "setup_page.h"
#include "core/store_timetable.h"

#include "core/calendar.h"
#include "ui/guard.h"
#include "core/hours.h"
#include "ui/pages/school_free_card.h"
#include "ui/widgets/card.h"
#include "ui/modal.h"
#include "ui/widgets/page_scroll.h"
#include "ui/widgets/row_list.h"
#include "ui/dialogs/subject_color_dialog.h"
#include "ui/widgets/wheel_guard.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Puts German low-high quotation marks around a name for the confirmation and information texts.
QString quoted(const QString& name) { return QStringLiteral("„") + name + QStringLiteral("“"); }

}  // namespace

SetupPage::SetupPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    // The page scrolls rather than forcing the window taller than a small
    // laptop screen when the window is at its minimum height.
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    // The content follows the width of the viewport and scrolls only vertically, so narrow windows
    // squeeze the cards instead of scrolling sideways.
    auto* scroll = new PageScroll(this);
    scroll->setObjectName(QStringLiteral("SetupScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("SetupContent"));
    scroll->setWidget(content);
    page_layout->addWidget(scroll);

    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(14);

    auto* header = new Card(content);
    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Setup"), header);
    title->setProperty("role", "h1");
    title_row->addWidget(title);
    title_row->addStretch(1);
    header->body()->addLayout(title_row);
    auto* subtitle =
        new QLabel(QStringLiteral("Klassen, Fächer (Farben) und Stunden pro Tag."), header);
    subtitle->setProperty("role", "muted");
    header->body()->addWidget(subtitle);
    root->addWidget(header);

    auto* outer = new Card(content);
    auto* panel = new Surface(outer);
    panel->setProperty("role", "panel");
    auto* columns = new QHBoxLayout(panel);
    columns->setContentsMargins(14, 14, 14, 14);
    columns->setSpacing(14);

    auto* left = new QVBoxLayout();
    left->setSpacing(14);
    // Every card is built inside the panel it is shown in: a widget built
    // without a parent is styled again, with all its children, when a layout
    // moves it in, and that was a sixth of the start.
    left->addWidget(build_class_card(panel), 1);
    left->addWidget(build_hours_card(panel), 0);
    left->addStretch();
    // The stretch factors 1 and 2 give the left column a third of the spare width and the right
    // column two thirds.
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    right->addWidget(build_subject_card(panel), 1);
    // Kept as a member because refresh passes on to it; the other cards are reached only through
    // their list and field members.
    school_free_card_ = new SchoolFreeCard(db_, panel);
    right->addWidget(school_free_card_, 0);
    columns->addLayout(right, 2);

    outer->body()->addWidget(panel);
    root->addWidget(outer, 1);
}

QWidget* SetupPage::build_class_card(QWidget* parent) {
    auto* card = new Card(parent, 12);
    // The class card expands and takes the left column's spare height, while the hours card below
    // uses Maximum and stays at its natural height.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* title = new QLabel(QStringLiteral("Klassen"), card);
    title->setProperty("role", "sectiontitle");
    card->body()->addWidget(title);

    auto* row = new QHBoxLayout();
    class_edit_ = new QLineEdit(card);
    class_edit_->setObjectName(QStringLiteral("class_name"));
    class_edit_->setPlaceholderText(QStringLiteral("z.B. 1a"));
    auto* add = new QPushButton(QStringLiteral("Hinzufügen"), card);
    add->setObjectName(QStringLiteral("class_add"));
    add->setProperty("role", "primary");
    connect(add, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { add_class_clicked(); }); });
    // Enter in the field adds, as the button does.
    connect(class_edit_, &QLineEdit::returnPressed, add, &QPushButton::click);
    row->addWidget(class_edit_, 1);
    row->addWidget(add);
    card->body()->addLayout(row);

    // One trash button per row, so button_clicked always reports index 0 here, and the lambda
    // below ignores it and uses only the row id.
    class_list_ = new RowList({{QStringLiteral("Klasse"), RowList::Column::Name},
                               {QStringLiteral("Aktionen"), RowList::Column::Buttons, 80}},
                              {{LineIcon::Trash, QStringLiteral("Klasse löschen")}},
                              {.row_height = 36, .button_size = 26, .icon_size = 14, .button_gap = 0}, card);
    class_list_->setObjectName(QStringLiteral("class_list"));
    class_list_->setAccessibleName(QStringLiteral("Klassen"));
    connect(class_list_, &RowList::button_clicked, this, [this](int, qint64 id) {
        run_guarded(this, [&] { delete_class_clicked(id); });
    });
    card->body()->addWidget(class_list_, 1);
    return card;
}

QWidget* SetupPage::build_hours_card(QWidget* parent) {
    auto* card = new Card(parent, 12);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* title = new QLabel(QStringLiteral("Stunden pro Tag"), card);
    title->setProperty("role", "sectiontitle");
    card->body()->addWidget(title);

    // The weekday rows sit close together, 2 pixels apart, not card-spaced.
    auto* rows = new QVBoxLayout();
    rows->setSpacing(0);
    // The items are the numbers 0 to MAX_HOURS_PER_DAY in order, so a combo's index equals its
    // hour count. For example, index 5 is "5". fill_hours and hours_chosen rely on this and use
    // indexes and counts interchangeably.
    for (int day = 0; day < WEEKDAYS.size(); ++day) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(WEEKDAYS.at(day), card);
        label->setMinimumWidth(90);
        auto* combo = new QComboBox(card);
        combo->setObjectName(QStringLiteral("hours_%1").arg(day));
        combo->setEditable(false);
        combo->setFixedWidth(64);
        QStringList numbers;
        for (int n = 0; n <= MAX_HOURS_PER_DAY; ++n) numbers << QString::number(n);
        combo->addItems(numbers);
        // Until the store has been read, each combo shows the default, and "shown" records that as
        // the value taken to be stored.
        combo->setCurrentIndex(DEFAULT_HOURS_PER_DAY);
        combo->setProperty("shown", DEFAULT_HOURS_PER_DAY);
        take_wheel_only_with_focus(combo);
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, day, combo](int index) { hours_chosen(day, combo, index); });
        hour_combos_.push_back(combo);
        row->addWidget(label);
        row->addWidget(combo);
        row->addStretch(1);
        rows->addLayout(row);
        rows->addSpacing(2);
    }
    card->body()->addLayout(rows);

    auto* note = new QLabel(QStringLiteral("Hinweis: Der Stundenplan passt sich automatisch an."), card);
    note->setProperty("role", "muted");
    card->body()->addWidget(note);
    return card;
}

QWidget* SetupPage::build_subject_card(QWidget* parent) {
    auto* card = new Card(parent, 12);
    auto* title = new QLabel(QStringLiteral("Fächer"), card);
    title->setProperty("role", "sectiontitle");
    card->body()->addWidget(title);

    auto* row = new QHBoxLayout();
    subject_edit_ = new QLineEdit(card);
    subject_edit_->setObjectName(QStringLiteral("subject_name"));
    subject_edit_->setPlaceholderText(QStringLiteral("z.B. Mathe"));
    auto* add = new QPushButton(QStringLiteral("Hinzufügen"), card);
    add->setObjectName(QStringLiteral("subject_add"));
    add->setProperty("role", "primary");
    connect(add, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { add_subject_clicked(); }); });
    connect(subject_edit_, &QLineEdit::returnPressed, add, &QPushButton::click);
    row->addWidget(subject_edit_, 1);
    row->addWidget(add);
    card->body()->addLayout(row);

    subject_list_ = new RowList({{QStringLiteral("Fach"), RowList::Column::Name},
                                 {QStringLiteral("Farbe"), RowList::Column::Swatch, 110},
                                 {QStringLiteral("Aktionen"), RowList::Column::Buttons, 110}},
                                {{LineIcon::Palette, QStringLiteral("Farben bearbeiten")},
                                 {LineIcon::Trash, QStringLiteral("Fach löschen")}},
                                {.row_height = 34, .button_size = 28, .icon_size = 16, .button_gap = 10},
                                card);
    subject_list_->setObjectName(QStringLiteral("subject_list"));
    subject_list_->setAccessibleName(QStringLiteral("Fächer"));
    // Index 0 is the palette button, the first in the button list. Any other index is the trash
    // button.
    connect(subject_list_, &RowList::button_clicked, this, [this](int which, qint64 id) {
        run_guarded(this, [&] {
            if (which == 0) {
                edit_colors_clicked(id);
            } else {
                delete_subject_clicked(id);
            }
        });
    });
    card->body()->addWidget(subject_list_, 1);
    return card;
}

void SetupPage::refresh() {
    // The selectors show the store once; later refreshes leave what the
    // teacher sees alone (a write that fails puts the stored value back).
    // An unreadable count leaves the selectors on the default, and the
    // classes and subjects still show.
    if (!hours_shown_) hours_shown_ = run_silently([&] { fill_hours(); });
    // Unlike the hour selectors, both lists are reread on every refresh, so added or deleted
    // records appear at once.
    fill_class_list();
    fill_subject_list();
    school_free_card_->refresh();
}

void SetupPage::fill_hours() {
    // drawn_hours picks each weekday's count out of this map, and the count is used directly as
    // the combo index.
    const std::map<int, int> hours = TimetableStore(db_).get_hours_per_day();
    for (int day = 0; day < static_cast<int>(hour_combos_.size()); ++day) {
        QComboBox* combo = hour_combos_[static_cast<size_t>(day)];
        // Filling is no choice of the teacher: it writes nothing.
        const QSignalBlocker block(combo);
        const int value = drawn_hours(hours, day);
        combo->setCurrentIndex(value);
        combo->setProperty("shown", value);
    }
}

void SetupPage::hours_chosen(int day, QComboBox* combo, int index) {
    // An index of -1 means the combo has no current item, so there is no count to store.
    if (index < 0) return;
    if (run_guarded(this, [&] { TimetableStore(db_).set_hours_for_day(day, index); })) {
        // After a successful write the new count becomes the one a later failure rolls back to.
        combo->setProperty("shown", index);
        return;
    }
    // The write failed: the selector must not claim a count that is not stored.
    {
        const QSignalBlocker block(combo);
        // The signal blocker keeps the rollback from re-entering hours_chosen and trying another
        // write.
        combo->setCurrentIndex(combo->property("shown").toInt());
    }
    // All selectors are then reread from the store. If that read fails too, the selector keeps the
    // value just restored.
    run_silently([&] { fill_hours(); });
}

// The lists keep their rows and repaint only what changed; each click
// names the record of its row.
void SetupPage::fill_class_list() {
    // Class rows carry no colours, so their swatch fields stay empty.
    std::vector<RowList::Row> rows;
    for (const ClassRecord& c : TimetableStore(db_).list_classes())
        rows.push_back({.id = c.id, .name = c.name, .bg = {}, .border = {}, .text = {}});
    class_list_->set_rows(std::move(rows));
}

void SetupPage::fill_subject_list() {
    std::vector<RowList::Row> rows;
    for (const SubjectRecord& s : TimetableStore(db_).list_subjects()) {
        rows.push_back({.id = s.id, .name = s.name, .bg = s.bg, .border = s.border, .text = s.text});
    }
    subject_list_->set_rows(std::move(rows));
}

void SetupPage::add_class_clicked() {
    // A name that is empty or only whitespace does nothing and leaves the field as it is.
    const QString name = class_edit_->text().trimmed();
    if (name.isEmpty()) return;
    try {
        TimetableStore(db_).add_class(name);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Klasse nicht anlegen: ") + error_text(e));
    }
    // The field is cleared and the page redrawn whether the add succeeded or showed a warning.
    class_edit_->clear();
    refresh();
}

void SetupPage::delete_class_clicked(qint64 class_id) {
    // This count is not inside a try block, so a failing read ends the handler within run_guarded
    // before anything is asked or deleted.
    const ClassUse use = TimetableStore(db_).count_class_use(class_id);
    // An unused class is deleted without asking. A used one needs a Yes. For example, 1 lesson and
    // 3 plans read as "1 Stunde im Stundenplan und 3 Planungen".
    if (use.lessons > 0 || use.plans > 0) {
        // Its cells and plans keep the class's number, which a class added
        // again never gets back: the planning page and the export lose them.
        QString name = QStringLiteral("diese Klasse");
        // If the name cannot be read, the generic "diese Klasse" stays and the question is still
        // asked.
        run_silently([&] {
            if (const auto c = TimetableStore(db_).get_class(class_id)) name = quoted(c->name);
        });
        const QString lessons = use.lessons == 1 ? QStringLiteral("1 Stunde im Stundenplan")
                                                 : QStringLiteral("%1 Stunden im Stundenplan").arg(use.lessons);
        const QString plans = use.plans == 1 ? QStringLiteral("1 Planung")
                                             : QStringLiteral("%1 Planungen").arg(use.plans);
        const auto answer = modal::question(
            this, QStringLiteral("Klasse löschen?"),
            name + QStringLiteral(" wird von ") + lessons + QStringLiteral(" und ") + plans +
                QStringLiteral(" verwendet.\n\nNach dem Löschen findet die Seite „Planen“ und "
                               "der Export diese Stunden und Planungen nicht mehr unter der "
                               "Klasse. Trotzdem löschen?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    TimetableStore(db_).delete_class(class_id);
    refresh();
}

void SetupPage::add_subject_clicked() {
    const QString name = subject_edit_->text().trimmed();
    if (name.isEmpty()) return;
    try {
        // The current number of subjects is passed with the name. For example, with 4 subjects
        // already stored, colors_for_subject receives 4.
        const int stored = static_cast<int>(TimetableStore(db_).list_subjects().size());
        const SubjectColors c = colors_for_subject(name, stored);
        TimetableStore(db_).add_subject(name, c.bg, c.border, c.text);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Fach nicht anlegen: ") + error_text(e));
    }
    subject_edit_->clear();
    refresh();
}

void SetupPage::delete_subject_clicked(qint64 subject_id) {
    // This fallback is used when the record cannot be read; unlike the class case, it is still
    // passed through quoted below.
    QString name = QStringLiteral("dieses Fach");
    run_silently([&] {
        if (const auto s = TimetableStore(db_).get_subject(subject_id)) name = s->name;
    });

    bool used = false;
    // If the use check fails, a warning is shown and nothing is deleted.
    try {
        used = TimetableStore(db_).is_subject_used(subject_id);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Prüfung fehlgeschlagen: ") + error_text(e));
        return;
    }
    // A subject in the timetable cannot be deleted at all. A used class, by contrast, can be
    // deleted after a confirmation.
    if (used) {
        modal::information(
            this, QStringLiteral("Fach wird verwendet"),
            quoted(name) +
                QStringLiteral(" ist im Stundenplan eingetragen und kann daher nicht gelöscht "
                               "werden.\n\nBitte entferne das Fach zuerst aus dem Stundenplan "
                               "und versuche es dann erneut."));
        return;
    }

    // No is the default button, so pressing Enter keeps the subject.
    const auto answer = modal::question(
        this, QStringLiteral("Fach löschen?"),
        QStringLiteral("Möchtest du ") + quoted(name) +
            QStringLiteral(" wirklich löschen?\n\nDieser Vorgang kann nicht rückgängig gemacht werden."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;

    try {
        TimetableStore(db_).delete_subject(subject_id);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Fach nicht löschen: ") + error_text(e));
        return;
    }
    refresh();
}

void SetupPage::edit_colors_clicked(qint64 subject_id) {
    std::optional<SubjectRecord> subject;
    // The subject is found by scanning the list, and the last match wins. If it no longer exists,
    // the click does nothing.
    for (const SubjectRecord& s : TimetableStore(db_).list_subjects()) {
        if (s.id == subject_id) subject = s;
    }
    if (!subject) return;
    SubjectColorDialog dialog(subject->name, subject->bg, subject->border, subject->text, this);
    // The handler captures by reference, which holds because the dialog lives only inside this
    // function. The colour write happens through it, and the page is redrawn only when the dialog
    // is accepted.
    dialog.set_save_handler([&](const SubjectColors& c) {
        TimetableStore(db_).update_subject_colors(subject_id, c.bg, c.border, c.text);
    });
    if (modal::exec_dialog(dialog) == QDialog::Accepted) refresh();
}
