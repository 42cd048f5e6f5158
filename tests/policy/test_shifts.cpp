// Shifts and sections on both databases: the codes of new and copied shifts,
// a new shift left without a section, section numbers after a delete, the
// checks before a section is saved, CLATIM always equal to what the engine
// builds, and deleting a shift that is still used.
#include "dbfixture.h"

#include "data/policytables.h"
#include "data/upgrade.h"
#include "engine/shift.h"
#include "policy/shifts.h"
#include "texts/language.h"

using namespace horalog;
using namespace horalog::policy;
using data::test::DbTest;

namespace {

// Looks the key up in the active language's texts, as the shift code does for its errors.
QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// firstFreeShiftCode returns the lowest unused code from "001" to "999", so gaps are filled ("003"
// between "002" and "004"), unlike rule codes. "000" is never offered, and nullopt means all 999
// are taken.
TEST(ShiftCodes, FirstFreeCode)
{
    std::vector<std::string> all;
    for (int i = 1; i <= 999; ++i) {
        char b[8];
        // %03d pads to three digits, so 7 becomes "007"; b fits the three digits and the
        // terminator.
        std::snprintf(b, sizeof b, "%03d", i);
        all.push_back(b);
    }
    // Returns every code except the one given, to test the last and a middle free code.
    auto allBut = [&](const char* code) {
        auto v = all;
        std::erase(v, std::string(code));
        return v;
    };
    const struct {
        std::vector<std::string> used;
        std::optional<std::string> want;
    } cases[] = {
        {{}, "001"},
        {{"001", "002", "004"}, "003"},
        {{"002"}, "001"},
        {allBut("999"), "999"},
        {allBut("500"), "500"},
        {all, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstFreeShiftCode(c.used), c.want) << c.used.size();
}

// A real time is HH:MM after trimming, with two ASCII digits on each side, hours 00-23 and minutes
// 00-59. So "8:30", "24:00" and full-width digits fail. An empty time is an empty string or the
// blank mask "  :  "; a half-filled mask is not empty.
TEST(ShiftCodes, TimeBoxes)
{
    for (const char* good : {"00:00", "08:30", "23:59", " 07:05 "})
        EXPECT_TRUE(isRealTime(QString::fromLatin1(good))) << good;
    for (const char* bad : {"25:99", "24:00", "12:60", "8:30", "  :  ", "", "ab:cd", "12-30", "１２:００"})
        EXPECT_FALSE(isRealTime(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(isEmptyTime(QStringLiteral("  :  ")));
    EXPECT_TRUE(isEmptyTime(QString()));
    EXPECT_FALSE(isEmptyTime(QStringLiteral("08:  ")));
}

class ShiftTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        data::PrepareDatabase(*db);
    }

    // Builds a section of type "01" from four times typed as text, with an empty rest unless one
    // is given.
    static SectionInput section(
        const char* beg, const char* on, const char* off, const char* end, const char* rest = "")
    {
        SectionInput s;
        s.type = "01";
        s.begin = QString::fromLatin1(beg);
        s.onDuty = QString::fromLatin1(on);
        s.offDuty = QString::fromLatin1(off);
        s.end = QString::fromLatin1(end);
        s.rest = QString::fromLatin1(rest);
        return s;
    }

    // A shift made as the editor makes it: the row, then a section.
    void shift(const std::string& code, const std::string& name = "S")
    {
        // The shift row goes in first, then one section with 0, which adds a new section.
        ASSERT_TRUE(SaveShift(*db, {code, name, 1440, {}}, true));
        ASSERT_TRUE(SaveSection(*db, code, 0, section("06:00", "08:00", "17:00", "20:00")));
    }

    // The SECTID of each stored section in the order they read back.
    std::vector<std::string> sectionIds(const std::string& code)
    {
        std::vector<std::string> v;
        for (const auto& s : data::sectionRecords(*db, code))
            v.push_back(s.SECTID);
        return v;
    }

    // What the engine builds from the stored sections.
    std::string engineTimeString(const std::string& code)
    {
        // Copies each stored section into the engine's row and builds the time string with the
        // shift's CLAPSJ. "?" stands for a failed build, so it can never equal a stored CLATIM.
        std::vector<engine::SectionRow> rows;
        for (const auto& s : data::sectionRecords(*db, code)) {
            engine::SectionRow r;
            r.begin = s.SECBEG;
            r.onDuty = s.SECOND;
            r.offDuty = s.SECOFF;
            r.end = s.SECEND;
            r.needIn = s.SECTIN;
            r.needOut = s.SECOUT;
            r.countLate = s.SECLAT;
            r.countEarly = s.SECLEA;
            r.countAbsence = s.SECABS;
            r.kind = s.SECTYP;
            r.rest = s.SECRES;
            rows.push_back(r);
        }
        return engine::BuildClatim(rows, data::shiftRecord(*db, code)->CLAPSJ).value_or("?");
    }
};

// NewShiftCode fills the gap at "003". The copy of "001" takes the next free code, "005", with a
// fixed name and the same CLATIM and CLAPSJ. Its sections keep their SECTID and times under SECCLA
// "005".
TEST_P(ShiftTest, NewAndCopiedShiftCodes)
{
    shift("002");
    shift("004");
    const auto next = NewShiftCode(*db);
    ASSERT_TRUE(next);
    EXPECT_EQ(next.code, "003");
    shift("003");

    const auto copy = CopyShift(*db, "001");
    ASSERT_TRUE(copy) << copy.error.toStdString();
    EXPECT_EQ(copy.code, "005");
    const auto copied = data::shiftRecord(*db, "005");
    const auto source = data::shiftRecord(*db, "001");
    ASSERT_TRUE(copied && source);
    EXPECT_EQ(copied->CLANAM, "复制班次");
    EXPECT_EQ(copied->CLATIM, source->CLATIM);
    EXPECT_EQ(copied->CLAPSJ, source->CLAPSJ);
    const auto a = data::sectionRecords(*db, "001"), b = data::sectionRecords(*db, "005");
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].SECCLA, "005");
        EXPECT_EQ(b[i].SECTID, a[i].SECTID);
        EXPECT_EQ(b[i].SECOND, a[i].SECOND);
        // SECNTD differs from the source's, so copied sections get their own keys.
        EXPECT_NE(b[i].SECNTD, a[i].SECNTD);
    }
    // The source keeps its sections.
    EXPECT_EQ(data::sectionRecords(*db, "001").size(), 2u);
}

