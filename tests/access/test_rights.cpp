/*
 * Tests the rights-string helpers: slicing ten-character groups numbered from 1, the flags of one
 * group, mapping action names to rights, the group order of the rights tree and the round trip
 * through tick lists.
 */
#include "access/rights.h"

#include <gtest/gtest.h>

using namespace horalog::access;
using namespace horalog::access;

TEST(Rights, GroupsAreTenCharacterSlices)
{
    // Group n covers characters (n-1)*10 to n*10-1, so group 11 starts at 100 and group 12 at 110;
    // groups 0 and 25 are out of range and give an empty string.
    QString s = QString(240, '0');
    s.replace(100, 10, "1000000000"); // group 11
    s.replace(110, 10, "1111111111"); // group 12
    EXPECT_EQ(rightsGroup(s, 11), QStringLiteral("1000000000"));
    EXPECT_EQ(rightsGroup(s, 12), QStringLiteral("1111111111"));
    EXPECT_EQ(rightsGroup(s, 0), QString());
    EXPECT_EQ(rightsGroup(s, 25), QString());
    // A short string yields whatever part of a group it holds: "11111" gives five characters for
    // group 1 and nothing for group 2.
    EXPECT_EQ(rightsGroup("11111", 1), QStringLiteral("11111"));
    EXPECT_EQ(rightsGroup("11111", 2), QString());
}

TEST(Rights, FlagsOfAGroup)
{
    struct Case {
        const char* group;
        bool opens, edit, browseOnly, add, del, exp;
    };
    // Read off the rows: a first character alone opens the window as browse-only, a second alone
    // grants Add and also opens, an all-zero group is browse-only though it does not open, and
    // only the full group allows editing.
    const Case cases[] = {
        {"1111111111", true, true, false, true, true, true},
        {"1000000000", true, false, true, false, false, false},
        {"0100000000", true, false, false, true, false, false},
        {"0000000000", false, false, true, false, false, false},
        {"11", true, false, false, true, false, false}, // short: the rest is not granted
        {"", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const RightsFlags f{QString::fromLatin1(c.group)};
        EXPECT_EQ(f.opens(), c.opens) << c.group;
        EXPECT_EQ(f.editAllowed(), c.edit) << c.group;
        EXPECT_EQ(f.browseOnly(), c.browseOnly) << c.group;
        EXPECT_EQ(f.has(Right::Add), c.add) << c.group;
        EXPECT_EQ(f.has(Right::Delete), c.del) << c.group;
        EXPECT_EQ(f.has(Right::Export), c.exp) << c.group;
    }
}

TEST(Rights, ActionNames)
{
    EXPECT_EQ(rightForAction("AddBtn"), Right::Add);
    EXPECT_EQ(rightForAction("updatebtn"), Right::Modify);
    EXPECT_EQ(rightForAction("ExportBtn"), Right::Export);
    // The match ignores case, as "updatebtn" shows, and a name with no operation of its own, like
    // CancelBtn, maps to Right::Window.
    EXPECT_EQ(rightForAction("CancelBtn"), Right::Window);
    EXPECT_EQ(rightsActionNames().size(), 9);
}

TEST(Rights, TreeCoversEveryGroupInOrder)
{
    int expected = 1;
    for (const auto& heading : rightsTree())
        for (const auto& w : heading.windows)
            EXPECT_EQ(w.group, expected++);
    // Across the six headings, groups run from 1 to kRightsGroupCount without gaps or repeats.
    EXPECT_EQ(expected, kRightsGroupCount + 1);
    EXPECT_EQ(rightsTree().size(), 6u);
}

TEST(Rights, TicksRoundTrip)
{
    QString s = allRights();
    s[5] = '0';
    s[239] = '0';
    // Clearing index 5 and the last index 239 must survive the round trip; a short input comes
    // back padded with '0' to 240 characters.
    EXPECT_EQ(rightsFromTicks(ticksFromRights(s)), s);
    // A short string grants nothing beyond its end.
    const QString shortOne = QStringLiteral("111");
    const QString full = rightsFromTicks(ticksFromRights(shortOne));
    EXPECT_EQ(full.size(), 240);
    EXPECT_EQ(full.left(3), shortOne);
    EXPECT_EQ(full.mid(3).count('1'), 0);
}
