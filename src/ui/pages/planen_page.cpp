/*
 * Lets the user pick a calendar week, a class and a subject, then shows one card per lesson of
 * that subject in the week, each with its stored plan's title, material and homework. The
 * constructor builds the toolbar and the card column, fills the three lists and picks defaults,
 * but draws no cards until "Anzeigen" is clicked; each showEvent refills the lists because setup
 * may have changed them. A week change goes through hand_on_week, which either emits week_wanted
 * or calls set_active_week; set_active_week reselects the week entry and redraws the list. While
 * suppress_ is set, changes made by code to the week list do not re-enter week_chosen. The
 * "Öffnen" button on a card runs the plan dialog and then redraws the class and subject held in
 * list_class_ and list_subject_, while the export writes the week's attachments for the chosen
 * class into a folder the user picks.
 */
#include "planen_page.h"

#include "core/store_timetable.h"
#include "core/lesson_calendar.h"
#include "core/plan_files.h"
#include "core/week_export.h"
#include "ui/guard.h"
#include "ui/plan_editing.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/layout_changes.h"
#include "ui/modal.h"
#include "ui/widgets/page_scroll.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/wrap_label.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The hint texts also serve as state: showEvent compares the hint on show against HINT_NO_CLASS
// and HINT_NO_SUBJECT to decide whether to replace it, so each constant must be the only source of
// its text.
const QString HINT_CHOOSE = QStringLiteral(
    "Wähle Kalenderwoche, Klasse und Fach – dann klicke auf „Anzeigen“.");
const QString HINT_NO_CLASS = QStringLiteral("Bitte lege zuerst im Setup eine Klasse an.");
const QString HINT_NO_SUBJECT = QStringLiteral("Bitte lege zuerst im Setup ein Fach an.");
const QString HINT_NO_SLOTS =
    QStringLiteral("Für dieses Fach gibt es in dieser Woche keine Stunden im Stundenplan.");
const QString HINT_NO_PLANS = QStringLiteral(
    "Es gibt in dieser Woche für dieses Fach keine gespeicherten Planungen "
    "(Filter: „Nur Stunden mit Eintrag“).");

// One sheet for the whole page, keyed on object names: cards are rebuilt on
// every week change and must not each parse a sheet of their own.
const char* const PAGE_STYLE = R"(
#planen_title { font-size: 20px; font-weight: 700; }
#planen_toolbar {
  border: 1px solid transparent; qproperty-radius: 12;
  qproperty-fill: rgba(255,255,255,8); qproperty-edge: rgba(255,255,255,15);
}
#planen_toolbar QLabel, #planen_group { background: transparent; }
QLabel#planen_label { color: rgba(255,255,255,179); font-weight: 600; }
QCheckBox#planen_check { color: rgba(255,255,255,179); padding-left: 2px; background: transparent; }
QPushButton#planen_button {
  padding: 6px 12px; border-radius: 10px;
  background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,20);
}
QPushButton#planen_button:hover { background: rgba(255,255,255,23); }
QPushButton#planen_button:pressed { background: rgba(255,255,255,10); }
QPushButton#planen_button:disabled { color: rgba(255,255,255,89); }
#planen_scroll, #planen_column { background: transparent; }
QLabel#planen_hint { color: rgba(255,255,255,140); padding: 10px 12px; background: transparent; }
#planen_card {
  border: 1px solid transparent; qproperty-radius: 12;
  qproperty-fill: rgba(255,255,255,8); qproperty-edge: rgba(255,255,255,15);
}
#planen_card QLabel { background: transparent; border: none; }
QLabel#planen_card_head { font-size: 12px; font-weight: 700; color: rgba(255,255,255,191); }
QLabel#planen_card_title { font-size: 13px; font-weight: 700; color: rgba(255,255,255,235); }
QLabel#planen_card_empty { font-size: 13px; font-weight: 700; color: rgba(255,255,255,89); }
QLabel#planen_card_line { font-size: 12px; color: rgba(255,255,255,166); }
)";

// style_popup applies this sheet to each list's popup, either on the popup window or, when there
// is no separate window, on the list view itself.
const char* const POPUP_STYLE = R"(
#planen_combo_popup {
  background: rgba(18,24,32,250); border: 1px solid rgba(0,0,0,191); border-radius: 12px; padding: 0px;
}
#planen_combo_view {
  background: rgba(18,24,32,250); color: rgba(255,255,255,235); border: none; padding: 6px;
  outline: 0;
}
#planen_combo_view::item { padding: 6px 10px; border-radius: 8px; }
#planen_combo_view::item:hover { background: rgba(255,255,255,20); }
#planen_combo_view::item:selected { background: rgba(255,255,255,31); }
)";

