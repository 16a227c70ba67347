// The table as it is, every column and every row in table order: CSV and JSON lines. Portable,
// no Windows headers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A writer of the whole table, given the column names and then each row's cells (UTF-8, one a
// column), in table order.
class TableFileWriter {
public:
    TableFileWriter(std::vector<std::string> names, std::string *out)
        : names_(std::move(names)), out_(out)
    {}
    virtual ~TableFileWriter() = default;
    virtual void Row(const std::vector<std::string_view> &cells) = 0;

protected:
    std::vector<std::string> names_;
    std::string *out_;
};

// RFC 4180: the column names as its header line before the first row (a table without rows is
// no lines at all), a field quoted where it holds a comma, a quote or a control character, its
// quotes doubled, every byte kept; each line ends in CRLF.
class CsvWriter : public TableFileWriter {
public:
    using TableFileWriter::TableFileWriter;
    void Row(const std::vector<std::string_view> &cells) override;

private:
    bool headerWritten_ = false;
};

// One JSON object a line, the columns' names as its keys in table order, every cell a string
// (quotes, backslashes and control characters escaped).
class JsonLinesWriter : public TableFileWriter {
public:
    JsonLinesWriter(std::vector<std::string> names, std::string *out);
    void Row(const std::vector<std::string_view> &cells) override;

private:
    std::vector<std::string> keys_; // each column's name as a key, with the comma before it
};
