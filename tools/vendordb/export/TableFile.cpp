// The table as it is, CSV and JSON lines: portable, no Windows headers.
#include "TableFile.h"

#include "TextFormat.h"

void CsvWriter::Row(const std::vector<std::string_view> &cells)
{
    if (!headerWritten_) {
        for (size_t k = 0; k < names_.size(); ++k) {
            if (k > 0)
                out_->push_back(',');
            AppendCsvField(out_, names_[k]);
        }
        out_->append("\r\n");
        headerWritten_ = true;
    }
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k > 0)
            out_->push_back(',');
        AppendCsvField(out_, cells[k]);
    }
    out_->append("\r\n");
}

JsonLinesWriter::JsonLinesWriter(std::vector<std::string> names, std::string *out)
    : TableFileWriter(std::move(names), out)
{
    for (size_t k = 0; k < names_.size(); ++k)
        keys_.push_back((k > 0 ? "," : "") + JsonString(names_[k]) + ":");
}

void JsonLinesWriter::Row(const std::vector<std::string_view> &cells)
{
    out_->push_back('{');
    for (size_t k = 0; k < cells.size(); ++k) {
        out_->append(keys_[k]);
        AppendJsonString(out_, cells[k]);
    }
    out_->append("}\n");
}
