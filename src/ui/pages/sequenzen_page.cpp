/*
 * Builds and runs the sequences page: a subject-filtered list of sequences on the left and, on the
 * right, the chosen sequence's details and its list of entries. refresh calls reload only when the
 * database version has changed since the last complete reading; reload refills the subject combos
 * and the list, then either loads the active sequence's details or keeps fields the teacher has
 * edited. active_ holds the chosen sequence and loaded_ a snapshot of the values the fields showed
 * when loaded; details_edited compares the two. settle_edits asks about unsaved edits before every
 * action that would replace or bypass them, and a change of selection during editing is asked
 * about through a queued call.
 */
#include "sequenzen_page.h"
#include "sequenzen_rows.h"

#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "core/sequence_files.h"
#include "core/sequence_pdf.h"
#include "core/sequence_scheduling.h"
#include "ui/guard.h"
#include "ui/widgets/card.h"
#include "ui/plan_editing.h"
#include "ui/modal.h"
#include "ui/dialogs/schedule_sequence_dialog.h"
#include "ui/dialogs/sequence_entry_dialog.h"
#include "ui/widgets/text_tab.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>
#include <initializer_list>
#include <map>

using namespace sequenzen;

namespace {

// The boxes lie on the page's cards. Their colours are the theme's
// translucent ones as they show over a card, given opaque: Qt fills an
// opaque shape on the spot, a translucent one of this size in slices
// handed to its thread pool.
const char* const PAGE_STYLE = R"(
#SequenzenPage QComboBox, #SequenzenPage QLineEdit, #SequenzenPage QPlainTextEdit {
  border-radius: 10px;
}
#SequenzenPage QListWidget {
  border-radius: 12px; padding: 6px; background: #232831;
}
#SequenzenPage QLineEdit:disabled, #SequenzenPage QPlainTextEdit:disabled,
#SequenzenPage QComboBox:disabled {
  background-color: #20252e; border-color: #2b3039;
}
#SequenzenPage QListWidget::item { padding: 8px 10px; border-radius: 10px; }
#SequenzenPage QListWidget::item:selected { background: rgba(255,255,255,26); }
#SequenzenPage QListWidget::item:hover { background: rgba(255,255,255,15); }
#SequenzenPage QPushButton { border-radius: 10px; padding: 6px 10px; }
#SequenzenPage QComboBox QAbstractItemView {
  background: rgba(8,12,20,250); color: rgba(240,244,255,235);
  border: 1px solid rgba(255,255,255,26); border-radius: 10px; outline: 0; padding: 4px;
}
#SequenzenPage QComboBox QAbstractItemView::item { padding: 6px 10px; border-radius: 8px; }
#SequenzenPage QComboBox QAbstractItemView::item:hover { background: rgba(255,255,255,15); }
#SequenzenPage QComboBox QAbstractItemView::item:selected {
  background: rgba(255,255,255,26); color: rgba(255,255,255,245);
}
#SequenzenPage QComboBox QFrame {
  background: rgba(8,12,20,250); border: 1px solid rgba(255,255,255,26); border-radius: 10px;
  padding: 4px;
}
)";

// tune_popup applies this to each combo's popup window after naming it ComboPopup.
const char* const POPUP_STYLE = R"(
#ComboPopup {
  background: rgba(15,22,32,250); border: 1px solid rgba(255,255,255,20); border-radius: 10px;
}
#ComboPopup QListView {
  background: rgba(15,22,32,250); color: rgba(235,240,247,245); border: none; outline: 0;
  padding: 6px;
}
#ComboPopup QListView::item { padding: 6px 10px; border-radius: 6px; }
#ComboPopup QListView::item:hover { background: rgba(255,255,255,15); }
#ComboPopup QListView::item:selected {
  background: rgba(255,214,64,46); color: rgba(255,255,255,250);
}
)";

// Rows as wide as the list, however long their text: a list view widens a
// row to its text (and then scrolls sideways) but never narrows it below
// the view's width, so a row that asks for no width is cut with "…".
class ListWideRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Width 1 asks for no width, so the view gives each row its own full width and elides longer
    // text; the height is the normal one.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {1, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("H2"));
    return label;
}

