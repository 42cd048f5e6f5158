#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace horalog::devices {

// A file of punches a device exported (or an operator collected elsewhere),
// given to an operation with setImportFile(). Each line is either
// - a punch record (26 characters, as the device layer writes them), or
// - a TAB-separated export line: field 2 the machine number, field 3 the
//   enrol number, field 6 the time "yyyy-MM-dd HH:mm" (seconds and "/" as
//   the date separator accepted).
// A first line that is neither is the export's heading; any later line that
// is neither is skipped and counted.
struct LogFileEntry {
    int machine = 0;
    std::uint32_t enrollNumber = 0;
    QDateTime time;

    bool operator==(const LogFileEntry&) const = default;
};

struct LogFileContents {
    std::vector<LogFileEntry> entries;
    int skipped = 0;
};

// nullopt with *error set when the file cannot be read.
std::optional<LogFileContents> readLogFile(const QString& path, QString* error = nullptr);

} // namespace horalog::devices
