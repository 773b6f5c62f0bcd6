#include "store/Actualizacion.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "store/Bitacora.h"
#include "store/LocalStore.h"

#include <QCoreApplication>

namespace brevant::store {
namespace {

void procesaMensajes()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Column names of a table as the database has them now; empty when the table cannot be read.
QStringList columnasDe(LocalStore& store, const QString& tabla)
{
    return store.columnasDe(tabla);
}

bool contiene(const QStringList& columnas, const QString& nombre)
{
    return columnas.contains(nombre, Qt::CaseInsensitive);
}

} // namespace

const QStringList& sentenciasActualizacion()
{
    static const QStringList s = {
        QStringLiteral("Alter table EmpresasIdIV add Usuariomail2 char(255)"),
        QStringLiteral("update EmpresasIdIV set Usuariomail2 = Usuariomail"),
        QStringLiteral("Alter table EmpresasIdIV drop Usuariomail"),
        QStringLiteral("Alter table EmpresasIdIV add Usuariomail char(255)"),
        QStringLiteral("update EmpresasIdIV set Usuariomail = Usuariomail2"),
        QStringLiteral("Alter table EmpresasIdIV drop Usuariomail2"),
        QStringLiteral("Alter table EmpresasIdIV add Email2 char(255)"),
        QStringLiteral("update EmpresasIdIV set Email2 = Email"),
        QStringLiteral("Alter table EmpresasIdIV drop Email"),
        QStringLiteral("Alter table EmpresasIdIV add Email char(255)"),
        QStringLiteral("update EmpresasIdIV set Email = Email2"),
        QStringLiteral("Alter table EmpresasIdIV drop Email2"),
        QStringLiteral("Alter table EmpresasIdIV add excel boolean"),
        QStringLiteral("Alter table EmpresasIdIV add EmpresaFTPC char(10)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add AsuntoMail char(255)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add paginas integer"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add DomicilioFiscal integer"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add Consulta blob(100)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add Impresora char(60)"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add IdDocuemnto2 char(20)"),
        QStringLiteral("update EmpresasDocumentosIdIV set IdDocuemnto2 = IdDocuemnto"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV drop IdDocuemnto"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV add IdDocuemnto char(20)"),
        QStringLiteral("update EmpresasDocumentosIdIV set IdDocuemnto = IdDocuemnto2"),
        QStringLiteral("Alter table EmpresasDocumentosIdIV drop IdDocuemnto2"),
    };
    return s;
}

bool EjecutaUpdate(LocalStore& store, RunLog& log, const QString& pUpdate)
{
    bool ok = true;
    try {
        store.ejecuta(pUpdate);
    } catch (const Error& e) {
        log.EscribeLog(e.message());
        ok = false;
    }
    procesaMensajes();
    return ok;
}

void ModificaEstructura(LocalStore& store, RunLog& log)
{
    for (Tabla t : {Tabla::Seguimiento, Tabla::Empresas, Tabla::Tipos}) {
        try {
            store.cierra(t);
        } catch (const Error& e) {
            log.EscribeLog(e.message());
        }
        procesaMensajes();
    }
    // A file that cannot be reached is said once here; its statements then fail one by one.
    for (const QString& f : store.adjuntaTodas())
        log.EscribeLog(f);
    // Another program may be writing the store: the shapes are read and changed only while it waits.
    try {
        store.iniciaTransaccion(true);
    } catch (const Error& e) {
        log.EscribeLog(QStringLiteral("No se ejecuta la actualizacion: ") + e.message());
        return;
    }
    // Only a table read and found in an earlier shape is changed; one that cannot be read is left alone.
    bool antigua[3] = {false, false, false};
    for (Tabla t : {Tabla::Empresas, Tabla::Tipos}) {
        try {
            antigua[int(t)] = store.antigua(t);
            if (!antigua[int(t)])
                log.EscribeLog(QStringLiteral("La tabla %1 ya tiene la estructura actual").arg(definicion(t).nombre));
        } catch (const Error& e) {
            log.EscribeLog(e.message());
        }
    }
    const auto tablaDe = [](const QString& sentencia) {
        return sentencia.contains(definicion(Tabla::Tipos).nombre, Qt::CaseInsensitive) ? Tabla::Tipos : Tabla::Empresas;
    };
    const QStringList& s = sentenciasActualizacion();
    // Widening groups: index of their first statement (six statements each) and the column they widen.
    const int inicios[3] = {0, 6, 19};
    int i = 0;
    while (i < s.size()) {
        if (!antigua[int(tablaDe(s[i]))]) {
            ++i;
            continue;
        }
        const Ampliacion* g = nullptr;
        for (int n = 0; n < 3; ++n)
            if (inicios[n] == i)
                g = &ampliaciones()[n];
        if (!g) {
            EjecutaUpdate(store, log, s[i]);
            ++i;
            continue;
        }
        const int fin = i + 5;
        const QString& tabla = definicion(g->tabla).nombre;
        const QString& columna = g->columna;
        const QString& temporal = g->temporal;
        bool punto = true;
        try {
            store.ejecuta(QStringLiteral("SAVEPOINT ampliacion"));
        } catch (const Error&) {
            punto = false;
        }
        // A temporary column left by an interrupted upgrade holds the values its column no longer has
        // (the column was dropped, or added again empty): bring them back before the copy goes out.
        const QStringList antes = columnasDe(store, tabla);
        if (contiene(antes, temporal) && contiene(antes, columna))
            EjecutaUpdate(store, log,
                          QStringLiteral("update %1 set %2 = %3 where (%2 is null or %2 = '') and %3 is not null")
                              .arg(tabla, columna, temporal));
        for (int k = i; k <= fin; ++k) {
            const bool ok = EjecutaUpdate(store, log, s[k]);
            if (ok || !s[k].startsWith(QLatin1String("update"), Qt::CaseInsensitive))
                continue;
            // A copy whose source column is not there has nothing to lose: the group goes on and leaves
            // the current shape. Any other failed copy stops the group, or a column would go without its values.
            const QString fuente = k == i + 1 ? columna : temporal;
            const QStringList ahora = columnasDe(store, tabla);
            if (!ahora.isEmpty() && !contiene(ahora, fuente))
                continue;
            if (punto) {
                try {
                    store.ejecuta(QStringLiteral("ROLLBACK TO ampliacion"));
                } catch (const Error& e) {
                    log.EscribeLog(e.message());
                }
            }
            log.EscribeLog(QStringLiteral("Se detiene la ampliacion: ") + s[k]);
            break;
        }
        if (punto) {
            try {
                store.ejecuta(QStringLiteral("RELEASE ampliacion"));
            } catch (const Error& e) {
                log.EscribeLog(e.message());
            }
        }
        i = fin + 1;
    }
    // The document ledger is new in the tracking file: added where that file holds the tracking table.
    if (!columnasDe(store, definicion(Tabla::Seguimiento).nombre).isEmpty()) {
        try {
            Bitacora bitacora(store);
            if (!bitacora.existe()) {
                bitacora.crea();
                log.EscribeLog(QStringLiteral("Se agrego la tabla %1").arg(Bitacora::nombreTabla()));
            }
        } catch (const Error& e) {
            log.EscribeLog(e.message());
        }
    }
    try {
        store.confirmaTransaccion();
    } catch (const Error& e) {
        log.EscribeLog(e.message());
    }
}

} // namespace brevant::store
