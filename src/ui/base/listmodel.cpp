/*
 * Holds a list window's query result as a Qt table model. Rows are read in chunks from a
 * RowSource, either a live statement or rows in memory, and stored column by column: texts and
 * clock times as ids into a shared string pool, numbers and booleans as doubles, dates as integer
 * stamps. Views pull chunks through fetchMore and loadMore, while fetchAll and
 * completeInBackground read the rest. A generation counter lets a new open or a clear cancel
 * pending background steps. A sort permutation maps view rows to storage rows, and ticks, values
 * and sums are kept by storage row. visitRows walks every row for export, streaming rows beyond
 * those held without storing them and flagging the query to be rerun when scrolling continues.
 */
#include "ui/base/listmodel.h"

#include "data/connection.h"
#include "data/value.h"
#include "ui/base/gridview.h"
#include "ui/base/listroutines.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace horalog::ui {

namespace {

// The smallest int64 marks an empty date. It sorts below every real stamp, so empty dates come
// first in ascending order.
constexpr int64_t kNullStamp = std::numeric_limits<int64_t>::min();
// Rows per background step, and the least number of rows per step that fetchAll reads.
constexpr int kBackgroundChunk = 5000;

// Only spaces and tabs are trimmed. The result still views the caller's text.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// from_chars rejects a leading '+', so it is dropped first. Text after the number is not checked,
// so "12abc" reads as 12.
bool parseNumber(std::string_view s, double& out)
{
    s = trimmed(s);
    if (s.empty())
        return false;
    if (s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc();
}

// Only the first character decides. "1", "True", "yes" and "-1" read as true; "0", "False" and
// "No" read as false. Text such as "2" fails, and the cell is stored empty.
bool parseBool(std::string_view s, bool& out)
{
    s = trimmed(s);
    if (s.empty())
        return false;
    const char c = s.front();
    if (c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '-') {
        out = true;
        return true;
    }
    if (c == '0' || c == 'f' || c == 'F' || c == 'n' || c == 'N') {
        out = false;
        return true;
    }
    return false;
}

// The text needs at least eight characters, and only the first ten go to Date::parse. A trailing
// time in "yyyy-mm-dd hh:mm" is therefore ignored.
bool parseDate(std::string_view s, int32_t& days)
{
    s = trimmed(s);
    if (s.size() < 8)
        return false;
    const auto d = engine::Date::parse(s.substr(0, std::min<size_t>(s.size(), 10)));
    if (!d)
        return false;
    days = d->days;
    return true;
}

// The data layer's parser is tried first. Otherwise, text of sixteen or more characters is read as
// a date in the first ten characters, with hours, minutes and optional seconds at fixed offsets
// from the twelfth. A part that from_chars cannot read stays zero. Shorter text is read as a bare
// date at midnight.
bool parseDateTime(std::string_view s, int32_t& days, int& seconds)
{
    s = trimmed(s);
    data::DateTime dt;
    if (data::DateTime::parse(s, dt) && dt.date.valid()) {
        days = dt.date.days;
        seconds = dt.seconds;
        return true;
    }
    if (s.size() >= 16) {
        // "YYYY-MM-DDTHH:MM[:SS][.fff]" and the like.
        if (!parseDate(s.substr(0, 10), days))
            return false;
        const std::string_view t = s.substr(11);
        int h = 0, m = 0, sec = 0;
        std::from_chars(t.data(), t.data() + 2, h);
        std::from_chars(t.data() + 3, t.data() + 5, m);
        if (t.size() >= 8)
            std::from_chars(t.data() + 6, t.data() + 8, sec);
        seconds = h * 3600 + m * 60 + sec;
        return true;
    }
    if (parseDate(s, days)) {
        seconds = 0;
        return true;
    }
    return false;
}

// The engine's day count goes through year, month and day, which is the form QDate is built from.
QDate toQDate(int32_t days)
{
    const auto ymd = engine::Date(days).ymd();
    return QDate(ymd.year, static_cast<int>(ymd.month), static_cast<int>(ymd.day));
}

QString textOf(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// ---- formats

QString formatNumber(double value, const QString& format, bool integer)
{
    // With no format, whole values below 1e15 print without decimals, so 3.0 gives "3". Other
    // values use up to 12 significant digits. An Integer column is cut toward zero by the qint64
    // cast.
    if (format.isEmpty()) {
        if (integer || (std::fabs(value) < 1e15 && value == std::floor(value)))
            return QString::number(static_cast<qint64>(value));
        return QString::number(value, 'g', 12);
    }
    // Only the part before the first ';' is used. Each '0' or '#' after the point adds a fixed
    // decimal, so "0.##" also prints two decimals. A ',' before the point turns grouping on. For
    // example, "#,##0.00" on -1234567.891 first gives "-1234567.89", then commas go in every three
    // digits left of the point, stopping at the sign, giving "-1,234,567.89".
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    const int dot = section.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < section.size() && (section[i] == QLatin1Char('0') || section[i] == QLatin1Char('#'));
             ++i)
            ++decimals;
    const bool grouping = section.left(dot < 0 ? section.size() : dot).contains(QLatin1Char(','));
    QString out = QString::number(value, 'f', decimals);
    if (grouping) {
        const bool negative = out.startsWith(QLatin1Char('-'));
        const int point = out.indexOf(QLatin1Char('.'));
        int pos = (point < 0 ? out.size() : point) - 3;
        while (pos > (negative ? 1 : 0)) {
            out.insert(pos, QLatin1Char(','));
            pos -= 3;
        }
    }
    return out;
}

// Converts the list's format letters to Qt's, so "yyyy-mm-dd hh:nn:ss" becomes "yyyy-MM-dd
// hh:mm:ss". An m means month unless an h came just before it, with only ':' or other m and n
// letters in between. "ampm" in any case becomes "AP".
QString qtDateFormat(const QString& format)
{
    // "nn" are minutes; "mm" after an hour are minutes as well.
    QString out;
    bool afterHour = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        const QChar l = c.toLower();
        if (format.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("AP");
            i += 3;
            continue;
        }
        if (l == QLatin1Char('m')) {
            out += afterHour ? QLatin1Char('m') : QLatin1Char('M');
        } else if (l == QLatin1Char('n')) {
            out += QLatin1Char('m');
        } else if (l == QLatin1Char('h')) {
            out += QLatin1Char('h');
            afterHour = true;
            // Skipping the reset below keeps the hour context alive, so a following m is read as
            // minutes.
            continue;
        } else if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('s') || l == QLatin1Char('z')) {
            out += l;
        } else {
            out += c;
            if (c == QLatin1Char(':'))
                continue;
        }
        if (l != QLatin1Char('m') && l != QLatin1Char('n'))
            afterHour = false;
    }
    return out;
}

