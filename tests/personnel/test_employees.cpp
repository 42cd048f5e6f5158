// The employee record on both databases: every rule of a save, leave and
// re-entry, the codes of coded fields, the lookup lists, the code lists, the
// batch change and the photo folder.
#include "dbfixture.h"

#include "data/employeetables.h"
#include "data/upgrade.h"
#include "personnel/codelists.h"
#include "personnel/employeehelper.h"
#include "personnel/employeephoto.h"
#include "personnel/employees.h"
#include "texts/language.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace horalog;
using namespace horalog::personnel;
using horalog::data::test::DbTest;

namespace {

// Checks the employee save rules and their helpers on both databases. SetUp prepares the schema
// with departments '001' and '001001'. person builds a record holding only the four mandatory
// fields. save runs saveEmployee for March 2026 with today fixed at kToday, while store bypasses
// those rules to plant older rows. Tests reload rows through the ntd a successful save fills in,
// or count table rows directly. The photo test needs no database and works inside a temporary home
// folder.
const QDate kToday(2026, 3, 15);

data::Period march()
{
    // Dereferences the optional, assuming '202603' parses; the leave-date cases rely on the period
    // starting on 1 March 2026.
    return *data::Period::calendarMonth("202603");
}

QString s(const char* t)
{
    return QString::fromUtf8(t);
}

class EmployeeTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the base setup skipped the test, nothing here may touch db.
        if (IsSkipped())
            return;
        data::PrepareDatabase(*db);
        // Only Sales has a DEPFIL value; the lookup test expects both codes in this order.
        db->execute("INSERT INTO DEPT (DEPTID,DEPNAM,DEPFIL) VALUES ('001','Office',''),('001001','Sales','sales')");
    }

    // Only the mandatory fields are set, so the defaults and checks show on everything else.
    EmployeeRecord person(const char* lid, const char* car, const char* name = "Anna", const char* dep = "001")
    {
        EmployeeRecord r;
        r.set(s("EMPLID"), s(lid));
        r.set(s("EMPCAR"), s(car));
        r.set(s("EMPNAM"), s(name));
        r.set(s("EMPDEP"), s(dep));
        return r;
    }

    // Stores a row as it stands, without the save rules (an older employee).
    qint64 store(const EmployeeRecord& r)
    {
        // Every field is copied as text without checks, so leave dates and unpadded values stay as
        // given; the returned id is what loadEmployee takes.
        data::EmployeeRow row;
        for (auto it = r.fields.begin(); it != r.fields.end(); ++it)
            row.fields[it.key().toStdString()] = it.value().toStdString();
        return data::insertEmployee(*db, row);
    }

    // On success save fills r.ntd, which the tests use to reload the row.
    SaveCheck save(EmployeeRecord& r) { return saveEmployee(*db, march(), r, kToday); }
};

TEST_P(EmployeeTest, NumbersTakeTheirStoredForms)
{
    struct Case {
        const char* car;
        const char* spa;
        const char* storedCar; // nullptr: refused
        const char* storedSpa;
    };
    // Enrol numbers pad to eight digits and allow at most eight significant ones, so '0000000057'
    // gives 00000057 and '123456789' is refused; cards pad to ten digits, may exceed 32 bits and
    // stay empty when empty; letters, signs, spaces or an eleventh digit are refused.
    const Case cases[] = {
        {"57", "4096", "00000057", "0000004096"},
        {"57", "", "00000057", ""},
        {"0000000057", "9999999999", "00000057", "9999999999"}, // a card beyond 32 bits
        {"99999999", "2147483648", "99999999", "2147483648"},
        {"123456789", "", nullptr, nullptr}, // nine significant digits
        {"12a", "", nullptr, nullptr},
        {"-5", "", nullptr, nullptr},
        {"57", "12345678901", nullptr, nullptr},
        {"57", "40 96", nullptr, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.car) + " / " + c.spa);
        EmployeeRecord r = person(("W" + std::to_string(++n)).c_str(), c.car);
        r.set(s("EMPSPA"), s(c.spa));
        const SaveCheck check = save(r);
        if (!c.storedCar) {
            EXPECT_FALSE(check.ok);
            // A refused save leaves ntd unset.
            EXPECT_FALSE(r.ntd.has_value());
            continue;
        }
        ASSERT_TRUE(check.ok) << check.message.toStdString();
        const auto stored = loadEmployee(*db, *r.ntd);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value(s("EMPCAR")), s(c.storedCar));
        EXPECT_EQ(stored->value(s("EMPSPA")), s(c.storedSpa));
        // Several cases reuse 57, so each stored row is removed or the next enrol number would
        // clash.
        db->execute("DELETE FROM EMPLOYEE");
    }
    // The card value is a 64-bit integer, so ten nines fit.
    EXPECT_EQ(cardNumberValue(s("9999999999")), 9999999999LL);
}

