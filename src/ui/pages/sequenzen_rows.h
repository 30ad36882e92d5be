#pragma once

// What the parts of the sequences page share: how a list row carries its
// id and how an entry is named.

#include "core/store_sequences.h"

#include <QListWidget>
#include <QString>
#include <QTextDocument>
#include <optional>

namespace sequenzen {

enum { IdRole = Qt::UserRole };

inline const QString DIALOG_TITLE = QStringLiteral("Sequenz-Stunde bearbeiten");

// A tooltip shows the teacher's text as typed, also when it looks like markup.
inline QString plain_tooltip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

inline QString entry_label(const EntryRecord& e) {
    const QString title = e.texts.title.trimmed();
    return title.isEmpty() ? QStringLiteral("%1. (ohne Titel)").arg(e.position)
                           : QStringLiteral("%1. %2").arg(e.position).arg(title);
}

inline std::optional<qint64> item_id(const QListWidgetItem* item) {
    if (!item) return std::nullopt;
    return item->data(IdRole).toLongLong();
}

// Makes the item of this id current again (or none); the caller decides
// whether that is announced.
inline QListWidgetItem* find_item(QListWidget* list, qint64 id) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(IdRole).toLongLong() == id) return list->item(i);
    }
    return nullptr;
}

}  // namespace sequenzen