// ---- sources

StatementSource::StatementSource(std::unique_ptr<data::Statement> statement)
    : m_statement(std::move(statement))
{
}

StatementSource::~StatementSource() = default;

// Each list field is mapped to the statement's result column once, here rather than per row. An
// index below zero reads as null with empty text.
void StatementSource::bindFields(const QStringList& fields)
{
    m_map.clear();
    for (const QString& f : fields)
        m_map.push_back(m_statement->columnIndex(f.toStdString()));
}

bool StatementSource::next()
{
    return m_statement->next();
}

bool StatementSource::isNull(int column) const
{
    const int c = m_map[static_cast<size_t>(column)];
    return c < 0 || m_statement->isNull(c);
}

std::string_view StatementSource::text(int column) const
{
    const int c = m_map[static_cast<size_t>(column)];
    return c < 0 ? std::string_view() : m_statement->textView(c);
}

MemorySource::MemorySource(QStringList fields, QVector<QStringList> rows)
    : m_fields(std::move(fields))
    , m_rows(std::move(rows))
{
}

// Field names match regardless of case. If the memory fields repeat a name, the last match wins
// because the loop does not stop. Every cell starts as null until next() fills it.
void MemorySource::bindFields(const QStringList& fields)
{
    m_map.clear();
    for (const QString& f : fields) {
        int found = -1;
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields.at(i).compare(f, Qt::CaseInsensitive) == 0)
                found = i;
        m_map.push_back(found);
    }
    m_cells.assign(m_map.size(), {});
    m_null.assign(m_map.size(), 1);
}

// Copies the row's texts into per-column buffers, so the views that text() returns stay valid
// until the next call. A missing index, a short row or a null QString reads as null.
bool MemorySource::next()
{
    if (m_next >= m_rows.size())
        return false;
    const QStringList& row = m_rows.at(m_next++);
    for (size_t c = 0; c < m_map.size(); ++c) {
        const int i = m_map[c];
        const bool null = i < 0 || i >= row.size() || row.at(i).isNull();
        m_null[c] = null;
        m_cells[c] = null ? std::string() : row.at(i).toStdString();
    }
    return true;
}

bool MemorySource::isNull(int column) const
{
    return m_null[static_cast<size_t>(column)];
}

std::string_view MemorySource::text(int column) const
{
    return m_cells[static_cast<size_t>(column)];
}

// ---- storage

class ListModel::StringPool {
public:
    // Equal texts share one id. Ids start at 1 so that 0 can stand for an empty cell. The map's
    // keys view the pooled strings, and a deque keeps those strings in place as it grows, so the
    // keys stay valid.
    uint32_t intern(std::string_view s)
    {
        const auto it = m_index.find(s);
        if (it != m_index.end())
            return it->second;
        m_strings.emplace_back(s);
        const auto id = static_cast<uint32_t>(m_strings.size());
        m_index.emplace(std::string_view(m_strings.back()), id);
        return id;
    }
    std::string_view at(uint32_t id) const { return m_strings[id - 1]; }
    size_t size() const { return m_strings.size(); }

private:
    std::deque<std::string> m_strings;
    std::unordered_map<std::string_view, uint32_t> m_index;
};

// Each column fills only the vector its type uses, with one entry per stored row, indexed by
// storage row.
struct ListModel::Store {
    std::vector<uint32_t> ids; // texts and clock times; 0 empty
    std::vector<double> nums; // numbers and booleans; NaN empty
    std::vector<int64_t> stamps; // dates (days) and date-times (seconds since 1970); kNullStamp empty
};