TEST_P(EmployeeTest, RequiredFieldsAreRefusedInOrderAndDefaultsFilled)
{
    struct Case {
        const char* clear; // the field left empty
        const char* message;
    };
    // Each case clears one field of an otherwise complete record, and the check must name that
    // field with its message.
    const Case cases[] = {
        {"EMPDEP", "请选择部门"},
        {"EMPLID", "请输入工号"},
        {"EMPCAR", "请输入登记号码"},
        {"EMPNAM", "请输入姓名"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear);
        EmployeeRecord r = person("A1", "1");
        r.set(s(c.clear), QString());
        const SaveCheck check = save(r);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.message, s(c.message));
        EXPECT_EQ(check.field, s(c.clear));
    }
    // No refused save stored anything.
    EXPECT_EQ(count("EMPLOYEE"), 0);

    EmployeeRecord r = person("A1", "1");
    ASSERT_TRUE(save(r).ok);
    const auto stored = loadEmployee(*db, *r.ntd);
    // A plain save fills EMPATT with '001' and an empty entry date with today.
    EXPECT_EQ(stored->value(s("EMPATT")), s("001"));
    EXPECT_EQ(stored->date(s("EMPENT")), kToday);

    EmployeeRecord fresh;
    // Both flags on add EMPCLA '001' and EMPRES '73'; with both off an existing EMPCLA is kept and
    // EMPRES stays empty.
    applyNewEmployeeDefaults(fresh, {true, true}, kToday);
    EXPECT_EQ(fresh.value(s("EMPCLA")), s("001"));
    EXPECT_EQ(fresh.value(s("EMPRES")), s("73"));
    EXPECT_EQ(fresh.date(s("EMPENT")), kToday);
    EmployeeRecord plain;
    plain.set(s("EMPCLA"), s("002"));
    applyNewEmployeeDefaults(plain, {false, false}, kToday);
    EXPECT_EQ(plain.value(s("EMPCLA")), s("002"));
    EXPECT_TRUE(plain.value(s("EMPRES")).isEmpty());
}

TEST_P(EmployeeTest, WorkNumberIsFreeOnceItsHolderLeftBeforeThePeriod)
{
    EmployeeRecord gone = person("W7", "70");
    gone.setDate(s("EMPENT"), QDate(2025, 1, 1));
    gone.setDate(s("EMPLEA"), QDate(2026, 2, 28)); // before 1 March
    // store is used because these older rows must go in as given, bypassing the save rules.
    store(gone);
    EmployeeRecord leftInPeriod = person("W8", "80");
    leftInPeriod.setDate(s("EMPENT"), QDate(2025, 1, 1));
    leftInPeriod.setDate(s("EMPLEA"), QDate(2026, 3, 1));
    store(leftInPeriod);

    EmployeeRecord again = person("W7", "71");
    // W7 is free again because its only holder left on 28 February, before the period.
    EXPECT_TRUE(save(again).ok);

    EmployeeRecord clash = person("W8", "81");
    // W8's holder left on 1 March, inside the period, so the number is still taken.
    const SaveCheck check = save(clash);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message, s("工号重复"));

    // Saving a row again without changes is no clash with itself.
    EmployeeRecord self = *loadEmployee(*db, *again.ntd);
    self.set(s("EMPNAM"), s("Bert"));
    EXPECT_TRUE(save(self).ok);
    EXPECT_EQ(loadEmployee(*db, *again.ntd)->value(s("EMPNAM")), s("Bert"));

    // The lookup ignores letter case.
    EXPECT_TRUE(workNumberExistsIgnoringCase(*db, s("w7")));
    EXPECT_FALSE(workNumberExistsIgnoringCase(*db, s("W9")));
}