QLabel* row_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The fixed width lines up the fields after "Titel" and "Fach" in the same column.
    label->setFixedWidth(60);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QPushButton* button(const QString& text, const char* name, int min_width, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (min_width > 0) b->setMinimumWidth(min_width);
    // Auto-default is turned off so that a focused button does not take over as the default
    // button.
    b->setAutoDefault(false);
    return b;
}

// Refills a subject combo box, keeping the subject chosen before.
void refill(QComboBox* combo, const std::vector<SubjectRecord>& subjects, bool with_all) {
    // Signals are blocked so a refill does not trigger reload through currentIndexChanged.
    const QSignalBlocker block(combo);
    const QVariant before = combo->currentData();
    combo->clear();
    if (with_all) combo->addItem(QStringLiteral("Alle"), qint64(0));
    for (const SubjectRecord& s : subjects) combo->addItem(s.name, s.id);
    // A chosen subject that is gone, say id 5 after its deletion, gives -1, and the first item is
    // taken instead: "Alle" in the filter, the first subject otherwise; an empty combo gets -1.
    const int at = before.isValid() ? combo->findData(before) : -1;
    combo->setCurrentIndex(at >= 0 ? at : (combo->count() > 0 ? 0 : -1));
}

}  // namespace

SequenzenPage::SequenzenPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    setObjectName(QStringLiteral("SequenzenPage"));
    // The details stay disabled until a sequence is loaded.
    build();
    // The store is read at the first refresh, when the page is shown.
    set_details_enabled(false);
}

// ---------------------------------------------------------------- building

