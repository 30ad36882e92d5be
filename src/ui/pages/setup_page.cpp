#include "setup_page.h"

#include "core/calendar.h"
#include "ui/guard.h"
#include "ui/hours.h"
#include "ui/pages/school_free_card.h"
#include "ui/widgets/card.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/modal.h"
#include "ui/widgets/standard_icon.h"
#include "ui/widgets/subject_color_dialog.h"
#include "ui/widgets/wheel_guard.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QTableWidget* make_table(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setAlternatingRowColors(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView* header = table->horizontalHeader();
    header->setFixedHeight(24);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < headers.size(); ++c) header->setSectionResizeMode(c, QHeaderView::Fixed);
    return table;
}

// Names come from the teacher; they are shown as typed, never as markup.
// Long names are cut to the column and shown whole as tooltip.
// Cell widgets are transparent by the theme, found by their name.
QLabel* name_label(const QString& name) {
    auto* label = new ElidedLabel(name);
    label->setObjectName(QStringLiteral("SetupCell"));
    label->setContentsMargins(12, 0, 12, 0);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// A transparent cell holder that centres its content.
QWidget* centred(QWidget* content) {
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("SetupCell"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return holder;
}

QToolButton* icon_button(QStyle::StandardPixmap icon, const QString& tooltip, int size,
                         int icon_size) {
    auto* button = new QToolButton();
    button->setAutoRaise(true);
    button->setIcon(standard_icon(icon));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(size, size);
    button->setIconSize(QSize(icon_size, icon_size));
    // Flat and transparent at rest by the theme's auto-raise look, which
    // also lights it up under the pointer.
    return button;
}

QString quoted(const QString& name) { return QStringLiteral("„") + name + QStringLiteral("“"); }

}  // namespace

SetupPage::SetupPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    // The page scrolls rather than forcing the window taller than a small
    // laptop screen when the window is at its minimum height.
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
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
    auto* panel = new QFrame(outer);
    panel->setProperty("role", "panel");
    auto* columns = new QHBoxLayout(panel);
    columns->setContentsMargins(14, 14, 14, 14);
    columns->setSpacing(14);

    auto* left = new QVBoxLayout();
    left->setSpacing(14);
    left->addWidget(build_class_card(), 1);
    left->addWidget(build_hours_card(), 0);
    left->addStretch();
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    right->addWidget(build_subject_card(), 1);
    school_free_card_ = new SchoolFreeCard(db_);
    right->addWidget(school_free_card_, 0);
    columns->addLayout(right, 2);

    outer->body()->addWidget(panel);
    root->addWidget(outer, 1);
}

QWidget* SetupPage::build_class_card() {
    auto* card = new Card(nullptr, 12);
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

    class_table_ = make_table({QStringLiteral("Klasse"), QStringLiteral("Aktionen")}, card);
    class_table_->setObjectName(QStringLiteral("class_table"));
    class_table_->horizontalHeader()->resizeSection(1, 80);
    class_table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    class_table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    class_table_->setMinimumHeight(120);
    card->body()->addWidget(class_table_, 1);
    return card;
}