TEST_P(EmployeeTest, EnrolNumberIsHeldByTheActiveAndThoseWhoLeftInThePeriod)
{
    struct Holder {
        const char* car;
        QDate left; // invalid: active
        bool blocks;
    };
    const Holder holders[] = {
        {"10", QDate(), true}, {"11", QDate(2026, 3, 1), true}, // left on the period's begin
        {"12", QDate(2026, 2, 28), false}, // left before it
        {"13", QDate(2026, 4, 2), true}, // leaves after it
    };
    int n = 0;
    for (const Holder& h : holders) {
        EmployeeRecord r = person(("H" + std::to_string(++n)).c_str(), h.car);
        // Holders are stored in the padded form a save would produce, so the unpadded '10' passed
        // to enrolNumberInUse must still match them.
        r.set(s("EMPCAR"), normaliseEnrolNumber(s(h.car)).value());
        r.setDate(s("EMPENT"), QDate(2025, 1, 1));
        r.setDate(s("EMPLEA"), h.left);
        store(r);
    }
    n = 0;
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.car);
        // A holder blocks when active or when leaving on or after the period's first day; only one
        // who left before it frees the number.
        EXPECT_EQ(enrolNumberInUse(*db, march(), s(h.car)), h.blocks);
        EmployeeRecord r = person(("N" + std::to_string(++n)).c_str(), h.car);
        const SaveCheck check = save(r);
        EXPECT_EQ(check.ok, !h.blocks);
        if (h.blocks) {
            EXPECT_EQ(check.message, s("登记号码重复"));
        }
    }
}

TEST_P(EmployeeTest, LeaveAndReentryKeepOneFlagPerMonth)
{
    EmployeeRecord r = person("L1", "5");
    ASSERT_TRUE(save(r).ok);
    // Repeated rounds show that leaving and returning toggle one character per month instead of
    // appending; March is the third of twelve flags.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(leaveEmployee(*db, march(), *r.ntd, kToday).ok);
        auto left = loadEmployee(*db, *r.ntd);
        EXPECT_EQ(left->date(s("EMPLEA")), kToday);
        EXPECT_EQ(left->value(s("EMPHIS")), s("001000000000"));
        ASSERT_TRUE(reenterEmployee(*db, march(), *r.ntd, kToday).ok);
        auto back = loadEmployee(*db, *r.ntd);
        EXPECT_TRUE(back->value(s("EMPLEA")).isEmpty());
        EXPECT_EQ(back->value(s("EMPHIS")), s("000000000000"));
    }
    // The 18-character history is cut to twelve, the stray 'x' becomes 0 and December's flag is
    // set: 1x0111111111 gives 100111111111.
    EXPECT_EQ(withLeaveFlag(s("1x0111111111111111"), s("202612"), true), s("100111111111"));
    // An empty history starts as twelve zeros, here with January set.
    EXPECT_EQ(withLeaveFlag(QString(), s("202601"), true), s("100000000000"));
}

TEST_P(EmployeeTest, BirthDateAndAgeFromIdentityNumbers)
{
    struct Case {
        const char* id;
        QDate birth; // invalid: nothing computed
        int age;
    };
    // 15-digit numbers read a two-digit year as 19xx, 18-digit ones may end in X; age is in full
    // years on kToday, so 16 March 1980 gives 45. A wrong length or impossible date returns false
    // and leaves EMPAGE and EMPBIR as they were.
    const Case cases[] = {
        {"110101800101123", QDate(1980, 1, 1), 46}, {"110101198001011234", QDate(1980, 1, 1), 46},
        {"11010119800316123X", QDate(1980, 3, 16), 45}, {"11010119800101123", QDate(), 0}, // 17 characters
        {"110101801301123", QDate(), 0}, // month 13
        {"110101199902301234", QDate(), 0}, // 30 February
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EmployeeRecord r;
        r.set(s("EMPIDC"), s(c.id));
        r.set(s("EMPAGE"), s("7"));
        EXPECT_EQ(applyBirthAndAge(r, kToday), c.birth.isValid());
        if (c.birth.isValid()) {
            EXPECT_EQ(r.date(s("EMPBIR")), c.birth);
            EXPECT_EQ(r.value(s("EMPAGE")), QString::number(c.age));
        } else {
            EXPECT_EQ(r.value(s("EMPAGE")), s("7"));
            EXPECT_TRUE(r.value(s("EMPBIR")).isEmpty());
        }
    }
}

TEST_P(EmployeeTest, CodedFieldsTakeTheCodeOfTheirName)
{
    struct Case {
        const char* field;
        const char* name;
        const char* code; // nullptr: none
    };
    // Names are trimmed and also found by another spelling such as 'female'; a text already equal
    // to a code gives that code; EMPNAM has no code list, so it gives none.
    const Case cases[] = {
        {"EMPSEX", "男", "01"},
        {"EMPSEX", " 女 ", "02"},
        {"EMPSEX", "female", "02"},
        {"EMPMAR", "未婚", "02"},
        {"EMPSAL", "计件", "02"},
        {"EMPSAL", "委外", "04"},
        {"EMPSAL", "03", "03"},
        {"EMPSEX", "unknown", nullptr},
        {"EMPNAM", "男", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.name);
        const auto code = codeForName(*db, s(c.field), s(c.name));
        if (c.code) {
            EXPECT_EQ(code.value_or(s("?")), s(c.code));
        } else {
            EXPECT_FALSE(code.has_value());
        }
    }
}

