// The local store from the command line: data directory, upgrade, companies, document types, tracking.
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "batch/DataModule.h"
#include "store/LocalStore.h"
#include "views/GridModel.h"
#include "views/Seguimiento.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {
namespace {

const QString Oculto = QStringLiteral("********");

// A wrong field or value: one line on standard error, exit 2, nothing written.
struct ValorInvalido : UsageError {
    using UsageError::UsageError;
};

template <typename F>
int unaLinea(CliContext& ctx, const char* comando, F&& cuerpo)
{
    try {
        return cuerpo();
    } catch (const ValorInvalido& e) {
        ctx.out.flush();
        ctx.err << "brevantinvoice " << comando << ": " << e.message() << "\n";
        return 2;
    }
}


QVariant convierte(const CampoDef& c, const QString& texto)
{
    const auto malo = [&](const QString& como) {
        return ValorInvalido(QStringLiteral("valor no válido para %1 (%2): %3").arg(c.nombre, como, texto));
    };
    switch (c.tipo) {
    case TipoCampo::Alfa:
    case TipoCampo::Memo: return texto;
    case TipoCampo::Logico:
        if (texto.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
            return true;
        if (texto.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
            return false;
        throw malo(QStringLiteral("T o F"));
    case TipoCampo::Numero:
    case TipoCampo::Moneda: {
        if (texto.isEmpty())
            return QVariant();
        bool ok = false;
        const double d = texto.toDouble(&ok);
        if (!ok)
            throw malo(QStringLiteral("número"));
        return d;
    }
    case TipoCampo::Entero: {
        if (texto.isEmpty())
            return QVariant();
        bool ok = false;
        const int i = texto.toInt(&ok);
        if (!ok)
            throw malo(QStringLiteral("entero"));
        return i;
    }
    case TipoCampo::Fecha: {
        if (texto.isEmpty())
            return QVariant();
        const QDate d = QDate::fromString(texto, Qt::ISODate);
        if (!d.isValid())
            throw malo(QStringLiteral("fecha AAAA-MM-DD"));
        return d;
    }
    case TipoCampo::FechaHora: {
        if (texto.isEmpty())
            return QVariant();
        const QDateTime d = QDateTime::fromString(texto, Qt::ISODate);
        if (!d.isValid())
            throw malo(QStringLiteral("fecha y hora AAAA-MM-DDTHH:MM:SS"));
        return d;
    }
    case TipoCampo::AutoIncremento: break;
    }
    throw malo(QStringLiteral("lo asigna el almacén"));
}

// FIELD=VALUE words; every word is checked before anything is written.
Fila campos(const TablaDef& d, const QStringList& words, const QStringList& prohibidos = {})
{
    Fila f;
    bool entradaUsada = false;
    for (const QString& w : words) {
        const qsizetype eq = w.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw ValorInvalido(QStringLiteral("se esperaba CAMPO=VALOR: %1").arg(w));
        const QString nombre = w.left(eq);
        const CampoDef* c = d.campo(nombre);
        if (!c)
            throw ValorInvalido(QStringLiteral("campo desconocido en %1: %2").arg(d.nombre, nombre));
        if (c->tipo == TipoCampo::AutoIncremento || prohibidos.contains(c->nombre, Qt::CaseInsensitive))
            throw ValorInvalido(QStringLiteral("el campo %1 no se puede asignar aquí").arg(c->nombre));
        QString texto = w.mid(eq + 1);
        if (texto == QLatin1String("-")) {
            if (entradaUsada)
                throw ValorInvalido(QStringLiteral("solo un campo puede leerse de la entrada estándar"));
            entradaUsada = true;
            texto = readStandardInput();
        }
        f.insert(c->nombre, convierte(*c, texto));
    }
    return f;
}

QString texto(const CampoDef& c, const QVariant& v, bool enmascara)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (c.secreto && enmascara)
        return v.toString().isEmpty() ? QString() : Oculto;
    switch (c.tipo) {
    case TipoCampo::Logico: return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case TipoCampo::Numero:
    case TipoCampo::Moneda: return QString::number(v.toDouble(), 'g', 15);
    case TipoCampo::Fecha: return v.toDate().toString(Qt::ISODate);
    case TipoCampo::FechaHora: return v.toDateTime().toString(Qt::ISODate);
    default: return v.toString();
    }
}

// Tab-separated (line breaks inside a value shown as \n), or CSV.
void imprime(QTextStream& out, const TablaDef& d, const QList<Fila>& filas, bool csv, const QString& marca = {},
             const std::optional<int>& idMarcado = std::nullopt)
{
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    QStringList cab;
    if (!marca.isEmpty())
        cab << marca;
    for (const CampoDef& c : d.campos)
        cab << c.nombre;
    out << cab.join(sep) << "\n";
    for (const Fila& f : filas) {
        QStringList cols;
        if (!marca.isEmpty())
            cols << (idMarcado && f.value(QStringLiteral("ID")).toInt() == *idMarcado ? QStringLiteral("*") : QString());
        for (const CampoDef& c : d.campos) {
            QString t = texto(c, f.value(c.nombre), true);
            if (csv) {
                t = csvField(t);
            } else {
                t.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
                t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
                t.replace(QLatin1Char('\t'), QLatin1Char(' '));
            }
            cols << t;
        }
        out << cols.join(sep) << "\n";
    }
}

LocalStore& almacen(TDataModuleBrevantInvoice& dm)
{
    if (!dm.store())
        throw Error(QStringLiteral("El almacén local no está disponible"));
    return *dm.store();
}

std::optional<Fila> empresaPorNombre(LocalStore& s, const QString& nombre)
{
    const QList<Fila> f = s.filas(Tabla::Empresas, QStringLiteral("Empresa = ?"), {nombre});
    if (f.isEmpty())
        return std::nullopt;
    return f.front();
}

} // namespace

BREVANT_TEXT_COMMAND("datos",
                "datos init DIR|postgresql\ndatos copia DIR|postgresql\ndatos servidor [motor=sqlite|postgresql] [servidor=HOST] "
                "[puerto=N] [base=NAME] [usuario=NAME] [password=-] [sslmode=MODE]\ndatos servidor",
                "creates the three empty current tables in DIR or on the installation file's server (never overwrites); copies "
                "the store to DIR or to the server with every row (refusing one with rows); sets or shows the server "
                "(password read from standard input, shown masked)")
{
    Args a(ctx.args, {});
    const QStringList& p = a.positional();
    if (p.isEmpty())
        throw UsageError(QStringLiteral("falta init, copia o servidor"));
    const QString verbo = p[0];
    TDataModuleBrevantInvoice& dm = ctx.dataModule();
    const InstallationSettings& inst = dm.instalacion();
    if (verbo == QLatin1String("servidor")) {
        a.expectPositional(1, 8);
        if (p.size() == 1) {
            for (const auto& [nombre, valor] : muestraServidor(inst))
                ctx.out << nombre << "\t" << valor << "\n";
            return 0;
        }
        escribeServidor(inst, settingsFromWords(p.mid(1)));
        return 0;
    }
    if (verbo != QLatin1String("init") && verbo != QLatin1String("copia"))
        throw UsageError(QStringLiteral("se esperaba init, copia o servidor, no %1").arg(verbo));
    a.expectPositional(2, 2);
    // DESTINO: the word postgresql names the installation file's server; anything else is a data directory.
    const QString destino = p[1];
    const bool servidor = destino == QLatin1String("postgresql");
    if (verbo == QLatin1String("init")) {
        if (!servidor) {
            LocalStore::creaTablas(destino);
            dm.EscribeLog(QStringLiteral("Se crearon las tablas vacias en el directorio de datos ") + destino);
            for (Tabla t : ordenApertura())
                ctx.out << definicion(t).nombre << "\t" << destino << "/" << definicion(t).archivo << "\n";
            return 0;
        }
        LocalStore s(inst);
        s.usaServidor(true);
        s.crea();
        dm.EscribeLog(QStringLiteral("Se crearon las tablas vacias en ") + s.ubicacion());
        for (Tabla t : ordenApertura())
            ctx.out << definicion(t).nombre << "\t" << s.ubicacion() << "\n";
        return 0;
    }
    LocalStore origen(inst);
    origen.setDataDirectory(dm.settings().LeeRegistro(QStringLiteral("DirectorioDatos")));
    if (servidor == origen.enServidor() && (servidor || QFileInfo(destino).absoluteFilePath() ==
                                                        QFileInfo(origen.dataDirectory()).absoluteFilePath()))
        throw Error(QStringLiteral("El almacén ya está en %1").arg(servidor ? origen.ubicacion() : destino));
    LocalStore s(inst);
    s.usaServidor(servidor);
    if (!servidor)
        s.setDataDirectory(destino);
    s.copiaDe(origen);
    dm.EscribeLog(QStringLiteral("Se copio el almacen %1 a %2").arg(origen.ubicacion(), s.ubicacion()));
    for (Tabla t : ordenApertura())
        ctx.out << definicion(t).nombre << "\t" << s.filas(t).size() << "\n";
    return 0;
}

BREVANT_TEXT_COMMAND("actualiza-db", "actualiza-db", "runs the structure upgrade of the local tables, then the company selection")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    LocalStore& s = almacen(dm);
    const qsizetype antes = dm.gLog().size();
    dm.ModificaEstructura();
    const qsizetype fallas = std::max<qsizetype>(0, dm.gLog().size() - antes);
    dm.SeleccionaEmpresa();
    QStringList sinAbrir;
    for (Tabla t : ordenApertura()) {
        try {
            s.abre(t);
        } catch (const Error& e) {
            dm.EscribeLog(e.message());
            sinAbrir << e.message();
        }
    }
    ctx.out << "Actualizacion ejecutada: " << fallas << " lineas en el log\n";
    for (Tabla t : ordenApertura())
        if (s.abierta(t))
            ctx.out << definicion(t).nombre << "\tactual\n";
    if (!sinAbrir.isEmpty())
        throw Error(sinAbrir.join(QStringLiteral("; ")));
    return 0;
}

