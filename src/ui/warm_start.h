#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <thread>

class QWidget;
class QWindow;

// The helper thread that maps a window's drawing buffer ahead (see below).
// It reads the buffer, and the buffer is the window's to replace or free: at
// the window's first event that may do so (a size other than the buffer's, a
// new pixel ratio, hiding, closing) this waits for the helper, and so does
// its end.
class WindowBufferMapping : public QObject {
public:
    WindowBufferMapping(QWidget& window, std::thread helper);
    ~WindowBufferMapping() override;
    // Waits for the helper; the window may then do with its buffer as it likes.
    void finish();
    bool finished() const { return !helper_.joinable(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::thread helper_;
    QSize size_;  // the buffer's
};

// Gives the window its drawing buffer now rather than at its first paint, and
// maps the buffer's pages on a thread of their own while the main thread
// shows the window. On virtual machines a page fault can cost 10 to 20 µs,
// and the first paint of a 1280 × 820 window faults in a thousand pages of
// its buffer (about 10 ms here); mapped ahead in one system call and read
// once there, they cost the paint next to nothing. The content is not
// changed. Call once the window has its native window (winId() makes it
// ahead of show()), best right before show(): the helper then runs while
// show() polishes and lays out the window instead of while the first paint
// waits for it. Keep the result until the window is gone (null where there
// is nothing to do).
std::unique_ptr<WindowBufferMapping> map_window_buffer(QWidget& window);

// Reads the system's font configuration (fontconfig), which the toolkit
// otherwise does when the first text is laid out: several milliseconds of
// parsing its XML files. Safe on any thread, before or after the application
// object exists; does nothing where the toolkit doesn't use fontconfig.
void load_font_configuration();

// Connects to the desktop's session bus (D-Bus), which the toolkit otherwise
// does on the main thread when the first label is made, to offer the window
// to screen readers. Without a bus to find, the system's D-Bus library may
// start one in a child process (dbus-launch): about 10 ms, all waiting. Safe
// on any thread; made once per process, the connection is the toolkit's own.
void connect_session_bus();

// Where the session bus cannot be found, says so before anything looks for
// it. Without DBUS_SESSION_BUS_ADDRESS and without the user's bus in
// XDG_RUNTIME_DIR, the D-Bus library's last resort is to fork and run
// dbus-launch; where no dbus-launch exists that child can only fail. The
// fork still copies the page tables of the whole process and marks every
// page copy-on-write, and each thread then faults on the pages it writes
// again: about a tenth of the start here. The address returned names no bus,
// so the library (and any program started from Kalvora) fails at once, as it
// would have after the fork. Empty where the library may find a bus.
QByteArray unreachable_session_bus_address(bool address_given, const QString& runtime_dir,
                                           const QStringList& launcher_dirs);
// Applies the above to the process's environment; call before any thread
// starts (the environment is read without a lock).
void declare_unreachable_session_bus();

// Room at the top of the C heap for what the first window allocates, to be
// faulted in by `fault_in` on another thread before the main thread gets
// there. The first window takes some 3 to 4 MB of heap, a new page every few
// allocations; on virtual machines each first touch is a page fault of 10 to
// 15 µs (about 10 ms in all here), where one system call and a read of each
// page on another thread leave them free to the main thread. Call once,
// early, before other threads start: it sets the heap to keep that much free
// memory instead of handing it back to the system, and to serve blocks of up
// to 4 MB itself.
struct HeapRoom {
    char* begin = nullptr;
    char* end = nullptr;
};
HeapRoom reserve_heap_room(std::size_t bytes);

// Maps the pages of `room` for writing and reads a byte of each, without
// changing one: the memory may be in use by then. A process that forks after
// this has its pages marked copy-on-write again and faults on them once more,
// so call it after anything that may fork (the session bus, see above).
void fault_in(const HeapRoom& room);
