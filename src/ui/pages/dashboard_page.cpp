#include "dashboard_page.h"

#include <QLabel>
#include <QVBoxLayout>

// Placeholder until the page is built.
DashboardPage::DashboardPage(Database& db, MainWindow& window, QWidget* parent)
    : Page(parent), db_(db), window_(window) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Dashboard"), this);
    label->setProperty("role", "h1");
    layout->addWidget(label);
    layout->addStretch(1);
}
