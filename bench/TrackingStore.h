#pragma once
// A local store in a temporary folder whose tracking table already holds a number of rows: the
// table the tracking benchmarks write into.
#include "core/Settings.h"
#include "store/LocalStore.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brevant::bench {

struct TrackingStore {
    QTemporaryDir dir;
    InstallationSettings inst{dir.filePath(QStringLiteral("instalacion.ini"))};
    std::unique_ptr<store::LocalStore> store;

    // rows rows of company empresa, documents named prefix + 0, 1, ...
    TrackingStore(int rows, int empresa, const QString& prefix)
    {
        const QString datos = dir.filePath(QStringLiteral("datos"));
        store::LocalStore::creaTablas(datos);
        store = std::make_unique<store::LocalStore>(inst, dir.filePath(QStringLiteral("clave.key")));
        store->setDataDirectory(datos);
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
