// The sequences page's panel of entries, with the PDF of a sequence and its
// scheduling into the lessons of a class.
#include "sequenzen_page.h"
#include "sequenzen_rows.h"

#include "core/sequence_files.h"
#include "core/sequence_pdf.h"
#include "core/sequence_scheduling.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "ui/guard.h"
#include "ui/plan_editing.h"
#include "ui/modal.h"
#include "ui/dialogs/schedule_sequence_dialog.h"
#include "ui/dialogs/sequence_entry_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

using namespace sequenzen;

// ---------------------------------------------------------------- entries

std::optional<qint64> SequenzenPage::current_entry() const { return item_id(entries_->currentItem()); }

// Selects the entry only when it is listed; the buttons are updated in either case.
void SequenzenPage::select_entry(qint64 entry_id) {
    if (QListWidgetItem* item = find_item(entries_, entry_id)) entries_->setCurrentItem(item);
    update_entry_buttons();
}

// Opens a sequence, and optionally one of its entries, from outside the page. Switching to another
// sequence first settles unsaved edits, and a cancel there leaves everything unchanged.
void SequenzenPage::select_sequence_entry(qint64 sequence_id, std::optional<qint64> entry_id) {
    if (active_ != sequence_id && !settle_edits()) return;
    // A sequence hidden by the subject filter is brought back by resetting the filter to index 0,
    // "Alle". The signal is blocked so reload runs only once, below.
    if (!find_item(sequences_, sequence_id)) {
        const QSignalBlocker block(filter_);
        filter_->setCurrentIndex(0);
    }
    // active_ is set before reload so that reload loads this sequence's details.
    active_ = sequence_id;
    reload();
    if (QListWidgetItem* item = find_item(sequences_, sequence_id)) sequences_->scrollToItem(item);
    // reload clears active_ when the sequence no longer exists, so no entry is selected in a
    // sequence that is gone.
    if (entry_id && active_ == sequence_id) {
        select_entry(*entry_id);
        if (QListWidgetItem* item = entries_->currentItem()) entries_->scrollToItem(item);
    }
}

void SequenzenPage::rebuild_entries() {
    // The current entry is remembered by id so that it can be selected again after the list is
    // refilled.
    const auto remembered = current_entry();
    {
        // Signals are blocked while the list is cleared and refilled; the buttons are updated once
        // at the end instead.
        const QSignalBlocker block(entries_);
        entries_->clear();
        if (active_) {
            for (const EntryRecord& e : SequenceStore(db_).list_sequence_entries(*active_)) {
                const QString label = entry_label(e);
                auto* item = new QListWidgetItem(label, entries_);
                item->setData(IdRole, e.id);
                item->setToolTip(plain_tooltip(label));
            }
        }
        // No row is current unless the remembered entry is still there; after a deletion, for
        // example, nothing is selected.
        entries_->setCurrentRow(-1);
        if (remembered) {
            if (QListWidgetItem* item = find_item(entries_, *remembered)) {
                entries_->setCurrentItem(item);
            }
        }
    }
    update_entry_buttons();
}

void SequenzenPage::add_entry() {
    if (!active_) return;
    // The new entry goes to the next position of the active sequence, is selected, and opens
    // straight in the editor.
    const qint64 id =
        SequenceStore(db_).create_sequence_entry(*active_, next_sequence_position(db_, *active_));
    rebuild_entries();
    select_entry(id);
    edit_entry();
}

void SequenzenPage::edit_entry() {
    const auto id = current_entry();
    if (!id) return;
    // An entry that has vanished opens the dialog with the texts of an empty EntryRecord.
    const EntryRecord entry = SequenceStore(db_).get_sequence_entry(*id).value_or(EntryRecord{});
    SequenceEntryDialog dialog(
        DIALOG_TITLE, ExistingEntry{entry.texts, SequenceStore(db_).list_sequence_attachments(*id)},
        this);
    // A failing store keeps the dialog open with everything typed and chosen.
    while (modal::exec_dialog(dialog) == QDialog::Accepted) {
        const SequenceEntryPayload payload = dialog.result_payload();
        try {
            // Only "delete" and "save" change the store; any other accepted action ends the loop
            // without storing anything.
            if (payload.action == QLatin1String("delete")) {
                SequenceStore(db_).delete_sequence_entry(*id);
            } else if (payload.action == QLatin1String("save")) {
                QStringList removals(payload.remove_paths.begin(), payload.remove_paths.end());
                removals.sort();
                // The paths to remove are copied into a sorted list before the entry, its
                // attachments and the removals are saved together.
                const SequenceEntrySaveResult result = save_sequence_entry(
                    db_, *id, payload.texts, dialog.get_attachments(), removals);
                // Files that could not be stored are reported, but the save still counts as done
                // and the loop ends.
                warn_unstored_files(this, result.failed_files);
            }
            // Reached only without an exception; after a failure the loop opens the dialog again.
            break;
        } catch (const std::exception& e) {
            modal::critical(this, QStringLiteral("Fehler"),
                            QStringLiteral("Die Stunde konnte nicht gespeichert werden:\n") +
                                QString::fromUtf8(e.what()));
        }
    }
    // Runs whether the entry was saved, deleted or the dialog was cancelled, so the list matches
    // the store.
    rebuild_entries();
}

void SequenzenPage::duplicate_entry() {
    const auto id = current_entry();
    if (!id || !active_) return;
    // The copy's id is returned so the copy can be selected after the rebuild.
    const qint64 copy = duplicate_sequence_entry(db_, *active_, *id);
    rebuild_entries();
    select_entry(copy);
}

void SequenzenPage::delete_entry() {
    const auto id = current_entry();
    if (!id) return;
    // Only an explicit Yes deletes; any other answer leaves the entry.
    if (modal::question(this, QStringLiteral("Stunde löschen"),
                        QStringLiteral("Diesen Eintrag wirklich löschen?")) != QMessageBox::Yes) {
        return;
    }
    SequenceStore(db_).delete_sequence_entry(*id);
    rebuild_entries();
}

void SequenzenPage::move_entry(bool up) {
    const auto id = current_entry();
    if (!id) return;
    // The direction is passed to the store as the text "up" or "down".
    SequenceStore(db_).move_sequence_entry(*id, up ? QStringLiteral("up") : QStringLiteral("down"));
    rebuild_entries();
}

void SequenzenPage::entry_menu(const QPoint& pos) {
    if (!active_) return;
    // A right click on a row makes that row current, so the menu acts on it; a click on empty
    // space keeps the current entry.
    if (QListWidgetItem* item = entries_->itemAt(pos)) entries_->setCurrentItem(item);
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("Bearbeiten"));
    QAction* duplicate = menu.addAction(QStringLiteral("Duplizieren"));
    QAction* remove = menu.addAction(QStringLiteral("Löschen…"));
    QAction* chosen = modal::exec_menu(menu, entries_->viewport()->mapToGlobal(pos));
    // Closing the menu without a choice matches none of the three actions and does nothing.
    if (chosen == edit) {
        edit_entry();
    } else if (chosen == duplicate) {
        duplicate_entry();
    } else if (chosen == remove) {
        delete_entry();
    }
}

// ---------------------------------------------------------------- PDF

