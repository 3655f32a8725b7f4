#pragma once

#include "Http.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The server's one SQLite file. Every value is bound, never spliced into SQL.
// Handlers run on several threads: each holds lock() for each of its exchanges with
// the file, and for nothing slow besides (never while a password is hashed).
namespace vst::standins {

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const std::string &text);
    Statement &bind(int index, long long value);
    Statement &bindBlob(int index, const std::string &bytes);
    // True while there is a row; false at the end or on an error (see ok()).
    bool step();
    bool ok() const { return m_ok; }
    // Runs the statement to its end; false on an error.
    bool run();

    std::string text(int column) const;
    long long integer(int column) const;
    std::string blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_ok = true;
};

class Storage {
public:
    Storage() = default;
    ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    // Opens (creating) the file and makes the tables that are missing.
    bool open(const std::string &path, std::string &error);
    // Closes the file; the caller holds lock() and keeps it, so that nothing uses the
    // storage after.
    void close();
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }
    // The lock if it is free now; for the tests.
    std::unique_lock<std::recursive_mutex> tryLock() { return std::unique_lock(m_mutex, std::try_to_lock); }

    Statement prepare(const char *sql) { return Statement(m_db, sql); }
    bool exec(const char *sql);
    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    void rollback() { exec("ROLLBACK"); }
    long long lastInsertId() const;
    // Rows changed by the last statement.
    int changes() const;

    std::optional<std::string> meta(const std::string &key);
    bool setMeta(const std::string &key, const std::string &value);

    // Stored files (uploaded pictures, demo pictures, documents), by a name with
    // its space in front ("archivos/…", "catalogue/…", "doc/…").
    struct File {
        std::string contentType;
        std::string bytes;
    };
    std::optional<File> file(const std::string &name);
    // Whether a file is stored, without reading it.
    bool hasFile(const std::string &name);
    // A reply that sends the stored file as it goes out, nothing when there is no
    // such file. The bytes are never read to tell its size: without withBytes (a
    // HEAD), the reply tells the size and reads nothing. The first reply with the
    // bytes of a file's version copies it once out of the storage (under the lock,
    // one copy at a time) into a file of its own beside the storage; every reply
    // reads that copy, in pieces, without the lock, and keeps sending the version it
    // was made with if the file is stored again meanwhile. Copies made before
    // another program changed the storage file are not used again. Not to be called
    // with the lock held.
    std::optional<Reply> fileReply(const std::string &name, bool withBytes);
    // A file stored under a name takes the place of the one before, under a row of its
    // own (row numbers are never used again), and the copy of the one before goes.
    bool putFile(const std::string &name, const std::string &contentType, const std::string &bytes);
    // For the tests: called while a copy is made, between the read of the stored
    // bytes and the copy put in place. Set before the first request.
    void setCopyHold(std::function<void()> hold) { m_copyHold = std::move(hold); }

private:
    // The reply, no reply when there is no such file, or nothing when the row
    // changed before its copy could be opened.
    std::optional<std::optional<Reply>> fileReplyOnce(const std::string &name, bool withBytes);
    // The copy of a stored file's row opened for reading, made first when missing; -1
    // when the row is gone or no longer of that size.
    int openCopy(long long row, uint64_t size);
    std::string copyPath(long long row) const { return m_copies + std::to_string(row); }
    void removeCopies();

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::string m_copies; // the folder of the copies, with '/' at the end
    std::mutex m_copying;
    long long m_copiesVersion = 0; // the storage's data_version the copies were made at
    std::function<void()> m_copyHold;
};

} // namespace vst::standins
