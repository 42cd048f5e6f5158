#pragma once
// ListModel: the table model behind every list grid. Its columns are the
// window's ListColumns; its rows come from a RowSource, usually the forward-
// only result of a stored statement on a connection.
//
// Large results are read lazily: opening reads the first chunk, scrolling
// fetches further chunks (canFetchMore/fetchMore), so a list of 310,000 daily
// results opens without reading them all. What needs every row reads the rest
// first: sorting, marking all, the marked rows, the footer sums (in the
// background, chunk by chunk, while the window stays usable), printing.
// Exporting visits every row without keeping the unread ones.
//
// Rows are held compactly per column: texts once each in a string pool,
// numbers as doubles, dates as day numbers. The tick column ("选": EMPSTA,
// SHISTA, LEASTA, ONEFLG) is the view's own: its ticks live here and are never
// written back, so opening a list writes nothing.
//
// A read that fails (data::DbError) ends the reading: the rows read so far
// stay, loadFailed() carries the message, and the model counts as complete.

#include "ui/base/listcolumn.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QVector>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace horalog::data {
class Statement;
}

namespace horalog::ui {

// Roles beyond Qt's.
constexpr int kRawValueRole = Qt::UserRole + 78; // the stored value, typed (code of a lookup, not its name)
constexpr int kSortRole = Qt::UserRole + 79;

// Rows for a ListModel.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Called once before the first next(): the model's fields in column
    // order; cells are then asked for by that column number.
    virtual void bindFields(const QStringList& fields) = 0;
    // The next row; false at the end. Throws data::DbError.
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string_view text(int column) const = 0; // UTF-8
};

// The rows of a query that has been run; fields the result lacks stay empty.
class StatementSource : public RowSource {
public:
    explicit StatementSource(std::unique_ptr<data::Statement> statement);
    ~StatementSource() override;
    void bindFields(const QStringList& fields) override;
    bool next() override;
    bool isNull(int column) const override;
    std::string_view text(int column) const override;

private:
    std::unique_ptr<data::Statement> m_statement;
    std::vector<int> m_map;
};

// Rows held in memory (a log file's records), each a list of texts in the
// order of `fields`; a null QString is an empty cell.
class MemorySource : public RowSource {
public:
    MemorySource(QStringList fields, QVector<QStringList> rows);
    void bindFields(const QStringList& fields) override;
    bool next() override;
    bool isNull(int column) const override;
    std::string_view text(int column) const override;

private:
    QStringList m_fields;
    QVector<QStringList> m_rows;
    std::vector<int> m_map;
    int m_next = 0;
    std::vector<std::string> m_cells;
    std::vector<char> m_null;
};