// Codes "002" to "999" are inserted directly, committed in one transaction; with the prepared
// "001", all 999 codes are taken. New and copied shifts are both refused and nothing is added.
TEST_P(ShiftTest, AllCodesTakenIsRefused)
{
    auto ins = db->prepare("INSERT INTO " + db->dialect().ident("CLASS") + " (CLASID,CLANAM,CLAPSJ) VALUES (?,'x',1)");
    data::Transaction t(*db);
    for (int i = 2; i <= 999; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%03d", i);
        ins->bindAll({data::text(b)});
        ins->execute();
    }
    t.commit();
    const auto next = NewShiftCode(*db);
    EXPECT_FALSE(next);
    EXPECT_EQ(next.error, tx("AllShiftCodesUsed"));
    EXPECT_FALSE(CopyShift(*db, "001"));
    EXPECT_EQ(count("CLASS"), 999);
}

// A shift with no section is removed and true returned. Shift "001", which has sections, stays and
// gives false.
TEST_P(ShiftTest, EntryLeftWithoutSectionRemovesTheShift)
{
    ASSERT_TRUE(SaveShift(*db, {"002", "新班", 1440, {}}, true));
    EXPECT_TRUE(DropShiftWithoutSections(*db, "002"));
    EXPECT_FALSE(data::shiftRecord(*db, "002"));
    // A shift with a section stays.
    EXPECT_FALSE(DropShiftWithoutSections(*db, "001"));
    EXPECT_TRUE(data::shiftRecord(*db, "001"));
}

