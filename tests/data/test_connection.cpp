// The thin data layer against the real databases: binding, reading,
// transactions, the bulk writer and the errors it reports.
#include "dbfixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace horalog::data;
using horalog::data::test::DbTest;

namespace {

class ConnectionTest : public DbTest {
protected:
    // Each backend gets a probe table with one column for each column type, named through the
    // dialect. A skipped test leaves db empty, so the table is not created.
    void SetUp() override
    {
        DbTest::SetUp();
        if (!db)
            return;
        const Dialect& d = db->dialect();
        db->exec("CREATE TABLE probe (id " + d.columnType(ColumnType::Integer, 0, false) + ", name "
            + d.columnType(ColumnType::Text, 40, false) + ", amount " + d.columnType(ColumnType::Float, 0, false)
            + ", day " + d.columnType(ColumnType::Date, 0, false) + ", stamp "
            + d.columnType(ColumnType::DateTime, 0, false) + ", flag " + d.columnType(ColumnType::Boolean, 0, false)
            + ")");
    }
};

TEST_P(ConnectionTest, BoundValuesComeBackAsStored)
{
    // February 29 checks that a leap day survives the round trip.
    const Date day = Date::fromYmd(2024, 2, 29);
    // The time part is 8 * 3600 + 30 * 60 + 5 = 30605.
    const DateTime stamp{Date::fromYmd(2024, 1, 1), 8 * 3600 + 30 * 60 + 5};
    struct Case {
        std::string name;
        double amount;
    };
    // The cases cover non-ASCII text, quotes and SQL comment and terminator marks, control
    // characters and a backslash, LIKE wildcards, the empty text, and a large value whose fraction
    // .125 is exact in binary.
    const Case cases[] = {
        {"张三", 1.25},
        {"O'Brien \"quoted\" -- ; DROP TABLE probe", -3.5},
        {"tab\tline\nbreak\\back", 0},
        {"%_ wildcard", 1e-3},
        {"", 123456789.125},
    };
    auto insert = db->prepare("INSERT INTO probe (id,name,amount,day,stamp,flag) VALUES (?,?,?,?,?,?)");
    int id = 0;
    for (const auto& c : cases) {
        // The flag is true on even ids, so rows 2 and 4 hold true.
        insert->bindAll({integer(++id), text(c.name), c.amount, day, stamp, id % 2 == 0});
        EXPECT_EQ(insert->execute(), 1);
    }
    // The column names here and in the lookups below differ in letter case, which checks that
    // columnIndex ignores case.
    auto st = db->query("SELECT ID, Name, AMOUNT, day, stamp, flag FROM probe ORDER BY id");
    id = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(st->next());
        ++id;
        EXPECT_EQ(st->toInt(st->columnIndex("id")), id);
        EXPECT_EQ(st->text(st->columnIndex("NAME")), c.name);
        EXPECT_DOUBLE_EQ(st->toDouble(2), c.amount);
        EXPECT_EQ(st->toDate(3), day);
        EXPECT_EQ(st->toDateTime(4), stamp);
        EXPECT_EQ(st->toBool(5), id % 2 == 0);
    }
    EXPECT_FALSE(st->next());
    EXPECT_EQ(count("probe"), 5) << "a hostile text must not change the statement";
}

TEST_P(ConnectionTest, NullsAndMissingColumns)
{
    // The day column is never given, so it is NULL as well.
    db->execute("INSERT INTO probe (id,name) VALUES (?,?)", {integer(1), Null{}});
    auto st = db->query("SELECT name, day FROM probe");
    ASSERT_TRUE(st->next());
    EXPECT_TRUE(st->isNull(0));
    // A NULL date reads as an invalid Date and does not throw.
    EXPECT_FALSE(st->toDate(1).valid());
    EXPECT_EQ(st->columnIndex("nosuch"), -1);
    // columnIndex reports a missing column as -1, while requireColumn throws.
    EXPECT_THROW(st->requireColumn("nosuch"), DbError);
}

