#pragma once
// What the parts of the AdminPAQ source share: the document query's calculated columns, the
// standard text in two parts and the connection error of a Qt SQL call. Not for use outside
// src/adminpaq.
#include "adminpaq/AdminPaq.h"
#include "core/Error.h"
#include "core/RecordSet.h"

#include <QSqlError>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace brevant::adminpaq {

// The five calculated columns of the document query, bound to the fields of one result: fills
// them in its current row from the row's own columns.
std::function<void(QueryRows&)> computeDocumentData(const RecordSet& shape);

// The standard document text as two queries with its parameters in the same order: the columns
// of the document's own tables (one row, unless it has several matching addresses) and those of
// its lines; each column's position in the standard text. With one document row, every row of the
// standard text is that row beside one row of the lines.
struct StandardSplit {
    SqlPositional header, lines;
    std::vector<int> headerColumns, lineColumns;
};
const StandardSplit& standardSplit();

// Read access to a query's inner state from within this folder.
struct QueryAdminPaqAccess {
    // Whether the last open read the standard text in its two parts.
    static bool readInParts(const TQueryAdminPaq& q) { return q.m_readInParts; }
    // False: the standard text runs as one query (to compare both ways).
    static void setSplitAllowed(TQueryAdminPaq& q, bool allowed) { q.m_splitAllowed = allowed; }
    // Runs between the two parts (to change the database there).
    static void setAfterDocumentRow(TQueryAdminPaq& q, std::function<void()> f) { q.m_afterDocumentRow = std::move(f); }
};

// A failed Qt SQL call as a database error with the driver's texts.
DbError sqlFailure(const QString& what, const QSqlError& e);

} // namespace brevant::adminpaq
