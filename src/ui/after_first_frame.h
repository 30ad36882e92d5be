#pragma once

#include <QWidget>
#include <functional>

// Runs `step` once from the event loop right after `window` has painted its
// first frame, so work the teacher did not ask for never delays the window
// showing. A failure of the step is swallowed: it must stay optional.
void after_first_frame(QWidget* window, std::function<void()> step);