TEST_P(ConnectionTest, StatementsAreReusedWithNewValues)
{
    // One prepared statement is bound again 50 times; each bind replaces the value held at that
    // index.
    auto insert = db->prepare("INSERT INTO probe (id,name) VALUES (?,?)");
    for (int i = 0; i < 50; ++i) {
        insert->bind(0, integer(i));
        insert->bind(1, text("n" + std::to_string(i)));
        insert->execute();
    }
    auto byId = db->prepare("SELECT name FROM probe WHERE id=?");
    for (int i : {0, 17, 49}) {
        byId->bind(0, integer(i));
        // scalarText reads the first column of the first row.
        EXPECT_EQ(byId->scalarText(), "n" + std::to_string(i));
    }
}

TEST_P(ConnectionTest, InterleavedReadsLoseNothing)
{
    for (int i = 0; i < 20; ++i)
        db->execute("INSERT INTO probe (id) VALUES (?)", {integer(i)});
    auto reading = db->query("SELECT id FROM probe ORDER BY id");
    ASSERT_TRUE(reading->next());
    // Other commands while the first result is still being read: it goes on
    // where it was, with nothing lost.
    db->execute("INSERT INTO probe (id) VALUES (100)");
    EXPECT_EQ(count("probe"), 21);
    EXPECT_EQ(reading->toInt(0), 0) << "the current row stays";
    int rows = 1;
    // Row 0 has been read already, so rows starts at 1 and the loop expects ids 1 to 19. Ending at
    // 20 shows that the row with id 100, inserted while reading, is not part of this result.
    while (reading->next())
        EXPECT_EQ(reading->toInt(0), rows++);
    EXPECT_EQ(rows, 20);
    // And a query that is dropped half-read frees the connection.
    {
        // half is destroyed at the end of this block, while rows are still unread.
        auto half = db->query("SELECT id FROM probe");
        ASSERT_TRUE(half->next());
    }
    EXPECT_EQ(count("probe"), 21);
}

TEST_P(ConnectionTest, TransactionGuardRollsBackUnlessCommitted)
{
    try {
        // The guard is destroyed during unwinding without commit, so the insert is rolled back.
        Transaction tx(*db);
        db->execute("INSERT INTO probe (id) VALUES (1)");
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count("probe"), 0);
    {
        Transaction tx(*db);
        db->execute("INSERT INTO probe (id) VALUES (2)");
        {
            Transaction inner(*db); // not committed: only its own rows go
            db->execute("INSERT INTO probe (id) VALUES (3)");
        }
        tx.commit();
    }
    // The outer commit keeps id 2, and the inner guard rolls back only id 3.
    EXPECT_EQ(count("probe"), 1);
    EXPECT_EQ(count("probe", "id=2"), 1);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_P(ConnectionTest, BulkWriterStoresEveryRow)
{
    const int rows = 5000;
    {
        Transaction tx(*db);
        auto w = db->bulkWriter("probe", {"id", "name", "amount", "day", "flag"});
        for (int i = 0; i < rows; ++i) {
            w->setInt(0, i);
            // Ids that are not multiples of 3 hold a tab and non-ASCII text. Multiples of 3, id 0
            // among them, hold a literal backslash-N.
            w->setText(1, i % 3 ? "行\t" + std::to_string(i) : "\\N");
            w->setDouble(2, i / 4.0);
            // For id 31 the day is 2024-01-01 plus 31 % 31 = 0, and the amount is 31 / 4.0 = 7.75.
            // Both are checked below.
            w->setDate(3, Date::fromYmd(2024, 1, 1) + i % 31);
            // Odd ids get NULL, so 2500 of the 5000 rows have a NULL flag.
            if (i % 2)
                w->setNull(4);
            else
                w->set(4, true);
            w->endRow();
        }
        // finish is called before the commit, and rowsWritten is read only after it.
        w->finish();
        EXPECT_EQ(w->rowsWritten(), rows);
        tx.commit();
    }
    EXPECT_EQ(count("probe"), rows);
    auto st = db->query("SELECT name, amount, day FROM probe WHERE id=?", {integer(31)});
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->text(0), "行\t31");
    EXPECT_DOUBLE_EQ(st->toDouble(1), 7.75);
    EXPECT_EQ(st->toDate(2), Date::fromYmd(2024, 1, 1));
    EXPECT_EQ(db->query("SELECT name FROM probe WHERE id=0")->scalarText(), "\\N")
        << "a text that looks like NULL stays text";
    EXPECT_EQ(count("probe", "flag IS NULL"), rows / 2);
}

