// The active company and the document types seen through it.
#include "core/Error.h"
#include "store/LocalStore.h"

namespace brevant::store {

QList<Row> LocalStore::activeTypes() const
{
    if (!m_companyId)
        return {};
    return rows(Table::Types, QStringLiteral("IDEMPRESASIdIv = ?"), {*m_companyId});
}

bool LocalStore::locateCompany(const QString& name)
{
    const QList<Row> f = rows(Table::Companies, QStringLiteral("Empresa = ?"), {name});
    if (f.isEmpty())
        return false;
    return locateCompanyById(f.front().value(QStringLiteral("ID")).toInt());
}

bool LocalStore::locateCompanyById(int id)
{
    const QList<Row> f = rows(Table::Companies, QStringLiteral("ID = ?"), {id});
    if (f.isEmpty())
        return false;
    m_companyId = f.front().value(QStringLiteral("ID")).toInt();
    m_typeId.reset();
    if (isOpen(Table::Types)) {
        const QList<Row> t = activeTypes();
        if (!t.isEmpty())
            m_typeId = t.front().value(QStringLiteral("ID")).toInt();
    }
    return true;
}

void LocalStore::noCompany()
{
    m_companyId.reset();
    m_typeId.reset();
}

QVariant LocalStore::companyValue(const QString& field)
{
    if (!m_companyId || !isOpen(Table::Companies))
        return QVariant();
    const ColumnDef* c = companiesTable().field(field);
    if (!c)
        return QVariant();
    const std::optional<Row> f = row(Table::Companies, *m_companyId);
    if (!f)
        return QVariant();
    const QVariant v = f->value(c->name);
    if (c->secret && !v.isNull())
        return m_secrets.unseal(v.toString());
    return v;
}

QVariant LocalStore::typeValue(const QString& field) const
{
    if (!m_companyId || !m_typeId || !isOpen(Table::Types))
        return QVariant();
    const ColumnDef* c = typesTable().field(field);
    if (!c)
        return QVariant();
    const QList<Row> f = rows(Table::Types, QStringLiteral("ID = ? AND IDEMPRESASIdIv = ?"), {*m_typeId, *m_companyId});
    if (f.isEmpty())
        return QVariant();
    return f.front().value(c->name);
}

bool LocalStore::selectTypeById(int id)
{
    if (!m_companyId || !isOpen(Table::Types))
        return false;
    const QList<Row> f = rows(Table::Types, QStringLiteral("ID = ? AND IDEMPRESASIdIv = ?"), {id, *m_companyId});
    if (f.isEmpty())
        return false;
    m_typeId = id;
    return true;
}

bool LocalStore::selectTypeByConcept(const QString& documentId)
{
    if (!m_companyId || !isOpen(Table::Types))
        return false;
    const QList<Row> f = rows(Table::Types, QStringLiteral("IdDocuemnto = ? AND IDEMPRESASIdIv = ?"),
                                {documentId, *m_companyId});
    if (f.isEmpty())
        return false;
    m_typeId = f.front().value(QStringLiteral("ID")).toInt();
    return true;
}

int LocalStore::addCompany(const Row& values)
{
    Row f = newCompany();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDef* c = companiesTable().field(it.key());
        f.insert(c ? c->name : it.key(), it.value());
    }
    return add(Table::Companies, f);
}

int LocalStore::addType(const Row& values)
{
    if (!m_companyId)
        throw Error(QStringLiteral("No hay empresa activa"));
    Row f = newType(*m_companyId);
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDef* c = typesTable().field(it.key());
        f.insert(c ? c->name : it.key(), it.value());
    }
    f.insert(QStringLiteral("IDEMPRESASIdIv"), *m_companyId); // a new type always belongs to the active company
    const int id = add(Table::Types, f);
    m_typeId = id;
    return id;
}

} // namespace brevant::store
