// A store copied whole from one engine to the other: every row of the three tables and of the ledger.
#include "store/LocalStore.h"

#include "store/Ledger.h"
#include "store/Engine_p.h"

#include "core/Error.h"
#include "core/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace brevant::store {
namespace {

DbError copyFailure(const QString& that, const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return DbError(that + QStringLiteral(": ") + (e.databaseText().isEmpty() ? e.text() : e.databaseText()), e.nativeErrorCode(),
                   e.driverText());
}

bool hasRows(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table)))
        throw copyFailure(QStringLiteral("No se pudo leer %1").arg(table), q);
    return q.next();
}

// The destination's tables, where there are some, hold no row.
void requireEmpty(QSqlDatabase& db, Engine m, const QString& target)
{
    QStringList tables{sql::ledgerTable(m)};
    QStringList names{Ledger::tableName()};
    for (Table t : openingOrder()) {
        tables.insert(tables.size() - 1, sql::table(m, t));
        names.insert(names.size() - 1, definition(t).name);
    }
    for (int i = 0; i < tables.size(); ++i)
        if (hasRows(db, tables[i]))
            throw Error(QStringLiteral("El destino %1 ya tiene registros en %2: no se copia sobre un almacén con datos").arg(target, names[i]));
}

// A copy into a data folder is built in this folder inside it and put in place only once it is whole,
// so that a copy cut short leaves the three tables all there or none of them.
const QString CopyFolder = QStringLiteral(".copia-BrevantInvoice");
// Written in that folder once its three files are complete and on the disk: from then on the copy is
// finished, by whoever finds it, instead of thrown away.
const QString CopyReadyMarker = QStringLiteral("lista");

QString copyFolder(const QString& dir)
{
    return QDir(dir).filePath(CopyFolder);
}

// The files SQLite keeps beside a table file; a stale one beside a replaced file would be applied to it.
void removeCompanions(const QString& file)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Puts the finished copy's files in place (each replacing the empty table it was checked against),
// then removes the copy's folder. Safe to repeat after it was cut short at any point.
void placeCopy(const QString& dir)
{
    const QString folder = copyFolder(dir);
    for (Table t : openingOrder()) {
        const QString from = QDir(folder).filePath(definition(t).file);
        const QString toward = QDir(dir).filePath(definition(t).file);
        if (!QFileInfo::exists(from))
            continue; // in place already
        removeCompanions(toward);
        QFile::remove(toward);
        if (!QFile::rename(from, toward))
            throw Error(QStringLiteral("No se pudo poner la copia %1 en su lugar %2").arg(from, toward));
    }
    platform::syncFolderOf(QDir(dir).filePath(definition(Table::Companies).file));
    QFile::remove(QDir(folder).filePath(CopyReadyMarker));
    QDir(folder).removeRecursively();
    platform::syncFolderOf(folder);
}

} // namespace

void LocalStore::finishCopy(const QString& dir)
{
    const QString folder = copyFolder(dir);
    if (dir.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // A copy under way holds the folder's lock: its files are not ours to touch.
    platform::FileLock passLock(QDir(folder).filePath(QStringLiteral("candado")));
    if (!passLock.tryLock())
        return;
    if (QFileInfo::exists(QDir(folder).filePath(CopyReadyMarker))) {
        passLock.unlock();
        placeCopy(dir);
    } else {
        passLock.unlock();
        QDir(folder).removeRecursively();
    }
}

void LocalStore::copyOf(LocalStore& source)
{
    for (Table t : openingOrder())
        source.open(t);
    if (!onServer()) {
        copyToFolder(source);
        return;
    }
    copyRows(source, location());
}

void LocalStore::copyToFolder(LocalStore& source)
{
    const QString dir = m_dir;
    finishCopy(dir);
    // Tables already in the folder must be empty (copyRows checks them); the copy replaces them whole.
    bool any = false;
    for (Table t : openingOrder())
        any = any || QFileInfo::exists(filePath(t));
    if (any) {
        for (Table t : openingOrder())
            open(t);
        requireEmpty(m_db, m_engine, dir);
    }
    const QString folder = copyFolder(dir);
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("No se pudo crear la carpeta de la copia %1").arg(folder));
    platform::FileLock passLock(QDir(folder).filePath(QStringLiteral("candado")));
    if (!passLock.tryLock())
        throw Error(QStringLiteral("Otra copia al directorio %1 está en curso: %2").arg(dir, passLock.holder()));
    try {
        setDataDirectory(folder);
        copyRows(source, dir);
        // The tracking file's write-ahead log goes into the file itself: the file alone is the table.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".journal_mode=DELETE"));
        setDataDirectory(dir);
        for (Table t : openingOrder())
            if (QFileInfo::exists(QDir(folder).filePath(definition(t).file) + QStringLiteral("-wal")))
                throw Error(QStringLiteral("La copia de %1 no quedó completa en %2").arg(definition(t).name, folder));
        platform::syncFolderOf(QDir(folder).filePath(CopyReadyMarker));
        QString error;
        if (!platform::writeFileAtomically(QDir(folder).filePath(CopyReadyMarker), QByteArray("3\n"), &error))
            throw Error(QStringLiteral("No se pudo terminar la copia en %1: %2").arg(folder, error));
    } catch (...) {
        setDataDirectory(dir);
        passLock.unlock();
        QDir(folder).removeRecursively();
        throw;
    }
    passLock.unlock();
    placeCopy(dir);
    for (Table t : openingOrder())
        open(t);
}