// A new section's number is one above the largest SECTID. After "002" is deleted, the next is
// "004", and the gap is not reused. CLATIM still matches the engine's build after these changes.
TEST_P(ShiftTest, SectionNumbersFollowTheLargest)
{
    shift("002");
    ASSERT_TRUE(SaveSection(*db, "002", 0, section("12:00", "13:00", "17:00", "18:00")));
    const auto third = SaveSection(*db, "002", 0, section("18:00", "18:30", "20:00", "21:00"));
    EXPECT_EQ(third.code, "003");
    EXPECT_EQ(sectionIds("002"), (std::vector<std::string>{"001", "002", "003"}));
    // Deletes by SECNTD the second section read back, the one with SECTID "002".
    DeleteSection(*db, "002", data::sectionRecords(*db, "002")[1].SECNTD);
    const auto fourth = SaveSection(*db, "002", 0, section("21:00", "21:30", "22:00", "23:00"));
    EXPECT_EQ(fourth.code, "004");
    EXPECT_EQ(sectionIds("002"), (std::vector<std::string>{"001", "003", "004"}));
    EXPECT_EQ(data::shiftRecord(*db, "002")->CLATIM, engineTimeString("002"));
}

// The type is checked first. Any of the four times empty or blank gives one message, a badly
// formed time names its text, and a non-numeric rest is refused. No refused input stores a
// section.
TEST_P(ShiftTest, SectionChecksBeforeSave)
{
    ASSERT_TRUE(SaveShift(*db, {"002", "S", 1440, {}}, true));
    auto noType = section("06:00", "08:00", "17:00", "20:00");
    noType.type.clear();
    const struct {
        SectionInput input;
        QString error;
    } cases[] = {
        {noType, tx("SelectSectionType")},
        {section("06:00", "08:00", "17:00", "  :  "), tx("InputSectionTime")},
        {section("06:00", "08:00", "", "20:00"), tx("InputSectionTime")},
        {section("  :  ", "08:00", "17:00", "20:00"), tx("InputSectionTime")},
        {section("06:00", "25:99", "17:00", "20:00"), tx("SectionTimeInvalid").arg(QStringLiteral("25:99"))},
        {section("06:00", "08:00", "17:00", "20:00", "ab"), tx("SectionRestInvalid")},
    };
    for (const auto& c : cases) {
        const auto r = SaveSection(*db, "002", 0, c.input);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_TRUE(data::sectionRecords(*db, "002").empty());

    // An empty rest stores "00"; the four times as typed.
    const auto ok = SaveSection(*db, "002", 0, section("06:00", "08:00", "17:00", "20:00"));
    // A valid save stores an empty rest as "00", the times as typed, the first number "001", and
    // the five check flags set.
    ASSERT_TRUE(ok) << ok.error.toStdString();
    const auto s = data::sectionRecords(*db, "002");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].SECRES, "00");
    EXPECT_EQ(s[0].SECTID, "001");
    EXPECT_EQ(s[0].SECOFF, "17:00");
    EXPECT_TRUE(s[0].SECTIN && s[0].SECOUT && s[0].SECLAT && s[0].SECLEA && s[0].SECABS);
}

TEST_P(ShiftTest, TimeStringFollowsEverySectionChange)
{
    // The delivered default shift reads back exactly as stored.
    const std::string delivered = data::shiftRecord(*db, "001")->CLATIM;
    // Recomputing the delivered shift must give back its stored CLATIM unchanged.
    ASSERT_TRUE(TDmClass(*db).recomputeTimeString("001"));
    EXPECT_EQ(data::shiftRecord(*db, "001")->CLATIM, delivered);

    // A night section moves past midnight on the time line.
    ASSERT_TRUE(SaveShift(*db, {"002", "夜班", 600, {}}, true));
    ASSERT_TRUE(SaveSection(*db, "002", 0, section("20:00", "22:00", "06:00", "08:00", "30")));
    const auto s = data::sectionRecords(*db, "002");
    std::string clatim = data::shiftRecord(*db, "002")->CLATIM;
    EXPECT_EQ(clatim, engineTimeString("002"));
    auto parsed = engine::ParseClatim(clatim);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->sections.size(), 1u);
    EXPECT_EQ(parsed->clapsj, 600);
    // Off-duty 06:00 after on-duty 22:00 is placed on the next day: 24 × 60 + 6 × 60 = 1800
    // minutes, i.e. 30 * 60.
    EXPECT_EQ(parsed->sections[0].offDuty, 30 * 60);
    EXPECT_EQ(parsed->sections[0].rest, 30);

    // Changing the section and the cap rewrite it.
    auto changed = section("20:00", "21:00", "05:00", "08:00");
    changed.countLate = false;
    // Passing the stored SECNTD edits that section. SaveShift with false updates the cap to 480,
    // and both changes rewrite CLATIM.
    ASSERT_TRUE(SaveSection(*db, "002", s[0].SECNTD, changed));
    ASSERT_TRUE(SaveShift(*db, {"002", "夜班", 480, {}}, false));
    clatim = data::shiftRecord(*db, "002")->CLATIM;
    EXPECT_EQ(clatim, engineTimeString("002"));
    parsed = engine::ParseClatim(clatim);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->clapsj, 480);
    EXPECT_FALSE(parsed->sections[0].countLate);
    EXPECT_EQ(parsed->sections[0].onDuty, 21 * 60);

    DeleteSection(*db, "002", s[0].SECNTD);
    // Even with the last section deleted, CLATIM equals what the engine builds from no sections.
    EXPECT_EQ(data::shiftRecord(*db, "002")->CLATIM, engineTimeString("002"));
}

