#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// Refused input: the message is German and meant for the teacher.
class InputError : public std::runtime_error {
public:
    explicit InputError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A file or folder of the program that could not be created, read or
// written (the data folder, an export folder). The message is German and
// names the place.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A failure of SQLite. what() is a German sentence that says what to do,
// followed by SQLite's own text on a second line for support, marked as such
// like every other technical line; code() is SQLite's extended result code
// (0 when the failure is our own).
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = 0,
                           const std::string& sqlite_text = std::string())
        : std::runtime_error(sqlite_text.empty() ? message
                                                 : message + "\nTechnische Angabe: " + sqlite_text),
          code_(code),
          sqlite_text_(sqlite_text) {}
    int code() const { return code_; }
    const std::string& sqlite_text() const { return sqlite_text_; }

private:
    int code_;
    std::string sqlite_text_;
};

// A German sentence for the teacher, followed by what a library or the system
// said, on a line of its own for support.
inline QString with_technical_detail(const QString& sentence, const QString& detail) {
    if (detail.trimmed().isEmpty()) return sentence;
    return sentence + QStringLiteral("\nTechnische Angabe: ") + detail.trimmed();
}

// Text of any exception as the teacher should read it.
inline QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }
