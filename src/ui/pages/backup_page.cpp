/*
 * Offers two actions: writing a backup archive of the database and attachments, and restoring one
 * over the current data. Both run the core backup functions with a callback into a progress
 * dialog, and the callback's return value decides whether the work goes on. A restore first writes
 * a safety backup through create_backup. It reads that method's return value and the cancelled_
 * flag it sets to tell a cancel from a failure. The page also lists damaged archives in the
 * backups folder. Two free functions write the backup on closing, with a progress notice, and
 * start the archive checks.
 */
#include "backup_page.h"

#include "core/archive_check.h"
#include "core/backup.h"
#include "core/db.h"
#include "ui/guard.h"
#include "ui/widgets/card.h"
#include "ui/modal.h"
#include "ui/widgets/wrap_label.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

const char* const BACKUP_BUTTON_STYLE = R"(
QPushButton {
  border-radius: 17px; padding: 6px 14px; font-weight: 600;
  background: rgb(255, 196, 46); color: rgb(16, 24, 38);
  border: 1px solid rgba(255, 196, 46, 0.9);
}
QPushButton:hover { background: rgba(255, 196, 46, 0.92); border: 1px solid rgba(255, 214, 106, 0.95); }
QPushButton:pressed { background: rgba(245, 184, 25, 0.95); border: 1px solid rgba(245, 184, 25, 0.95); }
QPushButton:disabled {
  background: rgba(255, 196, 46, 0.18); border: 1px solid rgba(255, 196, 46, 0.22);
  color: rgba(233, 238, 246, 0.55);
}
)";

const char* const RESTORE_BUTTON_STYLE = R"(
QPushButton {
  border-radius: 17px; padding: 6px 14px; font-weight: 600;
  background: rgba(255, 255, 255, 0.06); color: rgba(233, 238, 246, 0.92);
  border: 1px solid rgba(255, 255, 255, 0.14);
}
QPushButton:hover { background: rgba(255, 255, 255, 0.09); border: 1px solid rgba(255, 255, 255, 0.18); }
QPushButton:pressed { background: rgba(255, 255, 255, 0.12); border: 1px solid rgba(255, 255, 255, 0.20); }
QPushButton:disabled {
  background: rgba(255, 255, 255, 0.03); border: 1px solid rgba(255, 255, 255, 0.08);
  color: rgba(233, 238, 246, 0.45);
}
)";

// A modal progress dialog that appears only when the work takes longer than
// half a second, with the file count. Cancel works until a restore has
// passed its checks.
class ProgressWindow {
public:
    // autoClose and autoReset are off, so reaching the maximum neither hides nor resets the
    // dialog. It appears only once 500 ms have passed.
    ProgressWindow(QWidget* parent, const QString& title) : dialog_(parent) {
        dialog_.setObjectName(QStringLiteral("BackupProgress"));
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setCancelButtonText(QStringLiteral("Abbrechen"));
        dialog_.setMinimumWidth(420);
        dialog_.setRange(0, 1000);
        dialog_.setValue(0);
        since_update_.start();
    }

    // The return value means "go on". Reaching the Replacing stage removes the cancel button. From
    // then on the result is always true, even if Cancel was pressed earlier.
    bool update(const BackupProgress& p) {
        const bool stage_changed = p.stage != stage_;
        if (stage_changed && p.stage == BackupProgress::Stage::Replacing) {
            dialog_.setCancelButton(nullptr);
            cancellable_ = false;
        }
        stage_ = p.stage;
        // Often enough to look alive, rarely enough to cost nothing.
        if (stage_changed || since_update_.elapsed() >= 40 || p.files_done == p.files_total) {
            since_update_.restart();
            dialog_.setLabelText(label(p));
            // Bytes are preferred and files are the fallback. Without totals the fraction is 0.
            const double fraction =
                p.bytes_total > 0 ? double(p.bytes_done) / double(p.bytes_total)
                : p.files_total > 0 ? double(p.files_done) / double(p.files_total)
                                    : 0.0;
            // The value stays within 1…999 of the range 0…1000. For example, a fraction of 0.5
            // gives 1 + 499 = 500, and 1.0 gives 999.
            dialog_.setValue(std::clamp(1 + int(fraction * 998), 1, 999));
        }
        return !cancellable_ || !dialog_.wasCanceled();
    }

private:
    // The file number is one-based and capped at the total. With 3 files, files_done 0 shows
    // "Datei 1 von 3" and files_done 3 shows "Datei 3 von 3".
    static QString label(const BackupProgress& p) {
        QString what;
        switch (p.stage) {
        case BackupProgress::Stage::Writing:
            what = QStringLiteral("Backup wird erstellt…");
            break;
        case BackupProgress::Stage::Checking:
            what = QStringLiteral("Backup wird geprüft…");
            break;
        case BackupProgress::Stage::Replacing:
            return QStringLiteral("Daten werden ersetzt… Bitte warten.");
        }
        return QStringLiteral("%1\nDatei %2 von %3")
            .arg(what)
            .arg(std::min(p.files_done + 1, p.files_total))
            .arg(p.files_total);
    }

