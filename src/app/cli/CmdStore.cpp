// The local store from the command line: data directory, upgrade, companies, document types, tracking.
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "batch/DataModule.h"
#include "store/LocalStore.h"
#include "output/GridModel.h"
#include "output/Tracking.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {
namespace {

// The same eight asterisks replace a secret of any length, so a listing shows that one is set but
// neither its text nor its size.
const QString Hidden = QStringLiteral("********");

// A wrong field or value: one line on standard error, exit 2, nothing written.
struct InvalidValue : UsageError {
    using UsageError::UsageError;
};

// Runs the body and passes on its exit code. Only InvalidValue is caught: a plain UsageError or an
// Error goes on to the caller, so the type thrown inside the body decides whether the user gets
// this single line or the caller's handling.
template <typename F>
int oneLine(CliContext& ctx, const char* command, F&& body)
{
    try {
        return body();
    } catch (const InvalidValue& e) {
        // Normal output already buffered goes out first, so it comes before the error line when
        // both streams share a terminal.
        ctx.out.flush();
        ctx.err << "brevantinvoice " << command << ": " << e.message() << "\n";
        return 2;
    }
}


// Turns the typed text into a value of the column's type, or throws an InvalidValue naming the
// column, the expected form and the text. Empty text gives a null value for numbers, integers and
// dates, which is how such a field is cleared; for text columns it stays an empty string, and a
// Boolean refuses it.
QVariant convert(const ColumnDef& c, const QString& text)
{
    const auto bad = [&](const QString& como) {
        return InvalidValue(QStringLiteral("valor no válido para %1 (%2): %3").arg(c.name, como, text));
    };
    switch (c.type) {
    case FieldType::Alpha:
    case FieldType::Memo: return text;
    case FieldType::Boolean:
        // Only the letters T and F are taken, in either case; "1" or "true" falls through to the
        // error.
        if (text.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
            return false;
        throw bad(QStringLiteral("T o F"));
    case FieldType::Number:
    case FieldType::Moneda: {
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok)
            throw bad(QStringLiteral("número"));
        return d;
    }
    case FieldType::Integer: {
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        const int i = text.toInt(&ok);
        if (!ok)
            throw bad(QStringLiteral("entero"));
        return i;
    }
    case FieldType::Fecha: {
        if (text.isEmpty())
            return QVariant();
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            throw bad(QStringLiteral("fecha AAAA-MM-DD"));
        return d;
    }
    case FieldType::DateTime: {
        if (text.isEmpty())
            return QVariant();
        const QDateTime d = QDateTime::fromString(text, Qt::ISODate);
        if (!d.isValid())
            throw bad(QStringLiteral("fecha y hora AAAA-MM-DDTHH:MM:SS"));
        return d;
    }
    // Leaves the switch for the final throw, so a value for a column numbered by the store is
    // always refused.
    case FieldType::AutoIncrement: break;
    }
    throw bad(QStringLiteral("lo asigna el almacén"));
}

// FIELD=VALUE words; every word is checked before anything is written.
Row campos(const TableDef& d, const QStringList& words, const QStringList& forbidden = {})
{
    Row f;
    bool entryUsed = false;
    for (const QString& w : words) {
        // The split is at the first equals sign, so a value may contain more of them: CAMPO=a=b
        // assigns "a=b". A word without the sign gives -1 and one with no name gives 0, and both
        // are refused.
        const qsizetype eq = w.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw InvalidValue(QStringLiteral("se esperaba CAMPO=VALOR: %1").arg(w));
        const QString name = w.left(eq);
        const ColumnDef* c = d.field(name);
        if (!c)
            throw InvalidValue(QStringLiteral("campo desconocido en %1: %2").arg(d.name, name));
        // The forbidden list is compared without regard to case against the definition's spelling,
        // so typing the name in other capitals doesn't get past it.
        if (c->type == FieldType::AutoIncrement || forbidden.contains(c->name, Qt::CaseInsensitive))
            throw InvalidValue(QStringLiteral("el campo %1 no se puede asignar aquí").arg(c->name));
        QString text = w.mid(eq + 1);
        // A lone dash stands for standard input, which keeps the value itself off the command
        // line. The stream can be read to its end only once, hence the flag that refuses a second
        // dash. A value that really is a dash has to be sent through the input as well.
        if (text == QLatin1String("-")) {
            if (entryUsed)
                throw InvalidValue(QStringLiteral("solo un campo puede leerse de la entrada estándar"));
            entryUsed = true;
            text = readStandardInput();
        }
        // The key is the column's name from the definition, not the text typed, so later lookups
        // such as values.contains("Empresa") work whatever capitals the user chose.
        f.insert(c->name, convert(*c, text));
    }
    return f;
}

// The reverse of convert, used for listings: T or F, ISO dates, and an empty string for null. The
// null test comes first, and an empty secret also prints as empty, so an unset password can be
// told from a masked one.
QString text(const ColumnDef& c, const QVariant& v, bool mask)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (c.secret && mask)
        return v.toString().isEmpty() ? QString() : Hidden;
    switch (c.type) {
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case FieldType::Number:
    // Fifteen significant digits hide binary rounding noise and drop trailing zeros: 0.1 prints as
    // 0.1 and 1234.50 as 1234.5.
    case FieldType::Moneda: return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Fecha: return v.toDate().toString(Qt::ISODate);
    case FieldType::DateTime: return v.toDateTime().toString(Qt::ISODate);
    default: return v.toString();
    }
}

