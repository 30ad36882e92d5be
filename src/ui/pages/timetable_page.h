#pragma once

#include "ui/page.h"

class Database;

class TimetablePage : public Page {
    Q_OBJECT
public:
    explicit TimetablePage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
