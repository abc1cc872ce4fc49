#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brainlure::bankio {

// One record of a CSV text and the line it starts on (from 1; a quoted field may hold line
// breaks, so the next record may start several lines later).
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// Why a text is not CSV, and the line where that shows.
struct CsvError {
    std::size_t line = 0;
    std::string reason;
};

// Reads CSV as RFC 4180 writes it, strictly: fields split by `delimiter`, a field in double
// quotes may hold the delimiter, line breaks and doubled quotes (""), records end with CRLF or
// LF (a line break inside quotes reads as LF). A quote inside an unquoted field, anything but a
// delimiter or the end of the record after a closing quote, and a quote left open are errors
// with their line. Blank lines are skipped; a byte-order mark at the start is dropped.
std::variant<std::vector<CsvRecord>, CsvError> readCsv(std::string_view text, char delimiter);

// The delimiter of a spreadsheet's export: ';' where the header line holds more semicolons
// than commas outside quotes (the European exports), else ','.
char guessCsvDelimiter(std::string_view text);

// One record as RFC 4180 writes it, with CRLF at the end; a field is quoted only when it holds
// the delimiter, a quote, a line break or spaces at either end.
std::string writeCsvRecord(const std::vector<std::string>& fields, char delimiter = ',');

}  // namespace brainlure::bankio
