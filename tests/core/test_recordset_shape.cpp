// Name lookup of record sets: hashed for wide sets, in place for narrow ones, shared between sets of one shape.
#include "core/RecordSet.h"

#include <gtest/gtest.h>

using namespace brevant;

namespace {

std::vector<FieldDef> wide(int n, const QString& last = QStringLiteral("Último"))
{
    std::vector<FieldDef> f;
    for (int i = 0; i < n - 1; ++i)
        f.push_back(FieldDef{QStringLiteral("Campo%1").arg(i)});
    f.push_back(FieldDef{last});
    return f;
}

} // namespace

TEST(RecordSetShape, LookupIgnoresCaseForNarrowAndWideSets)
{
    for (int n : {3, 15, 16, 200}) {
        SCOPED_TRACE(n);
        MemoryRecordSet set(QStringLiteral("T"), wide(n));
        EXPECT_EQ(set.fieldIndex(QStringLiteral("campo0")), 0);
        EXPECT_EQ(set.fieldIndex(QStringLiteral("CAMPO1")), 1);
        EXPECT_EQ(set.fieldIndex(QStringLiteral("último")), n - 1); // outside ASCII
        EXPECT_EQ(set.fieldIndex(QStringLiteral("nada")), -1);
        // A field added later is found too, also when it makes a narrow set wide.
        const int added = set.addField(FieldDef{QStringLiteral("Extra")});
        EXPECT_EQ(set.fieldIndex(QStringLiteral("EXTRA")), added);
        EXPECT_EQ(set.fieldIndex(QStringLiteral("campo0")), 0);
    }
}

TEST(RecordSetShape, SharedIndexOnlyForTheSameNames)
{
    const MemoryRecordSet like(QStringLiteral("T"), wide(40));
    MemoryRecordSet same(QStringLiteral("T"), wide(40), like);
    EXPECT_EQ(same.fieldIndex(QStringLiteral("campo39")), -1);
    EXPECT_EQ(same.fieldIndex(QStringLiteral("último")), 39);
    EXPECT_EQ(same.fieldIndex(QStringLiteral("campo5")), 5);
    // Other names: its own index, not the shared one.
    MemoryRecordSet other(QStringLiteral("T"), wide(40, QStringLiteral("Distinto")), like);
    EXPECT_EQ(other.fieldIndex(QStringLiteral("distinto")), 39);
    EXPECT_EQ(other.fieldIndex(QStringLiteral("último")), -1);
}

TEST(RecordSetShape, AFieldAddedToOneNestedTableLeavesItsSiblingsAlone)
{
    // Every row's nested table of one field is made from one shape; a field added to one of them
    // is its own.
    FieldDef children{QStringLiteral("Hijos"), FieldKind::Table};
    children.children = wide(20);
    MemoryRecordSet parent(QStringLiteral("P"), {children});
    parent.appendRow();
    MemoryRecordSet& a = parent.childTable(0);
    parent.appendRow();
    MemoryRecordSet& b = parent.childTable(0);
    const int extra = a.addField(FieldDef{QStringLiteral("Extra")});
    EXPECT_EQ(a.fieldIndex(QStringLiteral("extra")), extra);
    EXPECT_EQ(b.fieldIndex(QStringLiteral("extra")), -1);
    EXPECT_EQ(b.fields().size(), 20u);
    EXPECT_EQ(b.fieldIndex(QStringLiteral("campo7")), 7);
    parent.appendRow();
    EXPECT_EQ(parent.childTable(0).fieldIndex(QStringLiteral("extra")), -1);
    EXPECT_EQ(parent.fields()[0].children.size(), 20u);
}
