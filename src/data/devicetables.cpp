/*
 * Reads and writes DEVICE rows, a device's collection end date, employees' cards and names, and
 * the enrolment templates of table Finger, each through bound SQL. storeFingerRecords and
 * renumberDevice work inside a transaction claiming their table. storeFingerRecords looks each
 * record up by its key and either inserts it or updates only the columns the record sets. When a
 * record names no template family, it takes the family from the device's DEVTYP.
 */
#include "devicetables.h"

#include "engine/text.h"

namespace horalog::data {

namespace {
// Widens a set int to the 64-bit integer the bindings take; an unset one becomes SQL null.
Value optionalInt(const std::optional<int>& v)
{
    return v ? Value(static_cast<int64_t>(*v)) : Value(Null{});
}
} // namespace

std::vector<DeviceTableRow> deviceRows(Connection& db)
{
    std::vector<DeviceTableRow> out;
    auto st = db.query("SELECT DEVIID, DEVTYP, DEVCOM, COMTYP, DEVPK2, DEVIIP, flag, DEVBAU, DEVPAS, DEVLOC FROM "
                       "DEVICE ORDER BY DEVIID");
    while (st->next()) {
        // Nulls read as empty text. The flag (column 6) is read as a boolean and kept as "1" or
        // "0", or empty when null.
        auto t = [&](int c) { return st->isNull(c) ? std::string() : st->text(c); };
        out.push_back({t(0), t(1), t(2), t(3), t(4), t(5), st->isNull(6) ? std::string() : (st->toBool(6) ? "1" : "0"),
            t(7), t(8), t(9)});
    }
    return out;
}

namespace {
// A positive connectionKind is kept as given; otherwise the DEVCOM text decides: "T" gives 2,
// "USB" 3, and "R" or any other text 1.
int connectionKindOf(const NewDevice& d)
{
    if (d.connectionKind > 0)
        return d.connectionKind;
    return d.kind == "T" ? 2 : d.kind == "USB" ? 3 : 1;
}
} // namespace

void insertDevice(Connection& db, const NewDevice& d)
{
    // DEVNAM is always written as the literal empty text; the other values follow the column list
    // one to one.
    db.execute(
        "INSERT INTO DEVICE (DEVIID, DEVNAM, DEVCOM, COMTYP, DEVTYP, DEVPK2, DEVPAS, DEVIIP, flag, DEVBAU, DEVLOC) "
        "VALUES (?,'',?,?,?,?,?,?,?,?,?)",
        {integer(d.machineNumber), text(d.kind), integer(connectionKindOf(d)), text(d.model), integer(d.port),
            integer(d.password), text(d.address), d.addressIsDomain, integer(d.baudRate), text(d.location)});
}

bool updateDevice(Connection& db, const NewDevice& d)
{
    // The machine number is bound last for the WHERE clause; the answer is true when at least one
    // row changed.
    return db.execute("UPDATE DEVICE SET DEVNAM='', DEVCOM=?, COMTYP=?, DEVTYP=?, DEVPK2=?, DEVPAS=?, DEVIIP=?, "
                      "flag=?, DEVBAU=?, DEVLOC=? WHERE DEVIID=?",
               {text(d.kind), integer(connectionKindOf(d)), text(d.model), integer(d.port), integer(d.password),
                   text(d.address), d.addressIsDomain, integer(d.baudRate), text(d.location), integer(d.machineNumber)})
        > 0;
}

RenumberResult renumberDevice(Connection& db, int oldNumber, int newNumber)
{
    Transaction tx(db, WriteClaim{{"DEVICE"}, {}});
    bool taken = false;
    {
        // The inner scope destroys this statement before the UPDATE runs on the same connection.
        auto st = db.query("SELECT 1 FROM DEVICE WHERE DEVIID=?", {integer(newNumber)});
        taken = st->next();
    }
    // A taken number returns before any write and without commit. Renumbering a device to its own
    // number finds its own row and answers Done with nothing written.
    if (taken)
        return oldNumber == newNumber ? RenumberResult::Done : RenumberResult::NumberTaken;
    // Zero rows changed means oldNumber has no row; this returns without commit.
    if (db.execute("UPDATE DEVICE SET DEVIID=? WHERE DEVIID=?", {integer(newNumber), integer(oldNumber)}) == 0)
        return RenumberResult::NoSuchDevice;
    tx.commit();
    return RenumberResult::Done;
}

bool deleteDevice(Connection& db, int machineNumber)
{
    return db.execute("DELETE FROM DEVICE WHERE DEVIID=?", {integer(machineNumber)}) > 0;
}

std::optional<Date> deviceCollectionEnd(Connection& db, int machineNumber)
{
    auto st = db.query("SELECT DEVEND FROM DEVICE WHERE DEVIID=?", {integer(machineNumber)});
    // A missing row, a null DEVEND and a stored value that is not a valid date all answer nullopt.
    if (!st->next() || st->isNull(0) || !st->toDate(0).valid())
        return std::nullopt;
    return st->toDate(0);
}

bool setDeviceCollectionEnd(Connection& db, int machineNumber, Date day)
{
    return db.execute("UPDATE DEVICE SET DEVEND=? WHERE DEVIID=?", {day, integer(machineNumber)}) > 0;
}

std::vector<std::string> presentEmployeeCards(Connection& db)
{
    std::vector<std::string> out;
    // There is no ORDER BY, so rows come as the database returns them; null cards are skipped.
    auto st = db.query("SELECT EMPCAR FROM EMPLOYEE WHERE EMPLEA IS NULL");
    while (st->next())
        if (!st->isNull(0))
            out.push_back(st->text(0));
    return out;
}

std::optional<std::string> employeeNameByCard(Connection& db, const std::string& card)
{
    // When several employees share the card, the first row returned gives the name.
    auto st = db.query("SELECT EMPNAM FROM EMPLOYEE WHERE EMPCAR=?", {text(card)});
    if (!st->next() || st->isNull(0))
        return std::nullopt;
    return st->text(0);
}

void storeFingerRecords(Connection& db, const std::vector<FingerRecord>& rows, bool byFingerNumber)
{
    Transaction tx(db, WriteClaim{{"Finger"}, {}});
    // The same WHERE text serves the lookup and the update, so both match a row by the same key.
    const std::string match
        = std::string(" WHERE EnrollNumber=? AND EMachineNumber=?") + (byFingerNumber ? " AND FingerNumber=?" : "");
    auto find = db.prepare("SELECT 1 FROM Finger" + match);
    auto model = db.prepare("SELECT DEVTYP FROM DEVICE WHERE DEVIID=?");
    for (const auto& r : rows) {
        // The family whose form the template has: the reading device's
        // model, that is the DEVTYP of its machine number.
        Value family = Null{};
        if (!r.family.empty()) {
            family = text(r.family);
        } else {
            // With no DEVICE row or a null DEVTYP the family stays null.
            model->bindAll({integer(r.machineNumber)});
            model->query();
            if (model->next() && !model->isNull(0)) {
                const std::string devtyp = model->text(0);
                family = text(std::string(engine::trimmed(devtyp, " ")));
            }
        }
        Values key{integer(r.enrollNumber), integer(r.machineNumber)};
        // With byFingerNumber and no finger number the key holds null. FingerNumber=? bound to
        // null matches no row in SQL, so such a record is always inserted.
        if (byFingerNumber)
            key.push_back(optionalInt(r.fingerNumber));
        find->bindAll(key);
        find->query();
        if (!find->next()) {
            db.execute("INSERT INTO Finger (EnrollNumber, EMachineNumber, FingerNumber, Privilige, Password, FPdata, "
                       "DeviceFamily) VALUES (?,?,?,?,?,?,?)",
                {integer(r.enrollNumber), integer(r.machineNumber), optionalInt(r.fingerNumber),
                    optionalInt(r.privilege), optionalInt(r.password), bytes(r.data), family});
            continue;
        }
        // Only the columns the reading family set are written, and the
        // family whose template the row now holds.
        std::string set = "FPdata=?, DeviceFamily=?";
        Values values{bytes(r.data), family};
        // FingerNumber is written only when it is not part of the key; with byFingerNumber it has
        // already matched.
        if (r.fingerNumber && !byFingerNumber) {
            set += ", FingerNumber=?";
            values.push_back(optionalInt(r.fingerNumber));
        }
        if (r.privilege) {
            set += ", Privilige=?";
            values.push_back(optionalInt(r.privilege));
        }
        if (r.password) {
            set += ", Password=?";
            values.push_back(optionalInt(r.password));
        }
        // The key values go last to fill the placeholders of match. For example, without
        // byFingerNumber and with only privilege set, it binds data, family and privilege, then
        // the enrol and machine numbers.
        values.insert(values.end(), key.begin(), key.end());
        db.execute("UPDATE Finger SET " + set + match, values);
    }
    tx.commit();
}

std::vector<FingerRecord> fingerRecordsOf(Connection& db, int enrollNumber)
{
    std::vector<FingerRecord> out;
    auto st = db.query("SELECT EnrollNumber, EMachineNumber, FingerNumber, Privilige, Password, FPdata, DeviceFamily "
                       "FROM Finger WHERE EnrollNumber=? ORDER BY EMachineNumber, FingerNumber",
        {integer(enrollNumber)});
    while (st->next()) {
        FingerRecord r;
        r.enrollNumber = static_cast<int>(st->toInt(0));
        r.machineNumber = static_cast<int>(st->toInt(1));
        // Null finger, privilege and password columns leave the optionals unset, and a null
        // DeviceFamily leaves family empty.
        if (!st->isNull(2))
            r.fingerNumber = static_cast<int>(st->toInt(2));
        if (!st->isNull(3))
            r.privilege = static_cast<int>(st->toInt(3));
        if (!st->isNull(4))
            r.password = static_cast<int>(st->toInt(4));
        r.data = st->bytes(5);
        if (!st->isNull(6))
            r.family = st->text(6);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace horalog::data
