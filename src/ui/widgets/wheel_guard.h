#pragma once

class QWidget;

// A selector inside a scrolling page takes the mouse wheel only while it has
// the keyboard focus; otherwise the wheel scrolls the page, as the teacher
// meant, instead of silently storing a new value.
void take_wheel_only_with_focus(QWidget* selector);
