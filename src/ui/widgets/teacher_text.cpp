/*
 * Prepares the teacher's text for tooltips, window titles and word-wrapped labels; each helper
 * works on its own copy and returns the changed text.
 */
#include "ui/widgets/teacher_text.h"

#include <QLabel>
#include <QTextDocument>

QString tooltip_text(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString title_text(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

QString breakable_text(const QString& text, int run) {
    QString out;
    out.reserve(text.size() + text.size() / run);
    int letters = 0;
    for (const QChar c : text) {
        letters = c.isSpace() ? 0 : letters + 1;
        // Counts non-space characters since the last space. With run 40, the 41st letter gets a
        // zero-width space before it and the count restarts at 1.
        if (letters > run) {
            out += QChar(0x200B);
            letters = 1;
        }
        out += c;
    }
    return out;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