// Types are resolved once here, and every later read goes through m_types, so a column's type is
// fixed for the model's life. Only the first tick column counts as m_markColumn.
ListModel::ListModel(QVector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
{
    for (int c = 0; c < m_columns.size(); ++c) {
        m_types.push_back(m_columns.at(c).fieldType());
        m_fields << m_columns.at(c).field;
        if (m_columns.at(c).isMark && m_markColumn < 0)
            m_markColumn = c;
    }
    m_lookupNames.resize(static_cast<size_t>(m_columns.size()));
    resetStorage();
}

ListModel::~ListModel() = default;

// Returns the first case-insensitive match, or -1. value() treats -1 as out of range and returns
// an empty QVariant.
int ListModel::columnOfField(const QString& field) const
{
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields.at(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Drops everything held for a query, including the string pool, so stale ids cannot outlive it.
// m_source, m_opener and the generation are left to the callers.
void ListModel::resetStorage()
{
    m_store.assign(static_cast<size_t>(m_columns.size()), Store{});
    m_pool = std::make_unique<StringPool>();
    m_marks.clear();
    m_order.clear();
    m_sums.assign(static_cast<size_t>(m_columns.size()), 0.0);
    m_rows = 0;
    m_stored = 0;
    m_defaultMark = false;
    m_markAllNext = true;
    m_sortColumn = -1;
    m_reopenAfter = false;
    m_lastError.clear();
}

void ListModel::bindSource()
{
    if (m_source)
        m_source->bindFields(m_fields);
}

void ListModel::openQuery(std::function<std::unique_ptr<data::Statement>()> opener)
{
    // The running query gives up the connection before the new one needs it;
    // the rows held stay if the new one cannot be opened.
    m_source.reset();
    m_reopenAfter = false;
    std::unique_ptr<data::Statement> st = opener();
    // The opener is kept so that loadMore and visitRows can rerun the query after an export has
    // streamed past the held rows.
    m_opener = std::move(opener);
    openSource(std::make_unique<StatementSource>(std::move(st)));
}

// With no opener the source cannot be rerun, so visitRows reads it fully into memory before
// visiting.
void ListModel::open(std::unique_ptr<RowSource> source)
{
    m_opener = nullptr;
    openSource(std::move(source));
}

void ListModel::openSource(std::unique_ptr<RowSource> source)
{
    // Bumping the generation makes any queued backgroundStep of the previous query return without
    // reading.
    ++m_generation;
    m_backgroundRunning = false;
    beginResetModel();
    resetStorage();
    m_source = std::move(source);
    bool ended = false;
    try {
        bindSource();
        // The first chunk is read inside the reset. readRows drops m_source when the data ends,
        // which is how ended is detected here.
        const int n = readRows(m_chunk);
        ended = !m_source;
        (void)n;
    } catch (const data::DbError& e) {
        // A failed open still ends the reset, leaving an empty model with the error kept for
        // loadFailed.
        m_lastError = readErrorText(e);
        m_source.reset();
        ended = true;
    }
    m_rows = m_stored;
    // Whoever reacts to the reset finds the first chunk read; asking for
    // more while the reset is announced would nest a change in it.
    m_busy = true;
    endResetModel();
    m_busy = false;
    if (!m_lastError.isEmpty())
        emit loadFailed(m_lastError);
    if (ended)
        emit completed();
}

// Unlike openSource, this emits neither completed nor loadFailed.
void ListModel::clear()
{
    ++m_generation;
    m_backgroundRunning = false;
    beginResetModel();
    m_source.reset();
    m_opener = nullptr;
    resetStorage();
    endResetModel();
}

// Stops after count rows or at the end of the data, where the source is released. On a database
// error it records the text, drops the source and rethrows, so the caller decides what to
// announce.
int ListModel::readRows(int count)
{
    int read = 0;
    if (!m_source)
        return 0;
    try {
        while (read < count) {
            if (!m_source->next()) {
                m_source.reset();
                break;
            }
            appendFrom(*m_source);
            ++read;
        }
    } catch (const data::DbError& e) {
        m_lastError = readErrorText(e);
        m_source.reset();
        m_reopenAfter = false;
        throw;
    }
    return read;
}

// Converts one source row into each column's store by the column's type. Text that does not parse
// is stored empty, and only parsed numbers enter the footer sum. New rows take the mark-all
// default, so rows read after markAll(true) arrive ticked.
void ListModel::appendFrom(const RowSource& src)
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (c == m_markColumn)
            continue;
        Store& s = m_store[static_cast<size_t>(c)];
        const bool null = src.isNull(c);
        switch (m_types.at(c)) {
        case FieldType::Integer:
        case FieldType::Float: {
            double d = 0;
            if (!null && parseNumber(src.text(c), d)) {
                s.nums.push_back(d);
                m_sums[static_cast<size_t>(c)] += d;
            } else {
                s.nums.push_back(std::numeric_limits<double>::quiet_NaN());
            }
            break;
        }
        case FieldType::Boolean: {
            bool b = false;
            s.nums.push_back(
                !null && parseBool(src.text(c), b) ? (b ? 1.0 : 0.0) : std::numeric_limits<double>::quiet_NaN());
            break;
        }
        case FieldType::Date: {
            int32_t days = 0;
            s.stamps.push_back(!null && parseDate(src.text(c), days) ? days : kNullStamp);
            break;
        }
        case FieldType::DateTime: {
            int32_t days = 0;
            int secs = 0;
            // Days and seconds are packed into one stamp: day 1 at 01:00 gives 86400 + 3600 =
            // 90000.
            s.stamps.push_back(!null && parseDateTime(src.text(c), days, secs)
                    ? static_cast<int64_t>(days) * 86400 + secs
                    : kNullStamp);
            break;
        }
        default:
            s.ids.push_back(null ? 0u : m_pool->intern(src.text(c)));
            break;
        }
    }
    m_marks.push_back(m_defaultMark ? 1 : 0);
    ++m_stored;
}

// Rebuilds one stored value as a CellValue. A text cell in a column with lookup names shows the
// name when its code has one.
CellValue ListModel::storedCell(int storage, int column) const
{
    CellValue v;
    if (column == m_markColumn)
        return v;
    const Store& s = m_store[static_cast<size_t>(column)];
    const auto r = static_cast<size_t>(storage);
    switch (m_types.at(column)) {
    case FieldType::Integer:
    case FieldType::Float:
        if (!std::isnan(s.nums[r])) {
            v.kind = CellValue::Kind::Number;
            v.number = s.nums[r];
        }
        break;
    case FieldType::Boolean:
        if (!std::isnan(s.nums[r])) {
            v.kind = CellValue::Kind::Boolean;
            v.boolean = s.nums[r] != 0;
        }
        break;
    case FieldType::Date:
        if (s.stamps[r] != kNullStamp) {
            v.kind = CellValue::Kind::Date;
            v.days = static_cast<int32_t>(s.stamps[r]);
        }
        break;
    case FieldType::DateTime:
        if (s.stamps[r] != kNullStamp) {
            v.kind = CellValue::Kind::DateTime;
            const int64_t t = s.stamps[r];
            // Floor division keeps seconds within 0..86399 before 1970. A stamp of -3600 gives day
            // -1 and 82800 seconds.
            v.days = static_cast<int32_t>(t >= 0 ? t / 86400 : -((-t + 86399) / 86400));
            v.seconds = static_cast<int>(t - static_cast<int64_t>(v.days) * 86400);
        }
        break;
    default:
        if (s.ids[r] != 0) {
            v.kind = CellValue::Kind::Text;
            // The view points into the pool, which lives until the next resetStorage.
            v.text = m_pool->at(s.ids[r]);
            const auto& names = m_lookupNames[static_cast<size_t>(column)];
            if (!names.empty()) {
                const auto it = names.find(std::string(v.text));
                if (it != names.end())
                    v.text = it->second;
            }
        }
        break;
    }
    return v;
}

// Performs the same conversion as appendFrom and storedCell, but straight from the source's
// current row and without storing anything. scratch is the per-column buffer that the name lookup
// needs as a std::string key.
CellValue ListModel::convert(int column, const RowSource& src, std::string& scratch) const
{
    CellValue v;
    if (column == m_markColumn || src.isNull(column))
        return v;
    const std::string_view t = src.text(column);
    switch (m_types.at(column)) {
    case FieldType::Integer:
    case FieldType::Float:
        if (parseNumber(t, v.number))
            v.kind = CellValue::Kind::Number;
        break;
    case FieldType::Boolean:
        if (parseBool(t, v.boolean))
            v.kind = CellValue::Kind::Boolean;
        break;
    case FieldType::Date:
        if (parseDate(t, v.days))
            v.kind = CellValue::Kind::Date;
        break;
    case FieldType::DateTime:
        if (parseDateTime(t, v.days, v.seconds))
            v.kind = CellValue::Kind::DateTime;
        break;
    default: {
        // The source's text stays valid until its next row.
        v.kind = CellValue::Kind::Text;
        v.text = t;
        const auto& names = m_lookupNames[static_cast<size_t>(column)];
        if (!names.empty()) {
            scratch.assign(t);
            const auto it = names.find(scratch);
            if (it != names.end())
                v.text = it->second;
        }
        break;
    }
    }
    return v;
}

void ListModel::fail(const QString& message)
{
    m_lastError = message;
    m_source.reset();
    m_reopenAfter = false;
    emit loadFailed(message);
}

int ListModel::loadMore(int count)
{
    // Views and testers may ask for more while rows are being announced.
    if (isComplete() || m_busy)
        return 0;
    m_busy = true;
    int read = 0;
    bool failed = false;
    try {
        if (m_reopenAfter) {
            // An export read the rest without keeping it: run the query again
            // and go on after the rows held.
            m_reopenAfter = false;
            m_source = std::make_unique<StatementSource>(m_opener());
            bindSource();
            // Skips the rows already held. If the rerun returns fewer rows, the source ends and
            // nothing more is read.
            for (int i = 0; i < m_stored && m_source; ++i)
                if (!m_source->next())
                    m_source.reset();
        }
        read = readRows(count);
    } catch (const data::DbError& e) {
        m_lastError = readErrorText(e);
        m_source.reset();
        m_reopenAfter = false;
        failed = true;
    }
    // Rows are announced once, after reading. Rows read before an error are still kept and shown.
    if (m_stored > m_rows) {
        beginInsertRows({}, m_rows, m_stored - 1);
        m_rows = m_stored;
        endInsertRows();
    }
    m_busy = false;
    if (failed)
        emit loadFailed(m_lastError);
    if (isComplete())
        emit completed();
    return read;
}

// m_busy stops the loop when called during a load. The result is false when an error text is kept.
bool ListModel::fetchAll()
{
    while (!isComplete() && !m_busy)
        loadMore(std::max(m_chunk, kBackgroundChunk));
    return isComplete() && m_lastError.isEmpty();
}

// Reading runs in timer steps of kBackgroundChunk rows on the event loop. An already complete list
// still gets completed(), but only later, from the event loop.
void ListModel::completeInBackground()
{
    if (m_backgroundRunning)
        return;
    if (isComplete()) {
        QTimer::singleShot(0, this, [this] { emit completed(); });
        return;
    }
    m_backgroundRunning = true;
    QTimer::singleShot(0, this, [this, g = m_generation] { backgroundStep(g); });
}

void ListModel::backgroundStep(int generation)
{
    // A list opened anew since has no business with this reading.
    if (generation != m_generation || isComplete()) {
        m_backgroundRunning = false;
        return;
    }
    loadMore(kBackgroundChunk);
    if (isComplete())
        m_backgroundRunning = false;
    else
        QTimer::singleShot(0, this, [this, generation] { backgroundStep(generation); });
}

// ---- QAbstractItemModel

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

bool ListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !isComplete();
}

void ListModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        loadMore(m_chunk);
}

// Maps the view row to the storage row through the sort order.
CellValue ListModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return {};
    return storedCell(storageRow(row), column);
}

QVariant ListModel::toVariant(const CellValue& c) const
{
    switch (c.kind) {
    case CellValue::Kind::Null:
        return {};
    case CellValue::Kind::Text:
        return textOf(c.text);
    case CellValue::Kind::Number:
        return c.number;
    case CellValue::Kind::Boolean:
        return c.boolean;
    case CellValue::Kind::Date:
        return toQDate(c.days);
    case CellValue::Kind::DateTime:
        return QDateTime(toQDate(c.days), QTime(0, 0).addSecs(c.seconds));
    }
    return {};
}

// Booleans format as "True" or "False". A date-time at exactly midnight with no format shows only
// the date.
QString ListModel::format(int column, const CellValue& c) const
{
    const ListColumn& s = m_columns.at(column);
    switch (c.kind) {
    case CellValue::Kind::Null:
        return {};
    case CellValue::Kind::Text:
        return textOf(c.text);
    case CellValue::Kind::Number:
        return formatNumber(c.number, s.displayFormat, m_types.at(column) == FieldType::Integer);
    case CellValue::Kind::Boolean:
        return c.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case CellValue::Kind::Date:
        return toQDate(c.days).toString(
            s.displayFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd") : qtDateFormat(s.displayFormat));
    case CellValue::Kind::DateTime: {
        const QDateTime dt(toQDate(c.days), QTime(0, 0).addSecs(c.seconds));
        if (!s.displayFormat.isEmpty())
            return dt.toString(qtDateFormat(s.displayFormat));
        return dt.toString(c.seconds == 0 ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    }
    return {};
}

// The raw value, used for EditRole and by other code: ticks as bool, text and time columns as the
// stored code, and everything else typed through toVariant.
QVariant ListModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return {};
    const int s = storageRow(row);
    if (column == m_markColumn)
        return QVariant(m_marks[static_cast<size_t>(s)] != 0);
    // The stored code, not a lookup's name.
    if (m_types.at(column) == FieldType::Text || m_types.at(column) == FieldType::Time) {
        const uint32_t id = m_store[static_cast<size_t>(column)].ids[static_cast<size_t>(s)];
        return id ? QVariant(textOf(m_pool->at(id))) : QVariant();
    }
    return toVariant(storedCell(s, column));
}

QVariant ListModel::value(int row, const QString& field) const
{
    return value(row, columnOfField(field));
}

QString ListModel::displayText(int row, int column) const
{
    if (column == m_markColumn)
        return {};
    return format(column, cell(row, column));
}

// Tick and boolean columns show no text, only a check state through CheckStateRole.
QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const int column = index.column();
    const ListColumn& s = m_columns.at(column);
    switch (role) {
    case Qt::DisplayRole:
        if (column == m_markColumn || m_types.at(column) == FieldType::Boolean)
            return {};
        return displayText(index.row(), column);
    case Qt::EditRole:
    case kRawValueRole:
        return value(index.row(), column);
    case Qt::CheckStateRole:
        if (column == m_markColumn)
            return isMarked(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (m_types.at(column) == FieldType::Boolean) {
            const CellValue c = cell(index.row(), column);
            return c.kind == CellValue::Kind::Boolean && c.boolean ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(s.effectiveAlignment());
    case Qt::ForegroundRole:
        return s.foreground.isValid() ? QVariant(QBrush(s.foreground)) : QVariant();
    case Qt::BackgroundRole:
        return s.background.isValid() ? QVariant(QBrush(s.background)) : QVariant();
    default:
        return {};
    }
}

// Only the tick column's check state can be set; every other edit is refused.
bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != m_markColumn || role != Qt::CheckStateRole)
        return false;
    setMarked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == m_markColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Vertical headers number rows from 1. A title set through setHeaderData replaces the column's own
// caption.
QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_captions.value(section, m_columns.at(section).caption);
    case kFieldNameRole:
        return m_columns.at(section).field;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::ForegroundRole:
        return m_titleColors.contains(section) ? QVariant(QBrush(m_titleColors.value(section))) : QVariant();
    default:
        return {};
    }
}