BREVANT_TEXT_COMMAND("empresa",
                "empresa list\nempresa add NAME [FIELD=VALUE ...]\nempresa set NAME FIELD=VALUE ...\nempresa selecciona NAME",
                "lists, adds, changes or selects companies (FIELD=- reads the value from standard input)")
{
    return unaLinea(ctx, "empresa", [&]() -> int {
    Args a(ctx.args, {});
    const QStringList& p = a.positional();
    if (p.isEmpty())
        throw UsageError(QStringLiteral("falta list, add, set o selecciona"));
    const QString verbo = p[0];
    Fila valores;
    if (verbo == QLatin1String("list")) {
        a.expectPositional(1, 1);
    } else if (verbo == QLatin1String("add")) {
        a.expectPositional(2, 1000);
        valores = campos(tablaEmpresas(), p.mid(2), {QStringLiteral("Empresa")});
    } else if (verbo == QLatin1String("set")) {
        a.expectPositional(3, 1000);
        valores = campos(tablaEmpresas(), p.mid(2));
    } else if (verbo == QLatin1String("selecciona")) {
        a.expectPositional(2, 2);
    } else {
        throw UsageError(QStringLiteral("se esperaba list, add, set o selecciona, no %1").arg(verbo));
    }
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    LocalStore& s = almacen(dm);
    if (verbo == QLatin1String("list")) {
        imprime(ctx.out, tablaEmpresas(), s.empresas(), false, QStringLiteral("Activa"), s.idEmpresaActiva());
        return 0;
    }
    const QString nombre = p[1];
    if (verbo == QLatin1String("add")) {
        if (empresaPorNombre(s, nombre))
            throw Error(QStringLiteral("Ya existe la empresa %1").arg(nombre));
        valores.insert(QStringLiteral("Empresa"), nombre);
        const int id = s.agregaEmpresa(valores);
        ctx.out << id << "\n";
        return 0;
    }
    const std::optional<Fila> f = empresaPorNombre(s, nombre);
    if (!f)
        throw Error(QStringLiteral("No existe la empresa %1").arg(nombre));
    if (verbo == QLatin1String("set")) {
        const int id = f->value(QStringLiteral("ID")).toInt();
        if (valores.contains(QStringLiteral("Empresa"))) {
            const QString nuevo = valores.value(QStringLiteral("Empresa")).toString().left(255);
            if (nuevo != nombre && empresaPorNombre(s, nuevo))
                throw Error(QStringLiteral("Ya existe la empresa %1").arg(nuevo));
        }
        s.modifica(Tabla::Empresas, id, valores);
        // The active company is kept by name: a rename follows into the setting.
        if (valores.contains(QStringLiteral("Empresa")) && s.idEmpresaActiva() == id)
            dm.settings().EscribeRegistro(QStringLiteral("Empresa"), valores.value(QStringLiteral("Empresa")).toString().left(255));
        return 0;
    }
    // selecciona: through the company selection, answered with the name
    ctx.prompts.answerCompany = nombre;
    dm.SeleccionaEmpresa();
    if (!dm.hayEmpresaActiva())
        throw Error(QStringLiteral("No se pudo seleccionar la empresa %1").arg(nombre));
    ctx.out << "Empresa activa: " << nombre << "\n";
    return 0;
    });
}

