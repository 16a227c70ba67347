// Owners of the tool's SQLite handles: each finalizes its statement or closes its connection
// exactly once, when it goes or is given another; a moved-from owner holds nothing. Code that only
// uses a handle takes the plain pointer (get()) and never ends it.
#pragma once

#include <sqlite3.h>

#include <utility>

class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt *handle) : handle_(handle) {}
    ~Statement() { sqlite3_finalize(handle_); }
    Statement(Statement &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Statement &operator=(Statement &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Finalizes the statement held (if any) and holds handle instead.
    void reset(sqlite3_stmt *handle = nullptr) { sqlite3_finalize(std::exchange(handle_, handle)); }
    // For sqlite3_prepare_v2's last argument but one: the statement held is finalized first.
    sqlite3_stmt **Out()
    {
        reset();
        return &handle_;
    }

private:
    sqlite3_stmt *handle_ = nullptr;
};

// Statements of a connection are finalized before it closes: declare them after it, or end them
// first. sqlite3_close (not _v2) so that a statement left open shows as a leak in the tests.
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3 *handle) : handle_(handle) {}
    ~Connection() { sqlite3_close(handle_); }
    Connection(Connection &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Connection &operator=(Connection &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Closes the connection held (if any) and holds handle instead.
    void reset(sqlite3 *handle = nullptr) { sqlite3_close(std::exchange(handle_, handle)); }
    // Closes the connection now, for a caller that reports a failed close; holds nothing after.
    int Close() { return sqlite3_close(std::exchange(handle_, nullptr)); }
    // For sqlite3_open_v2's second argument: the connection held is closed first. SQLite hands
    // back a handle even when the open fails; it is closed with the owner all the same.
    sqlite3 **Out()
    {
        reset();
        return &handle_;
    }

private:
    sqlite3 *handle_ = nullptr;
};