void SequenzenPage::build() {
    // The style sheet's selectors need the object name SequenzenPage, which the constructor sets
    // before build runs.
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(14);

    auto* left = new Card(this, 14);
    left->setMaximumWidth(380);
    left->body()->addWidget(heading(QStringLiteral("Sequenzen"), left));
    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(new QLabel(QStringLiteral("Fach"), left));
    filter_ = new QComboBox(left);
    filter_->setObjectName(QStringLiteral("seq_filter"));
    filter_->addItem(QStringLiteral("Alle"), qint64(0));
    filter_row->addWidget(filter_, 1);
    left->body()->addLayout(filter_row);
    sequences_ = new QListWidget(left);
    sequences_->setObjectName(QStringLiteral("seq_list"));
    sequences_->setMinimumWidth(320);
    sequences_->setAlternatingRowColors(false);
    sequences_->setUniformItemSizes(true);
    sequences_->setTextElideMode(Qt::ElideRight);
    sequences_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the horizontal scroll bar off and ListWideRows as delegate, long titles are cut with
    // "…" instead of widening the rows.
    sequences_->setItemDelegate(new ListWideRows(sequences_));
    left->body()->addWidget(sequences_, 1);
    auto* seq_buttons = new QHBoxLayout;
    seq_buttons->addStretch(1);
    new_ = button(QStringLiteral("Neu"), "seq_new", 90, left);
    delete_ = button(QStringLiteral("Löschen"), "seq_delete", 90, left);
    seq_buttons->addWidget(new_);
    seq_buttons->addWidget(delete_);
    left->body()->addLayout(seq_buttons);
    root->addWidget(left, 1);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(14);

    auto* details = new Card(this, 14);
    details->body()->addWidget(heading(QStringLiteral("Details"), details));
    auto* title_row = new QHBoxLayout;
    title_row->addWidget(row_label(QStringLiteral("Titel"), details));
    title_ = new QLineEdit(details);
    title_->setObjectName(QStringLiteral("seq_title"));
    title_row->addWidget(title_, 1);
    details->body()->addLayout(title_row);
    auto* subject_row = new QHBoxLayout;
    subject_row->addWidget(row_label(QStringLiteral("Fach"), details));
    subject_ = new QComboBox(details);
    subject_->setObjectName(QStringLiteral("seq_subject"));
    subject_row->addWidget(subject_, 1);
    details->body()->addLayout(subject_row);
    details->body()->addWidget(new QLabel(QStringLiteral("Beschreibung"), details));
    description_ = new QPlainTextEdit(details);
    description_->setObjectName(QStringLiteral("seq_description"));
    description_->setMinimumHeight(90);
    tab_moves_on(description_);
    details->body()->addWidget(description_, 1);
    auto* save_row = new QHBoxLayout;
    save_row->addStretch(1);
    save_ = button(QStringLiteral("Speichern"), "seq_save", 110, details);
    save_row->addWidget(save_);
    details->body()->addLayout(save_row);
    right->addWidget(details, 1);

    auto* lessons = new Card(this, 14);
    auto* head_row = new QHBoxLayout;
    head_row->addWidget(heading(QStringLiteral("Stunden"), lessons));
    head_row->addStretch(1);
    schedule_ = button(QStringLiteral("Einplanen…"), "seq_schedule", 0, lessons);
    schedule_->setToolTip(QStringLiteral("Die Stunden der Sequenz in die Stunden einer Klasse legen"));
    take_back_ = button(QStringLiteral("Einplanung zurücknehmen"), "seq_unschedule", 0, lessons);
    pdf_ = button(QStringLiteral("PDF exportieren…"), "seq_pdf", 0, lessons);
    head_row->addWidget(schedule_);
    head_row->addWidget(take_back_);
    head_row->addWidget(pdf_);
    lessons->body()->addLayout(head_row);
    entries_ = new QListWidget(lessons);
    entries_->setObjectName(QStringLiteral("seq_entries"));
    entries_->setUniformItemSizes(true);
    entries_->setTextElideMode(Qt::ElideRight);
    entries_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    entries_->setItemDelegate(new ListWideRows(entries_));
    entries_->setContextMenuPolicy(Qt::CustomContextMenu);
    lessons->body()->addWidget(entries_, 1);
    auto* entry_row = new QHBoxLayout;
    add_entry_ = button(QStringLiteral("+ Stunde"), "entry_add", 110, lessons);
    edit_entry_ = button(QStringLiteral("Bearbeiten"), "entry_edit", 110, lessons);
    delete_entry_ = button(QStringLiteral("Löschen"), "entry_delete", 110, lessons);
    up_ = button(QStringLiteral("↑"), "entry_up", 0, lessons);
    down_ = button(QStringLiteral("↓"), "entry_down", 0, lessons);
    up_->setFixedWidth(44);
    down_->setFixedWidth(44);
    entry_row->addWidget(add_entry_);
    entry_row->addWidget(edit_entry_);
    entry_row->addWidget(delete_entry_);
    entry_row->addStretch(1);
    entry_row->addWidget(up_);
    entry_row->addWidget(down_);
    lessons->body()->addLayout(entry_row);
    right->addWidget(lessons, 2);

    root->addLayout(right, 3);

    // Each combo is tuned in its own run_silently call, so trouble with one does not stop the
    // other.
    for (QComboBox* combo : {filter_, subject_}) run_silently([&] { tune_popup(combo); });

    // Turns a member function into a slot that runs it through run_guarded, so each button needs
    // only one line.
    const auto guarded = [this](void (SequenzenPage::*command)()) {
        return [this, command] { run_guarded(this, [&] { (this->*command)(); }); };
    };
    connect(filter_, &QComboBox::currentIndexChanged, this, guarded(&SequenzenPage::reload));
    connect(sequences_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        run_guarded(this, [&] { sequence_chosen(item); });
    });
    connect(new_, &QPushButton::clicked, this, guarded(&SequenzenPage::new_sequence));
    connect(delete_, &QPushButton::clicked, this, guarded(&SequenzenPage::delete_sequence));
    connect(save_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { save_sequence(); }); });
    connect(add_entry_, &QPushButton::clicked, this, guarded(&SequenzenPage::add_entry));
    connect(edit_entry_, &QPushButton::clicked, this, guarded(&SequenzenPage::edit_entry));
    connect(delete_entry_, &QPushButton::clicked, this, guarded(&SequenzenPage::delete_entry));
    connect(up_, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { move_entry(true); }); });
    connect(down_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { move_entry(false); }); });
    connect(pdf_, &QPushButton::clicked, this, guarded(&SequenzenPage::export_pdf));
    connect(schedule_, &QPushButton::clicked, this, guarded(&SequenzenPage::schedule));
    connect(take_back_, &QPushButton::clicked, this, guarded(&SequenzenPage::take_back_schedule));
    connect(entries_, &QListWidget::currentItemChanged, this, [this] { update_entry_buttons(); });
    connect(entries_, &QListWidget::itemDoubleClicked, this, guarded(&SequenzenPage::edit_entry));
    connect(entries_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { run_guarded(this, [&] { entry_menu(pos); }); });
}

