#include "backup_page.h"

#include <QLabel>
#include <QVBoxLayout>

// Placeholder until the page is built.
BackupPage::BackupPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Backups"), this);
    label->setProperty("role", "h1");
    layout->addWidget(label);
    layout->addStretch(1);
}
