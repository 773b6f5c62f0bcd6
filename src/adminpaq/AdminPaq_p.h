#pragma once
// What the parts of the AdminPAQ source share: the document query's calculated columns and the
// connection error of a Qt SQL call. Not for use outside src/adminpaq.
#include "core/Error.h"
#include "core/RecordSet.h"

#include <QSqlError>
#include <QString>

namespace brevant::adminpaq {

// Fills the five calculated columns of the document query's current row from its own columns.
void calculaDatosDocumentos(MemoryRecordSet& rows);

// A failed Qt SQL call as a database error with the driver's texts.
DbError sqlFailure(const QString& what, const QSqlError& e);

} // namespace brevant::adminpaq
