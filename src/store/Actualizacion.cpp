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

namespace {

// Runs one step whose failure is only logged.
template <typename F>
void registraFallo(RunLog& log, F&& paso)
{
    try {
        paso();
    } catch (const Error& e) {
        log.EscribeLog(e.message());
    }
}

void cierraTablas(LocalStore& store, RunLog& log)
{
    for (Tabla t : {Tabla::Seguimiento, Tabla::Empresas, Tabla::Tipos}) {
        registraFallo(log, [&] { store.cierra(t); });
        procesaMensajes();
    }
}

// Per table, whether it was read and found in an earlier shape: only such a table is changed; one
// that cannot be read is left alone.
struct TablasAntiguas {
    bool antigua[3] = {false, false, false};
    bool de(const QString& sentencia) const
    {
        const bool tipos = sentencia.contains(definicion(Tabla::Tipos).nombre, Qt::CaseInsensitive);
        return antigua[int(tipos ? Tabla::Tipos : Tabla::Empresas)];
    }
};

TablasAntiguas leeTablasAntiguas(LocalStore& store, RunLog& log)
{
    TablasAntiguas out;
    for (Tabla t : {Tabla::Empresas, Tabla::Tipos})
        registraFallo(log, [&] {
            out.antigua[int(t)] = store.antigua(t);
            if (!out.antigua[int(t)])
                log.EscribeLog(QStringLiteral("La tabla %1 ya tiene la estructura actual").arg(definicion(t).nombre));
        });
    return out;
}

// The widening group whose first statement is statement i; null when i starts none. Each group is
// six statements.
const Ampliacion* ampliacionEn(int i)
{
    const int inicios[3] = {0, 6, 19};
    for (int n = 0; n < 3; ++n)
        if (inicios[n] == i)
            return &ampliaciones()[n];
    return nullptr;
}
constexpr int SentenciasAmpliacion = 6;

// Runs the six statements of a widening group from statement i, in one savepoint when the store has them.
void ejecutaAmpliacion(LocalStore& store, RunLog& log, const Ampliacion& g, int i)
{
    const QStringList& s = sentenciasActualizacion();
    const QString& tabla = definicion(g.tabla).nombre;
    bool punto = true;
    try {
        store.ejecuta(QStringLiteral("SAVEPOINT ampliacion"));
    } catch (const Error&) {
        punto = false;
    }
    // A temporary column left by an interrupted upgrade holds the values its column no longer has
    // (the column was dropped, or added again empty): bring them back before the copy goes out.
    const QStringList antes = columnasDe(store, tabla);
    if (contiene(antes, g.temporal) && contiene(antes, g.columna))
        EjecutaUpdate(store, log,
                      QStringLiteral("update %1 set %2 = %3 where (%2 is null or %2 = '') and %3 is not null")
                          .arg(tabla, g.columna, g.temporal));
    for (int k = i; k < i + SentenciasAmpliacion; ++k) {
        const bool ok = EjecutaUpdate(store, log, s[k]);
        if (ok || !s[k].startsWith(QLatin1String("update"), Qt::CaseInsensitive))
            continue;
        // A copy whose source column is not there has nothing to lose: the group goes on and leaves
        // the current shape. Any other failed copy stops the group, or a column would go without its values.
        const QString fuente = k == i + 1 ? g.columna : g.temporal;
        const QStringList ahora = columnasDe(store, tabla);
        if (!ahora.isEmpty() && !contiene(ahora, fuente))
            continue;
        if (punto)
            registraFallo(log, [&] { store.ejecuta(QStringLiteral("ROLLBACK TO ampliacion")); });
        log.EscribeLog(QStringLiteral("Se detiene la ampliacion: ") + s[k]);
        break;
    }
    if (punto)
        registraFallo(log, [&] { store.ejecuta(QStringLiteral("RELEASE ampliacion")); });
}

// The document ledger is new in the tracking file: added where that file holds the tracking table.
void agregaBitacora(LocalStore& store, RunLog& log)
{
    if (columnasDe(store, definicion(Tabla::Seguimiento).nombre).isEmpty())
        return;
    registraFallo(log, [&] {
        Bitacora bitacora(store);
        if (!bitacora.existe()) {
            bitacora.crea();
            log.EscribeLog(QStringLiteral("Se agrego la tabla %1").arg(Bitacora::nombreTabla()));
        }
    });
}

} // namespace

void ModificaEstructura(LocalStore& store, RunLog& log)
{
    cierraTablas(store, log);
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
    const TablasAntiguas antiguas = leeTablasAntiguas(store, log);
    const QStringList& s = sentenciasActualizacion();
    for (int i = 0; i < s.size();) {
        if (!antiguas.de(s[i])) {
            ++i;
        } else if (const Ampliacion* g = ampliacionEn(i)) {
            ejecutaAmpliacion(store, log, *g, i);
            i += SentenciasAmpliacion;
        } else {
            EjecutaUpdate(store, log, s[i]);
            ++i;
        }
    }
    agregaBitacora(store, log);
    registraFallo(log, [&] { store.confirmaTransaccion(); });
}

} // namespace brevant::store
