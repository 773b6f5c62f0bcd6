#include "store/Actualizacion.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "store/LocalStore.h"

#include <QCoreApplication>

namespace brevant {
namespace {

void procesaMensajes()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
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
    const QStringList& s = sentenciasActualizacion();
    // Widening groups: first and last statement index (0-based).
    const int grupos[3][2] = {{0, 5}, {6, 11}, {19, 24}};
    int i = 0;
    while (i < s.size()) {
        int fin = -1;
        for (const auto& g : grupos)
            if (g[0] == i)
                fin = g[1];
        if (fin < 0) {
            EjecutaUpdate(store, log, s[i]);
            ++i;
            continue;
        }
        bool punto = true;
        try {
            store.ejecuta(QStringLiteral("SAVEPOINT ampliacion"));
        } catch (const Error&) {
            punto = false;
        }
        for (int k = i; k <= fin; ++k) {
            const bool ok = EjecutaUpdate(store, log, s[k]);
            if (!ok && s[k].startsWith(QLatin1String("update"), Qt::CaseInsensitive)) {
                // The copy failed: nothing of this group may be kept, or a column would go without its values.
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
}

} // namespace brevant
