#pragma once

class QApplication;
class QString;

// The embedded theme style sheet "mirelda.qss".
QString theme_path();
// Applies the whole theme file as the application's style sheet; throws when
// the file can't be read.
void load_theme(QApplication& app);