QWidget* SetupPage::build_hours_card() {
    auto* card = new Card(nullptr, 12);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* title = new QLabel(QStringLiteral("Stunden pro Tag"), card);
    title->setProperty("role", "sectiontitle");
    card->body()->addWidget(title);

    // The weekday rows sit close together, 2 pixels apart, not card-spaced.
    auto* rows = new QVBoxLayout();
    rows->setSpacing(0);
    for (int day = 0; day < WEEKDAYS.size(); ++day) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(WEEKDAYS.at(day), card);
        label->setMinimumWidth(90);
        auto* combo = new QComboBox(card);
        combo->setObjectName(QStringLiteral("hours_%1").arg(day));
        combo->setEditable(false);
        combo->setFixedWidth(64);
        for (int n = 0; n <= MAX_HOURS_PER_DAY; ++n) combo->addItem(QString::number(n));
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

QWidget* SetupPage::build_subject_card() {
    auto* card = new Card(nullptr, 12);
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

    subject_table_ = make_table(
        {QStringLiteral("Fach"), QStringLiteral("Farbe"), QStringLiteral("Aktionen")}, card);
    subject_table_->setObjectName(QStringLiteral("subject_table"));
    subject_table_->horizontalHeader()->resizeSection(1, 110);
    subject_table_->horizontalHeader()->resizeSection(2, 110);
    card->body()->addWidget(subject_table_, 1);
    return card;
}

void SetupPage::refresh() {
    // The selectors show the store once; later refreshes leave what the
    // teacher sees alone (a write that fails puts the stored value back).
    // An unreadable count leaves the selectors on the default, and the
    // classes and subjects still show.
    if (!hours_shown_) hours_shown_ = run_silently([&] { fill_hours(); });
    fill_class_table();
    fill_subject_table();
    school_free_card_->refresh();
}

void SetupPage::fill_hours() {
    const std::map<int, int> hours = db_.get_hours_per_day();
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
    if (index < 0) return;
    if (run_guarded(this, [&] { db_.set_hours_for_day(day, index); })) {
        combo->setProperty("shown", index);
        return;
    }
    // The write failed: the selector must not claim a count that is not stored.
    {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(combo->property("shown").toInt());
    }
    run_silently([&] { fill_hours(); });
}

// The tables keep their rows: a row that is still there takes the new name
// and colours, rows past the end go (the view deletes their widgets later,
// so the button whose click is running survives it), and only new rows are
// built. Each row's buttons read their record's id when clicked.
void SetupPage::fill_class_table() {
    const std::vector<ClassRecord> classes = db_.list_classes();
    const int n = static_cast<int>(classes.size());
    class_table_->setRowCount(n);
    class_rows_.resize(std::min(class_rows_.size(), classes.size()));
    for (int r = 0; r < n; ++r) {
        const ClassRecord& c = classes[static_cast<size_t>(r)];
        if (r == static_cast<int>(class_rows_.size())) {
            ClassRow row;
            row.name = name_label(c.name);
            auto* trash = icon_button(QStyle::SP_TrashIcon, QStringLiteral("Klasse löschen"), 26, 14);
            connect(trash, &QToolButton::clicked, this, [this, r] {
                run_guarded(this, [&] { delete_class_clicked(class_rows_.at(static_cast<size_t>(r)).id); });
            });
            class_table_->setRowHeight(r, 36);
            class_table_->setCellWidget(r, 0, row.name);
            class_table_->setCellWidget(r, 1, centred(trash));
            class_rows_.push_back(row);
        }
        ClassRow& row = class_rows_[static_cast<size_t>(r)];
        row.id = c.id;
        if (row.name->text() != c.name) row.name->setText(c.name);
    }
}

void SetupPage::fill_subject_table() {
    const std::vector<SubjectRecord> subjects = db_.list_subjects();
    const int n = static_cast<int>(subjects.size());
    subject_table_->setRowCount(n);
    subject_rows_.resize(std::min(subject_rows_.size(), subjects.size()));
    for (int r = 0; r < n; ++r) {
        const SubjectRecord& s = subjects[static_cast<size_t>(r)];
        if (r == static_cast<int>(subject_rows_.size())) {
            SubjectRow row;
            row.name = name_label(s.name);
            row.swatch = new ColorSwatch(s.bg, s.border, s.text);
            auto* group = new QWidget();
            group->setObjectName(QStringLiteral("SetupCell"));
            auto* buttons = new QHBoxLayout(group);
            buttons->setContentsMargins(0, 0, 0, 0);
            buttons->setSpacing(10);
            auto* colors = icon_button(QStyle::SP_DialogOpenButton, QStringLiteral("Farben bearbeiten"), 28, 16);
            auto* trash = icon_button(QStyle::SP_TrashIcon, QStringLiteral("Fach löschen"), 28, 16);
            const auto id_of = [this, r] { return subject_rows_.at(static_cast<size_t>(r)).id; };
            connect(colors, &QToolButton::clicked, this,
                    [this, id_of] { run_guarded(this, [&] { edit_colors_clicked(id_of()); }); });
            connect(trash, &QToolButton::clicked, this,
                    [this, id_of] { run_guarded(this, [&] { delete_subject_clicked(id_of()); }); });
            buttons->addWidget(colors);
            buttons->addWidget(trash);
            group->setFixedSize(group->sizeHint());
            subject_table_->setRowHeight(r, 34);
            subject_table_->setCellWidget(r, 0, row.name);
            subject_table_->setCellWidget(r, 1, centred(row.swatch));
            subject_table_->setCellWidget(r, 2, centred(group));
            subject_rows_.push_back(row);
        }
        SubjectRow& row = subject_rows_[static_cast<size_t>(r)];
        row.id = s.id;
        if (row.name->text() != s.name) row.name->setText(s.name);
        row.swatch->set_colors(s.bg, s.border, s.text);
    }
}

void SetupPage::add_class_clicked() {
    const QString name = class_edit_->text().trimmed();
    if (name.isEmpty()) return;
    try {
        db_.add_class(name);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Klasse nicht anlegen: ") + error_text(e));
    }
    class_edit_->clear();
    refresh();
}

void SetupPage::delete_class_clicked(qint64 class_id) {
    const ClassUse use = db_.count_class_use(class_id);
    if (use.lessons > 0 || use.plans > 0) {
        // Its cells and plans keep the class's number, which a class added
        // again never gets back: the planning page and the export lose them.
        QString name = QStringLiteral("diese Klasse");
        run_silently([&] {
            if (const auto c = db_.get_class(class_id)) name = quoted(c->name);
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
    db_.delete_class(class_id);
    refresh();
}

void SetupPage::add_subject_clicked() {
    const QString name = subject_edit_->text().trimmed();
    if (name.isEmpty()) return;
    try {
        const int stored = static_cast<int>(db_.list_subjects().size());
        const SubjectColors c = colors_for_subject(name, stored);
        db_.add_subject(name, c.bg, c.border, c.text);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Fach nicht anlegen: ") + error_text(e));
    }
    subject_edit_->clear();
    refresh();
}

void SetupPage::delete_subject_clicked(qint64 subject_id) {
    QString name = QStringLiteral("dieses Fach");
    run_silently([&] {
        if (const auto s = db_.get_subject(subject_id)) name = s->name;
    });

    bool used = false;
    try {
        used = db_.is_subject_used(subject_id);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Prüfung fehlgeschlagen: ") + error_text(e));
        return;
    }
    if (used) {
        modal::information(
            this, QStringLiteral("Fach wird verwendet"),
            quoted(name) +
                QStringLiteral(" ist im Stundenplan eingetragen und kann daher nicht gelöscht "
                               "werden.\n\nBitte entferne das Fach zuerst aus dem Stundenplan "
                               "und versuche es dann erneut."));
        return;
    }

    const auto answer = modal::question(
        this, QStringLiteral("Fach löschen?"),
        QStringLiteral("Möchtest du ") + quoted(name) +
            QStringLiteral(" wirklich löschen?\n\nDieser Vorgang kann nicht rückgängig gemacht werden."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;

    try {
        db_.delete_subject(subject_id);
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Fach nicht löschen: ") + error_text(e));
        return;
    }
    refresh();
}

void SetupPage::edit_colors_clicked(qint64 subject_id) {
    std::optional<SubjectRecord> subject;
    for (const SubjectRecord& s : db_.list_subjects()) {
        if (s.id == subject_id) subject = s;
    }
    if (!subject) return;
    SubjectColorDialog dialog(subject->name, subject->bg, subject->border, subject->text, this);
    dialog.set_save_handler([&](const SubjectColors& c) {
        db_.update_subject_colors(subject_id, c.bg, c.border, c.text);
    });
    if (modal::exec_dialog(dialog) == QDialog::Accepted) refresh();
}