// A cap of 10000 or -1, a two-digit code, "000" and the taken "001" are all refused, leaving only
// the prepared shift.
TEST_P(ShiftTest, ShiftCapAndCodeChecks)
{
    EXPECT_FALSE(SaveShift(*db, {"002", "S", 10000, {}}, true));
    EXPECT_FALSE(SaveShift(*db, {"002", "S", -1, {}}, true));
    EXPECT_FALSE(SaveShift(*db, {"02", "S", 1440, {}}, true));
    EXPECT_FALSE(SaveShift(*db, {"000", "S", 1440, {}}, true));
    EXPECT_FALSE(SaveShift(*db, {"001", "S", 1440, {}}, true)); // taken
    EXPECT_EQ(count("CLASS"), 1);
}

// A shift is refused while an employee's EMPCLA, any schedule day code or a WEEKSHIFT WEEMON names
// it, and the message says where. Day codes are read as three-character slots, so "010001" holds
// "010" and "001".
TEST_P(ShiftTest, DeletingAUsedShiftIsRefusedSayingWhere)
{
    shift("002");
    shift("100");
    shift("010");
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPCLA) VALUES ('E1','00000001','A','002')");
    // "010001" holds 010 and 001 as slots; "100" is not in it.
    db->execute(
        "INSERT INTO " + db->dialect().ident("SHIFT") + " (SHIEMP,SHIMON,SHID05) VALUES ('E2','202401','010001')");
    db->execute("INSERT INTO WEEKSHIFT (WEEEMP,WEEMON) VALUES ('E3','100')");

    const auto byEmployee = DeleteShift(*db, "002");
    EXPECT_FALSE(byEmployee);
    EXPECT_TRUE(byEmployee.error.contains(QStringLiteral("E1"))) << byEmployee.error.toStdString();
    EXPECT_TRUE(byEmployee.error.contains(tx("ShiftUsedByEmployees")));

    const auto bySchedule = DeleteShift(*db, "001");
    EXPECT_FALSE(bySchedule);
    EXPECT_TRUE(bySchedule.error.contains(QStringLiteral("E2 202401"))) << bySchedule.error.toStdString();
    // "010" is refused through the first slot of E2's day code.
    EXPECT_FALSE(DeleteShift(*db, "010"));

    const auto byWeek = DeleteShift(*db, "100");
    EXPECT_FALSE(byWeek);
    EXPECT_TRUE(byWeek.error.contains(QStringLiteral("E3")));
    // All four shifts are still stored after the refusals.
    EXPECT_EQ(count("CLASS"), 4);

    // A code that only appears across two slots ("0|10|001") is not used.
    EXPECT_FALSE(data::dayCodeHasShift("010001", "100"));
    // The leading space is trimmed before slots are cut, so "001" is found.
    EXPECT_TRUE(data::dayCodeHasShift(" 010001", "001"));

    // With the employee gone, "002" is deleted along with every section whose SECCLA is "002".
    db->execute("DELETE FROM EMPLOYEE");
    const auto ok = DeleteShift(*db, "002");
    EXPECT_TRUE(ok) << ok.error.toStdString();
    EXPECT_FALSE(data::shiftRecord(*db, "002"));
    EXPECT_EQ(count("SECTION", "SECCLA='002'"), 0);
}

// Runs every TEST_P of ShiftTest once for each database parameter the macro registers.
HORALOG_DB_TEST_SUITE(ShiftTest);

} // namespace
