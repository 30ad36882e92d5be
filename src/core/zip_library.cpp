#include "zip_library.h"

#include <dlfcn.h>

namespace {

[[noreturn]] void throw_missing(const char* reason) {
    throw ArchiveError(
        QStringLiteral("Die Bibliothek für ZIP-Archive (libzip) fehlt oder ist zu alt: %1")
            .arg(QString::fromLocal8Bit(reason ? reason : "unbekannter Fehler")));
}

}  // namespace

ZipLibrary load_zip_library(const char* file_name) {
    // Local: its symbols must not stand in for those of anything loaded later.
    void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw_missing(dlerror());
    ZipLibrary lib;
    QByteArray missing;  // the loader's text for the first function not found
#define KALVORA_ZIP_RESOLVE(name)                                                    \
    if (missing.isEmpty()) {                                                         \
        dlerror();                                                                   \
        lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, "zip_" #name)); \
        if (!lib.name) {                                                             \
            const char* reason = dlerror();                                          \
            missing = reason ? QByteArray(reason) : QByteArray("zip_" #name);        \
        }                                                                            \
    }
    KALVORA_ZIP_FUNCTIONS(KALVORA_ZIP_RESOLVE)
#undef KALVORA_ZIP_RESOLVE
    if (!missing.isEmpty()) {
        dlclose(handle);
        throw_missing(missing.constData());
    }
    return lib;
}

const ZipLibrary& libzip() {
    // A throwing initialiser leaves the static uninitialised: a later backup
    // tries again (the teacher may have installed the library meanwhile).
    static const ZipLibrary lib = load_zip_library("libzip.so.4");
    return lib;
}
