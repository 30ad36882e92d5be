#pragma once

// libzip, loaded when a backup is first written, checked or restored, or the
// newest archive is looked at: never at start-up. Linked, it would bring
// libcrypto and libbz2 along and cost every start memory for code that most
// sessions never run.
//
// The functions are taken from <zip.h>'s own declarations, so a pointer of
// the wrong type does not compile.

#include "zip_archive.h"

#include <zip.h>

// Every libzip function the program calls.
#define KALVORA_ZIP_FUNCTIONS(X)                                                                  \
    X(open) X(close) X(discard) X(get_num_entries) X(get_error) X(name_locate) X(stat_index)      \
    X(stat_init) X(fopen_index) X(fread) X(fclose) X(file_get_error) X(file_add)                  \
    X(file_get_external_attributes) X(file_set_external_attributes)                              \
    X(file_extra_field_get_by_id) X(file_extra_field_set)                                        \
    X(file_set_mtime) X(set_file_compression) X(source_function) X(source_zip) X(source_free)     \
    X(error_init) X(error_init_with_code) X(error_fini) X(error_set) X(error_strerror)             \
    X(error_code_system) X(error_to_data) X(register_progress_callback_with_state)               \
    X(register_cancel_callback_with_state)

// libzip's functions by their names without "zip_": libzip().open(...) calls zip_open.
struct ZipLibrary {
#define KALVORA_ZIP_POINTER(name) decltype(&::zip_##name) name = nullptr;
    KALVORA_ZIP_FUNCTIONS(KALVORA_ZIP_POINTER)
#undef KALVORA_ZIP_POINTER
};

// The installed libzip, loaded at the first call and kept for the life of the
// process (thread-safe). Throws ArchiveError (German, with the loader's reason
// for support) when it is missing or lacks a function; the next call tries again.
const ZipLibrary& libzip();

// Loads the library of that file name, as libzip() does with "libzip.so.4",
// and keeps it loaded. Throws as libzip() does.
ZipLibrary load_zip_library(const char* file_name);