bool ListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // A title's font colour; an invalid colour returns it to the normal one.
    if (role == Qt::ForegroundRole && orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        const QColor color
            = value.typeId() == QMetaType::QBrush ? value.value<QBrush>().color() : value.value<QColor>();
        if (color.isValid())
            m_titleColors.insert(section, color);
        else
            m_titleColors.remove(section);
        emit headerDataChanged(Qt::Horizontal, section, section);
        return true;
    }
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // The tick column keeps its own title ("选") in every list, whatever text
    // its field's name has elsewhere.
    if (section == m_markColumn)
        return false;
    QString caption = value.toString();
    // A language text names the lower part of a two-level title.
    const QString upper = m_columns.at(section).upperCaption();
    // For example, a column titled "Result|Days" that is given "Hours" becomes "Result|Hours".
    if (!upper.isEmpty() && !caption.contains(QLatin1Char('|')))
        caption = upper + QLatin1Char('|') + caption;
    m_captions.insert(section, caption);
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

// Every row is read first, because the permutation must cover all stored rows. Persistent indexes
// are saved as storage rows before the order changes and mapped back afterwards, so selections
// follow their rows. A column outside the range drops the order and returns to reading order.
void ListModel::sort(int column, Qt::SortOrder order)
{
    fetchAll();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> persistentStorage;
    persistentStorage.reserve(static_cast<size_t>(persistent.size()));
    for (const QModelIndex& i : persistent)
        persistentStorage.push_back(storageRow(i.row()));

    std::vector<int> perm(static_cast<size_t>(m_stored));
    for (int i = 0; i < m_stored; ++i)
        perm[static_cast<size_t>(i)] = i;
    if (column >= 0 && column < m_columns.size()) {
        const bool desc = order == Qt::DescendingOrder;
        if (column == m_markColumn) {
            std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
                const int x = m_marks[static_cast<size_t>(a)], y = m_marks[static_cast<size_t>(b)];
                return desc ? y < x : x < y;
            });
        } else {
            const Store& s = m_store[static_cast<size_t>(column)];
            switch (m_types.at(column)) {
            case FieldType::Integer:
            case FieldType::Float:
            case FieldType::Boolean: {
                auto key = [&](int r) {
                    const double d = s.nums[static_cast<size_t>(r)];
                    // Empty numbers count as minus infinity, so they sort first ascending and last
                    // descending. std::stable_sort keeps equal rows in reading order.
                    return std::isnan(d) ? -std::numeric_limits<double>::infinity() : d;
                };
                std::stable_sort(
                    perm.begin(), perm.end(), [&](int a, int b) { return desc ? key(b) < key(a) : key(a) < key(b); });
                break;
            }
            case FieldType::Date:
            case FieldType::DateTime:
                std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
                    const int64_t x = s.stamps[static_cast<size_t>(a)], y = s.stamps[static_cast<size_t>(b)];
                    return desc ? y < x : x < y;
                });
                break;
            default: {
                // Rank the distinct texts once, then sort by rank.
                std::vector<uint32_t> ids;
                ids.reserve(m_pool->size());
                for (uint32_t id = 1; id <= m_pool->size(); ++id)
                    ids.push_back(id);
                std::sort(
                    ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return m_pool->at(a) < m_pool->at(b); });
                // Rank 0 belongs to id 0, the empty cell, so empty texts sort first ascending.
                // Texts compare byte by byte as UTF-8, not by locale.
                std::vector<uint32_t> rank(m_pool->size() + 1, 0);
                for (size_t i = 0; i < ids.size(); ++i)
                    rank[ids[i]] = static_cast<uint32_t>(i + 1);
                std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
                    const uint32_t x = rank[s.ids[static_cast<size_t>(a)]], y = rank[s.ids[static_cast<size_t>(b)]];
                    return desc ? y < x : x < y;
                });
                break;
            }
            }
        }
        m_order = std::move(perm);
        m_sortColumn = column;
        m_sortOrder = order;
    } else {
        m_order.clear();
        m_sortColumn = -1;
    }

    // Inverts the order to find each stored row's new view row.
    std::vector<int> viewOf(static_cast<size_t>(m_stored));
    for (int r = 0; r < m_stored; ++r)
        viewOf[static_cast<size_t>(storageRow(r))] = r;
    QModelIndexList to;
    to.reserve(persistent.size());
    for (int i = 0; i < persistent.size(); ++i)
        to << index(viewOf[static_cast<size_t>(persistentStorage[static_cast<size_t>(i)])], persistent.at(i).column());
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- ticks

