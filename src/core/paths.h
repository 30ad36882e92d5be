#pragma once

#include <QString>
#include <QStringList>

// Creates the folder with its parents if missing and returns it; throws
// FileError when it can't, naming a file that stands where a folder must be.
QString ensure_dir(const QString& path);
// The German sentence for a file standing where the folder `path` must be;
// for the data folder's own folders: "Im Datenordner liegt eine Datei
// „backups“, wo ein Ordner sein muss …".
QString folder_blocked_text(const QString& path);
// The data folder, with its backups and exports folders: the one chosen by
// set_data_dir(), else default_data_dir(). Throws FileError only when the
// data folder itself can't be made: a file in the way of one of its folders
// is left to data_folder_problems() and to what needs that folder.
QString app_support_dir();
// Sentences naming each file that stands where one of the data folder's
// folders (backups, attachments, exports) must be; empty when all is well.
QStringList data_folder_problems(const QString& root);
// Makes the data folder with all its folders as far as it can; a file in
// the way of one of them is not an error here (see data_folder_problems).
void prepare_data_folder();
// Home / Library / Application Support / Mirelda / Kalvora.
QString default_data_dir();
// The folder app_support_dir() returns, without creating anything.
QString data_dir_path();
// Keeps the data elsewhere (a folder on a USB stick); an empty path goes back
// to the default. Start-up sets it before anything touches the folder; a
// relative path is taken from the current folder at the time of the call.
void set_data_dir(const QString& path);
QString db_path();
QString attachments_dir();
QString backups_dir();
// The lock file in the data folder that one running Kalvora holds.
QString instance_lock_path();

// True when the file or folder exists and may not be written: by this user,
// or at all because the teacher took every write permission away (which an
// administrator account would otherwise ignore).
bool is_write_protected(const QString& path);
