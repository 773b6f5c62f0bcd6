#include "store/Bitacora.h"

#include "core/Error.h"
#include "store/LocalStore.h"
#include "store/Motor_p.h"

#include <QSqlError>
#include <QSqlQuery>

namespace brevant::store {
namespace {

const char* const Etapas[NumEtapas] = {"pdf", "hoja", "xml", "correo", "carga", "registro", "seguimiento"};
const char* const Estados[3] = {"pendiente", "hecha", "fallida"};

QString texto(const QDateTime& t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QDateTime fecha(const QVariant& v)
{
    const QString s = v.toString();
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, Qt::ISODate);
}

DbError fallo(const QString& que, const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return DbError(que + QStringLiteral(": ") + (e.databaseText().isEmpty() ? e.text() : e.databaseText()),
                   e.nativeErrorCode(), e.driverText());
}

template <typename F>
void enTransaccion(LocalStore& store, F&& cambio)
{
    store.iniciaTransaccion(false);
    try {
        cambio();
        store.confirmaTransaccion();
    } catch (...) {
        store.deshaceTransaccion();
        throw;
    }
}

const QString Columnas = QStringLiteral("Empresa, Tipo, Clave, Fuente, Tamano, Modificado, Etapa, Estado, Intentos, Error, Proximo, Dato");

} // namespace

QString nombreEtapa(Etapa e)
{
    return QString::fromLatin1(Etapas[int(e)]);
}

std::optional<Etapa> etapaDeNombre(const QString& nombre)
{
    for (int i = 0; i < NumEtapas; ++i)
        if (nombre.compare(QLatin1String(Etapas[i]), Qt::CaseInsensitive) == 0)
            return Etapa(i);
    return std::nullopt;
}

QString nombreEstado(EstadoEtapa e)
{
    return QString::fromLatin1(Estados[int(e)]);
}

bool DocumentoBitacora::terminado() const
{
    for (const EtapaBitacora& e : etapas)
        if (e.estado != EstadoEtapa::Hecha)
            return false;
    return true;
}

bool DocumentoBitacora::debido(const QDateTime& ahora) const
{
    for (const EtapaBitacora& e : etapas) {
        if (e.estado == EstadoEtapa::Hecha)
            continue;
        // A failed stage without a next try has used its attempts: it waits for the operator.
        if (e.estado == EstadoEtapa::Fallida && !e.proximo.isValid())
            continue;
        if (!e.proximo.isValid() || e.proximo <= ahora)
            return true;
    }
    return false;
}

void DocumentoBitacora::marca(Etapa e, EstadoEtapa estado, const QString& error, const QDateTime& proximo, const QString& dato)
{
    EtapaBitacora& s = (*this)[e];
    s.estado = estado;
    s.error = error;
    s.proximo = proximo;
    if (!dato.isNull() || estado != EstadoEtapa::Hecha)
        s.dato = dato;
    s.cambio = true;
}

QList<FilaPendiente> filasPendientes(const DocumentoBitacora& d)
{
    QList<FilaPendiente> out;
    const auto fila = [](Etapa e, const EtapaBitacora& s) {
        FilaPendiente f;
        f.etapa = nombreEtapa(e);
        f.estado = nombreEstado(s.estado);
        f.intentos = s.intentos;
        f.error = s.error;
        if (s.proximo.isValid())
            f.proximo = s.proximo.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        else if (s.estado == EstadoEtapa::Fallida)
            f.proximo = QStringLiteral("-");
        return f;
    };
    for (int i = 0; i < NumEtapas; ++i)
        if (d.etapas[size_t(i)].estado == EstadoEtapa::Fallida)
            out << fila(Etapa(i), d.etapas[size_t(i)]);
    if (out.isEmpty())
        for (int i = 0; i < NumEtapas; ++i)
            if (d.etapas[size_t(i)].estado != EstadoEtapa::Hecha) {
                out << fila(Etapa(i), d.etapas[size_t(i)]);
                break;
            }
    return out;
}

QString Bitacora::nombreTabla()
{
    return QStringLiteral("BitacoraIdIv");
}

QStringList Bitacora::createSql(Motor m)
{
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                           "ID %2, "
                           "Empresa INTEGER NOT NULL, Tipo INTEGER NOT NULL, Clave VARCHAR(255) NOT NULL, "
                           "Fuente VARCHAR(1024), Tamano BIGINT, Modificado VARCHAR(32), "
                           "Etapa VARCHAR(16) NOT NULL, Estado VARCHAR(16) NOT NULL, Intentos INTEGER NOT NULL DEFAULT 0, "
                           "Error TEXT, Proximo VARCHAR(32), Dato TEXT)")
                .arg(sql::tablaBitacora(m), sql::tipoId(m)),
            sql::createIndex(m, Tabla::Seguimiento, QStringLiteral("BitacoraIdIvClave"), nombreTabla(),
                             QStringLiteral("Empresa, Clave, Etapa"), true)};
}

void Bitacora::crea()
{
    for (const QString& s : createSql(m_store.m_motor))
        m_store.ejecuta(s);
}

bool Bitacora::existe() const
{
    return sql::existeBitacora(m_store.m_motor, m_store.m_db);
}

