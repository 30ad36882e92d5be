#include "termine_page.h"

#include <QLabel>
#include <QVBoxLayout>

// Placeholder until the page is built.
TerminePage::TerminePage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Termine"), this);
    label->setProperty("role", "h1");
    layout->addWidget(label);
    layout->addStretch(1);
}
