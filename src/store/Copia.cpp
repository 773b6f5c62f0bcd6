// A store copied whole from one engine to the other: every row of the three tables and of the ledger.
#include "store/LocalStore.h"

#include "store/Bitacora.h"
#include "store/Motor_p.h"

#include "core/Error.h"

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

} // namespace

void LocalStore::copiaDe(LocalStore& origen)
{
    for (Tabla t : ordenApertura())
        origen.abre(t);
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
    const QString destino = ubicacion();
    for (Tabla t : ordenApertura())
        if (tieneFilas(m_db, sql::tabla(m_motor, t)))
            throw Error(QStringLiteral("El destino %1 ya tiene registros en %2: no se copia sobre un almacén con datos")
                            .arg(destino, definicion(t).nombre));
    if (tieneFilas(m_db, sql::tablaBitacora(m_motor)))
        throw Error(QStringLiteral("El destino %1 ya tiene registros en %2: no se copia sobre un almacén con datos")
                        .arg(destino, Bitacora::nombreTabla()));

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