TEST_P(ConnectionTest, UnfinishedBulkWriteLeavesNothing)
{
    {
        // No transaction is open here. The writer alone must keep its 100 rows from being stored.
        auto w = db->bulkWriter("probe", {"id"});
        for (int i = 0; i < 100; ++i) {
            w->setInt(0, i);
            w->endRow();
        }
        // destroyed without finish(): a cancelled job
    }
    EXPECT_EQ(count("probe"), 0);
}

TEST_P(ConnectionTest, ErrorsCarryTheSqlAndTheValues)
{
    try {
        db->execute("INSERT INTO nosuchtable (id) VALUES (?)", {text("value-7")});
        FAIL() << "no error";
    } catch (const DbError& e) {
        // what() names the table of the failed statement, and message() is not empty.
        EXPECT_NE(std::string(e.what()).find("nosuchtable"), std::string::npos);
        EXPECT_FALSE(e.message().empty());
    }
    db->execute("CREATE TABLE strict_probe (id INTEGER PRIMARY KEY)");
    db->execute("INSERT INTO strict_probe (id) VALUES (?)", {integer(1)});
    try {
        db->execute("INSERT INTO strict_probe (id) VALUES (?)", {integer(1)});
        FAIL() << "duplicate key accepted";
    } catch (const DbError& e) {
        // sql() keeps the placeholder text, and values() gives the bound list as "(1)".
        EXPECT_EQ(e.sql(), "INSERT INTO strict_probe (id) VALUES (?)");
        EXPECT_EQ(e.values(), "(1)");
    }
}

TEST_P(ConnectionTest, SchemaQuestionsIgnoreLetterCase)
{
    EXPECT_TRUE(db->tableExists("PROBE"));
    EXPECT_TRUE(db->tableExists("probe"));
    EXPECT_FALSE(db->tableExists("probe2"));
    EXPECT_TRUE(db->columnExists("Probe", "Amount"));
    EXPECT_FALSE(db->columnExists("probe", "amount2"));
}

TEST_P(ConnectionTest, SecondConnectionSeesCommittedWork)
{
    // The second connection opens before the insert. The insert runs outside any transaction, so
    // the other connection sees it at once.
    auto other = reopen();
    db->execute("INSERT INTO probe (id) VALUES (1)");
    auto st = other->query("SELECT COUNT(*) FROM probe");
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->toInt(0), 1);
}

TEST_P(ConnectionTest, BinaryValuesKeepEveryByte)
{
    db->exec("CREATE TABLE blobs (id " + db->dialect().columnType(ColumnType::Integer, 0, false) + ", data "
        + db->dialect().columnType(ColumnType::Binary, 0, false) + ")");
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(20240102);
    auto noise = [&](size_t n) {
        std::string b(n, '\0');
        for (auto& c : b)
            c = static_cast<char>(random() % 256);
        return b;
    };
    std::string template1024 = noise(1024);
    // Zero bytes at the start and in the middle, and 0xff at the end, test the edges of text-based
    // encodings.
    template1024[0] = '\0';
    template1024[100] = '\0';
    template1024[1023] = '\xff';
    const std::vector<std::string> blocks{
        std::string(), std::string(1, '\0'), template1024, noise(70000), "\xe4\xb8\xad\\x00'--"};
    auto insert = db->prepare("INSERT INTO blobs (id, data) VALUES (?, ?)");
    for (size_t i = 0; i < blocks.size(); ++i) {
        insert->bindAll({integer(static_cast<int64_t>(i)), bytes(blocks[i])});
        insert->execute();
    }
    {
        Transaction tx(*db);
        auto w = db->bulkWriter("blobs", {"id", "data"});
        for (size_t i = 0; i < blocks.size(); ++i) {
            // The bulk rows get ids 100 to 104, so id % 100 maps both copies to the same block.
            w->setInt(0, static_cast<int64_t>(100 + i));
            w->set(1, bytes(blocks[i]));
            w->endRow();
        }
        w->finish();
        tx.commit();
    }
    auto st = db->query("SELECT id, data FROM blobs ORDER BY id");
    size_t rows = 0;
    while (st->next()) {
        const size_t i = static_cast<size_t>(st->toInt(0)) % 100;
        EXPECT_EQ(st->bytes(1), blocks[i]) << "row " << st->toInt(0);
        ++rows;
    }
    // Each block is stored twice, once bound and once through the bulk writer, for 10 rows.
    EXPECT_EQ(rows, 2 * blocks.size());
    // A bound binary value finds its row and replaces another.
    EXPECT_EQ(db->execute("UPDATE blobs SET data=? WHERE data=? AND id<100", {bytes(blocks[3]), bytes(blocks[2])}), 1);
    // blocks[3] is now in ids 2, 3 and 103.
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM blobs WHERE data=?", {bytes(blocks[3])})->scalarText(), "3");
    // describeValue shows a binary value only by its length.
    EXPECT_EQ(describeValue(bytes(template1024)), "<1024 bytes>") << "errors never carry the bytes";
}