// Whitespace counts as nothing, so a plan text of "  \n" is blank both for the "Nur Stunden mit
// Eintrag" filter and for the optional card lines.
bool is_blank(const QString& s) { return s.trimmed().isEmpty(); }

QLabel* plain_label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The teacher's own text: shown as typed, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// week_ must be set before fill_week_list, which centres its 21 entries on it, and build must run
// first because it creates the lists being filled. Ending on HINT_CHOOSE means the page opens with
// no cards even when a class and a subject are already selected.
PlanenPage::PlanenPage(Database& db, QWidget* parent)
    : Page(parent), db_(db) {
    week_ = current_iso_week();
    build();
    fill_week_list();
    fill_classes();
    fill_subjects();
    apply_defaults();
    show_hint(HINT_CHOOSE);
}

void PlanenPage::build() {
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Planen"), this);
    title->setObjectName(QStringLiteral("planen_title"));
    root->addWidget(title);

    auto* bar = new Surface(this);
    bar->setObjectName(QStringLiteral("planen_toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    const auto label = [bar](const QString& text) {
        auto* l = new QLabel(text, bar);
        l->setObjectName(QStringLiteral("planen_label"));
        return l;
    };
    const auto button = [bar](const QString& text) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(QStringLiteral("planen_button"));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };

    // The two arrows get a fixed 30×30 size and their own zero padding, which overrides the button
    // padding in the page sheet so the arrow character fits.
    prev_ = button(QStringLiteral("◀"));
    next_ = button(QStringLiteral("▶"));
    for (auto* b : {prev_, next_}) {
        b->setFixedSize(30, 30);
        b->setStyleSheet(QStringLiteral("padding: 0px;"));
    }
    week_combo_ = new QComboBox(bar);
    week_combo_->setMinimumWidth(160);
    // Names of any length: the boxes keep their arrows and cut the name.
    class_combo_ = new ElidedComboBox(260, bar);
    class_combo_->setMinimumWidth(160);
    subject_combo_ = new ElidedComboBox(320, bar);
    subject_combo_->setMinimumWidth(220);
    only_filled_ = new QCheckBox(QStringLiteral("Nur Stunden mit Eintrag"), bar);
    only_filled_->setObjectName(QStringLiteral("planen_check"));
    show_ = button(QStringLiteral("Anzeigen"));
    export_ = button(QStringLiteral("KW-Anhänge exportieren…"));
    show_->setFixedHeight(30);
    export_->setFixedHeight(30);

    // The choices wrap onto a second line in a narrow window; each label
    // stays with its field, and the commands keep to the right.
    const auto group = [bar](std::initializer_list<QWidget*> widgets) {
        auto* g = new QWidget(bar);
        g->setObjectName(QStringLiteral("planen_group"));
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        for (QWidget* w : widgets) l->addWidget(w);
        return g;
    };
    auto* choices = new QWidget(bar);
    choices->setObjectName(QStringLiteral("planen_group"));
    auto* flow = new FlowLayout(choices, 0, 10);
    flow->addWidget(group({label(QStringLiteral("KW")), prev_, week_combo_, next_}));
    flow->addWidget(group({label(QStringLiteral("Klasse")), class_combo_}));
    flow->addWidget(group({label(QStringLiteral("Fach")), subject_combo_}));
    // Stretch factor 1 gives the spare width to the choices; top alignment keeps the commands on
    // the first line when the FlowLayout wraps the choices onto a second line.
    row->addWidget(choices, 1);
    row->addSpacing(10);
    auto* commands = new QHBoxLayout;
    commands->setSpacing(8);
    commands->addWidget(only_filled_);
    commands->addWidget(show_);
    commands->addWidget(export_);
    row->addLayout(commands);
    row->setAlignment(commands, Qt::AlignTop);
    root->addWidget(bar);

    // The casts give the braced list a single element type; without them, ElidedComboBox* and
    // QComboBox* would not deduce one std::initializer_list type.
    for (QComboBox* combo : {week_combo_, static_cast<QComboBox*>(class_combo_),
                             static_cast<QComboBox*>(subject_combo_)}) {
        run_silently([&] { style_popup(combo); });
    }

    auto* scroll = new PageScroll(this);
    scroll->setObjectName(QStringLiteral("planen_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("planen_column"));
    card_column_ = new QVBoxLayout(column);
    card_column_->setContentsMargins(0, 0, 0, 0);
    card_column_->setSpacing(10);
    hint_ = new WrapLabel(column);
    hint_->setObjectName(QStringLiteral("planen_hint"));
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card_column_->addWidget(hint_);
    // The stretch must stay the last item in the column: show_lessons inserts cards just before
    // it, at count() - 1.
    card_column_->addStretch(1);
    scroll->setWidget(column);
    root->addWidget(scroll, 1);

    // Any index change reaches week_chosen, which ignores it while suppress_ is set, so the
    // refills and reselections done by code never move the week.
    connect(week_combo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { week_chosen(index); });
    // Picking a class or subject only records the choice; nothing is redrawn until "Anzeigen" is
    // clicked. An entry whose data is not a number leaves the recorded id as it was.
    connect(class_combo_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (const auto id = selected_id(class_combo_)) page_class_ = *id;
    });
    connect(subject_combo_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (const auto id = selected_id(subject_combo_)) page_subject_ = *id;
    });
    // The arrows step from week_, not from the list's entry, so they also work when week_ is the
    // last entry; select_page_week then rebuilds the list around the new week.
    connect(prev_, &QPushButton::clicked, this, [this] {
        run_guarded(this, [&] { hand_on_week(shift_iso_week(week_, -1)); });
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        run_guarded(this, [&] { hand_on_week(shift_iso_week(week_, 1)); });
    });
    connect(show_, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { refresh_list(); }); });
    // Unlike a class or subject change, toggling the filter redraws the cards at once.
    connect(only_filled_, &QCheckBox::toggled, this,
            [this] { run_guarded(this, [&] { refresh_list(); }); });
    connect(export_, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { export_week(); }); });
}

