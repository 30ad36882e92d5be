#pragma once

#include "ui/page.h"

class Database;

class BackupPage : public Page {
    Q_OBJECT
public:
    explicit BackupPage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