TEST_P(ConnectionTest, WriteClaimWaitsForTheOtherWriter)
{
    auto other = reopen();
    // holder keeps a write claim on probe open until it commits. The second member of WriteClaim
    // is the callback run on each wait.
    Transaction holder(*db, WriteClaim{{"probe"}, {}});
    db->execute("INSERT INTO probe (id) VALUES (1)");
    // The other connection waits, says so every time it looks again, and
    // gives up when its job is cancelled.
    struct GiveUp { };
    int waits = 0;
    // The table is named in upper case, and it still clashes with the claim on probe.
    const WriteClaim cancelledAtTheThirdLook{{"PROBE"}, [&] {
                                                 if (++waits == 3)
                                                     throw GiveUp{};
                                             }};
    // The exception from the callback leaves the Transaction constructor, so no guard is ever
    // built.
    EXPECT_THROW(Transaction(*other, cancelledAtTheThirdLook), GiveUp);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(other->transactionDepth(), 0) << "given up: nothing is left open";
    holder.commit();
    // Free now: the claim is taken at once.
    int none = 0;
    {
        Transaction tx(*other, WriteClaim{{"probe"}, [&] { ++none; }});
        other->execute("INSERT INTO probe (id) VALUES (2)");
        tx.commit();
    }
    // The claim was free, so the wait callback never ran.
    EXPECT_EQ(none, 0);
    EXPECT_EQ(count("probe"), 2);
}

HORALOG_DB_TEST_SUITE(ConnectionTest);

TEST(SqliteFile, NotADatabaseIsReportedAndNeverOverwritten)
{
    const std::string path = horalog::data::test::testFolder() + "/garbage.db";
    // The text is far longer than a database header.
    const std::string garbage = "This is a punch export, not a database.\n" + std::string(5000, 'x');
    {
        std::ofstream f(path, std::ios::binary);
        f << garbage;
    }
    try {
        openSqlite(path);
        FAIL() << "opened a file that is not a database";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("数据库连接失败!"), std::string::npos);
    }
    std::ifstream f(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, garbage);
    // A failed open must not leave a WAL file beside the garbage.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST(SqliteFile, MissingFileIsNotCreatedWhenNotAsked)
{
    const std::string path = horalog::data::test::testFolder() + "/absent.db";
    // The false argument asks openSqlite not to create the file.
    EXPECT_THROW(openSqlite(path, false), DbError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PostgresServer, UnreachableServerFailsClearly)
{
    // Port 1 on loopback: nothing listens there.
    try {
        // connect_timeout=2 keeps the failed attempt short.
        openPostgres("host=127.0.0.1 port=1 user=horalog dbname=horalog connect_timeout=2");
        FAIL() << "connected to nothing";
    } catch (const DbError& e) {
        // rfind with position 0 matching at 0 means the message starts with the connection-failure
        // text.
        EXPECT_EQ(std::string(e.what()).rfind("数据库连接失败!", 0), 0u);
    }
}

} // namespace
