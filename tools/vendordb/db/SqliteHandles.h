// Owners of the tool's SQLite handles: each finalizes its statement or closes its connection
// exactly once, when it goes or is given another; a moved-from owner holds nothing. Code that only
// uses a handle takes the plain pointer (get()) and never ends it.
#pragma once

#include <sqlite3.h>

#include <utility>

// T's handle, ended by End (sqlite3_finalize or sqlite3_close, both harmless on null).
template <typename T, int (*End)(T *)> class SqliteHandle {
public:
    SqliteHandle() = default;
    explicit SqliteHandle(T *handle) : handle_(handle) {}
    ~SqliteHandle() { End(handle_); }
    SqliteHandle(SqliteHandle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    SqliteHandle &operator=(SqliteHandle &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    SqliteHandle(const SqliteHandle &) = delete;
    SqliteHandle &operator=(const SqliteHandle &) = delete;

    T *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Ends the handle held (if any) and holds handle instead.
    void reset(T *handle = nullptr) { End(std::exchange(handle_, handle)); }
    // Ends the handle now, for a caller that reports a failed close; holds nothing after.
    int Close() { return End(std::exchange(handle_, nullptr)); }
    // For the out-parameter of sqlite3_prepare_v2 or sqlite3_open_v2: the handle held is ended
    // first. SQLite hands back a connection even when the open fails; the owner closes it.
    T **Out()
    {
        reset();
        return &handle_;
    }

private:
    T *handle_ = nullptr;
};

// Classes, not aliases, so that headers can declare them without SQLite's.
class Statement : public SqliteHandle<sqlite3_stmt, sqlite3_finalize> {
public:
    using SqliteHandle::SqliteHandle;
};
// Statements of a connection are finalized before it closes: declare them after it, or end them
// first. sqlite3_close (not _v2) so that a statement left open shows as a leak in the tests.
class Connection : public SqliteHandle<sqlite3, sqlite3_close> {
public:
    using SqliteHandle::SqliteHandle;
};
