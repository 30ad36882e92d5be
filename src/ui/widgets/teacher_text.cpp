#include "ui/widgets/teacher_text.h"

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
