#pragma once

#include "ui/page.h"

class Database;
class MainWindow;

class DashboardPage : public Page {
    Q_OBJECT
public:
    DashboardPage(Database& db, MainWindow& window, QWidget* parent = nullptr);

private:
    Database& db_;
    MainWindow& window_;
};
