// The table as it is, CSV and JSON lines: portable, no Windows headers.
#include "TableFile.h"

#include "TextFormat.h"

void CsvWriter::Row(const std::vector<std::string> &cells)
{
    if (!headerWritten_) {
        for (size_t k = 0; k < names_.size(); ++k)
            *out_ += (k > 0 ? "," : "") + CsvField(names_[k]);
        *out_ += "\r\n";
        headerWritten_ = true;
    }
    for (size_t k = 0; k < cells.size(); ++k)
        *out_ += (k > 0 ? "," : "") + CsvField(cells[k]);
    *out_ += "\r\n";
}

void JsonLinesWriter::Row(const std::vector<std::string> &cells)
{
    *out_ += "{";
    for (size_t k = 0; k < cells.size(); ++k)
        *out_ += (k > 0 ? "," : "") + JsonString(names_[k]) + ":" + JsonString(cells[k]);
    *out_ += "}\n";
}