    QProgressDialog dialog_;
    QElapsedTimer since_update_;
    // Starting at Writing, a first update in the Writing stage counts as no stage change.
    BackupProgress::Stage stage_ = BackupProgress::Stage::Writing;
    bool cancellable_ = true;
};

}  // namespace

BackupPage::BackupPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* head = new Card(this);
    auto* title = new QLabel(QStringLiteral("Backups"), head);
    title->setProperty("role", "h1");
    auto* intro = new WrapLabel(
        QStringLiteral("Sichert Datenbank und Anhänge lokal als ZIP. Restore überschreibt den "
                       "aktuellen Stand."),
        head);
    intro->setProperty("role", "muted");
    head->body()->addWidget(title);
    head->body()->addWidget(intro);
    layout->addWidget(head);

    auto* work = new Card(this);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    backup_button_ = new QPushButton(QStringLiteral("Backup erstellen"), work);
    restore_button_ = new QPushButton(QStringLiteral("Backup einspielen…"), work);
    backup_button_->setStyleSheet(QString::fromUtf8(BACKUP_BUTTON_STYLE));
    restore_button_->setStyleSheet(QString::fromUtf8(RESTORE_BUTTON_STYLE));
    for (QPushButton* b : {backup_button_, restore_button_}) {
        b->setFixedHeight(34);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch(1);
    work->body()->addLayout(row);
    status_ = new WrapLabel(work);
    status_->setProperty("role", "muted");
    status_->setTextFormat(Qt::PlainText);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The status line shows the backups folder until an action reports something else.
    status_->setText(folder_line());
    work->body()->addWidget(status_);
    damage_ = new WrapLabel(work);
    damage_->setObjectName(QStringLiteral("BackupDamage"));
    // In the page's amber: something to act on, not an error of this moment.
    damage_->setStyleSheet(QStringLiteral("color: rgb(255, 196, 46);"));
    damage_->setTextFormat(Qt::PlainText);
    damage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    work->body()->addWidget(damage_);
    show_damage();
    work->body()->addStretch(1);
    layout->addWidget(work, 1);

    connect(backup_button_, &QPushButton::clicked, this, [this] { create_backup(); });
    connect(restore_button_, &QPushButton::clicked, this, [this] { restore_backup(); });
}

void BackupPage::refresh() { show_damage(); }

// An empty list hides the label. The closing advice is added only when at least one damaged
// archive is listed.
void BackupPage::show_damage() {
    QStringList lines;
    run_silently([&] {
        for (const QString& path : damaged_archives(DataFolder::of(db_).backups)) {
            lines << damaged_archive_text(QFileInfo(path).fileName(), recorded_archive_check(path));
        }
    });
    if (!lines.isEmpty()) {
        lines << QStringLiteral("Kein weiteres Backup übernimmt etwas daraus; die Dateien werden aus dem "
                                "Datenordner neu gesichert. „Backup erstellen“ legt gleich ein "
                                "vollständiges Backup an.");
    }
    damage_->setText(lines.join(QLatin1Char('\n')));
    damage_->setVisible(!lines.isEmpty());
}

QString BackupPage::folder_line() const {
    return QStringLiteral("Backup-Ordner: ") + DataFolder::of(db_).backups;
}

// Returns true only when the archive was written. cancelled_ is reset first and set only by a
// cancel, which lets restore_backup tell a cancel from a failure. The progress dialog lives inside
// the try, so it is gone before any error box shows.
bool BackupPage::create_backup() {
    cancelled_ = false;
    bool ok = false;
    run_guarded(this, [&] {
        try {
            ProgressWindow progress(this, QStringLiteral("Backup erstellen"));
            const BackupResult r = ::create_backup(
                db_, BackupKind::Manual, [&](const BackupProgress& p) { return progress.update(p); });
            status_->setText(QStringLiteral("Backup erstellt: ") + r.path);
            ok = true;
            // The new archive is read back while she works on.
            start_backup_checks(db_);
        } catch (const BackupCancelled&) {
            cancelled_ = true;
            status_->setText(QStringLiteral("Backup abgebrochen – es wurde nichts gespeichert."));
        } catch (const std::exception& e) {
            status_->setText(folder_line());
            modal::critical(this, QStringLiteral("Backup fehlgeschlagen"),
                            QStringLiteral("Backup konnte nicht erstellt werden:\n") + error_text(e));
        }
    });
    return ok;
}

