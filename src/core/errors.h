#pragma once

#include <QString>
#include <stdexcept>

// Refused input: the message is German and meant for the teacher.
class InputError : public std::runtime_error {
public:
    explicit InputError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A failure of SQLite itself; the message is SQLite's own.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = 0)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Text of any exception as the teacher should read it.
inline QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }
