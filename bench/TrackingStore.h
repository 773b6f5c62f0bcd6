#pragma once
// A local store in a temporary folder whose tracking table already holds a number of rows: the
// table the tracking benchmarks write into. On a PostgreSQL server of the benchmark's own, when asked.
#include "core/Settings.h"
#include "store/LocalStore.h"
#include "store/Secrets.h"
#include "support/PgServer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brevant::bench {

// One private server for the whole benchmark program (127.0.0.1, an ephemeral port).
inline test::PgServer& server()
{
    static test::PgServer pg;
    return pg;
}

// The installation file's lines that put the store on a new database of that server ("" when it
// cannot start); the password sealed with the key beside the installation file.
inline QByteArray storeOnServer(const QString& installation)
{
    static int n = 0;
    test::PgServer& pg = server();
    const QString base = QStringLiteral("bench%1").arg(++n);
    if (!pg.error().isEmpty() || !pg.createDatabase(base).isEmpty())
        return {};
    store::Secrets s(QFileInfo(installation).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key"));
    return QStringLiteral("[Almacen]\nMotor=postgresql\nServidor=%1\nPuerto=%2\nBase=%3\nUsuario=%4\nPassword=%5\nsslmode=disable\n")
        .arg(test::PgServer::host())
        .arg(pg.port())
        .arg(base, pg.user(), s.seal(pg.password()))
        .toUtf8();
}

struct TrackingStore {
    QTemporaryDir dir;
    InstallationSettings inst{dir.filePath(QStringLiteral("instalacion.ini"))};
    std::unique_ptr<store::LocalStore> store;
    QString error;

    // rows rows of company empresa, documents named prefix + 0, 1, ...
    TrackingStore(int rows, int company, const QString& prefix, bool onServer = false)
    {
        const QString data = dir.filePath(QStringLiteral("datos"));
        if (onServer) {
            const QByteArray storeDir = storeOnServer(inst.path());
            if (storeDir.isEmpty()) {
                error = QStringLiteral("no PostgreSQL server: ") + server().error();
                return;
            }
            QFile f(inst.path());
            f.open(QIODevice::WriteOnly);
            f.write(storeDir);
        }
        store = std::make_unique<store::LocalStore>(inst, dir.filePath(QStringLiteral("clave.key")));
        store->setDataDirectory(data);
        store->create();
        store->open(store::Table::Tracking);
        store->execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < rows; ++i)
            store->execute(QStringLiteral("INSERT INTO DocumentosIdIv (Emprasidiv, Tipodoc, Documento, Total) "
                                          "VALUES (%1, 'Factura', '%2%3', 1.5)")
                               .arg(company)
                               .arg(prefix)
                               .arg(i));
        store->execute(QStringLiteral("COMMIT"));
    }
};

} // namespace brevant::bench
