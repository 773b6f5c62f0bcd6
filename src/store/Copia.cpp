// A store copied whole from one engine to the other: every row of the three tables and of the ledger.
#include "store/LocalStore.h"

#include "store/Bitacora.h"
#include "store/Motor_p.h"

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

DbError falloCopia(const QString& que, const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return DbError(que + QStringLiteral(": ") + (e.databaseText().isEmpty() ? e.text() : e.databaseText()), e.nativeErrorCode(),
                   e.driverText());
}

bool tieneFilas(QSqlDatabase& db, const QString& tabla)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(tabla)))
        throw falloCopia(QStringLiteral("No se pudo leer %1").arg(tabla), q);
    return q.next();
}

// The destination's tables, where there are some, hold no row.
void exigeVacio(QSqlDatabase& db, Motor m, const QString& destino)
{
    QStringList tablas{sql::tablaBitacora(m)};
    QStringList nombres{Bitacora::nombreTabla()};
    for (Tabla t : ordenApertura()) {
        tablas.insert(tablas.size() - 1, sql::tabla(m, t));
        nombres.insert(nombres.size() - 1, definicion(t).nombre);
    }
    for (int i = 0; i < tablas.size(); ++i)
        if (tieneFilas(db, tablas[i]))
            throw Error(QStringLiteral("El destino %1 ya tiene registros en %2: no se copia sobre un almacén con datos").arg(destino, nombres[i]));
}

// A copy into a data folder is built in this folder inside it and put in place only once it is whole,
// so that a copy cut short leaves the three tables all there or none of them.
const QString CarpetaCopia = QStringLiteral(".copia-BrevantInvoice");
// Written in that folder once its three files are complete and on the disk: from then on the copy is
// finished, by whoever finds it, instead of thrown away.
const QString CopiaLista = QStringLiteral("lista");

QString carpetaCopia(const QString& dir)
{
    return QDir(dir).filePath(CarpetaCopia);
}

// The files SQLite keeps beside a table file; a stale one beside a replaced file would be applied to it.
void quitaAcompanantes(const QString& archivo)
{
    for (const char* sufijo : {"-wal", "-shm", "-journal"})
        QFile::remove(archivo + QLatin1String(sufijo));
}

// Puts the finished copy's files in place (each replacing the empty table it was checked against),
// then removes the copy's folder. Safe to repeat after it was cut short at any point.
void ponCopia(const QString& dir)
{
    const QString carpeta = carpetaCopia(dir);
    for (Tabla t : ordenApertura()) {
        const QString desde = QDir(carpeta).filePath(definicion(t).archivo);
        const QString hacia = QDir(dir).filePath(definicion(t).archivo);
        if (!QFileInfo::exists(desde))
            continue; // in place already
        quitaAcompanantes(hacia);
        QFile::remove(hacia);
        if (!QFile::rename(desde, hacia))
            throw Error(QStringLiteral("No se pudo poner la copia %1 en su lugar %2").arg(desde, hacia));
    }
    platform::syncFolderOf(QDir(dir).filePath(definicion(Tabla::Empresas).archivo));
    QFile::remove(QDir(carpeta).filePath(CopiaLista));
    QDir(carpeta).removeRecursively();
    platform::syncFolderOf(carpeta);
}

} // namespace

void LocalStore::terminaCopia(const QString& dir)
{
    const QString carpeta = carpetaCopia(dir);
    if (dir.isEmpty() || !QFileInfo(carpeta).isDir())
        return;
    // A copy under way holds the folder's lock: its files are not ours to touch.
    platform::FileLock candado(QDir(carpeta).filePath(QStringLiteral("candado")));
    if (!candado.tryLock())
        return;
    if (QFileInfo::exists(QDir(carpeta).filePath(CopiaLista))) {
        candado.unlock();
        ponCopia(dir);
    } else {
        candado.unlock();
        QDir(carpeta).removeRecursively();
    }
}

void LocalStore::copiaDe(LocalStore& origen)
{
    for (Tabla t : ordenApertura())
        origen.abre(t);
    if (!enServidor()) {
        copiaACarpeta(origen);
        return;
    }
    copiaFilas(origen, ubicacion());
}

void LocalStore::copiaACarpeta(LocalStore& origen)
{
    const QString dir = m_dir;
    terminaCopia(dir);
    // Tables already in the folder must be empty (copiaFilas checks them); the copy replaces them whole.
    bool alguna = false;
    for (Tabla t : ordenApertura())
        alguna = alguna || QFileInfo::exists(rutaArchivo(t));
    if (alguna) {
        for (Tabla t : ordenApertura())
            abre(t);
        exigeVacio(m_db, m_motor, dir);
    }
    const QString carpeta = carpetaCopia(dir);
    if (!QDir().mkpath(carpeta))
        throw Error(QStringLiteral("No se pudo crear la carpeta de la copia %1").arg(carpeta));
    platform::FileLock candado(QDir(carpeta).filePath(QStringLiteral("candado")));
    if (!candado.tryLock())
        throw Error(QStringLiteral("Otra copia al directorio %1 está en curso: %2").arg(dir, candado.holder()));
    try {
        setDataDirectory(carpeta);
        copiaFilas(origen, dir);
        // The tracking file's write-ahead log goes into the file itself: the file alone is the table.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA \"DocumentosIdIv\".journal_mode=DELETE"));
        setDataDirectory(dir);
        for (Tabla t : ordenApertura())
            if (QFileInfo::exists(QDir(carpeta).filePath(definicion(t).archivo) + QStringLiteral("-wal")))
                throw Error(QStringLiteral("La copia de %1 no quedó completa en %2").arg(definicion(t).nombre, carpeta));
        platform::syncFolderOf(QDir(carpeta).filePath(CopiaLista));
        QString error;
        if (!platform::writeFileAtomically(QDir(carpeta).filePath(CopiaLista), QByteArray("3\n"), &error))
            throw Error(QStringLiteral("No se pudo terminar la copia en %1: %2").arg(carpeta, error));
    } catch (...) {
        setDataDirectory(dir);
        candado.unlock();
        QDir(carpeta).removeRecursively();
        throw;
    }
    candado.unlock();
    ponCopia(dir);
    for (Tabla t : ordenApertura())
        abre(t);
}

