#pragma once
// The recipient list of a document from the customer's three AdminPAQ addresses.
#include <QString>

namespace brevant {

// Joined with ";": an empty text takes the next address whole, a non-empty one gets ";" and the
// address (so a, "", "" gives "a;;" and "", b, "" gives "b;").
inline QString recipientList(const QString& email1, const QString& email2, const QString& email3)
{
    QString r;
    for (const QString* a : {&email1, &email2, &email3}) {
        if (r.isEmpty())
            r = *a;
        else
            r += QLatin1Char(';') + *a;
    }
    return r;
}

} // namespace brevant
