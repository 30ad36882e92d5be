#pragma once

#include <QString>

class QLabel;
class QWidget;

// The teacher's text on its way into places where Qt reads text as more than
// text. Everywhere it must show exactly as typed.

// For a tooltip: Qt takes a tooltip that looks like markup ("<b>Bio</b>") as
// rich text, so the text goes in as an escaped paragraph that keeps its line
// breaks. Empty stays empty (no tooltip).
QString tooltip_text(const QString& text);

// For a window title: "[*]" is Qt's placeholder for the modified mark and
// would vanish from a title; Qt shows "[*][*]" as "[*]".
QString title_text(const QString& text);

// For a word-wrapped label: a word longer than `run` letters (a pasted link)
// gets break opportunities (zero-width spaces), so the label may wrap it
// anywhere instead of widening its card past the window.
QString breakable_text(const QString& text, int run = 40);

// A word-wrapped label that shows `text` as plain text, never as markup:
// for names and texts from files of unknown origin.
QLabel* plain_label(const QString& text, QWidget* parent);