// Tab-separated (line breaks inside a value shown as \n), or CSV.
void print(QTextStream& out, const TableDef& d, const QList<Row>& rows, bool csv, const QString& mark = {},
             const std::optional<int>& markedId = std::nullopt)
{
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    QStringList cab;
    if (!mark.isEmpty())
        cab << mark;
    for (const ColumnDef& c : d.campos)
        cab << c.name;
    out << cab.join(sep) << "\n";
    for (const Row& f : rows) {
        QStringList cols;
        // The mark column gets a cell in every row, empty when the row isn't the marked one or no
        // id was passed, so that the columns stay under their headings.
        if (!mark.isEmpty())
            cols << (markedId && f.value(QStringLiteral("ID")).toInt() == *markedId ? QStringLiteral("*") : QString());
        for (const ColumnDef& c : d.campos) {
            QString t = text(c, f.value(c.name), true);
            if (csv) {
                t = csvField(t);
            } else {
                // The two-character line break must be replaced before the single one; otherwise
                // "a\r\nb" would keep a stray carriage return in front of the visible \n. Tabs
                // become spaces because a tab separates the columns here.
                t.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
                t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
                t.replace(QLatin1Char('\t'), QLatin1Char(' '));
            }
            cols << t;
        }
        out << cols.join(sep) << "\n";
    }
}

// Turns the store pointer, which may be null, into a reference or a readable Error, so the
// commands below can use the result without testing it again.
LocalStore& storeDir(TDataModuleBrevantInvoice& dm)
{
    if (!dm.store())
        throw Error(QStringLiteral("El almacén local no está disponible"));
    return *dm.store();
}

// The name travels as a parameter of the condition instead of being pasted into it, so quotes in a
// company name need no escaping. With several matches the first row returned is used, and with
// none the result is empty, which callers use both to refuse duplicates and to detect an unknown
// name.
std::optional<Row> companyByName(LocalStore& s, const QString& name)
{
    const QList<Row> f = s.rows(Table::Companies, QStringLiteral("Empresa = ?"), {name});
    if (f.isEmpty())
        return std::nullopt;
    return f.front();
}

} // namespace

