#pragma once

#include <QString>

// Creates the folder with its parents if missing and returns it; throws
// FileError when it can't.
QString ensure_dir(const QString& path);
// The data folder, with its backups and exports folders: the one chosen by
// set_data_dir(), else default_data_dir().
QString app_support_dir();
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
