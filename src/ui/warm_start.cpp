#include "ui/warm_start.h"

#include <QBackingStore>
#include <QDBusConnection>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <dlfcn.h>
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
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
}

}  // namespace

std::thread map_window_buffer(QWidget& window) {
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
        // Should the buffer go before the thread is done, mapping what is no
        // longer there fails harmlessly: nothing is written.
        return std::thread([bits, end] { map_pages(bits, end); });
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