// setView must come first so that view->window() returns the popup that holds the new view. If
// that window is the page's own window or the view itself, there is no separate popup to name, so
// the sheet goes on the view instead.
void PlanenPage::style_popup(QComboBox* combo) {
    auto* view = new QListView(combo);
    combo->setView(view);
    view->setObjectName(QStringLiteral("planen_combo_view"));
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* popup = view->window();
    if (popup && popup != this->window() && popup != view) {
        popup->setObjectName(QStringLiteral("planen_combo_popup"));
        popup->setStyleSheet(QString::fromUtf8(POPUP_STYLE));
    } else {
        view->setStyleSheet(QString::fromUtf8(POPUP_STYLE));
    }
}

// ---------------------------------------------------------------- lists

void PlanenPage::fill_week_list() {
    // The previous flag is saved and restored rather than cleared, because select_page_week calls
    // this while it is already suppressing; clearing the flag would let its following
    // setCurrentIndex reach week_chosen.
    const bool was = suppress_;
    suppress_ = true;
    week_combo_->clear();
    // Eight weeks before the page week, the page week at index 8, and twelve after: for week 10
    // the list runs from week 2 to week 22.
    IsoWeek w = shift_iso_week(week_, -8);
    for (int i = 0; i < 21; ++i) {
        week_combo_->addItem(week_label(w));
        // Year in UserRole and week number in UserRole + 1; week_chosen and select_page_week read
        // both roles back to rebuild the IsoWeek.
        week_combo_->setItemData(i, w.year, Qt::UserRole);
        week_combo_->setItemData(i, w.week, Qt::UserRole + 1);
        w = shift_iso_week(w, 1);
    }
    suppress_ = was;
}

void PlanenPage::select_page_week() {
    const bool was = suppress_;
    suppress_ = true;
    int found = -1;
    for (int i = 0; i < week_combo_->count(); ++i) {
        if (week_combo_->itemData(i, Qt::UserRole).toInt() == week_.year &&
            week_combo_->itemData(i, Qt::UserRole + 1).toInt() == week_.week) {
            found = i;
            break;
        }
    }
    // When week_ is outside the list, for example after ▶ on the last entry, the list is rebuilt
    // around week_, which always puts it at index 8.
    if (found < 0) {
        fill_week_list();
        found = 8;
    }
    week_combo_->setCurrentIndex(found);
    suppress_ = was;
}

