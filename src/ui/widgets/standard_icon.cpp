/*
 * Caches one icon per standard pixmap in a static hash, cleared when the application style
 * changes; a deleted style nulls the QPointer, which also forces a clear.
 */
#include "ui/widgets/standard_icon.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

const QIcon& standard_icon(QStyle::StandardPixmap which) {
    static QPointer<QStyle> cached_style;
    static QHash<int, QIcon> icons;
    QStyle* style = QApplication::style();
    if (cached_style != style) {
        icons.clear();
        cached_style = style;
    }
    auto it = icons.find(int(which));
    if (it == icons.end()) it = icons.insert(int(which), style->standardIcon(which));
    return it.value();
}