// The order is: pick a file, confirm, write the safety backup, then restore. An empty file name
// means the picker was dismissed. A safety backup that fails or is cancelled stops the restore
// before any data is touched.
void BackupPage::restore_backup() {
    run_guarded(this, [&] {
        const QString archive =
            modal::open_file_name(this, QStringLiteral("Backup einspielen"),
                                  DataFolder::of(db_).backups, QStringLiteral("Backups (*.zip)"));
        if (archive.isEmpty()) return;
        const auto answer = modal::question(
            this, QStringLiteral("Backup einspielen"),
            QStringLiteral("Dieses Restore überschreibt den aktuellen Stand (Datenbank + Anhänge).\n"
                           "Vorher wird automatisch ein Sicherheits-Backup erstellt.\n\n"
                           "Möchtest du fortfahren?"));
        if (answer != QMessageBox::Yes) return;

        if (!create_backup()) {
            if (cancelled_) {
                status_->setText(QStringLiteral("Einspielen abgebrochen – es wurde nichts verändert."));
                return;
            }
            modal::critical(this, QStringLiteral("Restore abgebrochen"),
                            QStringLiteral("Sicherheits-Backup konnte nicht erstellt werden."));
            return;
        }
        try {
            // This restore can be cancelled until its Replacing stage begins.
            ProgressWindow progress(this, QStringLiteral("Backup einspielen"));
            ::restore_backup(db_, archive,
                             [&](const BackupProgress& p) { return progress.update(p); });
            status_->setText(QStringLiteral("Backup eingespielt: ") + archive);
            // The list of damaged archives is read again after a successful restore.
            show_damage();
        } catch (const BackupCancelled&) {
            status_->setText(QStringLiteral("Einspielen abgebrochen – es wurde nichts verändert."));
        } catch (const std::exception& e) {
            status_->setText(folder_line());
            modal::critical(this, QStringLiteral("Restore fehlgeschlagen"),
                            QStringLiteral("Backup konnte nicht eingespielt werden:\n") + error_text(e));
        }
    });
}

// Returns an empty string on success and otherwise the error text; nothing thrown inside leaves
// this function. The callback always returns true, so this backup cannot be cancelled.
QString write_auto_backup_with_notice(Database& db, QWidget* parent) {
    try {
        std::unique_ptr<QDialog> notice;
        QProgressBar* bar = nullptr;
        QElapsedTimer timer;
        QElapsedTimer since_paint;
        timer.start();
        since_paint.start();
        create_auto_backup(db, [&](const BackupProgress& p) {
            // Shown when closing takes noticeably long: at once when much is
            // to be deflated, otherwise after half a second. Input stays
            // with nobody until the window is gone.
            constexpr std::int64_t kSlowBytes = 64 * 1024 * 1024;
            // 64 × 1024 × 1024 = 67 108 864 bytes still to write shows the notice at once;
            // otherwise it appears after 500 ms. It is created only once.
            if (!notice && (timer.elapsed() >= 500 || p.bytes_total - p.bytes_done >= kSlowBytes)) {
                notice = std::make_unique<QDialog>(
                    parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
                notice->setObjectName(QStringLiteral("BackupNotice"));
                notice->setWindowTitle(QStringLiteral("Kalvora"));
                notice->setWindowModality(Qt::ApplicationModal);
                auto* layout = new QVBoxLayout(notice.get());
                layout->setContentsMargins(28, 22, 28, 22);
                layout->setSpacing(12);
                auto* label = new QLabel(QStringLiteral("Sicherung wird geschrieben …"), notice.get());
                label->setObjectName(QStringLiteral("BackupNoticeText"));
                layout->addWidget(label);
                bar = new QProgressBar(notice.get());
                bar->setObjectName(QStringLiteral("BackupNoticeProgress"));
                bar->setRange(0, 1000);
                bar->setTextVisible(false);
                bar->setMinimumWidth(320);
                layout->addWidget(bar);
                notice->show();
                // Invalidating the paint timer makes the first progress update draw at once.
                since_paint.invalidate();
            }
            // Redraws at most every 50 ms. Events are processed without user input, so the notice
            // paints but clicks and keys wait.
            if (notice && (!since_paint.isValid() || since_paint.elapsed() >= 50)) {
                since_paint.start();
                const double fraction =
                    p.bytes_total > 0 ? double(p.bytes_done) / double(p.bytes_total)
                    : p.files_total > 0 ? double(p.files_done) / double(p.files_total)
                                        : 0.0;
                // Unlike ProgressWindow, the bar may read 0 and 1000. The notice is destroyed when
                // the try block ends.
                bar->setValue(std::clamp(int(fraction * 1000), 0, 1000));
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            return true;
        });
    } catch (const std::exception& e) {
        return error_text(e);
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
    return QString();
}

// The checks run in the backups folder of this database.
void start_backup_checks(Database& db) {
    run_silently([&] { start_archive_checks(DataFolder::of(db).backups); });
}