bool ListModel::isMarked(int row) const
{
    if (row < 0 || row >= m_rows)
        return false;
    return m_marks[static_cast<size_t>(storageRow(row))] != 0;
}

void ListModel::setMarked(int row, bool on)
{
    if (row < 0 || row >= m_rows || m_markColumn < 0)
        return;
    m_marks[static_cast<size_t>(storageRow(row))] = on ? 1 : 0;
    const QModelIndex i = index(row, m_markColumn);
    emit dataChanged(i, i, {Qt::CheckStateRole});
    emit marksChanged();
}

// Also sets the default tick for rows still to be read.
void ListModel::markAll(bool on)
{
    if (m_markColumn < 0)
        return;
    std::fill(m_marks.begin(), m_marks.end(), on ? 1 : 0);
    m_defaultMark = on;
    if (m_rows > 0)
        emit dataChanged(index(0, m_markColumn), index(m_rows - 1, m_markColumn), {Qt::CheckStateRole});
    emit marksChanged();
}

// Alternates between ticking and clearing, starting with ticking after each open.
void ListModel::toggleMarkAll()
{
    markAll(m_markAllNext);
    m_markAllNext = !m_markAllNext;
}

// Reads every row first, so rows ticked by markAll but not yet loaded are counted. The result is
// view rows in the current order.
QVector<int> ListModel::markedRows()
{
    QVector<int> rows;
    if (m_markColumn < 0)
        return rows;
    fetchAll();
    for (int r = 0; r < m_rows; ++r)
        if (m_marks[static_cast<size_t>(storageRow(r))])
            rows << r;
    return rows;
}

