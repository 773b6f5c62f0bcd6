#pragma once
// The demo company set up for the batch runs: a digital store, a source folder of CFDI files and
// three document types (FAC fiscal with prefix FA, NCR fiscal with prefix NC, REM not fiscal).
#include "support/DemoCompany.h"
#include "support/Peers.h"

namespace brevant::test {

class PgServer;

class BatchEnv {
public:
    DemoCompany demo;
    QString storeDir; // the company's digital store
    QString source;   // the fiscal types' source folder

    BatchEnv();
    // The store, the company (with companyFields) and its types; then extra commands. Empty when done.
    QString prepare(const QStringList& companyFields = {}, const QList<QStringList>& extra = {});
    // The prepared store moved to a new database `base` on pg and used there from now on, with a pass
    // waiting passWait ms for a company another pass holds. Empty when done.
    QString onServer(PgServer& pg, const QString& base, int passWait) const;
    // ID of the document type with this concept (after prepare).
    int type(const QString& conceptCode) const;

    // Commands run with the demo's variables and these (a private print scheduler, say).
    QProcessEnvironment extraEnv;
    QProcessEnvironment env() const;
    RunResult run(const QStringList& args) const { return runBrevant(args, env()); }
    // A demo CFDI file copied into the source folder, under another name when `como` is given.
    QString copy(const QString& demoFile, const QString& como = {}) const;
    // n invoices of series "FG" from folio `from` on: AdminPAQ rows cloned from FA 1001 and their CFDI
    // files FAG<folio>.xml in the source folder (the FAC type's prefix). Empty when done.
    QString generateInvoices(int n, int from = 1) const;
    // n delivery notes of series "RG" from folio `from` on, dated today: AdminPAQ rows cloned from RE 7.
    QString generaRemisiones(int n, int from = 1) const;
    // RE 7 dated today, so that the automatic process (three days back) takes it up; RE 8 stays old.
    QString todaysDeliveryNote() const;
    // File names in the digital store, sorted.
    QStringList inStore() const;
    // The run log's lines (each the message, a blank and the time) of the last command.
    QStringList log() const;
    // Index of the first log line from `from` on that starts with `start`; -1 when none.
    int logIndex(const QStringList& log, const QString& start, int from = 0) const;
    // Tracking rows, each its fields joined with "|" (Tipodoc|Documento|Axml|Apdf|Enviomail|CargaFTP
    // unless told), sorted; the whole CSV listing when campos is {"*"}.
    QStringList tracking(const QStringList& campos = {}) const;
};

} // namespace brevant::test
