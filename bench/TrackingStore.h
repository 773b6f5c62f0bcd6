#pragma once
// A local store in a temporary folder whose tracking table already holds a number of rows: the
// table the tracking benchmarks write into. On a PostgreSQL server of the benchmark's own, when asked.
#include "core/Settings.h"
#include "store/LocalStore.h"
#include "store/Secretos.h"
#include "support/PgServer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brevant::bench {

// One private server for the whole benchmark program (127.0.0.1, an ephemeral port).
inline test::PgServer& servidor()
{
    static test::PgServer pg;
    return pg;
}

// The installation file's lines that put the store on a new database of that server ("" when it
// cannot start); the password sealed with the key beside the installation file.
inline QByteArray almacenEnServidor(const QString& instalacion)
{
    static int n = 0;
    test::PgServer& pg = servidor();
    const QString base = QStringLiteral("bench%1").arg(++n);
    if (!pg.error().isEmpty() || !pg.createDatabase(base).isEmpty())
        return {};
    store::Secretos s(QFileInfo(instalacion).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key"));
    return QStringLiteral("[Almacen]\nMotor=postgresql\nServidor=%1\nPuerto=%2\nBase=%3\nUsuario=%4\nPassword=%5\nsslmode=disable\n")
        .arg(test::PgServer::host())
        .arg(pg.port())
        .arg(base, pg.user(), s.cifra(pg.password()))
        .toUtf8();
}

struct TrackingStore {
    QTemporaryDir dir;
    InstallationSettings inst{dir.filePath(QStringLiteral("instalacion.ini"))};
    std::unique_ptr<store::LocalStore> store;
    QString error;

    // rows rows of company empresa, documents named prefix + 0, 1, ...
    TrackingStore(int rows, int empresa, const QString& prefix, bool enServidor = false)
    {
        const QString datos = dir.filePath(QStringLiteral("datos"));
        if (enServidor) {
            const QByteArray almacen = almacenEnServidor(inst.path());
            if (almacen.isEmpty()) {
                error = QStringLiteral("no PostgreSQL server: ") + servidor().error();
                return;
            }
            QFile f(inst.path());
            f.open(QIODevice::WriteOnly);
            f.write(almacen);
        }
        store = std::make_unique<store::LocalStore>(inst, dir.filePath(QStringLiteral("clave.key")));
        store->setDataDirectory(datos);
        store->crea();
        store->abre(store::Tabla::Seguimiento);
        store->ejecuta(QStringLiteral("BEGIN"));
        for (int i = 0; i < rows; ++i)
            store->ejecuta(QStringLiteral("INSERT INTO DocumentosIdIv (Emprasidiv, Tipodoc, Documento, Total) "
                                          "VALUES (%1, 'Factura', '%2%3', 1.5)")
                               .arg(empresa)
                               .arg(prefix)
                               .arg(i));
        store->ejecuta(QStringLiteral("COMMIT"));
    }
};

} // namespace brevant::bench