void LocalStore::copyRows(LocalStore& source, const QString& target)
{
    bool any = false;
    for (Table t : openingOrder()) {
        if (onServer()) {
            connect();
            any = any || !sql::columns(m_engine, m_db, definition(t).name).isEmpty();
        } else {
            any = any || QFileInfo::exists(filePath(t));
        }
    }
    if (!any)
        create();
    for (Table t : openingOrder())
        open(t);
    requireEmpty(m_db, m_engine, target);

    beginTransaction(true);
    try {
        for (Table t : openingOrder()) {
            const TableDef& d = definition(t);
            QSqlQuery read(source.m_db);
            read.setForwardOnly(true);
            if (!read.exec(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(sql::table(source.m_engine, t))))
                throw copyFailure(QStringLiteral("No se pudo leer la tabla %1").arg(d.name), read);
            // The table's own columns; one someone added to a copy is not carried.
            const QSqlRecord rec = read.record();
            QList<int> indices;
            QList<const ColumnDef*> campos;
            QStringList cols;
            for (int i = 0; i < rec.count(); ++i)
                if (const ColumnDef* c = d.field(rec.fieldName(i))) {
                    indices << i;
                    campos << c;
                    cols << sql::name(m_engine, c->name);
                }
            QSqlQuery write(m_db);
            if (!write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(sql::table(m_engine, t), cols.join(QLatin1Char(',')),
                                          QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')))))
                throw copyFailure(QStringLiteral("No se pudo escribir la tabla %1").arg(d.name), write);
            while (read.next()) {
                for (int k = 0; k < indices.size(); ++k) {
                    const ColumnDef& c = *campos[k];
                    const QVariant v = read.value(indices[k]);
                    // A sealed value goes as it is: the same key opens it at either end.
                    write.bindValue(k, c.secret ? (v.isNull() ? QVariant() : QVariant(v.toString()))
                                                   : forStore(c, fromStore(c, v)));
                }
                if (!write.exec())
                    throw copyFailure(QStringLiteral("No se pudo copiar el registro %1 de %2").arg(read.value(indices.value(0)).toString(),
                                                                                            d.name),
                                     write);
            }
        }
        // The ledger's columns are the same on both engines.
        QSqlQuery read(source.m_db);
        read.setForwardOnly(true);
        if (!read.exec(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(sql::ledgerTable(source.m_engine))))
            throw copyFailure(QStringLiteral("No se pudo leer la tabla %1").arg(Ledger::tableName()), read);
        const QSqlRecord rec = read.record();
        QStringList cols;
        for (int i = 0; i < rec.count(); ++i)
            cols << rec.fieldName(i);
        QSqlQuery write(m_db);
        if (!write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(sql::ledgerTable(m_engine), cols.join(QLatin1Char(',')),
                                      QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')))))
            throw copyFailure(QStringLiteral("No se pudo escribir la tabla %1").arg(Ledger::tableName()), write);
        while (read.next()) {
            for (int k = 0; k < cols.size(); ++k)
                write.bindValue(k, read.value(k));
            if (!write.exec())
                throw copyFailure(QStringLiteral("No se pudo copiar la bitácora"), write);
        }
        // Rows written with their IDs: the server's numbering goes on after the highest.
        if (m_engine == Engine::PostgreSQL) {
            QStringList tables{sql::ledgerTable(m_engine)};
            for (Table t : openingOrder())
                tables << sql::table(m_engine, t);
            for (const QString& t : tables) {
                QSqlQuery q(m_db);
                if (!q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), coalesce(max(id), 0) + 1, false) FROM %1").arg(t)))
                    throw copyFailure(QStringLiteral("No se pudo ajustar la numeración de %1").arg(t), q);
            }
        }
        commitTransaction();
    } catch (const Error& e) {
        rollTransaction();
        throw withContext(QStringLiteral("No se copió el almacén %1 a %2").arg(source.location(), target), e);
    }
}

} // namespace brevant::store
