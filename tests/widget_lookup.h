#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

// The named child widget of a page or dialog; a missing one ends the test at
// once, naming it, instead of failing later on a null pointer.
template <class W>
W* child(QWidget& parent, const char* name) {
    auto* w = parent.findChild<W*>(QString::fromLatin1(name));
    if (!w) qFatal("no child %s", name);
    return w;
}
