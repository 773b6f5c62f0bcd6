// The SQL rewriter: ":name" parameters turned into positional markers.
#include "adminpaq/AdminPaq.h"

namespace brevant::adminpaq {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

bool SqlPositional::has(const QString& name) const
{
    for (const QString& n : order)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SqlPositional SqlPositional::from(const QString& sql)
{
    SqlPositional r;
    r.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            // A doubled quote needs no special case: 'it''s' is read as two adjacent literals and
            // copied unchanged. An unclosed quote takes the rest of the text.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n && sql[j] != close)
                ++j;
            r.text += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            r.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            r.text += sql.mid(i, j - i);
            // The character before the colon matters too: in "12:30" a name character precedes it,
            // and in "a::b" neither colon passes, so both texts stay as they are.
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1]) &&
                   (i == 0 || (!isNameChar(sql[i - 1]) && sql[i - 1] != QLatin1Char(':')))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // Each occurrence gets its own entry, so "a = :id OR b = :id" gives two markers and
            // the order id, id; the name is kept without its colon.
            r.order << sql.mid(i + 1, j - i - 1);
            r.text += QLatin1Char('?');
            i = j;
        } else {
            r.text += c;
            ++i;
        }
    }
    return r;
}

} // namespace brevant::adminpaq
