#pragma once
// Real store files for the tests: current tables, old shapes, broken files.
#include "core/Prompts.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

namespace brevant::test {

// Runs statements on one SQLite file with a connection of its own.
inline void sqlEn(const QString& file, const QStringList& statements)
{
    const QString name = QStringLiteral("fixture-") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        for (const QString& s : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

inline QVariantList columna(const QString& file, const QString& sql)
{
    QVariantList out;
    const QString name = QStringLiteral("fixture-read-") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next())
                    out << q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// An old companies table: narrow Email (100), no excel, no EmpresaFTPC.
inline QString empresasAntiguas()
{
    return QStringLiteral(
        "CREATE TABLE EmpresasIdIV (ID INTEGER PRIMARY KEY AUTOINCREMENT, Empresa CHAR(255), Alias CHAR(30), Email CHAR(100), "
        "Usuariomail CHAR(100), Passwordmail CHAR(30), Servidorpop3 CHAR(50), Puertopop3 FLOAT, Autentificacion BOOLEAN, "
        "CCp CHAR(255), ALmacenDIgital CHAR(255), Impresora BOOLEAN, EnvioEMail BOOLEAN, SubeFTP BOOLEAN, SErvidorFTP CHAR(255), "
        "PuertoFTP FLOAT, EmpresaFTP FLOAT, Codigoftp CHAR(20), WEBService CHAR(255), MensajeMail CLOB, FormatoF CHAR(255), "
        "FormatoNota CHAR(255), FormatoNC CHAR(255), DocuemntoFactura FLOAT, DocumentoNota FLOAT, DocumentoNC FLOAT, "
        "UsuarioWS CHAR(50), Password CHAR(50))");
}

// An old document-type table: narrow IdDocuemnto (5), none of the later columns.
inline QString tiposAntiguos()
{
    return QStringLiteral(
        "CREATE TABLE EmpresasDocumentosIdIV (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDEMPRESASIdIv INTEGER, Documento CHAR(255), "
        "DocumentoDigital BOOLEAN, Formato CHAR(255), PrefijoXML CHAR(10), Directorio CHAR(255), MensajeEmail CLOB, "
        "IdDocuemnto CHAR(5))");
}

// Records what was asked and answers like an operator who cancels, unless told otherwise.
class GrabaPrompts : public HeadlessPrompts {
public:
    QStringList asked;
    QStringList proposals; // what each input box offered
    QStringList answers; // input-box answers, in order; then the proposal
    QStringList companies;
    QString inputBox(const QString& caption, const QString& /*prompt*/, const QString& proposal) override
    {
        asked << caption;
        proposals << proposal;
        return answers.isEmpty() ? proposal : answers.takeFirst();
    }
    int selectCompany(const QStringList& names) override
    {
        asked << QStringLiteral("Selecciona empresa activa");
        companies = names;
        return HeadlessPrompts::selectCompany(names);
    }
};

} // namespace brevant::test
