#pragma once

#include "ui/page.h"

class Database;

class SequenzenPage : public Page {
    Q_OBJECT
public:
    explicit SequenzenPage(Database& db, QWidget* parent = nullptr);

private:
    Database& db_;
};