// Returns an empty list when the list has no tick column.
QVariantList ListModel::markedValues(const QString& field)
{
    QVariantList out;
    const int c = columnOfField(field);
    for (int r : markedRows())
        out << value(r, c);
    return out;
}

// ---- sums

double ListModel::columnSum(int column)
{
    fetchAll();
    return loadedSum(column);
}

double ListModel::loadedSum(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    return m_sums[static_cast<size_t>(column)];
}

// ---- lookups

void ListModel::setLookupNames(int column, const QHash<QString, QString>& namesByCode)
{
    if (column < 0 || column >= m_columns.size())
        return;
    auto& names = m_lookupNames[static_cast<size_t>(column)];
    names.clear();
    for (auto it = namesByCode.begin(); it != namesByCode.end(); ++it)
        names.emplace(it.key().toStdString(), it.value().toStdString());
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column), {Qt::DisplayRole});
}

// Only columns whose lookup sets showName get names. Each such column opens its statement with its
// one text argument and reads code and name pairs; a code read twice keeps the last name.
void ListModel::loadLookupNames(data::StoredStatements& statements)
{
    for (int c = 0; c < m_columns.size(); ++c) {
        const auto& l = m_columns.at(c).lookupSource;
        if (!l || !l->showName)
            continue;
        auto st = statements.open(l->statement, {data::text(l->argument.toStdString())});
        const int code = st->requireColumn(l->codeField.toStdString());
        const int name = st->requireColumn(l->displayField.toStdString());
        QHash<QString, QString> names;
        while (st->next())
            names.insert(QString::fromStdString(st->text(code)), QString::fromStdString(st->text(name)));
        setLookupNames(c, names);
    }
}

// ---- visiting

bool ListModel::visitRows(const RowVisitor& visit)
{
    if (!isComplete() && !m_opener) {
        if (!fetchAll())
            return false;
    }
    const int columns = static_cast<int>(m_columns.size());
    std::vector<CellValue> cells(static_cast<size_t>(columns));
    for (int r = 0; r < m_rows; ++r) {
        const int s = storageRow(r);
        for (int c = 0; c < columns; ++c)
            cells[static_cast<size_t>(c)] = storedCell(s, c);
        if (!visit(cells, m_marks[static_cast<size_t>(s)] != 0))
            return false;
    }
    if (isComplete())
        return true;
    std::vector<std::string> scratch(static_cast<size_t>(columns));
    int streamed = 0;
    try {
        if (m_reopenAfter) {
            m_source = std::make_unique<StatementSource>(m_opener());
            bindSource();
            for (int i = 0; i < m_stored && m_source; ++i)
                if (!m_source->next())
                    m_source.reset();
            m_reopenAfter = false;
        }
        while (m_source && m_source->next()) {
            ++streamed;
            for (int c = 0; c < columns; ++c)
                cells[static_cast<size_t>(c)] = convert(c, *m_source, scratch[static_cast<size_t>(c)]);
            if (!visit(cells, m_defaultMark)) {
                m_source.reset();
                m_reopenAfter = true;
                return false;
            }
        }
    } catch (const data::DbError& e) {
        fail(readErrorText(e));
        return false;
    }
    // The rows after those held were read without keeping them; scrolling
    // on reads them again.
    m_source.reset();
    // The query needs rerunning on scroll only when rows were streamed.
    m_reopenAfter = streamed > 0;
    if (isComplete())
        emit completed();
    return true;
}

} // namespace horalog::ui
