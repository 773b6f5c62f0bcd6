#pragma once
#include <QChar>
#include <QString>

namespace brevant::numwords {

// The amount in words with its currency and the cents as a fraction of 100, in capitals.
// language 10 uses currency10 / closing10, any other language currencyOther / closingOther.
QString CantidadConLetra(int language, const QString& currency10, const QString& currencyOther, long double amount,
                         const QString& closing10, const QString& closingOther);

// The amount as CantidadConLetra reads it: FormatFloat("0.00", amount, decimalSeparator).
QString formatAmount(long double amount, QChar decimalSeparator);

} // namespace brevant::numwords