void PlanenPage::week_chosen(int index) {
    // A negative index comes from clear() in fill_week_list and is skipped like any other change
    // made under suppression.
    if (suppress_ || index < 0) return;
    const IsoWeek w{week_combo_->itemData(index, Qt::UserRole).toInt(),
                    week_combo_->itemData(index, Qt::UserRole + 1).toInt()};
    run_guarded(this, [&] { hand_on_week(w); });
}

void PlanenPage::hand_on_week(const IsoWeek& w) {
    // The window moves every page that follows the week, this one included;
    // alone, the page follows itself.
    if (isSignalConnected(QMetaMethod::fromSignal(&Page::week_wanted))) {
        emit week_wanted(w);
    } else {
        set_active_week(w);
    }
}

void PlanenPage::fill_classes() {
    // The blocker keeps clear() and add_entry from running the connected lambda, so page_class_
    // keeps the class chosen before the refill.
    const QSignalBlocker block(class_combo_);
    class_combo_->clear();
    std::vector<ClassRecord> classes;
    run_silently([&] { classes = TimetableStore(db_).list_classes(); });
    for (const ClassRecord& c : classes) class_combo_->add_entry(c.name, c.id);
}

void PlanenPage::fill_subjects() {
    const QSignalBlocker block(subject_combo_);
    subject_combo_->clear();
    std::vector<SubjectRecord> subjects;
    run_silently([&] { subjects = TimetableStore(db_).list_subjects(); });
    for (const SubjectRecord& s : subjects) subject_combo_->add_entry(s.name, s.id);
}

// If no class has been recorded, the first entry is selected without recording it, because signals
// are blocked. A recorded class that no longer exists leaves the current entry as the refill left
// it.
void PlanenPage::select_page_class() {
    const QSignalBlocker block(class_combo_);
    if (!page_class_) {
        if (class_combo_->count() > 0) class_combo_->setCurrentIndex(0);
        return;
    }
    const int index = class_combo_->findData(*page_class_);
    if (index >= 0) class_combo_->setCurrentIndex(index);
}

void PlanenPage::apply_defaults() {
    select_page_week();
    select_page_class();
    // The subject chosen before a refill stays chosen while it exists.
    const QSignalBlocker block(subject_combo_);
    // A recorded subject that is still listed wins, for example id 7 found at index 3 selects
    // index 3. Otherwise the list falls back to its first entry only if nothing is selected at
    // all.
    const int kept = page_subject_ ? subject_combo_->findData(*page_subject_) : -1;
    if (kept >= 0) {
        subject_combo_->setCurrentIndex(kept);
    } else if (subject_combo_->count() > 0 && subject_combo_->currentIndex() < 0) {
        subject_combo_->setCurrentIndex(0);
    }
}

// Gives nullopt both for an empty selection and for entry data that does not convert to an
// integer. Ids of zero or below come back as they are, and the callers reject them.
std::optional<qint64> PlanenPage::selected_id(QComboBox* combo) const {
    if (combo->currentIndex() < 0) return std::nullopt;
    bool ok = false;
    const qint64 id = combo->currentData().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

void PlanenPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Classes and subjects may have changed on the setup page meanwhile.
    run_silently([&] {
        fill_week_list();
        fill_classes();
        fill_subjects();
        apply_defaults();
    });
    // A hint about missing classes or subjects no longer holds once the
    // setup page added them.
    if (!hint_->isHidden() && ((hint_->text() == HINT_NO_CLASS && class_combo_->count() > 0) ||
                               (hint_->text() == HINT_NO_SUBJECT && subject_combo_->count() > 0))) {
        // The most basic missing item is named first: with no classes the hint still asks for a
        // class even if the subject list was the one that filled.
        show_hint(class_combo_->count() == 0     ? HINT_NO_CLASS
                  : subject_combo_->count() == 0 ? HINT_NO_SUBJECT
                                                 : HINT_CHOOSE);
    }
}

// ---------------------------------------------------------------- page protocol

void PlanenPage::set_active_week(const IsoWeek& week) {
    iso_week_monday(week.year, week.week);  // refuses a week the year doesn't have
    week_ = week;
    // select_page_week moves the list under suppress_, so the change does not pass back through
    // hand_on_week and emit week_wanted again.
    select_page_week();
    refresh_list();
}

