/*
 * Writes the current record as indented JSON; row and table call each other down the nested
 * tables, passing the indent along.
 */
#include "cfdi/RecordJson.h"

#include "core/RecordSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace brevant::cfdi {
namespace {

void quote(QByteArray& out, const QString& s)
{
    // QJsonValue does the escaping; strip the array brackets around it.
    const QByteArray j = QJsonDocument(QJsonArray{QJsonValue(s)}).toJson(QJsonDocument::Compact);
    // A value a"b arrives as ["a\"b"] and leaves as "a\"b", quotes included.
    out += j.mid(1, j.size() - 2);
}

void row(QByteArray& out, RecordSet& set, int indent);

void table(QByteArray& out, RecordSet& t, int indent)
{
    out += '[';
    bool firstRow = true;
    for (t.first(); !t.eof(); t.next()) {
        if (!firstRow)
            out += ',';
        firstRow = false;
        out += '\n' + QByteArray(indent + 2, ' ');
        row(out, t, indent + 2);
    }
    // A table without rows stays "[]" on one line.
    if (!firstRow)
        out += '\n' + QByteArray(indent, ' ');
    out += ']';
}

void row(QByteArray& out, RecordSet& set, int indent)
{
    out += '{';
    const auto& fields = set.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        out += i ? ",\n" : "\n";
        out += QByteArray(indent + 2, ' ');
        quote(out, fields[i].name);
        out += ": ";
        const FieldDef& f = fields[i];
        if (f.kind == FieldKind::Table) {
            // Walking the child moves its cursor and leaves it at the end.
            if (RecordSet* c = set.child(int(i)))
                table(out, *c, indent + 2);
            else
                out += "[]";
            continue;
        }
        const QVariant v = set.value(int(i));
        // Tested before text(), so a null is not written as an empty string.
        if (v.isNull() || !v.isValid())
            out += "null";
        else if (f.kind == FieldKind::Decimal || f.kind == FieldKind::Integer)
            out += set.text(int(i)).toLatin1();
        else
            quote(out, set.text(int(i)));
    }
    out += '\n' + QByteArray(indent, ' ') + '}';
}

} // namespace

QByteArray recordJson(RecordSet& set)
{
    QByteArray out;
    // Without a current record the result is the JSON literal null, still with its line end.
    if (set.eof())
        return "null\n";
    row(out, set, 0);
    out += '\n';
    return out;
}

} // namespace brevant::cfdi