void SequenzenPage::export_pdf() {
    if (!active_) return;
    // The PDF shows what is stored: typed changes are saved first or left out knowingly.
    if (!settle_edits()) return;
    const SequencePdfRecord record = load_sequence_pdf_record(db_, *active_);
    const std::vector<EntryRecord> entries = SequenceStore(db_).list_sequence_entries(*active_);
    // An empty title is proposed as "Sequenz.pdf".
    QString name = record.title.isEmpty() ? QStringLiteral("Sequenz") : record.title;
    // A title with a slash must not propose a folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString path = modal::save_file_name(this, QStringLiteral("PDF speichern"),
                                               QDir::home().filePath(name + QStringLiteral(".pdf")),
                                               QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    try {
        write_sequence_pdf(path, record, entries);
    } catch (const PdfUnavailableError& e) {
        // A PDF that cannot be made at all ends here with a warning; any other exception leaves
        // this method.
        modal::warning(this, QStringLiteral("PDF nicht möglich"), QString::fromUtf8(e.what()));
        return;
    }
    // Any other failure reaches the teacher as "Fehler" with its reason.
    QString missing;
    // missing starts empty; when it is still empty after the check, the plain success message is
    // shown.
    run_silently([&] { missing = sequence_pdf_unprintable(record, entries); });
    if (missing.isEmpty()) {
        modal::information(this, QStringLiteral("PDF erstellt"), QStringLiteral("Das PDF wurde erstellt."));
        return;
    }
    QStringList shown;
    // Each listed character is shown with its code point as at least four upper-case hex digits,
    // for example "ß" as U+00DF.
    for (char32_t c : missing.toUcs4()) {
        shown << QStringLiteral("„%1“ (U+%2)")
                     .arg(QString::fromUcs4(&c, 1),
                          QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
    }
    modal::warning(this, QStringLiteral("PDF erstellt"),
                   QStringLiteral("Das PDF wurde erstellt. Diese Zeichen hat keine eingebettete "
                                  "Schrift, sie stehen darin als „?“:\n") +
                       shown.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------- scheduling

void SequenzenPage::schedule() {
    if (!active_) return;
    if (!settle_edits()) return;
    // The id is copied so the scheduling uses the sequence that was active when the dialog opened.
    const qint64 sequence = *active_;
    ScheduleSequenceDialog dialog(db_, sequence, this);
    // A failure keeps the dialog open with the class and date chosen.
    while (modal::exec_dialog(dialog) == QDialog::Accepted) {
        const auto class_id = dialog.class_id();
        // Accepting without a class ends the loop without scheduling anything.
        if (!class_id) break;
        try {
            const ScheduleResult result = schedule_sequence(db_, sequence, *class_id, dialog.from());
            QString class_name;
            // A class that cannot be found leaves its name empty in the message.
            if (const auto c = TimetableStore(db_).get_class(*class_id)) class_name = c->name;
            modal::information(
                this, QStringLiteral("Eingeplant"),
                QStringLiteral("%1 %2 für Klasse %3 eingeplant (%4 bis %5).\n"
                               "Mit „Einplanung zurücknehmen“ lässt sich das rückgängig machen.")
                    .arg(result.plans)
                    .arg(result.plans == 1 ? QStringLiteral("Stunde") : QStringLiteral("Stunden"))
                    .arg(class_name, short_date_label(result.first), short_date_label(result.last)));
            break;
        } catch (const std::exception& e) {
            modal::critical(this, QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
            // The preview is refreshed after a failure, before the dialog opens again.
            dialog.update_preview();
        }
    }
    // A new scheduling can turn on the take-back button, so the buttons are checked whatever
    // happened.
    update_schedule_buttons();
}

void SequenzenPage::take_back_schedule() {
    if (!active_) return;
    const auto last = last_sequence_scheduling(db_, *active_);
    // With nothing left to take back, the buttons are corrected and no question is asked.
    if (!last) {
        update_schedule_buttons();
        return;
    }
    QString title;
    if (const auto s = SequenceStore(db_).get_sequence(*active_)) title = s->title;
    QString what = QStringLiteral("%1 %2").arg(last->plans).arg(
        last->plans == 1 ? QStringLiteral("Planung") : QStringLiteral("Planungen"));
    // The date range is named only when both ends are known.
    if (last->first && last->last) {
        what += QStringLiteral(", %1 bis %2")
                    .arg(short_date_label(*last->first), short_date_label(*last->last));
    }
    if (modal::question(
            this, QStringLiteral("Einplanung zurücknehmen"),
            QStringLiteral("Die Einplanung von „%1“ für Klasse %2 zurücknehmen (%3)?\n"
                           "Planungen, die seitdem geändert wurden, bleiben erhalten.")
                .arg(title, last->class_name, what)) != QMessageBox::Yes) {
        return;
    }
    const TakeBackResult result = take_back_last_scheduling(db_, *active_);
    QString text = result.removed == 1
                       ? QStringLiteral("1 Planung wurde entfernt.")
                       : QStringLiteral("%1 Planungen wurden entfernt.").arg(result.removed);
    // Plans changed since the scheduling are kept by the store and listed one per bullet.
    if (!result.kept.isEmpty()) {
        text += QStringLiteral("\n\nSeitdem geändert und deshalb behalten:\n• ") +
                result.kept.join(QStringLiteral("\n• "));
    }
    modal::information(this, QStringLiteral("Einplanung zurückgenommen"), text);
    update_schedule_buttons();
}
