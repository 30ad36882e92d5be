#pragma once

#include <thread>

class QWidget;

// Gives the window its drawing buffer now rather than at its first paint, and
// maps the buffer's pages on a thread of their own while the main thread
// waits for the window system to show the window. On virtual machines a page
// fault can cost 10 to 20 µs, and the first paint of a 1280 × 820 window
// faults in a thousand pages of its buffer (about 10 ms here); mapped ahead
// in one system call, the paint's first touches cost less than half of that.
// The content is not touched. Call right after show(); the returned thread
// (none where there is nothing to do) ends by itself and may be joined at
// any time.
std::thread map_window_buffer(QWidget& window);

// Reads the system's font configuration (fontconfig), which the toolkit
// otherwise does when the first text is laid out: several milliseconds of
// parsing its XML files. Safe on any thread, before or after the application
// object exists; does nothing where the toolkit doesn't use fontconfig.
void load_font_configuration();

// Connects to the desktop's session bus (D-Bus), which the toolkit otherwise
// does on the main thread when the first label is made, to offer the window
// to screen readers. Without a bus to find, the system's D-Bus library tries
// to start one in a child process: about 10 ms here, all waiting. Safe on
// any thread; made once per process, the connection is the toolkit's own.
void connect_session_bus();