// Creates, copies and configures stores through LocalStore objects of its own, built from the
// installation settings; it doesn't ask the data module for its store. The data module supplies
// the settings and receives the log lines.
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
    const QString verb = p[0];
    TDataModuleBrevantInvoice& dm = ctx.dataModule();
    const InstallationSettings& inst = dm.installation();
    if (verb == QLatin1String("servidor")) {
        // Up to eight words: the verb and the seven settings of the usage text. The verb alone
        // shows the current values, and anything after it is written.
        a.expectPositional(1, 8);
        if (p.size() == 1) {
            for (const auto& [name, value] : showServer(inst))
                ctx.out << name << "\t" << value << "\n";
            return 0;
        }
        writeServer(inst, settingsFromWords(p.mid(1)));
        return 0;
    }
    if (verb != QLatin1String("init") && verb != QLatin1String("copia"))
        throw UsageError(QStringLiteral("se esperaba init, copia o servidor, no %1").arg(verb));
    a.expectPositional(2, 2);
    // DESTINO: the word postgresql names the installation file's server; anything else is a data directory.
    const QString target = p[1];
    const bool server = target == QLatin1String("postgresql");
    if (verb == QLatin1String("init")) {
        if (!server) {
            LocalStore::createTables(target);
            dm.EscribeLog(QStringLiteral("Se crearon las tablas vacias en el directorio de datos ") + target);
            for (Table t : openingOrder())
                ctx.out << definition(t).name << "\t" << target << "/" << definition(t).file << "\n";
            return 0;
        }
        // The same installation settings serve both kinds of store, so the server has to be
        // switched on before create, or the tables would not be directed there.
        LocalStore s(inst);
        s.useServer(true);
        s.create();
        dm.EscribeLog(QStringLiteral("Se crearon las tablas vacias en ") + s.location());
        for (Table t : openingOrder())
            ctx.out << definition(t).name << "\t" << s.location() << "\n";
        return 0;
    }
    // The source is whatever store is in use now: the installation settings plus the configured
    // data directory. The destination gets a separate object, so both can be open during the copy.
    LocalStore source(inst);
    source.setDataDirectory(dm.settings().LeeRegistro(QStringLiteral("DirectorioDatos")));
    // Refuses to copy a store onto itself. When both ends are the server that is enough; when both
    // are directories their absolute paths are compared, so a relative path to the current
    // directory is recognised too. A directory going to the server, or the reverse, makes the
    // first comparison false and is allowed.
    if (server == source.onServer() && (server || QFileInfo(target).absoluteFilePath() ==
                                                        QFileInfo(source.dataDirectory()).absoluteFilePath()))
        throw Error(QStringLiteral("El almacén ya está en %1").arg(server ? source.location() : target));
    LocalStore s(inst);
    s.useServer(server);
    if (!server)
        s.setDataDirectory(target);
    s.copyOf(source);
    dm.EscribeLog(QStringLiteral("Se copio el almacen %1 a %2").arg(source.location(), s.location()));
    // The counts are read from the destination after the copy, so the listing reflects what
    // arrived there.
    for (Table t : openingOrder())
        ctx.out << definition(t).name << "\t" << s.rows(t).size() << "\n";
    return 0;
}

// Upgrades the structure before selecting the company and opening the tables, since both of those
// work on the upgraded tables. Trouble is collected along the way and raised at the end, after the
// report has been printed.
BREVANT_TEXT_COMMAND("actualiza-db", "actualiza-db", "runs the structure upgrade of the local tables, then the company selection")
{
    Args(ctx.args, {}).expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    LocalStore& s = storeDir(dm);
    const qsizetype before = dm.gLog().size();
    dm.ModificaEstructura();
    // Counts the log lines added by the upgrade alone, taken before the company selection can add
    // its own: 12 lines before and 15 after give 3. The lower bound of 0 covers a log that is
    // shorter afterwards.
    const qsizetype failures = std::max<qsizetype>(0, dm.gLog().size() - before);
    dm.SeleccionaEmpresa();
    QStringList unopened;
    for (Table t : openingOrder()) {
        // One table that fails to open doesn't stop the rest. Its message is logged and kept, so
        // the user sees the tables that did open before the joined error is thrown.
        try {
            s.open(t);
        } catch (const Error& e) {
            dm.EscribeLog(e.message());
            unopened << e.message();
        }
    }
    ctx.out << "Actualizacion ejecutada: " << failures << " lineas en el log\n";
    for (Table t : openingOrder())
        if (s.isOpen(t))
            ctx.out << definition(t).name << "\tactual\n";
    if (!unopened.isEmpty())
        throw Error(unopened.join(QStringLiteral("; ")));
    return 0;
}