// One cell as the exporter and the printer see it.
struct CellValue {
    enum class Kind { Null, Text, Number, Date, DateTime, Boolean };
    Kind kind = Kind::Null;
    std::string_view text; // Text (UTF-8; a lookup column's name)
    double number = 0; // Number
    int32_t days = 0; // Date and DateTime: days since 1970-01-01
    int seconds = 0; // DateTime: seconds since midnight
    bool boolean = false;
};

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QVector<ListColumn> columns, QObject* parent = nullptr);
    ~ListModel() override;

    const QVector<ListColumn>& columns() const { return m_columns; }
    const ListColumn& columnAt(int column) const { return m_columns.at(column); }
    int columnOfField(const QString& field) const; // -1 when absent
    int markColumn() const { return m_markColumn; } // -1 without a tick column

    // Opening. openQuery runs `opener` now and keeps it: when an export has
    // read the rest of a long list without keeping it, scrolling on runs the
    // query again and skips what is held. Throws what the opener throws (the
    // model is then empty).
    void openQuery(std::function<std::unique_ptr<data::Statement>()> opener);
    void open(std::unique_ptr<RowSource> source);
    void clear();

    // Rows fetched per chunk as the grid scrolls (also the first chunk).
    void setChunkSize(int rows) { m_chunk = rows > 0 ? rows : 1; }
    int chunkSize() const { return m_chunk; }

    bool isComplete() const { return !m_source && !m_reopenAfter; }
    // Reads every row that is left; false when a read failed.
    bool fetchAll();
    // Reads what is left in chunks from the event loop; completed() at the end.
    void completeInBackground();
    QString lastError() const { return m_lastError; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(
        int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Sorts every row (the rest is read first); a stable sort, empty values first.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Values of a shown row.
    QVariant value(int row, int column) const; // typed; null QVariant when empty
    QVariant value(int row, const QString& field) const;
    QString displayText(int row, int column) const;
    CellValue cell(int row, int column) const;

    // Ticks of the tick column.
    bool isMarked(int row) const;
    void setMarked(int row, bool on);
    // Marks or unmarks every row, also those not read yet.
    void markAll(bool on);
    // A click on the tick column's title: marks all, then unmarks all, and so
    // on; marking first after each opening.
    void toggleMarkAll();
    bool allMarkedNext() const { return m_markAllNext; }
    // Every marked row (the rest is read first), in view order.
    QVector<int> markedRows();
    QVariantList markedValues(const QString& field);

    // The sum of a column over every row (the rest is read first).
    double columnSum(int column);
    // The sum of the rows read so far; equal to columnSum once complete.
    double loadedSum(int column) const;

    // Names shown for the codes of a lookup column (LookupSource::showName).
    void setLookupNames(int column, const QHash<QString, QString>& namesByCode);
    // Loads the names of every showName lookup column through `statements`.
    // Throws data::DbError.
    void loadLookupNames(data::StoredStatements& statements);

    // Visits every row in view order with its cells (all columns) and its
    // tick: the rows held, then, on a long list not read to its end, the rest
    // straight from the database without holding it. The visitor answers
    // false to stop. False when stopped or when a read failed.
    using RowVisitor = std::function<bool(const std::vector<CellValue>& cells, bool marked)>;
    bool visitRows(const RowVisitor& visit);

signals:
    void loadFailed(const QString& message);
    void completed();
    void marksChanged();

private:
    struct Store;
    class StringPool;

    void resetStorage();
    void openSource(std::unique_ptr<RowSource> source);
    void bindSource();
    // Reads up to `count` rows into storage; answers how many were read.
    int readRows(int count);
    void appendFrom(const RowSource& src);
    void fail(const QString& message);
    void finishSource();
    int storageRow(int row) const { return m_order.empty() ? row : m_order[static_cast<size_t>(row)]; }
    CellValue storedCell(int storage, int column) const;
    CellValue convert(int column, const RowSource& src, std::string& scratch) const;
    QVariant toVariant(const CellValue& c) const;
    QString format(int column, const CellValue& c) const;
    int loadMore(int count);
    void backgroundStep(int generation);

    QVector<ListColumn> m_columns;
    QVector<FieldType> m_types;
    QStringList m_fields;
    int m_markColumn = -1;
    QHash<int, QString> m_captions; // titles changed after construction (language texts)
    QHash<int, QColor> m_titleColors; // title font colours set through setHeaderData

    std::vector<Store> m_store;
    std::unique_ptr<StringPool> m_pool;
    std::vector<uint8_t> m_marks;
    bool m_defaultMark = false;
    bool m_markAllNext = true;
    std::vector<int> m_order;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<double> m_sums;
    std::vector<std::unordered_map<std::string, std::string>> m_lookupNames;

    int m_rows = 0; // rows shown (rowCount)
    int m_stored = 0; // rows held
    std::unique_ptr<RowSource> m_source;
    std::function<std::unique_ptr<data::Statement>()> m_opener;
    bool m_reopenAfter = false; // the source was read to its end by an export
    bool m_backgroundRunning = false;
    int m_generation = 0;
    bool m_busy = false; // rows are being read or announced
    int m_chunk = 256;
    QString m_lastError;
};

// Number and date formats of the columns ("0.00", "#,##0.00",
// "yyyy-mm-dd hh:nn:ss") applied to values.
QString formatNumber(double value, const QString& format, bool integer);
// A date format with "nn" minutes as Qt writes it ("yyyy-MM-dd hh:mm:ss").
QString qtDateFormat(const QString& format);

} // namespace horalog::ui
