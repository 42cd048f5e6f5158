#pragma once
// Values that travel between the program and the database: bound arguments
// of statements and cells of result rows. Dates and date-times are bound as
// dates, never as numbers, and never pasted into SQL text.

#include "engine/date.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace horalog::data {

using engine::Date;

// A date with a time of day (a leave's begin and end, a log time).
struct DateTime {
    Date date;
    int seconds = 0; // since midnight, 0..86399

    std::string toString() const; // "YYYY-MM-DD HH:MM:SS"
    static bool parse(std::string_view text, DateTime& out);
    auto operator<=>(const DateTime&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

// Binary data (an enrolment template): any byte values, zeros included, and
// no text encoding. Stored as BLOB (SQLite) or bytea (PostgreSQL) and bound
// as binary, never as text.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

using Value = std::variant<Null, int64_t, double, std::string, Date, DateTime, bool, Bytes>;
using Values = std::vector<Value>;

inline Value text(std::string_view s)
{
    return Value(std::string(s));
}
inline Value integer(int64_t n)
{
    return Value(n);
}
inline Value bytes(std::string_view b)
{
    return Value(Bytes{std::string(b)});
}

// The value as the database receives it in text form: integers in decimal,
// floating-point numbers with full precision, dates "YYYY-MM-DD", booleans
// "1"/"0", binary data as "\x" and two hexadecimal digits a byte. Null
// gives an empty text (callers check isNull first).
std::string valueToText(const Value& v);

// A readable rendering for error messages: texts quoted, nulls as NULL.
std::string describeValue(const Value& v);
std::string describeValues(const Values& values);

inline bool isNull(const Value& v)
{
    return std::holds_alternative<Null>(v);
}

} // namespace horalog::data