// Works in two stages: the words are checked and converted first, and only then is the started
// data module requested. A wrong field or value therefore ends in oneLine with exit code 2 before
// the store is reached.
BREVANT_TEXT_COMMAND("empresa",
                "empresa list\nempresa add NAME [FIELD=VALUE ...]\nempresa set NAME FIELD=VALUE ...\nempresa selecciona NAME",
                "lists, adds, changes or selects companies (FIELD=- reads the value from standard input)")
{
    return oneLine(ctx, "empresa", [&]() -> int {
    Args a(ctx.args, {});
    const QStringList& p = a.positional();
    if (p.isEmpty())
        throw UsageError(QStringLiteral("falta list, add, set o selecciona"));
    const QString verb = p[0];
    Row values;
    if (verb == QLatin1String("list")) {
        a.expectPositional(1, 1);
    } else if (verb == QLatin1String("add")) {
        a.expectPositional(2, 1000);
        // The name of a new company is the word after the verb, so Empresa is refused as a field
        // here. With set it is allowed, and that is how a company is renamed.
        values = campos(companiesTable(), p.mid(2), {QStringLiteral("Empresa")});
    } else if (verb == QLatin1String("set")) {
        a.expectPositional(3, 1000);
        values = campos(companiesTable(), p.mid(2));
    } else if (verb == QLatin1String("selecciona")) {
        a.expectPositional(2, 2);
    } else {
        throw UsageError(QStringLiteral("se esperaba list, add, set o selecciona, no %1").arg(verb));
    }
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    LocalStore& s = storeDir(dm);
    if (verb == QLatin1String("list")) {
        // Adds an Activa column in front, with a star on the row whose ID is the active company's;
        // secret columns come out masked.
        print(ctx.out, companiesTable(), s.companies(), false, QStringLiteral("Activa"), s.activeCompanyId());
        return 0;
    }
    const QString name = p[1];
    if (verb == QLatin1String("add")) {
        if (companyByName(s, name))
            throw Error(QStringLiteral("Ya existe la empresa %1").arg(name));
        values.insert(QStringLiteral("Empresa"), name);
        const int id = s.addCompany(values);
        ctx.out << id << "\n";
        return 0;
    }
    // Both set and selecciona need an existing company, so the lookup is shared and an unknown
    // name stops either one before anything changes.
    const std::optional<Row> f = companyByName(s, name);
    if (!f)
        throw Error(QStringLiteral("No existe la empresa %1").arg(name));
    if (verb == QLatin1String("set")) {
        const int id = f->value(QStringLiteral("ID")).toInt();
        if (values.contains(QStringLiteral("Empresa"))) {
            // The new name is cut to 255 characters before the duplicate search, the same cut used
            // for the setting below. Comparing it with the current name first lets a company be
            // given the name it already has.
            const QString fresh = values.value(QStringLiteral("Empresa")).toString().left(255);
            if (fresh != name && companyByName(s, fresh))
                throw Error(QStringLiteral("Ya existe la empresa %1").arg(fresh));
        }
        s.modify(Table::Companies, id, values);
        // The active company is kept by name: a rename follows into the setting.
        if (values.contains(QStringLiteral("Empresa")) && s.activeCompanyId() == id)
            dm.settings().EscribeRegistro(QStringLiteral("Empresa"), values.value(QStringLiteral("Empresa")).toString().left(255));
        return 0;
    }
    // selecciona: through the company selection, answered with the name
    ctx.prompts.answerCompany = name;
    // The answer must be in place before this call, which takes the company's name from the
    // prompts instead of asking the user.
    dm.SeleccionaEmpresa();
    if (!dm.hasActiveCompany())
        throw Error(QStringLiteral("No se pudo seleccionar la empresa %1").arg(name));
    ctx.out << "Empresa activa: " << name << "\n";
    return 0;
    });
}

