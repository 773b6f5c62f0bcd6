// The PostgreSQL server the store's tests start: reached through Qt's driver with its password only,
// and back after it went away.
#include "support/PgServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// Opens the connection and returns it whether or not the login worked, so the caller must look at
// isOpen() and lastError(). The password is a parameter so that the same settings serve both the
// refused and the accepted login. The connection stays registered under its name until the caller
// removes it.
QSqlDatabase connect(const PgServer& pg, const QString& name, const QString& password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(PgServer::host());
    db.setPort(pg.port());
    db.setDatabaseName(QStringLiteral("prueba"));
    db.setUserName(pg.user());
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    db.open();
    return db;
}

} // namespace

TEST(PgServer, PasswordLoginOnlyAndBackAfterGoingAway)
{
    PgServer pg;
    ASSERT_TRUE(pg.error().isEmpty()) << pg.error().toStdString();
    ASSERT_EQ(pg.createDatabase(QStringLiteral("prueba")), QString());
    {
        // The handle lives in a scope of its own because Qt wants no QSqlDatabase copy or query
        // left on a connection when removeDatabase runs.
        QSqlDatabase bad = connect(pg, QStringLiteral("mala"), QStringLiteral("otra"));
        EXPECT_FALSE(bad.isOpen());
        EXPECT_TRUE(bad.lastError().text().contains(QStringLiteral("password authentication failed"))) << bad.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mala"));
    {
        QSqlDatabase db = connect(pg, QStringLiteral("buena"), pg.password());
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (n integer); INSERT INTO t VALUES (7)"))) << q.lastError().text().toStdString();
        pg.stop();
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT n FROM t")));
        ASSERT_TRUE(pg.start()) << pg.error().toStdString();
        // The old handle still belongs to the session that died with the server, so it is closed
        // before it is opened again. The 7 read afterwards shows that the data outlived the
        // restart.
        db.close();
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery again(db);
        ASSERT_TRUE(again.exec(QStringLiteral("SELECT n FROM t")) && again.next());
        EXPECT_EQ(again.value(0).toInt(), 7);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("buena"));
}
