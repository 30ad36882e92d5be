#include "ui/warm_start.h"

#include <QBackingStore>
#include <QDBusConnection>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QResizeEvent>
#include <QWindow>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels answer EINVAL
#endif

namespace {

// Maps the whole pages of [begin, end) for writing without changing a byte;
// false where the system has no such call or refuses.
bool map_pages(const void* begin, const void* end) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || begin >= end) return false;
    // Only pages wholly inside the range: one shared with a neighbour is
    // the neighbour's business.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (first >= last) return false;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) return false;
    // Under a hypervisor that keeps page tables of its own, a page the system
    // has mapped still costs 5 to 6 µs at its first touch, however many
    // threads touch it after. One read per page takes that here too. The
    // caller's thread may be writing the same bytes meanwhile; a single
    // atomic byte read neither tears nor changes anything.
    for (auto at = first; at < last; at += page) {
        static_cast<void>(__atomic_load_n(reinterpret_cast<const char*>(at), __ATOMIC_RELAXED));
    }
    return true;
}

}  // namespace

WindowBufferMapping::WindowBufferMapping(QWidget& window, std::thread helper)
    : window_(&window),
      handle_(window.windowHandle()),
      helper_(std::move(helper)),
      size_(window.size()) {
    window.installEventFilter(this);
    if (handle_) handle_->installEventFilter(this);
}

WindowBufferMapping::~WindowBufferMapping() { finish(); }

void WindowBufferMapping::finish() {
    if (helper_.joinable()) helper_.join();
    if (window_) window_->removeEventFilter(this);
    if (handle_) handle_->removeEventFilter(this);
}

bool WindowBufferMapping::eventFilter(QObject* watched, QEvent* event) {
    // Painting into the buffer meanwhile is harmless (the helper only reads
    // single bytes); a new size or pixel ratio gives the window a new buffer,
    // and hiding or closing may take it away.
    switch (event->type()) {
    case QEvent::Resize: {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // show() delivers the size the window was given before as a
        // resize from nothing; the buffer was made for it.
        if (resize->size() != size_) finish();
        break;
    }
    case QEvent::ScreenChangeInternal:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::PlatformSurface:
        finish();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<WindowBufferMapping> map_window_buffer(QWidget& window) {
    QBackingStore* store = window.backingStore();
    // A window the system sizes itself gets another buffer at its first paint.
    if (!store || window.isMaximized() || window.isFullScreen()) return {};
    // The size the repaint manager asks for at the first paint; it then keeps
    // this buffer.
    if (store->size() != window.size()) store->resize(window.size());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull()) return {};
    const uchar* bits = image->constBits();
    const uchar* end = bits + image->sizeInBytes();
    try {
        return std::make_unique<WindowBufferMapping>(
            window, std::thread([bits, end] { map_pages(bits, end); }));
    } catch (...) {
        return {};
    }
}

void load_font_configuration() {
    // Only the copy the toolkit's own libraries brought in: no new
    // dependency, and nothing at all on a system without it.
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!fontconfig) return;
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(fontconfig, "FcInit"))) init();
    dlclose(fontconfig);
}

void connect_session_bus() { QDBusConnection::sessionBus(); }

QByteArray unreachable_session_bus_address(bool address_given, const QString& runtime_dir,
                                           const QStringList& launcher_dirs) {
    // Even an empty one: the library decides what it means.
    if (address_given) return {};
    // Whatever lies there, the library decides about it.
    if (!runtime_dir.isEmpty() && QFileInfo::exists(runtime_dir + QStringLiteral("/bus"))) {
        return {};
    }
    for (const QString& dir : launcher_dirs) {
        if (dir.isEmpty()) continue;
        const QFileInfo launcher(dir + QStringLiteral("/dbus-launch"));
        if (launcher.isFile() && launcher.isExecutable()) return {};
    }
    // An address of no known kind: refused without a connection attempt.
    return QByteArrayLiteral("disabled:");
}

void declare_unreachable_session_bus() {
    const QByteArray address = unreachable_session_bus_address(
        qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
        qEnvironmentVariable("XDG_RUNTIME_DIR"),
        // The library's own directory first, then the search path it falls back to.
        QStringList{QStringLiteral("/usr/bin")} +
            qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts));
    if (!address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

HeapRoom reserve_heap_room(std::size_t bytes) {
    // Blocks below this come from the heap, so the room is taken from its
    // top and the window's larger blocks (glyph caches, images) land in it
    // too; the system's library would raise it this far on its own after a
    // few large blocks. Free memory up to twice that stays with the process.
    constexpr int largest_from_heap = 4 << 20;
    if (bytes == 0 || bytes > std::size_t{largest_from_heap}) return {};
    if (mallopt(M_MMAP_THRESHOLD, largest_from_heap) != 1) return {};
    if (mallopt(M_TRIM_THRESHOLD, 2 * largest_from_heap) != 1) return {};
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block) return {};
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    // Freed, the block joins the free top of the heap, where the next
    // allocations are carved from; only its address is kept.
    std::free(block);
    return {reinterpret_cast<char*>(begin), reinterpret_cast<char*>(begin + bytes)};
}

void fault_in(const HeapRoom& room) {
    if (room.begin) map_pages(room.begin, room.end);
}
