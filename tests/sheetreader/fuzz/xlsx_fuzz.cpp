// libFuzzer target over the spreadsheet reader. The first byte chooses what
// the rest is:
//   0  a whole file: the bytes as a zip (a workbook, or anything else)
//   1  the parts of a workbook separated by zero bytes (package
//      relationships, workbook, workbook relationships, shared strings,
//      styles, first sheet), packed here into a valid zip, so that the
//      mutations reach the XML readers instead of failing the checksums
//   2  a text file
// Whatever the bytes, the reader must answer ok or an error text, within its
// limits, without a crash or a sanitizer report.

#include "sheetreader/sheetreader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace horalog::sheetreader;

namespace {

void put16(std::string& s, unsigned v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

void put32(std::string& s, unsigned long v)
{
    put16(s, v & 0xffff);
    put16(s, (v >> 16) & 0xffff);
}

// A zip of stored (not packed) entries with correct sizes and checksums.
QByteArray storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, central;
    for (const auto& [name, data] : entries) {
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
        const unsigned long offset = out.size();
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, data.size());
        put32(out, data.size());
        put16(out, unsigned(name.size()));
        put16(out, 0);
        out += name;
        out += data;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, data.size());
        put32(central, data.size());
        put16(central, unsigned(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    const unsigned long cdOffset = out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(entries.size()));
    put16(out, unsigned(entries.size()));
    put32(out, central.size());
    put32(out, cdOffset);
    put16(out, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Limits limits;
    limits.maxUnpackedBytes = 8 << 20;
    limits.maxRows = 5000;
    limits.maxColumns = 200;
    limits.maxCells = 200000;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    ReadResult r;
    switch (data[0] % 3) {
    case 0:
        r = readXlsx(QByteArray(bytes, qsizetype(n)), limits);
        break;
    case 1: {
        static const char* names[] = {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
            "xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"};
        std::vector<std::pair<std::string, std::string>> entries;
        std::string part;
        std::size_t k = 0;
        for (std::size_t i = 0; i <= n && k < 6; ++i) {
            if (i == n || bytes[i] == '\0') {
                entries.emplace_back(names[k++], part);
                part.clear();
            } else {
                part += bytes[i];
            }
        }
        r = readXlsx(storedZip(entries), limits);
        break;
    }
    default:
        r = readCsv(QByteArray(bytes, qsizetype(n)), limits);
        break;
    }
    // An answer is either a sheet or a reason, never both and never neither.
    if (r.ok != r.error.isEmpty())
        std::abort();
    if (!r.ok && !r.sheet.rows.isEmpty())
        std::abort();
    for (const Row& row : r.sheet.rows) {
        if (row.number < 1 || row.number > limits.maxRows || row.cells.size() > limits.maxColumns)
            std::abort();
        for (const Cell& c : row.cells)
            (void)c.text();
    }
    return 0;
}