TEST_P(EmployeeTest, LookupListsComeFromTheirTables)
{
    TEmployeeHelper helper(*db);
    helper.Refresh();
    // Only DEPT rows were inserted, so the shift, sex and education lists come from what
    // PrepareDatabase stores.
    EXPECT_EQ(helper.departments().keys, QStringList({s("001"), s("001001")}));
    EXPECT_EQ(helper.departments().itemOf(s("001001")), s("Sales"));
    EXPECT_EQ(helper.shifts().keys.value(0), s("001"));
    EXPECT_EQ(helper.sex().itemOf(s("02")), s("女"));
    EXPECT_TRUE(helper.education().items.contains(s("本科")));
    // listOfField returns the helper's own list object for a coded field and nullptr for any other
    // field.
    EXPECT_EQ(helper.listOfField(s("EMPEDU")), &helper.education());
    EXPECT_EQ(helper.listOfField(s("EMPNAM")), nullptr);
}

TEST_P(EmployeeTest, CodeListsNumberKeysAndRefuseCaseVariants)
{
    // translate rewrites the bracket-quoted names for the current back end, since TABLE and KEY
    // must be quoted.
    db->execute(db->dialect().translate("INSERT INTO [Table] ([TABLE],[KEY],DATA) VALUES "
                                        "('JOB','01','Clerk'),('JOB','02','Driver'),('JOB','07','Guard'),"
                                        "('POS','01','Line')"));
    CodeList jobs(*db, s("JOB"));
    jobs.load();
    // nextKey is the highest key plus one in two digits: 07 gives 08, an empty list 01.
    EXPECT_EQ(jobs.nextKey(), s("08"));
    CodeList places(*db, s("PLACE"));
    places.load();
    EXPECT_EQ(places.nextKey(), s("01"));

    QString why;
    // Names are compared without letter case within one list; blank names are refused.
    EXPECT_EQ(jobs.add(s("clerk"), &why), -1);
    EXPECT_EQ(why, s("名称已存在"));
    EXPECT_EQ(jobs.add(s("  "), &why), -1);
    EXPECT_EQ(why, s("请输入名称"));
    // A row saved again under its own name, or its own name in another case.
    EXPECT_TRUE(jobs.setData(0, s("Clerk"), &why));
    EXPECT_TRUE(jobs.setData(0, s("CLERK"), &why));
    EXPECT_FALSE(jobs.setData(0, s("driver"), &why));

    CodeList posts(*db, s("POS"));
    posts.load();
    // A name only has to be unique within its own list.
    EXPECT_GE(posts.add(s("Clerk"), &why), 0); // the same name in another list
    EXPECT_EQ(posts.rows().last().key, s("02"));
    const int guard = jobs.add(s("Cook"), &why);
    ASSERT_GE(guard, 0);
    // Cook takes 08, the key nextKey offered before.
    EXPECT_EQ(jobs.rows().at(guard).key, s("08"));
    // Removing row 1 drops Driver; after saving, the reread shows the rename to CLERK kept, Driver
    // gone and Cook under 08.
    jobs.remove(1);
    jobs.save();
    posts.save();

    CodeList reread(*db, s("JOB"));
    reread.load();
    QStringList names;
    for (const CodeRow& r : reread.rows())
        names << r.key + s("=") + r.data;
    EXPECT_EQ(names, QStringList({s("01=CLERK"), s("07=Guard"), s("08=Cook")}));
}