// Follows the same two stages as empresa, but every verb also needs an active company, because the
// types listed and changed are those of that company.
BREVANT_TEXT_COMMAND("tipo", "tipo list\ntipo add FIELD=VALUE ...\ntipo set ID FIELD=VALUE ...",
                "lists, adds or changes the document types of the active company")
{
    return oneLine(ctx, "tipo", [&]() -> int {
    Args a(ctx.args, {});
    const QStringList& p = a.positional();
    if (p.isEmpty())
        throw UsageError(QStringLiteral("falta list, add o set"));
    const QString verb = p[0];
    // The field is refused both when adding and when changing a type, so the command line can't
    // set it.
    const QStringList forbidden = {QStringLiteral("IDEMPRESASIdIv")};
    Row values;
    int id = 0;
    if (verb == QLatin1String("list")) {
        a.expectPositional(1, 1);
    } else if (verb == QLatin1String("add")) {
        a.expectPositional(2, 1000);
        values = campos(typesTable(), p.mid(1), forbidden);
    } else if (verb == QLatin1String("set")) {
        a.expectPositional(3, 1000);
        bool ok = false;
        // The ID is parsed before the store is requested. A bad one raises InvalidValue, so it
        // gives the one-line message, while an unknown verb raises a plain UsageError.
        id = p[1].toInt(&ok);
        if (!ok)
            throw InvalidValue(QStringLiteral("ID no válido: %1").arg(p[1]));
        values = campos(typesTable(), p.mid(2), forbidden);
    } else {
        throw UsageError(QStringLiteral("se esperaba list, add o set, no %1").arg(verb));
    }
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    LocalStore& s = storeDir(dm);
    // An unreadable table says why, rather than that no company is active.
    for (Table t : {Table::Companies, Table::Types})
        if (!s.isOpen(t))
            s.rows(t); // raises the open failure
    if (!dm.hasActiveCompany())
        throw Error(QStringLiteral("No hay empresa activa (brevantinvoice empresa selecciona NAME)"));
    if (verb == QLatin1String("list")) {
        print(ctx.out, typesTable(), s.activeTypes(), false);
        return 0;
    }
    if (verb == QLatin1String("add")) {
        ctx.out << s.addType(values) << "\n";
        return 0;
    }
    // The change below goes by ID alone. This test is what confines it to the types of the active
    // company, so it has to come first.
    if (!s.selectTypeById(id))
        throw Error(QStringLiteral("La empresa activa no tiene el tipo de documento %1").arg(id));
    s.modify(Table::Types, id, values);
    return 0;
    });
}

// With --excel the report goes to a file and only its absolute path is printed; --csv matters only
// for the plain listing, which prints the stored rows with all their fields.
BREVANT_TEXT_COMMAND("seguimiento", "seguimiento [--csv]\nseguimiento --excel FILE.xls|FILE.xlsx",
                "the tracking rows, all fields (tab-separated, or CSV); or the tracking report as a spreadsheet")
{
    Args a(ctx.args, {QStringLiteral("--csv"), QStringLiteral("--excel=")});
    a.expectPositional(0, 0);
    TDataModuleBrevantInvoice& dm = ctx.startedDataModule();
    if (a.has(QStringLiteral("--excel"))) {
        const QString file = a.value(QStringLiteral("--excel"));
        // Declared before the grid, which is given a plain pointer to it: locals are destroyed in
        // reverse order, so the record set outlives the grid that reads it.
        auto rows = dm.trackingRecordSet();
        output::GridModel grid;
        output::trackingColumns(grid, rows.get());
        grid.EnviaEcxel(file);
        ctx.out << QFileInfo(file).absoluteFilePath() << "\n";
        return 0;
    }
    print(ctx.out, trackingTable(), storeDir(dm).rows(Table::Tracking), a.has(QStringLiteral("--csv")));
    return 0;
}

} // namespace brevant
