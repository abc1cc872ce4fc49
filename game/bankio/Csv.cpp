/*
 * Turns delimited text into records and single records back into text. When the delimiter is not
 * known, guessCsvDelimiter runs first and its answer goes to readCsv, as parseCsv does. readCsv
 * walks the text once: one index, one open field and one open record are shared by the loop and
 * its lambdas, and the first error returns at once, without the records read so far.
 */
#include "game/bankio/Csv.h"

#include "game/bankio/Text.h"

namespace brainlure::bankio {

std::variant<std::vector<CsvRecord>, CsvError> readCsv(std::string_view text, char delimiter) {
    text = withoutByteOrderMark(text);
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    std::size_t line = 1;
    std::size_t i = 0;
    bool fieldStarted = false;  // something of the record has been read

    auto endField = [&] {
        record.fields.push_back(std::move(field));
        // A moved-from string has no promised content, so it is cleared before the next field adds
        // to it.
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        // A blank line arrives here as one empty field. A line holding only "" looks the same and
        // is skipped too.
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) records.push_back(std::move(record));
        record = CsvRecord{};
        fieldStarted = false;
    };
    // True at a record's end: CRLF or LF, consumed.
    auto atLineEnd = [&]() -> bool {
        if (text[i] == '\n') {
            ++i;
            return true;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i += 2;
            return true;
        }
        return false;
    };

    while (i < text.size()) {
        // The line is noted at the record's first character, before a quoted field can move `line`
        // on.
        if (!fieldStarted) {
            record.line = line;
            fieldStarted = true;
        }
        if (text[i] == '"' && field.empty()) {
            // A quoted field, to its closing quote.
            const std::size_t opened = line;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote stands for one and keeps the field open: "a""b" reads as
                    // a"b.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // Stepping over the CR leaves only the LF to be stored and counted; a CR without
                // an LF stays in the field.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                if (text[i] == '\n') ++line;
                field += text[i++];
            }
            if (!closed) return CsvError{opened, "a quoted field is never closed"};
            // This only looks ahead. The delimiter or line break is consumed by the next pass,
            // which also ends the field.
            const bool atFieldEnd = i == text.size() || text[i] == delimiter || text[i] == '\n' ||
                                    (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
            if (!atFieldEnd) return CsvError{line, "text follows the closing quote of a field"};
            continue;
        }
        if (text[i] == delimiter) {
            ++i;
            endField();
            continue;
        }
        if (atLineEnd()) {
            endRecord();
            ++line;
            continue;
        }
        if (text[i] == '"') {
            return CsvError{line, "a quote inside a field that does not start with one"};
        }
        field += text[i++];
    }
    // Closes a last record that has no line break after it; "a," still gets its empty second
    // field.
    if (fieldStarted) endRecord();
    return records;
}

char guessCsvDelimiter(std::string_view text) {
    text = withoutByteOrderMark(text);
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote flips this twice and so changes nothing.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        commas += c == ',';
        semicolons += c == ';';
    }
    // A tie, including a header with neither character, gives the comma.
    return semicolons > commas ? ';' : ',';
}

std::string writeCsvRecord(const std::vector<std::string>& fields, char delimiter) {
    std::string out;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string& field = fields[k];
        if (k > 0) out += delimiter;
        const bool needsQuotes =
            field.find_first_of(std::string{delimiter, '"', '\n', '\r'}) != std::string::npos ||
            (!field.empty() && (field.front() == ' ' || field.back() == ' '));
        if (!needsQuotes) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            // The field say "hi" becomes "say ""hi""", which readCsv turns back.
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out + "\r\n";
}

}  // namespace brainlure::bankio