// The recorded class is selected only if the list holds it; the list is redrawn in either case,
// from whatever entry is then current.
void PlanenPage::set_active_class(qint64 class_id) {
    page_class_ = class_id;
    select_page_class();
    refresh_list();
}

// ---------------------------------------------------------------- queries

QString PlanenPage::weekday_label(int weekday) {
    // Index 0 is Monday and 6 is Sunday; any other value is shown as its number, so 9 gives "9".
    static const QStringList labels = {
        QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"), QStringLiteral("Do"),
        QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("So"),
    };
    if (weekday >= 0 && weekday < labels.size()) return labels.at(weekday);
    return QString::number(weekday);
}

// ---------------------------------------------------------------- cards

void PlanenPage::show_hint(const QString& text) {
    // Cards and hint are never shown together: every hint removes the cards first, and
    // show_lessons hides the hint before inserting cards.
    clear_cards();
    hint_->setText(text);
    hint_->show();
}

void PlanenPage::clear_cards() {
    for (QWidget* card : cards_) discard(card);
    cards_.clear();
}

QList<QWidget*> PlanenPage::cards() const { return cards_; }

void PlanenPage::refresh_list() {
    // The checks run from coarse to fine: empty lists are reported before the selection is
    // examined, so a list that has entries but no valid selected id gives HINT_CHOOSE.
    if (class_combo_->count() == 0) return show_hint(HINT_NO_CLASS);
    if (subject_combo_->count() == 0) return show_hint(HINT_NO_SUBJECT);
    const auto class_id = selected_id(class_combo_);
    const auto subject_id = selected_id(subject_combo_);
    if (!class_id || !subject_id || *class_id <= 0 || *subject_id <= 0) {
        return show_hint(HINT_CHOOSE);
    }
    show_lessons(*class_id, *subject_id);
}

void PlanenPage::show_class_subject(qint64 class_id, qint64 subject_id) {
    page_class_ = class_id;
    page_subject_ = subject_id;
    // Lists not filled yet (the page never shown) or older than the store.
    if (class_combo_->findData(class_id) < 0 || subject_combo_->findData(subject_id) < 0) {
        fill_classes();
        fill_subjects();
    }
    // The class is selected from the page_class_ just set; the subject is selected here directly,
    // with signals blocked, and refresh_list then reads both lists.
    select_page_class();
    {
        const QSignalBlocker block(subject_combo_);
        const int at = subject_combo_->findData(subject_id);
        if (at >= 0) subject_combo_->setCurrentIndex(at);
    }
    refresh_list();
}

void PlanenPage::show_lessons(qint64 class_id, qint64 subject_id) {
    const auto found = week_subject_lessons(db_, week_, subject_id, class_id);
    // No timetable lessons in the week gives HINT_NO_SLOTS whether or not the filter is on.
    if (found.empty()) return show_hint(HINT_NO_SLOTS);

    const bool only_filled = only_filled_->isChecked();
    std::vector<std::pair<SubjectLesson, std::optional<StoredPlan>>> shown;
    for (const SubjectLesson& lesson : found) {
        // The slot's plan of the page week, whatever class it carries: a plan
        // written on the timetable or day page must not be overwritten unseen.
        auto plan =
            load_plan_with_files(db_, {week_.year, week_.week, lesson.weekday, lesson.hour});
        // With the filter on, a lesson is dropped when it has no plan or when all four plan texts
        // are blank; attached files do not count as an entry.
        if (only_filled &&
            (!plan ||
             (is_blank(plan->plan.texts.title) && is_blank(plan->plan.texts.notes) &&
              is_blank(plan->plan.texts.material) && is_blank(plan->plan.texts.homework)))) {
            continue;
        }
        shown.emplace_back(lesson, std::move(plan));
    }
    // With the filter off, shown holds every found lesson and is never empty here, so
    // HINT_NO_PLANS can only follow filtering.
    if (only_filled && shown.empty()) return show_hint(HINT_NO_PLANS);

    clear_cards();
    hint_->hide();
    // Cards go above the stretch that keeps them at the top.
    int at = card_column_->count() - 1;
    for (const auto& [lesson, plan] : shown) {
        QWidget* card = build_card(lesson, plan);
        insert_shown(card_column_, at++, card);
        cards_ << card;
    }
    // These are set only after cards are drawn; every hint path returns earlier and leaves them on
    // the last pair that was drawn.
    list_class_ = class_id;
    list_subject_ = subject_id;
}

