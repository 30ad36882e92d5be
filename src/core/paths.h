#pragma once

#include <QString>

// Creates the folder with its parents if missing and returns it.
QString ensure_dir(const QString& path);
// Home / Library / Application Support / Mirelda / Kalvora, with its
// backups and exports folders.
QString app_support_dir();
QString db_path();
QString attachments_dir();
QString backups_dir();
