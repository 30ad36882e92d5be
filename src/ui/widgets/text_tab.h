#pragma once

class QPlainTextEdit;

// A multi-line field in a form: Tab and Shift+Tab move to the next or the
// previous field as everywhere else, Ctrl+Tab types a tab character.
void tab_moves_on(QPlainTextEdit* field);