QWidget* PlanenPage::build_card(const SubjectLesson& slot, const std::optional<StoredPlan>& plan) {
    auto* card = new Surface;
    card->setObjectName(QStringLiteral("planen_card"));
    auto* body = new QVBoxLayout(card);
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(7);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(plain_label(
        QStringLiteral("%1 · %2. Std.").arg(weekday_label(slot.weekday)).arg(slot.hour),
        "planen_card_head", card));
    head->addStretch(1);
    auto* open_button = new QPushButton(QStringLiteral("Öffnen"), card);
    open_button->setObjectName(QStringLiteral("planen_button"));
    open_button->setFixedHeight(28);
    open_button->setCursor(Qt::PointingHandCursor);
    head->addWidget(open_button);
    body->addLayout(head);

    // The title is trimmed, and a missing plan or a blank title shows a dimmed "—" so the card
    // keeps its title line.
    const QString title = plan ? plan->plan.texts.title.trimmed() : QString();
    QLabel* title_label = title.isEmpty() ? plain_label(QStringLiteral("—"), "planen_card_empty", card)
                                          : plain_label(title, "planen_card_title", card);
    title_label->setWordWrap(true);
    body->addWidget(title_label);
    if (plan && !is_blank(plan->plan.texts.material)) {
        auto* l = plain_label(QStringLiteral("Material: ") + plan->plan.texts.material,
                              "planen_card_line", card);
        l->setWordWrap(true);
        body->addWidget(l);
    }
    if (plan && !is_blank(plan->plan.texts.homework)) {
        auto* l = plain_label(QStringLiteral("Hausaufgaben: ") + plan->plan.texts.homework,
                              "planen_card_line", card);
        l->setWordWrap(true);
        body->addWidget(l);
    }

    // slot is captured by value because the vector the lesson comes from in show_lessons is gone
    // once that method returns, while the card and its button stay on show.
    connect(open_button, &QPushButton::clicked, this,
            [this, slot] { run_guarded(this, [&] { open(slot); }); });
    return card;
}

// ---------------------------------------------------------------- the dialog round trip

void PlanenPage::open(const SubjectLesson& lesson) {
    // The class comes from the cards on show, not from the list; 0 means no list has been drawn
    // yet and is passed as nullopt.
    const qint64 class_id = list_class_;
    const PlanSlot where{week_.year, week_.week, lesson.weekday, lesson.hour};
    // When edit_plan returns false, the cards are left as they are.
    if (!edit_plan(this, db_, where, lesson.subject_name,
                   class_id > 0 ? std::optional<qint64>(class_id) : std::nullopt)) {
        return;
    }
    // The cards on show are redrawn, not the lists' current choice: the
    // lists may have been refilled while the dialog was open.
    if (list_class_ > 0 && list_subject_ > 0) {
        show_lessons(list_class_, list_subject_);
    } else {
        refresh_list();
    }
}

// ---------------------------------------------------------------- export

void PlanenPage::export_week() {
    // Unlike open, the export uses the class currently selected in the list, which may differ from
    // the class of the cards on show.
    const auto class_id = selected_id(class_combo_);
    if (!class_id || *class_id <= 0) {
        modal::information(this, QStringLiteral("Export"),
                           QStringLiteral("Bitte zuerst eine Klasse auswählen."));
        return;
    }
    const QString folder = modal::existing_directory(
        this, QStringLiteral("Zielordner wählen (Export der KW-Anhänge)"), QDir::homePath());
    // An empty folder means the folder dialog was dismissed, so nothing is exported and no message
    // appears.
    if (folder.isEmpty()) return;
    // Any std::exception from the export is caught and shown in an error dialog rather than passed
    // to the caller; on success the counts of copied and skipped files are shown with the export
    // folder.
    try {
        const WeekExportResult r =
            export_week_attachments(db_, week_.year, week_.week, *class_id, folder);
        modal::information(this, QStringLiteral("Export abgeschlossen"),
                           QStringLiteral("Export-Ordner:\n%1\n\nKopiert: %2\nÜbersprungen: %3")
                               .arg(QDir::toNativeSeparators(r.week_dir))
                               .arg(r.copied)
                               .arg(r.skipped));
    } catch (const std::exception& e) {
        modal::critical(this, QStringLiteral("Export fehlgeschlagen"), QString::fromUtf8(e.what()));
    }
}
