// The active company and the document types seen through it.
#include "core/Error.h"
#include "store/LocalStore.h"

namespace brevant::store {

// Without an active company the list is empty and no query runs. With one, only the rows whose
// IDEMPRESASIdIv holds its ID come back.
QList<Fila> LocalStore::tiposActivos() const
{
    if (!m_empresaId)
        return {};
    return filas(Tabla::Tipos, QStringLiteral("IDEMPRESASIdIv = ?"), {*m_empresaId});
}

bool LocalStore::localizaEmpresa(const QString& nombre)
{
    const QList<Fila> f = filas(Tabla::Empresas, QStringLiteral("Empresa = ?"), {nombre});
    if (f.isEmpty())
        return false;
    // The name only serves to find an ID; the switch itself is left to localizaEmpresaPorId, so
    // both ways in set the same state. If several rows carry the name, the first one returned is
    // used.
    return localizaEmpresaPorId(f.front().value(QStringLiteral("ID")).toInt());
}

bool LocalStore::localizaEmpresaPorId(int id)
{
    const QList<Fila> f = filas(Tabla::Empresas, QStringLiteral("ID = ?"), {id});
    if (f.isEmpty())
        return false;
    // Nothing is assigned until the row has been found, so a failed lookup leaves the previous
    // company and type active.
    m_empresaId = f.front().value(QStringLiteral("ID")).toInt();
    // The old type belonged to the previous company. It is dropped before the new one is looked
    // for, so a company without types, or a closed types table, leaves no type selected.
    m_tipoId.reset();
    if (abierta(Tabla::Tipos)) {
        // tiposActivos filters by m_empresaId, which must therefore already hold the new company.
        const QList<Fila> t = tiposActivos();
        if (!t.isEmpty())
            m_tipoId = t.front().value(QStringLiteral("ID")).toInt();
    }
    return true;
}

void LocalStore::sinEmpresa()
{
    m_empresaId.reset();
    m_tipoId.reset();
}

QVariant LocalStore::empresaValor(const QString& campo)
{
    if (!m_empresaId || !abierta(Tabla::Empresas))
        return QVariant();
    const CampoDef* c = tablaEmpresas().campo(campo);
    if (!c)
        return QVariant();
    const std::optional<Fila> f = fila(Tabla::Empresas, *m_empresaId);
    if (!f)
        return QVariant();
    const QVariant v = f->value(c->nombre);
    // A secret column is stored encrypted and is deciphered here on each read. A null has nothing
    // to decipher and is returned as it is.
    if (c->secreto && !v.isNull())
        return m_secretos.descifra(v.toString());
    return v;
}

QVariant LocalStore::tipoValor(const QString& campo) const
{
    if (!m_empresaId || !m_tipoId || !abierta(Tabla::Tipos))
        return QVariant();
    const CampoDef* c = tablaTipos().campo(campo);
    if (!c)
        return QVariant();
    // The company is part of the condition as well as the type's ID, so a type row that is not the
    // active company's gives an invalid QVariant.
    const QList<Fila> f = filas(Tabla::Tipos, QStringLiteral("ID = ? AND IDEMPRESASIdIv = ?"), {*m_tipoId, *m_empresaId});
    if (f.isEmpty())
        return QVariant();
    return f.front().value(c->nombre);
}

bool LocalStore::seleccionaTipoPorId(int id)
{
    if (!m_empresaId || !abierta(Tabla::Tipos))
        return false;
    const QList<Fila> f = filas(Tabla::Tipos, QStringLiteral("ID = ? AND IDEMPRESASIdIv = ?"), {id, *m_empresaId});
    if (f.isEmpty())
        return false;
    // Reached only when the row exists under the active company; a refused ID leaves the earlier
    // selection in place.
    m_tipoId = id;
    return true;
}

bool LocalStore::seleccionaTipoPorConcepto(const QString& idDocumento)
{
    if (!m_empresaId || !abierta(Tabla::Tipos))
        return false;
    const QList<Fila> f = filas(Tabla::Tipos, QStringLiteral("IdDocuemnto = ? AND IDEMPRESASIdIv = ?"),
                                {idDocumento, *m_empresaId});
    if (f.isEmpty())
        return false;
    m_tipoId = f.front().value(QStringLiteral("ID")).toInt();
    return true;
}

int LocalStore::agregaEmpresa(const Fila& valores)
{
    // The new row starts from its defaults, and the caller's values then replace them one by one.
    Fila f = nuevaEmpresa();
    for (auto it = valores.begin(); it != valores.end(); ++it) {
        const CampoDef* c = tablaEmpresas().campo(it.key());
        // The column's defined name is used as the key, so that a value lands on the default it
        // replaces. A name with no definition is passed on as given.
        f.insert(c ? c->nombre : it.key(), it.value());
    }
    return agrega(Tabla::Empresas, f);
}

int LocalStore::agregaTipo(const Fila& valores)
{
    if (!m_empresaId)
        throw Error(QStringLiteral("No hay empresa activa"));
    Fila f = nuevoTipo(*m_empresaId);
    for (auto it = valores.begin(); it != valores.end(); ++it) {
        const CampoDef* c = tablaTipos().campo(it.key());
        f.insert(c ? c->nombre : it.key(), it.value());
    }
    f.insert(QStringLiteral("IDEMPRESASIdIv"), *m_empresaId); // a new type always belongs to the active company
    const int id = agrega(Tabla::Tipos, f);
    // Set after the insert has returned: if agrega throws, the previously active type stays
    // active. agregaEmpresa, in contrast, does not change the active company.
    m_tipoId = id;
    return id;
}

} // namespace brevant::store