BREVANT_TEXT_COMMAND("tipo", "tipo list\ntipo add FIELD=VALUE ...\ntipo set ID FIELD=VALUE ...",
                "lists, adds or changes the document types of the active company")
{
    return unaLinea(ctx, "tipo", [&]() -> int {
    Args a(ctx.args, {});
    const QStringList& p = a.positional();
    if (p.isEmpty())
        throw UsageError(QStringLiteral("falta list, add o set"));
    const QString verbo = p[0];
    const QStringList prohibidos = {QStringLiteral("IDEMPRESASIdIv")};
    Fila valores;
    int id = 0;
    if (verbo == QLatin1String("list")) {
        a.expectPositional(1, 1);
    } else if (verbo == QLatin1String("add")) {
        a.expectPositional(2, 1000);
        valores = campos(tablaTipos(), p.mid(1), prohibidos);
    } else if (verbo == QLatin1String("set")) {
        a.expectPositional(3, 1000);
        bool ok = false;
        id = p[1].toInt(&ok);
        if (!ok)
            throw ValorInvalido(QStringLiteral("ID no válido: %1").arg(p[1]));
        valores = campos(tablaTipos(), p.mid(2), prohibidos);
    } else {
        throw UsageError(QStringLiteral("se esperaba list, add o set, no %1").arg(verbo));
    }
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    LocalStore& s = almacen(dm);
    // An unreadable table says why, rather than that no company is active.
    for (Tabla t : {Tabla::Empresas, Tabla::Tipos})
        if (!s.abierta(t))
            s.filas(t); // raises the open failure
    if (!dm.hayEmpresaActiva())
        throw Error(QStringLiteral("No hay empresa activa (brevantinvoice empresa selecciona NAME)"));
    if (verbo == QLatin1String("list")) {
        imprime(ctx.out, tablaTipos(), s.tiposActivos(), false);
        return 0;
    }
    if (verbo == QLatin1String("add")) {
        ctx.out << s.agregaTipo(valores) << "\n";
        return 0;
    }
    if (!s.seleccionaTipoPorId(id))
        throw Error(QStringLiteral("La empresa activa no tiene el tipo de documento %1").arg(id));
    s.modifica(Tabla::Tipos, id, valores);
    return 0;
    });
}

BREVANT_TEXT_COMMAND("seguimiento", "seguimiento [--csv]\nseguimiento --excel FILE.xls|FILE.xlsx",
                "the tracking rows, all fields (tab-separated, or CSV); or the tracking report as a spreadsheet")
{
    Args a(ctx.args, {QStringLiteral("--csv"), QStringLiteral("--excel=")});
    a.expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    if (a.has(QStringLiteral("--excel"))) {
        const QString file = a.value(QStringLiteral("--excel"));
        auto rows = dm.seguimientoRecordSet();
        views::GridModel grid;
        views::columnasSeguimiento(grid, rows.get());
        grid.EnviaEcxel(file);
        ctx.out << QFileInfo(file).absoluteFilePath() << "\n";
        return 0;
    }
    imprime(ctx.out, tablaSeguimiento(), almacen(dm).filas(Tabla::Seguimiento), a.has(QStringLiteral("--csv")));
    return 0;
}

} // namespace brevant
