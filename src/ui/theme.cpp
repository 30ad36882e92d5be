/*
 * Builds the application's look from three parts: `theme_path` names the style sheet in the Qt
 * resource system, `theme_palette` builds a fixed palette, and `load_theme` applies everything.
 * `load_theme` reads the whole sheet first, so a failed open or read throws before the
 * application's style, palette or font changes. After reading, it sets the Fusion style, the
 * palette, a 13 px base font and, last, the sheet.
 */
#include "theme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <stdexcept>

QString theme_path() { return QStringLiteral(":/assets/mirelda.qss"); }

QPalette theme_palette() {
    const QColor window(0x14, 0x19, 0x22);
    const QColor field(0x0f, 0x14, 0x1d);
    const QColor surface(0x1a, 0x20, 0x2b);
    const QColor text(0xd7, 0xde, 0xea);
    const QColor bright(0xee, 0xf2, 0xf8);
    const QColor line(0x2b, 0x32, 0x42);
    const QColor accent(0xff, 0xc4, 0x2e);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::BrightText, bright);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, bright);
    // Same RGB as `text` (0xd7, 0xde, 0xea) at alpha 110 of 255, so placeholders are drawn at
    // about 43 % opacity.
    p.setColor(QPalette::PlaceholderText, QColor(215, 222, 234, 110));
    p.setColor(QPalette::Highlight, QColor(0x6b, 0x59, 0x2a));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    // `darker(115)` divides the colour's value by 1.15, so the accent's full 255 drops to about
    // 222.
    p.setColor(QPalette::LinkVisited, accent.darker(115));
    p.setColor(QPalette::Light, QColor(0x3a, 0x44, 0x59));
    p.setColor(QPalette::Midlight, line);
    p.setColor(QPalette::Mid, QColor(0x22, 0x29, 0x36));
    p.setColor(QPalette::Dark, QColor(0x0b, 0x0f, 0x16));
    p.setColor(QPalette::Shadow, Qt::black);
    // Only these three text roles get their own disabled colour. Every other role keeps the colour
    // set above for all groups.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(215, 222, 234, 95));
    }
    return p;
}

void load_theme(QApplication& app) {
    // The resolved path is only used for opening the file and for the error messages.
    const QString path = QFileInfo(theme_path()).absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("Theme-Datei konnte nicht gelesen werden: %1 (%2)")
                .arg(path, file.errorString())
                .toStdString());
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // A successful open does not guarantee a complete read. `readAll` can still fail, so the
    // device's error is checked before anything is applied.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            QStringLiteral("Theme-Datei konnte nicht gelesen werden: %1 (%2)")
                .arg(path, file.errorString())
                .toStdString());
    }
    // If the Fusion style cannot be created, the current style stays and the rest of the theme
    // still applies.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setPalette(theme_palette());
    // The base size lives here rather than in the sheet, where it would
    // override every size a page sets on a widget's font in code.
    QFont font = QApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
    app.setStyleSheet(sheet);
}
