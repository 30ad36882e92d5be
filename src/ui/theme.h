#pragma once

class QApplication;
class QPalette;
class QString;

// The embedded theme style sheet "mirelda.qss".
QString theme_path();
// Applies the whole theme file as the application's style sheet; throws when
// the file can't be read, before anything about the application changed.
// Also gives the application the Fusion style, a 13 px base font and a
// matching dark palette, so that whatever the style sheet leaves to the style
// (a scroll area's content, placeholder texts, standard dialogs) is dark too.
void load_theme(QApplication& app);
// The palette that goes with the theme.
QPalette theme_palette();
