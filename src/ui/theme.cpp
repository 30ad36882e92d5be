#include "theme.h"

#include <QApplication>
#include <QFile>
#include <stdexcept>

QString theme_path() { return QStringLiteral(":/assets/mirelda.qss"); }

void load_theme(QApplication& app) {
    QFile file(theme_path());
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("Theme-Datei konnte nicht gelesen werden: %1").arg(theme_path()).toStdString());
    }
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
}
