/*
 * Converts database values to and from text. DateTime gets a date plus a zero-padded time and a
 * parser for date-only or date-time text. valueToText renders each Value alternative in the text
 * form a statement binds. describeValue and describeValues build readable renderings for error
 * messages on top of it, quoting strings and reducing binary data to its size.
 */
#include "value.h"

#include <charconv>
#include <cstdio>

namespace horalog::data {

std::string DateTime::toString() const
{
    // An invalid date gives empty text, whatever the seconds hold.
    if (!date.valid())
        return {};
    char buf[32];
    // The time is derived from seconds since midnight, so 45296 gives 45296/3600 = 12, 45296/60 %
    // 60 = 34 and 45296 % 60 = 56, which is " 12:34:56". The leading space separates it from the
    // date.
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return date.toString() + buf;
}

bool DateTime::parse(std::string_view text, DateTime& out)
{
    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" or with a 'T' between.
    const std::string_view datePart = text.substr(0, 10);
    auto d = Date::parse(datePart);
    if (!d)
        return false;
    int secs = 0;
    if (text.size() > 10) {
        // Safe because size > 10 here. The separator at index 10 is checked next, before any field
        // is read.
        std::string_view t = text.substr(11);
        if (text[10] != ' ' && text[10] != 'T')
            return false;
        int h = 0, m = 0, s = 0;
        auto num = [&](int& v) {
            // Exactly two digits are required: from_chars may read at most two characters and must
            // stop right after them, so "9:05" is rejected.
            auto r = std::from_chars(t.data(), t.data() + std::min<size_t>(2, t.size()), v);
            if (r.ec != std::errc() || r.ptr != t.data() + 2)
                return false;
            t.remove_prefix(2);
            return true;
        };
        if (!num(h) || t.empty() || t.front() != ':')
            return false;
        t.remove_prefix(1);
        if (!num(m))
            return false;
        if (!t.empty() && t.front() == ':') {
            t.remove_prefix(1);
            if (!num(s))
                return false;
        }
        // Fractions of a second and a zone suffix from the server are ignored.
        if (h > 23 || m > 59 || s > 59)
            return false;
        // For example, "08:30" gives 8*3600 + 30*60 = 30600 with seconds left at 0.
        secs = h * 3600 + m * 60 + s;
    }
    // out is written only on success, so a failed parse leaves it unchanged.
    out.date = *d;
    out.seconds = secs;
    return true;
}

std::string valueToText(const Value& v)
{
    struct {
        std::string operator()(const Null&) const { return {}; }
        std::string operator()(int64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const
        {
            char buf[32];
            // Without a precision argument, to_chars writes the shortest text that reads back as
            // the same double, e.g. 0.1 gives "0.1".
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Date& d) const { return d.toString(); }
        std::string operator()(const DateTime& d) const { return d.toString(); }
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(const Bytes& b) const
        {
            static constexpr char kHex[] = "0123456789abcdef";
            // Each byte becomes two lower-case hex digits after the prefix, so the bytes 0x00 0xff
            // give "\x00ff".
            std::string out = "\\x";
            out.reserve(2 + 2 * b.data.size());
            for (unsigned char c : b.data) {
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
            return out;
        }
    } visitor;
    return std::visit(visitor, v);
}

std::string describeValue(const Value& v)
{
    if (isNull(v))
        return "NULL";
    if (std::holds_alternative<std::string>(v))
        return "'" + std::get<std::string>(v) + "'";
    if (auto b = std::get_if<Bytes>(&v))
        return "<" + std::to_string(b->data.size()) + " bytes>";
    return valueToText(v);
}

std::string describeValues(const Values& values)
{
    // For example, {integer(3), text("a"), Null} gives "(3, 'a', NULL)".
    std::string out = "(";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ", ";
        out += describeValue(values[i]);
    }
    return out + ")";
}

} // namespace horalog::data
