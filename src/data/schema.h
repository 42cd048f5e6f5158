#pragma once
// The tables of a Horalog database and the routines that create them and add
// what newer versions bring. Table and column names are the system's own
// (six characters: a table prefix and three letters or digits).

#include "data/connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace horalog::data {

struct ColumnDef {
    std::string name;
    ColumnType type;
    int width = 0; // text columns; 0 = unlimited
    bool identity = false; // the table's integer row number, assigned by the database
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<std::string> primaryKey; // empty with an identity column
    std::vector<std::vector<std::string>> indexes; // secondary indexes
    std::vector<std::vector<std::string>> uniqueIndexes;
};

// The width of CLATIM: nine sections of up to 40 characters each need more
// than the 200 characters older databases had.
constexpr int kClatimWidth = 1000;

// The tables as a database is delivered, before the upgrade adds its columns
// and tables (WeekShift, VerRecord, ONLINE, flag, ONEFLG, COMTYP, RULCZC, ...).
const std::vector<TableDef>& baseTables();

// Every table and column name the program knows, delivered or added by the
// upgrade: the only names a filter or an identifier argument may use.
bool isKnownTable(std::string_view name);
bool isKnownColumn(std::string_view name);

// Creates the base tables with their keys and indexes (missing ones only).
void createBaseSchema(Connection& c);

// Creates a table from the field-list form "name,type,identity,width,empty"
// (type 1 integer, 2 float, 3 text, 4 boolean, 5 date).
void CreateTableFromList(Connection& c, const std::vector<std::string>& fieldList);

// Column adders: each does nothing when the table already has the column.
void AddTextColumn(Connection& c, std::string_view table, std::string_view column, int width);
void AddBooleanColumn(Connection& c, std::string_view table, std::string_view column);
void AddIntegerColumn(Connection& c, std::string_view table, std::string_view column);
void AddFloatColumn(Connection& c, std::string_view table, std::string_view column);
void AddDateColumn(Connection& c, std::string_view table, std::string_view column);

// Widens a text column to at least `width` characters (never narrows).
void WidenTextColumn(Connection& c, std::string_view table, std::string_view column, int width);

// Turns a text column that holds binary data into a binary column, keeping
// the bytes of every stored value; a binary column stays as it is.
void MakeBinaryColumn(Connection& c, std::string_view table, std::string_view column);

} // namespace horalog::data
