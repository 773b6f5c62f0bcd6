/*
 * Turns a DATAPACKET document into the flat header record with its nested tables. loadPacket finds
 * METADATA and ROWDATA, shapeOf turns the declarations into a field shape plus lookup names (kept
 * per thread for the next packet that declares the same), and loadRow fills the row and calls
 * itself for the rows of nested tables. Names does the matching of XML names to field indexes,
 * helped by a hint of where the next one probably is. Unknown fields, tables or kinds and bad
 * numbers stop the load with an XmlError that carries the line.
 */
#include "cfdi/Packet.h"

#include "core/Decimal.h"
#include "core/Error.h"
#include "cfdi/CfdiModel.h"
#include "cfdi/XmlSafe.h"

#include <libxml/tree.h>

#include <QThreadStorage>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace brevant::cfdi {
namespace {

// A null pointer, which libxml2 returns for a missing attribute, becomes a null QString, so
// callers can test isEmpty() for missing and empty alike.
QString str(const xmlChar* s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

// Only the local name is compared; the element's namespace plays no part.
bool is(const xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

XmlError packetError(const QString& what, const xmlNode* n = nullptr)
{
    return XmlError(QStringLiteral("Paquete de datos: %1").arg(what), {}, n ? int(xmlGetLineNo(n)) : 0);
}

FieldKind kindOf(const QString& k, const xmlNode* n)
{
    if (k == QLatin1String("text"))
        return FieldKind::Text;
    if (k == QLatin1String("decimal"))
        return FieldKind::Decimal;
    if (k == QLatin1String("int32"))
        return FieldKind::Integer;
    throw packetError(QStringLiteral("tipo de campo desconocido '%1'").arg(k), n);
}

std::vector<FieldDef> declaredFields(const xmlNode* table)
{
    std::vector<FieldDef> out;
    for (const xmlNode* f = table->children; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE)
            continue;
        if (!is(f, "FIELD"))
            throw packetError(QStringLiteral("se esperaba FIELD y no %1").arg(str(f->name)), f);
        FieldDef d;
        // All three are copied to QStrings and freed before the first throw below, so a refused
        // field leaks nothing.
        xmlChar* name = xmlGetProp(f, BAD_CAST "name");
        xmlChar* kind = xmlGetProp(f, BAD_CAST "kind");
        xmlChar* width = xmlGetProp(f, BAD_CAST "width");
        d.name = str(name);
        // A missing kind means text, but an empty one reaches kindOf and is refused.
        const QString k = kind ? str(kind) : QStringLiteral("text");
        const QString w = str(width);
        xmlFree(name);
        xmlFree(kind);
        xmlFree(width);
        if (d.name.isEmpty())
            throw packetError(QStringLiteral("campo sin nombre"), f);
        d.kind = kindOf(k, f);
        if (d.kind == FieldKind::Text) {
            bool ok = true;
            // Without a width a text field gets 255. Zero, negative and non-numeric widths are
            // refused; for the other kinds the width is not looked at.
            d.size = w.isEmpty() ? 255 : w.toInt(&ok);
            if (!ok || d.size <= 0)
                throw packetError(QStringLiteral("ancho no válido '%1' del campo %2").arg(w, d.name), f);
        }
        out.push_back(std::move(d));
    }
    return out;
}

// The header shape with the nested shapes the packet declares.
std::vector<FieldDef> shapeFrom(const xmlNode* metadata)
{
    std::vector<FieldDef> header = headerFields();
    // The names asked for below must exist in headerFields(). Renaming one there without changing
    // it here would run into Q_UNREACHABLE, which is undefined behaviour in a release build.
    auto tableField = [&](const char* n) -> FieldDef& {
        for (FieldDef& f : header)
            if (f.name == QLatin1String(n))
                return f;
        Q_UNREACHABLE();
    };
    if (!metadata)
        return header;
    for (const xmlNode* t = metadata->children; t; t = t->next) {
        if (t->type != XML_ELEMENT_NODE)
            continue;
        if (!is(t, "TABLE"))
            throw packetError(QStringLiteral("se esperaba TABLE y no %1").arg(str(t->name)), t);
        xmlChar* nameP = xmlGetProp(t, BAD_CAST "name");
        const QString name = str(nameP);
        xmlFree(nameP);
        std::vector<FieldDef> fields = declaredFields(t);
        // Each declaration replaces the whole list of nested fields, so when a table is declared
        // twice the last one counts.
        if (name == QLatin1String("Retencion"))
            tableField("Retencion").children = std::move(fields);
        else if (name == QLatin1String("Traslado"))
            tableField("Traslado").children = std::move(fields);
        else if (name == QLatin1String("MGW10010"))
            tableField("MGW10010").children = std::move(fields);
        else if (name == QLatin1String("Concepto/InformacionAduanera"))
            tableField("Concepto").children = conceptFields(std::move(fields));
        else
            throw packetError(QStringLiteral("la tabla '%1' no admite declaración de campos").arg(name), t);
    }
    return header;
}

// What shapeFrom reads of the declarations, as one key: element names and the attributes it uses.
void appendDeclaration(QByteArray& key, const xmlNode* n)
{
    key += reinterpret_cast<const char*>(n->name);
    for (const char* attribute : {"name", "kind", "width"}) {
        // The separators are control characters that XML 1.0 does not allow in a document, so no
        // attribute value can imitate them. The "=" marks an attribute that is present: a missing
        // kind and an empty one must give different keys, because declaredFields accepts the first
        // and refuses the second.
        key += '\x1f';
        if (const xmlAttr* a = xmlHasProp(n, BAD_CAST attribute)) {
            key += '=';
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            if (v)
                key += reinterpret_cast<const char*>(v);
            xmlFree(v);
        }
    }
    key += '\x1e';
}

void setField(MemoryRecordSet& set, int i, const QString& raw, const xmlNode* n)
{
    const FieldDef& def = set.fields()[i];
    switch (def.kind) {
    case FieldKind::Decimal: {
        // An empty or blank number leaves the field unset instead of storing zero; integers below
        // follow the same rule.
        const QString v = raw.trimmed();
        if (v.isEmpty())
            return;
        const auto d = Decimal::parse(v);
        if (!d)
            throw packetError(QStringLiteral("'%1' no es un importe válido para el campo %2.%3").arg(raw, set.name(), def.name), n);
        set.setValue(i, QVariant::fromValue(*d));
        return;
    }
    case FieldKind::Integer: {
        const QString v = raw.trimmed();
        if (v.isEmpty())
            return;
        bool ok = false;
        const int x = v.toInt(&ok);
        if (!ok)
            throw packetError(QStringLiteral("'%1' no es un entero válido para el campo %2.%3").arg(raw, set.name(), def.name), n);
        set.setValue(i, x);
        return;
    }
    default:
        // Kept whole: the widths are metadata; a cut seal or certificate would print a corrupt string.
        set.setValue(i, raw);
    }
}

// Field names of one table as UTF-8, so packet names are matched without building strings.
class Names {
public:
    explicit Names(const std::vector<FieldDef>& fields)
    {
        m_utf8.reserve(fields.size());
        for (const FieldDef& f : fields)
            m_utf8.push_back(f.name.toUtf8());
        // The record matches names regardless of case: an ASCII name equals a field's only when it
        // equals the field's case-folded name, so those are looked up sorted.
        m_folded.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const QByteArray f = fields[i].name.toCaseFolded().toUtf8();
            if (ascii(f.constData()))
                m_folded.push_back({f, int(i)});
        }
        // Stable, so fields that fold to the same name stay in field order and find can return the
        // first of them.
        std::stable_sort(m_folded.begin(), m_folded.end(),
                         [](const Folded& a, const Folded& b) { return a.name < b.name; });
    }
    // Exact match first (the usual case); then the record's case-insensitive lookup, the first
    // field that matches (3.3 and 4.0 name every attribute with a capital the record's fields lack).
    int find(const MemoryRecordSet& set, const xmlChar* name, int hint) const
    {
        const char* n = reinterpret_cast<const char*>(name);
        const int size = int(m_utf8.size());
        // When names come in field order this one comparison settles the lookup.
        if (hint >= 0 && hint < size && std::strcmp(m_utf8[hint].constData(), n) == 0)
            return hint;
        const qsizetype len = qsizetype(std::strlen(n));
        // The buffer avoids an allocation per name. Names of 128 bytes or more, non-ASCII names,
        // and a set whose field count differs from this index go to the slow path, which ends in
        // the record's own lookup.
        char buffer[128];
        if (len >= qsizetype(sizeof buffer) || !ascii(n) || size != int(set.fields().size()))
            return slow(set, name, hint);
        // Lowers ASCII capitals by adding 32, 'T' (84) to 't' (116), and copies the closing zero
        // too. "Total" then finds a field named "total".
        for (qsizetype k = 0; k <= len; ++k)
            buffer[k] = n[k] >= 'A' && n[k] <= 'Z' ? char(n[k] + 32) : n[k];
        const QByteArrayView key(buffer, len);
        auto it = std::lower_bound(m_folded.begin(), m_folded.end(), key,
                                   [](const Folded& f, QByteArrayView k) { return QByteArrayView(f.name) < k; });
        if (it == m_folded.end() || QByteArrayView(it->name) != key)
            return -1;
        // Several fields alike but for case: the one of the exact name, else the first.
        for (auto same = it; same != m_folded.end() && QByteArrayView(same->name) == key; ++same)
            if (std::strcmp(m_utf8[same->index].constData(), n) == 0)
                return same->index;
        return it->index;
    }

private:
    struct Folded {
        QByteArray name;
        int index;
    };
    static bool ascii(const char* s)
    {
        for (; *s; ++s)
            if (uchar(*s) >= 0x80)
                return false;
        return true;
    }
    int slow(const MemoryRecordSet& set, const xmlChar* name, int hint) const
    {
        const char* n = reinterpret_cast<const char*>(name);
        const int size = int(m_utf8.size());
        // Starts at the hint and wraps around, so each name is compared once.
        for (int k = 0; k < size; ++k) {
            const int i = (hint + k) % size;
            if (std::strcmp(m_utf8[i].constData(), n) == 0)
                return i;
        }
        return set.fieldIndex(str(name));
    }

    std::vector<QByteArray> m_utf8;
    std::vector<Folded> m_folded; // by name, then by field
};

// Names of a table shape and, made when first needed, of its nested shapes.
class ShapeNames {
public:
    explicit ShapeNames(const std::vector<FieldDef>& fields, const Names* fixed = nullptr)
        : m_fields(fields), m_fixed(fixed)
    {
        if (!m_fixed)
            m_own.emplace(fields);
        m_children.resize(fields.size());
    }
    const Names& names() const { return m_fixed ? *m_fixed : *m_own; }
    const ShapeNames& child(int i) const
    {
        // Built at the first row that needs it. There is no lock around this change to a mutable
        // member: each thread works with the ShapeNames of its own cache.
        if (!m_children[i])
            m_children[i] = std::make_unique<ShapeNames>(m_fields[i].children);
        return *m_children[i];
    }

private:
    // A reference, not a copy: the field list must outlive this object. PacketShape sees to that
    // by holding the shape and its names together.
    const std::vector<FieldDef>& m_fields;
    const Names* m_fixed;
    std::optional<Names> m_own;
    mutable std::vector<std::unique_ptr<ShapeNames>> m_children; // by field
};

// The header shape of the packet's declarations and its names, shared by the loads that declare
// alike (every load through one transformation): no copy of the record's fields, their index and
// their names per file.
struct PacketShape {
    std::shared_ptr<const MemoryRecordSet::Shape> fields;
    std::unique_ptr<ShapeNames> names;
};

// The reference stays good until this thread asks for a different shape, which overwrites the
// cached one. Records share ownership of the fields, so they may outlive the cache.
const PacketShape& shapeOf(const xmlNode* metadata)
{
    // "M" tells an empty METADATA from none at all.
    QByteArray key = metadata ? QByteArrayLiteral("M") : QByteArray();
    for (const xmlNode* t = metadata ? metadata->children : nullptr; t; t = t->next) {
        if (t->type != XML_ELEMENT_NODE)
            continue;
        appendDeclaration(key, t);
        for (const xmlNode* f = t->children; f; f = f->next)
            if (f->type == XML_ELEMENT_NODE)
                appendDeclaration(key, f);
        key += '\x1d';
    }
    // Per thread through Qt: a C++ thread-local with a destructor breaks when a thread ends on 32-bit
    // Windows.
    struct Recent {
        QByteArray key;
        PacketShape shape;
    };
    static QThreadStorage<Recent> perThread;
    Recent& recent = perThread.localData();
    QByteArray& lastKey = recent.key;
    PacketShape& last = recent.shape;
    // The test on fields matters on a thread's first call: the cached key is still empty and would
    // equal the key of a packet without METADATA.
    if (last.fields && key == lastKey)
        return last;
    // The header's names never change; only nested shapes come from the packet.
    static const Names headerNames(headerFields());
    PacketShape made;
    // The new shape is complete before the cache is touched, so a declaration that throws leaves
    // the previous entry and its key in step.
    made.fields = MemoryRecordSet::makeShape(shapeFrom(metadata));
    made.names = std::make_unique<ShapeNames>(made.fields->fields, &headerNames);
    last = std::move(made);
    lastKey = std::move(key);
    return last;
}

// Any element counts, not just ROW, so a misnamed child still reaches the check in loadRow and is
// reported.
bool hasRows(const xmlNode* table)
{
    for (const xmlNode* r = table->children; r; r = r->next)
        if (r->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

void loadRow(MemoryRecordSet& set, const xmlNode* row, const ShapeNames& shape)
{
    set.appendRow();
    const Names& names = shape.names();
    // Fields first, so the row holds exactly the values up to the last one the packet sets.
    static QThreadStorage<std::vector<std::pair<const xmlAttr*, int>>> perThread;
    // One vector serves every level of the recursion on this thread. It must be used up before the
    // nested loadRow calls below, which clear it.
    std::vector<std::pair<const xmlAttr*, int>>& found = perThread.localData();
    found.clear();
    int hint = 0, last = -1; // attributes mostly come in field order
    for (const xmlAttr* a = row->properties; a; a = a->next) {
        const int i = names.find(set, a->name, hint);
        if (i < 0)
            throw packetError(QStringLiteral("campo desconocido '%1' en la tabla %2").arg(str(a->name), set.name()), row);
        hint = i + 1;
        last = std::max(last, i);
        const FieldDef& def = set.fields()[i];
        if (def.calculated || def.kind == FieldKind::Table)
            throw packetError(QStringLiteral("el campo %1.%2 no se carga del paquete").arg(set.name(), def.name), row);
        found.emplace_back(a, i);
    }
    set.reserveValues(last + 1);
    for (const auto& [a, i] : found) {
        const xmlNode* c = a->children;
        // An attribute held in one text node is read in place; one split into several nodes, or
        // with no node because it is empty, goes through libxml2, which returns a copy to free.
        if (c && !c->next && c->type == XML_TEXT_NODE) {
            setField(set, i, str(c->content), row);
        } else {
            xmlChar* v = xmlNodeListGetString(row->doc, c, 1);
            const QString value = str(v);
            xmlFree(v);
            setField(set, i, value, row);
        }
    }
    int tableHint = last + 1; // tables come after the fields and in their order, as a rule
    for (const xmlNode* t = row->children; t; t = t->next) {
        if (t->type != XML_ELEMENT_NODE)
            continue;
        const int i = names.find(set, t->name, tableHint);
        tableHint = i + 1;
        if (i < 0 || set.fields()[i].kind != FieldKind::Table)
            throw packetError(QStringLiteral("tabla desconocida '%1' en la tabla %2").arg(str(t->name), set.name()), t);
        // A table without rows is left alone here, so childTable is not called for it.
        if (!hasRows(t))
            continue; // an empty table is made when first read
        MemoryRecordSet& child = set.childTable(i);
        for (const xmlNode* r = t->children; r; r = r->next) {
            if (r->type != XML_ELEMENT_NODE)
                continue;
            if (!is(r, "ROW"))
                throw packetError(QStringLiteral("se esperaba ROW y no %1").arg(str(r->name)), r);
            loadRow(child, r, shape.child(i));
        }
        // Appending leaves the table on its last row; readers expect the first.
        child.first();
    }
}

} // namespace

std::unique_ptr<MemoryRecordSet> loadPacket(const xmlDoc* packet)
{
    const xmlNode* root = packet ? xmlDocGetRootElement(packet) : nullptr;
    if (!root || !is(root, "DATAPACKET"))
        throw packetError(QStringLiteral("falta el elemento DATAPACKET"));
    const xmlNode* metadata = nullptr;
    const xmlNode* rowdata = nullptr;
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (is(n, "METADATA"))
            metadata = n;
        else if (is(n, "ROWDATA"))
            rowdata = n;
    }
    const PacketShape& shape = shapeOf(metadata);
    auto set = std::make_unique<MemoryRecordSet>(shape.fields, QStringLiteral("ClientDataSetXML"));
    const xmlNode* row = nullptr;
    if (rowdata)
        for (const xmlNode* n = rowdata->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            // The second ROW fails here because row is already set; a missing one is caught after
            // the loop.
            if (!is(n, "ROW") || row)
                throw packetError(QStringLiteral("ROWDATA debe contener un solo ROW"), n);
            row = n;
        }
    if (!row)
        throw packetError(QStringLiteral("no contiene el registro del comprobante"));
    loadRow(*set, row, *shape.names);
    set->first();
    return set;
}

std::unique_ptr<MemoryRecordSet> loadPacketText(const QByteArray& packet)
{
    // The document can be released on return, since the values were copied into the record.
    XmlDoc doc = parseXmlSafe(packet, QStringLiteral("paquete de datos"));
    return loadPacket(doc.get());
}

} // namespace brevant::cfdi
