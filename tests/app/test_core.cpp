#include "app/core/Decimal.h"
#include "app/core/Helpers.h"
#include "app/core/RecordSet.h"

#include <gtest/gtest.h>

using namespace brevant;

TEST(Helpers, ReemplazaTextoFollowsExactCaseTest)
{
    struct Case { const char* search; const char* repl; const char* text; const char* expected; };
    const Case cases[] = {
        {".xml", "", "A.XML", "A.XML"},        // only another case: unchanged
        {".xml", "", "A.xml.XML", "A"},        // exact case present: every case goes
        {" ", "", "AB C-1 2", "ABC-12"},
        {"x", "xx", "axb", "axxb"},            // replacement holding the search: one pass, terminates
        {"", "y", "abc", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReemplazaTexto(c.search, c.repl, c.text), QString::fromUtf8(c.expected)) << c.text;
}

TEST(Helpers, NombreSinExtension)
{
    EXPECT_EQ(NombreSinExtension(QStringLiteral("C:\\Datos\\F001.xml")), QStringLiteral("F001"));
    EXPECT_EQ(NombreSinExtension(QStringLiteral("C:\\Datos\\SIN")), QStringLiteral("SIN"));
    EXPECT_EQ(NombreSinExtension(QStringLiteral("C:\\Datos\\a.xml.xml")), QStringLiteral("a"));
    EXPECT_EQ(NombreSinExtension(QStringLiteral("/srv/cfd/FA-1021.XML")), QStringLiteral("FA-1021"));
}

TEST(Helpers, FormatFloatPatterns)
{
    struct Case { const char* fmt; double v; const char* expected; };
    const Case cases[] = {
        {"$#,0.00;-$#,0.00", 1234567.891, "$1,234,567.89"},
        {"$#,0.00;-$#,0.00", -1234.5, "-$1,234.50"},
        {"$#,0.00;-$#,0.00", 0, "$0.00"},
        {"$#,0.00;-$#,0.00", -0.001, "$0.00"},
        {"#.000000", 1160, "1160.000000"},
        {"#.000000", 0.5, ".500000"},
        {"#.000000", -12.25, "-12.250000"},
        {"0.00", 999.999, "1000.00"},
        {"0.00", 0.004, "0.00"},
        {"0.00", 0.125, "0.13"},
        {"$ #,##0.00", 0, "$ 0.00"},
        {"0.##", 1.0, "1"},
        {"0.##", 1.5, "1.5"},
        {"\"Folio \"000", 7, "Folio 007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.fmt), c.v), QString::fromUtf8(c.expected)) << c.fmt << " " << c.v;
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 1234.5, QLatin1Char(',')), QStringLiteral("1234,50"));
}

TEST(Decimal, ExactParseAndShortestText)
{
    EXPECT_EQ(Decimal::parse(QStringLiteral("1000.50"))->toString(), QStringLiteral("1000.5"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("1000.00"))->toString(), QStringLiteral("1000"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("0.16"))->toString(), QStringLiteral("0.16"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("-0.0001"))->toString(), QStringLiteral("-0.0001"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("12345678901234.1234"))->units(), 123456789012341234LL);
    EXPECT_FALSE(Decimal::parse(QStringLiteral("1e3")));
    EXPECT_FALSE(Decimal::parse(QStringLiteral("abc")));
    EXPECT_FALSE(Decimal::parse(QString()));
}

TEST(RecordSet, NestedTablesFollowTheirParent)
{
    FieldDef customs{QStringLiteral("InformacionAduanera"), FieldKind::Table};
    customs.children = {{QStringLiteral("numero"), FieldKind::Text, 31}};
    MemoryRecordSet concepts(QStringLiteral("Concepto"),
                             {{QStringLiteral("descripcion"), FieldKind::Text, 5}, customs});
    concepts.appendRow();
    concepts.setValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Tornillo largo"));
    MemoryRecordSet& c1 = concepts.childTable(1);
    c1.appendRow();
    c1.setValue(0, QStringLiteral("P-1"));
    c1.appendRow();
    c1.setValue(0, QStringLiteral("P-2"));
    concepts.appendRow();
    concepts.setValue(0, QStringLiteral("Tuerca"));

    RecordSet* follower = concepts.child(QStringLiteral("informacionaduanera"));
    ASSERT_NE(follower, nullptr);
    ASSERT_TRUE(concepts.first());
    EXPECT_EQ(concepts.text(QStringLiteral("Descripcion")), QStringLiteral("Torni")); // cut to width
    EXPECT_EQ(follower->recordCount(), 2);
    EXPECT_EQ(follower->text(QStringLiteral("NUMERO")), QStringLiteral("P-1"));
    follower->next();
    EXPECT_EQ(follower->text(0), QStringLiteral("P-2"));
    ASSERT_TRUE(concepts.next());
    EXPECT_EQ(follower->recordCount(), 0);
    EXPECT_TRUE(follower->eof());
    EXPECT_FALSE(concepts.next());
    EXPECT_TRUE(concepts.eof());
    EXPECT_EQ(concepts.fieldIndex(QStringLiteral("nada")), -1);
}