void LocalStore::copiaFilas(LocalStore& origen, const QString& destino)
{
    bool alguna = false;
    for (Tabla t : ordenApertura()) {
        if (enServidor()) {
            conecta();
            alguna = alguna || !sql::columnas(m_motor, m_db, definicion(t).nombre).isEmpty();
        } else {
            alguna = alguna || QFileInfo::exists(rutaArchivo(t));
        }
    }
    if (!alguna)
        crea();
    for (Tabla t : ordenApertura())
        abre(t);
    exigeVacio(m_db, m_motor, destino);

    iniciaTransaccion(true);
    try {
        for (Tabla t : ordenApertura()) {
            const TablaDef& d = definicion(t);
            QSqlQuery lee(origen.m_db);
            lee.setForwardOnly(true);
            if (!lee.exec(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(sql::tabla(origen.m_motor, t))))
                throw falloCopia(QStringLiteral("No se pudo leer la tabla %1").arg(d.nombre), lee);
            // The table's own columns; one someone added to a copy is not carried.
            const QSqlRecord rec = lee.record();
            QList<int> indices;
            QList<const CampoDef*> campos;
            QStringList cols;
            for (int i = 0; i < rec.count(); ++i)
                if (const CampoDef* c = d.campo(rec.fieldName(i))) {
                    indices << i;
                    campos << c;
                    cols << sql::nombre(m_motor, c->nombre);
                }
            QSqlQuery escribe(m_db);
            if (!escribe.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(sql::tabla(m_motor, t), cols.join(QLatin1Char(',')),
                                          QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')))))
                throw falloCopia(QStringLiteral("No se pudo escribir la tabla %1").arg(d.nombre), escribe);
            while (lee.next()) {
                for (int k = 0; k < indices.size(); ++k) {
                    const CampoDef& c = *campos[k];
                    const QVariant v = lee.value(indices[k]);
                    // A sealed value goes as it is: the same key opens it at either end.
                    escribe.bindValue(k, c.secreto ? (v.isNull() ? QVariant() : QVariant(v.toString()))
                                                   : paraAlmacen(c, deAlmacen(c, v)));
                }
                if (!escribe.exec())
                    throw falloCopia(QStringLiteral("No se pudo copiar el registro %1 de %2").arg(lee.value(indices.value(0)).toString(),
                                                                                            d.nombre),
                                     escribe);
            }
        }
        // The ledger's columns are the same on both engines.
        QSqlQuery lee(origen.m_db);
        lee.setForwardOnly(true);
        if (!lee.exec(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(sql::tablaBitacora(origen.m_motor))))
            throw falloCopia(QStringLiteral("No se pudo leer la tabla %1").arg(Bitacora::nombreTabla()), lee);
        const QSqlRecord rec = lee.record();
        QStringList cols;
        for (int i = 0; i < rec.count(); ++i)
            cols << rec.fieldName(i);
        QSqlQuery escribe(m_db);
        if (!escribe.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(sql::tablaBitacora(m_motor), cols.join(QLatin1Char(',')),
                                      QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')))))
            throw falloCopia(QStringLiteral("No se pudo escribir la tabla %1").arg(Bitacora::nombreTabla()), escribe);
        while (lee.next()) {
            for (int k = 0; k < cols.size(); ++k)
                escribe.bindValue(k, lee.value(k));
            if (!escribe.exec())
                throw falloCopia(QStringLiteral("No se pudo copiar la bitácora"), escribe);
        }
        // Rows written with their IDs: the server's numbering goes on after the highest.
        if (m_motor == Motor::PostgreSQL) {
            QStringList tablas{sql::tablaBitacora(m_motor)};
            for (Tabla t : ordenApertura())
                tablas << sql::tabla(m_motor, t);
            for (const QString& t : tablas) {
                QSqlQuery q(m_db);
                if (!q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), coalesce(max(id), 0) + 1, false) FROM %1").arg(t)))
                    throw falloCopia(QStringLiteral("No se pudo ajustar la numeración de %1").arg(t), q);
            }
        }
        confirmaTransaccion();
    } catch (const Error& e) {
        deshaceTransaccion();
        throw withContext(QStringLiteral("No se copió el almacén %1 a %2").arg(origen.ubicacion(), destino), e);
    }
}

} // namespace brevant::store
