#pragma once

#include "ui/page.h"

class Database;

class PlanenPage : public Page {
    Q_OBJECT
public:
    explicit PlanenPage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
