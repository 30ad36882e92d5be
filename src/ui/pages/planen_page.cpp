#include "planen_page.h"

#include <QLabel>
#include <QVBoxLayout>

// Placeholder until the page is built.
PlanenPage::PlanenPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Planen"), this);
    label->setProperty("role", "h1");
    layout->addWidget(label);
    layout->addStretch(1);
}
