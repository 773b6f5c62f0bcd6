// Wrapping a failure puts what was being done in front and keeps its kind and details.
#include "core/Error.h"

#include <gtest/gtest.h>

using namespace brevant;

TEST(Error, ContextKeepsKindAndDetails)
{
    const DbError inner(QStringLiteral("[IM002] sin origen"), QStringLiteral("IM002"), QStringLiteral("sin origen"));
    const DbError db = withContext(QStringLiteral("No se pudo conectar"), inner);
    EXPECT_EQ(db.message(), QStringLiteral("No se pudo conectar: [IM002] sin origen"));
    EXPECT_STREQ(db.what(), "No se pudo conectar: [IM002] sin origen");
    EXPECT_EQ(db.sqlState(), QStringLiteral("IM002"));
    EXPECT_EQ(db.driverText(), QStringLiteral("sin origen"));
    EXPECT_EQ(inner.message(), QStringLiteral("[IM002] sin origen"));

    // Passed on from a handler that sees only Error: still the XmlError with its line.
    try {
        try {
            throw XmlError(QStringLiteral("línea 3: falta >"), QStringLiteral("f.rtm"), 3, 7);
        } catch (Error& e) {
            e.addContext(QStringLiteral("Formato f.rtm"));
            throw;
        }
    } catch (const XmlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Formato f.rtm: línea 3: falta >"));
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.column(), 7);
        EXPECT_STREQ(e.what(), "Formato f.rtm: línea 3: falta >");
    }
}
