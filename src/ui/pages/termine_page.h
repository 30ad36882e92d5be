#pragma once

#include "ui/page.h"

class Database;

class TerminePage : public Page {
    Q_OBJECT
public:
    explicit TerminePage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