void SequenzenPage::tune_popup(QComboBox* combo) {
    // The new view's top-level window is the popup. If that is the view itself or the page's
    // window, there is no separate popup, and nothing is changed.
    auto* view = new QListView(combo);
    combo->setView(view);
    QWidget* popup = view->window();
    if (!popup || popup == view || popup == window()) return;
    // Frameless, without a shadow and translucent, so the popup style's rounded corners show.
    popup->setWindowFlags(popup->windowFlags() | Qt::FramelessWindowHint |
                          Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setObjectName(QStringLiteral("ComboPopup"));
    popup->setStyleSheet(QString::fromUtf8(POPUP_STYLE));
}

// ---------------------------------------------------------------- sequences

void SequenzenPage::fill_subject_combos() {
    const std::vector<SubjectRecord> subjects = TimetableStore(db_).list_subjects();
    refill(filter_, subjects, true);
    refill(subject_, subjects, false);
}

void SequenzenPage::refresh() {
    // read_at_ holds the database version of the last complete reading; when it is unchanged there
    // is nothing new to show.
    if (read_at_ && *read_at_ == db_.version()) return;
    reload();
}

void SequenzenPage::reload() {
    // Cleared first, so a reading that throws part way makes the next refresh read again.
    read_at_.reset();  // until this reading is complete
    const Database::Version now = db_.version();
    // Subjects added in Setup or brought by a restore show up at once.
    fill_subject_combos();
    // A value of 0 is "Alle", so list_sequences gets no subject and lists every sequence.
    const qint64 subject = filter_->currentData().toLongLong();
    // Subject names are taken from the combo just refilled; a sequence whose subject is not found
    // gets an empty tooltip.
    std::map<qint64, QString> subject_names;
    for (int i = 0; i < subject_->count(); ++i) {
        subject_names[subject_->itemData(i).toLongLong()] = subject_->itemText(i);
    }
    {
        const QSignalBlocker block(sequences_);
        sequences_->clear();
        const auto rows = SequenceStore(db_).list_sequences(
            subject > 0 ? std::optional<qint64>(subject) : std::nullopt);
        for (const SequenceRecord& s : rows) {
            auto* item = new QListWidgetItem(s.title, sequences_);
            item->setData(IdRole, s.id);
            const auto name = subject_names.find(s.subject_id);
            item->setToolTip(plain_tooltip(name == subject_names.end() ? QString() : name->second));
        }
        // No row is current after the refill; the active sequence is selected below with signals
        // blocked, so sequence_chosen does not run.
        sequences_->setCurrentRow(-1);
    }
    if (!active_) {
        clear_details();
        read_at_ = now;
        return;
    }
    if (QListWidgetItem* item = find_item(sequences_, *active_)) {
        {
            const QSignalBlocker block(sequences_);
            sequences_->setCurrentItem(item);
        }
        // What the teacher typed and has not saved yet stays in the fields.
        if (loaded_ && loaded_->id == *active_ && details_edited()) {
            rebuild_entries();
        } else {
            load_details(*active_);
        }
    } else if (!SequenceStore(db_).get_sequence(*active_)) {
        // Deleted meanwhile (a restore): nothing stale stays on show.
        active_.reset();
        clear_details();
    }
    // A sequence hidden by the filter stays active with its details as they are.
    read_at_ = now;
}

void SequenzenPage::sequence_chosen(QListWidgetItem* item) {
    const auto id = item_id(item);
    // Another row was chosen while the fields hold unsaved edits of the loaded sequence.
    if (loaded_ && id != loaded_->id && details_edited()) {
        // The sequence being edited stays chosen until the teacher has
        // answered. The question waits until the click that chose the other
        // one is done with the list, which would otherwise select it anew.
        const qint64 editing = loaded_->id;
        // The list is put back on the sequence being edited, with signals blocked, until the
        // question is answered.
        show_chosen(editing);
        QMetaObject::invokeMethod(
            this, [this, id, editing] { run_guarded(this, [&] { switch_after_question(id, editing); }); },
            Qt::QueuedConnection);
        return;
    }
    if (!id) {
        active_.reset();
        clear_details();
        return;
    }
    load_details(*id);
}

void SequenzenPage::show_chosen(std::optional<qint64> sequence_id) {
    const QSignalBlocker block(sequences_);
    QListWidgetItem* item = sequence_id ? find_item(sequences_, *sequence_id) : nullptr;
    if (item) {
        sequences_->setCurrentItem(item);
    } else {
        sequences_->setCurrentRow(-1);
    }
}

// target is nullopt when the selection was cleared rather than moved.
void SequenzenPage::switch_after_question(std::optional<qint64> target, qint64 editing) {
    // Answered meanwhile (a second click queued a second question).
    if (!loaded_ || loaded_->id != editing || !details_edited()) {
        if (active_ != target) show_chosen(active_);
        return;
    }
    // On cancel, or when saving fails, the list goes back to the active sequence and the edits
    // stay.
    if (!settle_edits()) {
        show_chosen(active_);
        return;
    }
    show_chosen(target);
    if (!target) {
        active_.reset();
        clear_details();
        return;
    }
    load_details(*target);
}

bool SequenzenPage::settle_edits() {
    // There is nothing to settle without an active sequence, without loaded fields, with fields
    // that belong to another sequence, or without changes.
    if (!active_ || !loaded_ || loaded_->id != *active_ || !details_edited()) return true;
    // The question names the title as loaded; a blank title is called "Sequenz".
    const QString name = loaded_->title.trimmed().isEmpty() ? QStringLiteral("Sequenz") : loaded_->title;
    switch (modal::ask_save_changes(this, name)) {
    case QMessageBox::Save:
        return save_sequence();
    case QMessageBox::Discard:
        load_details(*active_);  // the fields show what is stored again
        return true;
    // Cancel and every other answer return false, and each caller stops what it was doing.
    default:
        return false;
    }
}

void SequenzenPage::load_details(qint64 sequence_id) {
    // active_ is set first and cleared again if the sequence is no longer stored.
    active_ = sequence_id;
    const auto sequence = SequenceStore(db_).get_sequence(sequence_id);
    if (!sequence) {
        active_.reset();
        clear_details();
        return;
    }
    set_details_enabled(true);
    title_->setText(sequence->title);
    title_->setCursorPosition(0);  // a long title shows its beginning
    description_->setPlainText(sequence->description);
    const int at = subject_->findData(sequence->subject_id);
    // A subject missing from the combo leaves the combo's previous choice in place.
    if (at >= 0) subject_->setCurrentIndex(at);
    // The snapshot is read back from the widgets, not from the record, so details_edited compares
    // against what the fields actually show, including the subject the combo kept.
    loaded_ = Loaded{sequence_id, title_->text(), description_->toPlainText(),
                     subject_->currentData().toLongLong()};
    rebuild_entries();
}

bool SequenzenPage::details_edited() const {
    // Without a snapshot nothing counts as edited; otherwise a change in any of the three fields
    // does.
    return loaded_ && (title_->text() != loaded_->title ||
                       description_->toPlainText() != loaded_->description ||
                       subject_->currentData().toLongLong() != loaded_->subject);
}

void SequenzenPage::clear_details() {
    // Clearing the snapshot first means details_edited is false while the fields are empty.
    loaded_.reset();
    title_->clear();
    description_->clear();
    {
        const QSignalBlocker block(entries_);
        entries_->clear();
    }
    set_details_enabled(false);
}

void SequenzenPage::set_details_enabled(bool enabled) {
    // Every detail control is switched together; when enabling, update_entry_buttons then turns
    // off those that need a selected entry.
    for (QWidget* w : std::initializer_list<QWidget*>{title_, subject_, description_, save_,
                                                      entries_, add_entry_, edit_entry_,
                                                      delete_entry_, up_, down_, pdf_,
                                                      schedule_, take_back_}) {
        w->setEnabled(enabled);
    }
    if (enabled) update_entry_buttons();
}

void SequenzenPage::update_entry_buttons() {
    const bool active = active_.has_value();
    // Editing, deleting and moving need both an active sequence and a current entry.
    const bool entry = active && entries_->currentItem() != nullptr;
    add_entry_->setEnabled(active);
    pdf_->setEnabled(active);
    for (QPushButton* b : {edit_entry_, delete_entry_, up_, down_}) b->setEnabled(entry);
    update_schedule_buttons();
}

void SequenzenPage::update_schedule_buttons() {
    schedule_->setEnabled(active_.has_value());
    // The button starts off with the "not scheduled" tooltip and is turned on only when a last
    // scheduling is found.
    take_back_->setEnabled(false);
    take_back_->setToolTip(QStringLiteral("Diese Sequenz ist nicht eingeplant."));
    if (!active_) return;
    // Unreadable records only leave the button off.
    run_silently([&] {
        const auto last = last_sequence_scheduling(db_, *active_);
        if (!last) return;
        take_back_->setEnabled(true);
        QString tip = QStringLiteral("Letzte Einplanung: Klasse %1, %2 %3")
                          .arg(last->class_name)
                          .arg(last->plans)
                          .arg(last->plans == 1 ? QStringLiteral("Planung") : QStringLiteral("Planungen"));
        if (last->first && last->last) {
            tip += QStringLiteral(" (%1 bis %2)")
                       .arg(short_date_label(*last->first), short_date_label(*last->last));
        }
        take_back_->setToolTip(plain_tooltip(tip));
    });
}

void SequenzenPage::new_sequence() {
    if (!settle_edits()) return;
    const std::vector<SubjectRecord> subjects = TimetableStore(db_).list_subjects();
    // A new sequence needs a subject; it gets the first one listed.
    if (subjects.empty()) {
        modal::information(this, QStringLiteral("Kein Fach"),
                           QStringLiteral("Bitte zuerst ein Fach anlegen (Setup)."));
        return;
    }
    const qint64 subject = subjects.front().id;
    const qint64 id =
        SequenceStore(db_).create_sequence(subject, QStringLiteral("Neue Sequenz"), QString());
    active_ = id;
    // The new sequence must be listed: a filter on another subject gives way.
    const qint64 shown = filter_->currentData().toLongLong();
    // Filter 0 ("Alle") or the new sequence's subject already lists it; any other filter is
    // switched, falling back to "Alle".
    if (shown != 0 && shown != subject) {
        const QSignalBlocker block(filter_);
        const int at = filter_->findData(subject);
        filter_->setCurrentIndex(at >= 0 ? at : 0);
    }
    // loaded_ now belongs to another sequence or is empty, so reload loads the new sequence's
    // details.
    reload();
    if (QListWidgetItem* item = find_item(sequences_, id)) {
        const QSignalBlocker block(sequences_);
        sequences_->setCurrentItem(item);
        sequences_->scrollToItem(item);
    }
    // The title field gets focus with its text selected, so typing replaces "Neue Sequenz".
    title_->setFocus();
    title_->selectAll();
}

void SequenzenPage::delete_sequence() {
    if (!active_) return;
    QString title;
    if (const auto s = SequenceStore(db_).get_sequence(*active_)) title = s->title;
    // A sequence that is gone or untitled is called "Sequenz" in the question.
    if (title.isEmpty()) title = QStringLiteral("Sequenz");
    if (modal::question(this, QStringLiteral("Sequenz löschen"),
                        QStringLiteral("„%1“ wirklich löschen?").arg(title)) != QMessageBox::Yes) {
        return;
    }
    SequenceStore(db_).delete_sequence(*active_);
    // With active_ cleared, reload empties the details.
    active_.reset();
    reload();
}

bool SequenzenPage::save_sequence() {
    if (!active_) return false;
    // The title is trimmed, and a title that is only spaces counts as missing.
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        modal::information(this, QStringLiteral("Titel fehlt"),
                           QStringLiteral("Bitte einen Titel eingeben."));
        title_->setFocus();
        return false;
    }
    // No selected subject gives 0, which is refused like any id of 0 or less.
    const qint64 subject = subject_->currentIndex() >= 0 ? subject_->currentData().toLongLong() : 0;
    if (subject <= 0) {
        modal::information(this, QStringLiteral("Fach fehlt"),
                           QStringLiteral("Bitte ein Fach auswählen."));
        return false;
    }
    try {
        // The description is stored trimmed, like the title.
        SequenceStore(db_).update_sequence(*active_, subject, title,
                                           description_->toPlainText().trimmed());
    } catch (const std::exception& e) {
        // The typed text stays in the fields for another try.
        modal::critical(this, QStringLiteral("Fehler"),
                        QStringLiteral("Die Sequenz konnte nicht gespeichert werden:\n") +
                            QString::fromUtf8(e.what()));
        return false;
    }
    // Without this reset the trimmed stored values could still differ from the fields, and reload
    // would keep the fields instead of loading the store.
    loaded_.reset();  // the fields show the stored values again
    reload();
    return true;
}
