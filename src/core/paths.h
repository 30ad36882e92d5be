#pragma once

#include <QString>

// Creates the folder with its parents if missing and returns it; throws
// FileError when it can't.
QString ensure_dir(const QString& path);
// Home / Library / Application Support / Mirelda / Kalvora, with its
// backups and exports folders.
QString app_support_dir();
QString db_path();
QString attachments_dir();
QString backups_dir();
// The lock file in the data folder that one running Kalvora holds.
QString instance_lock_path();

// True when the file or folder exists and may not be written: by this user,
// or at all because the teacher took every write permission away (which an
// administrator account would otherwise ignore).
bool is_write_protected(const QString& path);