TEST_P(EmployeeTest, BatchChangeSetsThePeriodsHoldersOfTheWorkNumbers)
{
    EmployeeRecord old = person("B1", "4");
    old.setDate(s("EMPENT"), QDate(2024, 1, 1));
    old.setDate(s("EMPLEA"), QDate(2025, 1, 1));
    const qint64 oldNtd = store(old); // an earlier holder of B1
    EmployeeRecord a = person("B1", "1"), b = person("B2", "2"), c = person("B3", "3", "Cleo", "001001");
    ASSERT_TRUE(save(a).ok);
    ASSERT_TRUE(save(b).ok);
    ASSERT_TRUE(save(c).ok);
    ASSERT_TRUE(leaveEmployee(*db, march(), *b.ntd, kToday).ok); // left in the period: still listed
    // Only the rows holding the work numbers in the period change: the earlier B1 holder, who left
    // before March, keeps its shift; the return counts the changed rows.
    EXPECT_EQ(batchModify(*db, march(), {s("B1"), s("B2")}, BatchField::Shift, s("002")), 2);
    EXPECT_EQ(loadEmployee(*db, *a.ntd)->value(s("EMPCLA")), s("002"));
    EXPECT_EQ(loadEmployee(*db, *b.ntd)->value(s("EMPCLA")), s("002"));
    EXPECT_NE(loadEmployee(*db, *c.ntd)->value(s("EMPCLA")), s("002"));
    EXPECT_NE(loadEmployee(*db, oldNtd)->value(s("EMPCLA")), s("002"));
    // EntryDate takes YYYY-MM-DD; another form makes the database throw and leaves the stored date
    // as it was.
    EXPECT_EQ(batchModify(*db, march(), {s("B3")}, BatchField::EntryDate, s("2026-01-02")), 1);
    EXPECT_EQ(loadEmployee(*db, *c.ntd)->date(s("EMPENT")), QDate(2026, 1, 2));
    EXPECT_THROW(batchModify(*db, march(), {s("B3")}, BatchField::EntryDate, s("02.01.2026")), data::DbError);
    EXPECT_EQ(loadEmployee(*db, *c.ntd)->date(s("EMPENT")), QDate(2026, 1, 2));
}

TEST_P(EmployeeTest, DeletingAnEmployeeLeavesItsAttendanceData)
{
    EmployeeRecord r = person("D1", "9");
    ASSERT_TRUE(save(r).ok);
    // ONETIM rows refer to the employee by work number, and deleting the employee leaves them in
    // place.
    db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEFLG) VALUES ('D1','2026-03-02','08:00','0','0')");
    EXPECT_TRUE(data::deleteEmployee(*db, *r.ntd));
    EXPECT_EQ(count("EMPLOYEE"), 0);
    EXPECT_EQ(count("ONETIM", "ONEEMP='D1'"), 1);
}

HORALOG_DB_TEST_SUITE(EmployeeTest);

TEST(EmployeePhoto, NamesNeverReachOutsideThePhotoFolder)
{
    QTemporaryDir home;
    const QString app = home.path() + s("/");
    struct Case {
        const char* folder;
        const char* name;
        const char* stored;
        const char* expected; // relative to the home folder; "" for none
    };
    // Folder and name are rewritten before joining: '../../etc/passwd' becomes
    // '_.._etc_passwd.jpg' in the sales folder, a folder of just '..' is dropped, a name of just
    // '..' gives no path, and a stored file name replaces name.jpg after the same rewriting.
    const Case cases[] = {
        {"sales", "张三", "", "PHOTO/sales/张三.jpg"},
        {"", "Anna", "", "PHOTO/Anna.jpg"},
        {"..", "Anna", "", "PHOTO/Anna.jpg"},
        {"../..", "x", "", "PHOTO/_../x.jpg"},
        {"sales", "../../etc/passwd", "", "PHOTO/sales/_.._etc_passwd.jpg"},
        {"a\\..\\..", "b", "", "PHOTO/a_.._../b.jpg"},
        {"sales", "Anna", "../../x.png", "PHOTO/sales/_.._x.png"},
        {"sales", "..", "", ""},
        {"sales", "Anna", "anna.png", "PHOTO/sales/anna.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.name + " " + c.stored);
        // The result is app plus a path under PHOTO, or empty.
        const QString path = photoPath(app, s(c.folder), s(c.name), s(c.stored));
        if (!*c.expected) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        EXPECT_EQ(path, app + s(c.expected));
        // Every path photoPath produces must pass insidePhotoFolder.
        EXPECT_TRUE(insidePhotoFolder(app, path));
    }
    // A path that leaves PHOTO through '..' fails although it starts with the PHOTO prefix.
    EXPECT_FALSE(insidePhotoFolder(app, app + s("PHOTO/../sys.ini")));

    const QString picture = home.path() + s("/chosen.PNG");
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.close();
    QString error;
    // Folder and name are rewritten the same way, the extension is lowered from .PNG, the file is
    // copied into PHOTO/_sales and only its file name is returned.
    const QString stored = storePhoto(app, s("../sales"), s("../Anna"), picture, &error);
    EXPECT_EQ(stored, s("_Anna.png")) << error.toStdString();
    EXPECT_TRUE(QFile::exists(app + s("PHOTO/_sales/_Anna.png")));
    // Nothing was written beside the home folder.
    EXPECT_FALSE(QFile::exists(home.path() + s("/Anna.png")));
    // A missing source file gives an empty name and an error text.
    EXPECT_TRUE(storePhoto(app, s("sales"), s("Bert"), home.path() + s("/missing.jpg"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
