#pragma once

#include "ui/page.h"

class Database;

class SetupPage : public Page {
    Q_OBJECT
public:
    explicit SetupPage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