QList<DocumentoBitacora> Bitacora::lee(const QString& where, const QVariantList& binds) const
{
    m_store.exige(store::Tabla::Seguimiento);
    QSqlQuery q(m_store.m_db);
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY Empresa, Clave").arg(Columnas, sql::tablaBitacora(m_store.m_motor), where));
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!ok || !q.exec())
        throw fallo(QStringLiteral("No se pudo leer la tabla BitacoraIdIv"), q);
    QList<DocumentoBitacora> out;
    while (q.next()) {
        const int empresa = q.value(0).toInt();
        const QString clave = q.value(2).toString();
        if (out.isEmpty() || out.back().empresa != empresa || out.back().clave != clave) {
            DocumentoBitacora d;
            d.empresa = empresa;
            d.tipo = q.value(1).toInt();
            d.clave = clave;
            d.fuente = q.value(3).toString();
            d.tamano = q.value(4).isNull() ? -1 : q.value(4).toLongLong();
            d.modificado = fecha(q.value(5));
            // A stage with no row of its own is pending.
            out << d;
        }
        const std::optional<Etapa> e = etapaDeNombre(q.value(6).toString());
        if (!e)
            continue;
        EtapaBitacora& s = out.back()[*e];
        const QString estado = q.value(7).toString();
        s.estado = estado == QLatin1String("hecha")     ? EstadoEtapa::Hecha
            : estado == QLatin1String("fallida")        ? EstadoEtapa::Fallida
                                                        : EstadoEtapa::Pendiente;
        s.intentos = q.value(8).toInt();
        s.error = q.value(9).toString();
        s.proximo = fecha(q.value(10));
        s.dato = q.value(11).toString();
    }
    return out;
}

QHash<QString, DocumentoBitacora> Bitacora::deEmpresa(int empresa) const
{
    QHash<QString, DocumentoBitacora> out;
    for (DocumentoBitacora& d : lee(QStringLiteral("WHERE Empresa = ?"), {empresa}))
        out.insert(d.clave, std::move(d));
    return out;
}

std::optional<DocumentoBitacora> Bitacora::busca(int empresa, const QString& clave) const
{
    const QList<DocumentoBitacora> d = lee(QStringLiteral("WHERE Empresa = ? AND Clave = ?"), {empresa, clave});
    if (d.isEmpty())
        return std::nullopt;
    return d.front();
}

void Bitacora::guarda(DocumentoBitacora& d)
{
    m_store.exige(store::Tabla::Seguimiento);
    enTransaccion(m_store, [&] {
        QSqlQuery& q = m_store.preparada(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT (Empresa, Clave, Etapa) DO UPDATE SET "
                           "Tipo = excluded.Tipo, Fuente = excluded.Fuente, Tamano = excluded.Tamano, "
                           "Modificado = excluded.Modificado, Estado = excluded.Estado, Intentos = excluded.Intentos, "
                           "Error = excluded.Error, Proximo = excluded.Proximo, Dato = excluded.Dato")
                .arg(sql::tablaBitacora(m_store.m_motor), Columnas));
        for (int i = 0; i < NumEtapas; ++i) {
            const EtapaBitacora& s = d.etapas[size_t(i)];
            if (!s.cambio)
                continue;
            const QVariantList v = {d.empresa, d.tipo, d.clave, d.fuente, d.tamano < 0 ? QVariant() : QVariant(d.tamano),
                                    texto(d.modificado), QString::fromLatin1(Etapas[i]), nombreEstado(s.estado),
                                    s.intentos, s.error, texto(s.proximo), s.dato};
            for (int k = 0; k < v.size(); ++k)
                q.bindValue(k, v[k]);
            const bool ok = q.exec();
            const DbError e = ok ? DbError(QString()) : fallo(QStringLiteral("No se pudo escribir la bitácora de %1").arg(d.clave), q);
            q.finish();
            if (!ok)
                throw e;
        }
    });
    for (EtapaBitacora& s : d.etapas)
        s.cambio = false;
}

void Bitacora::borra(int empresa, const QString& clave)
{
    m_store.exige(store::Tabla::Seguimiento);
    QSqlQuery q(m_store.m_db);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE Empresa = ? AND Clave = ?").arg(sql::tablaBitacora(m_store.m_motor))))
        throw fallo(QStringLiteral("No se pudo borrar de la bitácora"), q);
    q.addBindValue(empresa);
    q.addBindValue(clave);
    if (!q.exec())
        throw fallo(QStringLiteral("No se pudo borrar de la bitácora"), q);
}

QList<DocumentoBitacora> Bitacora::pendientes() const
{
    QList<DocumentoBitacora> out;
    for (DocumentoBitacora& d : lee(QString(), {}))
        if (!d.terminado())
            out << std::move(d);
    return out;
}

int Bitacora::reintenta(const QString& clave)
{
    int n = 0;
    enTransaccion(m_store, [&] {
        for (DocumentoBitacora& d : pendientes()) {
            if (!clave.isEmpty() && d.clave.compare(clave, Qt::CaseInsensitive) != 0)
                continue;
            for (EtapaBitacora& s : d.etapas) {
                if (s.estado == EstadoEtapa::Hecha)
                    continue;
                s.estado = EstadoEtapa::Pendiente;
                s.intentos = 0;
                s.proximo = QDateTime();
                s.cambio = true;
            }
            guarda(d);
            ++n;
        }
    });
    return n;
}

} // namespace brevant::store
