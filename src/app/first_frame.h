#pragma once

class QApplication;
class QWidget;

// For measuring start-up from outside: ends the process (exit code 0) as
// soon as `window` has painted its first frame and that frame has reached
// the window system, without tearing anything down. Whoever starts the
// process times it up to its end.
// Uses nothing but Qt, so a bare comparison window can share it.
void exit_after_first_frame(QApplication& app, QWidget& window);
