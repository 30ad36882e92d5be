#pragma once

#include "ui/page.h"

class Database;

class DayPage : public Page {
    Q_OBJECT
public:
    explicit DayPage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
