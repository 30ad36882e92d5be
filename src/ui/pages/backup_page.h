#pragma once

#include "ui/page.h"

class Database;
class QLabel;
class QPushButton;

// Writes a backup on demand and restores one. All the work is done by the
// core; the page asks, shows progress and reports.
class BackupPage : public Page {
    Q_OBJECT
public:
    explicit BackupPage(Database& db, QWidget* parent = nullptr);

    // Shown again: the line on damaged archives is read anew (a check may
    // have finished meanwhile).
    Operations offers() const override { return Refresh; }
    void refresh() override;

    // "Backup erstellen": true when an archive was written. A failure is shown
    // in a box; a cancel only in the status line.
    bool create_backup();
    // "Backup einspielen…": asks for the archive and confirmation, writes the
    // safety backup, then restores.
    void restore_backup();

    QPushButton* backup_button() const { return backup_button_; }
    QPushButton* restore_button() const { return restore_button_; }
    QLabel* status_label() const { return status_; }
    // Names the archives whose check found damage; hidden when there are none.
    QLabel* damage_label() const { return damage_; }

private:
    QString folder_line() const;
    void show_damage();

    Database& db_;
    QPushButton* backup_button_ = nullptr;
    QPushButton* restore_button_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* damage_ = nullptr;
    bool cancelled_ = false;
};

// Starts reading the backup archives that have not been checked yet on a
// thread of low priority, so that an automatic backup may take their data
// over. Never throws.
void start_backup_checks(Database& db);

// The automatic backup when the window closes, with its rotation. A small
// "Sicherung wird geschrieben …" window with its progress shows when it
// takes longer than a moment.
// Never throws: returns why the backup failed (German, with the technical
// line), or an empty text when it was written.
QString write_auto_backup_with_notice(Database& db, QWidget* parent);
