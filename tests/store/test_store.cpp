// The local store in process: start-up order, structure check, upgrade, selection, defaults, secrets.
// Runs on SQLite, and again on PostgreSQL with BREVANT_PRUEBA_MOTOR=postgresql (see StoreFixture.h).
#include "StoreFixture.h"

#include "core/Error.h"
#include "core/Settings.h"
#include "batch/DataModule.h"
#include "store/Actualizacion.h"
#include "store/Bitacora.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace brevant::store;

using namespace brevant;
using namespace brevant::test;

namespace {

struct Entorno {
    Sandbox box;
    QString datos = box.file(QStringLiteral("datos"));
    mutable AlmacenPrueba a{box, datos};
    Entorno()
    {
        box.applyToProcess();
        qunsetenv("BREVANT_CLAVE");
        instala("EsperaBloqueo=300\n",
                "[Correo]\nRemitente=facturas@vendedor.invalid\nServidorSMTP=smtp.vendedor.invalid\n"
                "[Servicio]\nHost=ws.vendedor.invalid\n");
    }
    void instala(const QByteArray& almacen, const QByteArray& otros = {}) const
    {
        writeFile(box.installationFile(), otros + a.almacen(almacen));
    }
    // The current tables, empty, where the installation points.
    void creaTablas() const
    {
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(datos);
        s.crea();
    }
    void configura() const
    {
        SettingsStore s;
        s.EscribeRegistro(QStringLiteral("DirectorioDatos"), datos);
        s.EscribeRegistro(QStringLiteral("xtrFile"), box.file(QStringLiteral("t.xtr")));
    }
    QString archivo(Tabla t) const { return QDir(datos).filePath(definicion(t).archivo); }
    bool servidor() const { return a.servidor(); }
    int cuentaLineas(const TDataModuleBrevantInvoice& dm, const QString& parte) const
    {
        int n = 0;
        for (const QString& l : dm.gLog().lines())
            n += l.contains(parte) ? 1 : 0;
        return n;
    }
};

// A trigger that refuses every `operacion` on the companies table with `mensaje`, on the server.
QStringList rechazo(const char* nombre, const char* operacion, const char* mensaje)
{
    return {QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%2'; END $$")
                .arg(QLatin1String(nombre), QLatin1String(mensaje)),
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON EmpresasIdIV FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(QLatin1String(nombre), QLatin1String(operacion))};
}

} // namespace

// A data module started on a configured sandbox, with its store (members start in this order).
class StoreIniciado : public ::testing::Test {
protected:
    Entorno e;
    const bool configurado = (e.configura(), true);
    GrabaPrompts p;
    TDataModuleBrevantInvoice dm{p};
    const bool iniciado = (dm.start(), true);
    LocalStore& s = *dm.store();
};

TEST(Store, FirstStartAsksInOrderCreatesEmptyTablesAndLogsIt)
{
    Entorno e;
    GrabaPrompts p;
    // The data directory typed without a trailing separator; with the tables on a server there is no
    // folder of the store to ask for, only the transformation file.
    if (!e.servidor())
        p.answers = {e.datos};
    {
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        const QString programa = QCoreApplication::applicationDirPath() + QDir::separator();
        if (e.servidor()) {
            EXPECT_EQ(p.asked, (QStringList{QStringLiteral("Archivo de configuracion "), QStringLiteral("Selecciona empresa activa")}));
            EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("DirectorioDatos")), QString());
            EXPECT_FALSE(QFileInfo::exists(e.datos));
            EXPECT_FALSE(QFileInfo::exists(programa + QStringLiteral("Datos")));
        } else {
            EXPECT_EQ(p.asked, (QStringList{QStringLiteral("Directorio datos "), QStringLiteral("Archivo de configuracion "),
                                            QStringLiteral("Selecciona empresa activa")}));
            // Proposed beside the program: "Datos" and "Transformation.xtr", as existing installations have them.
            EXPECT_EQ(p.proposals, (QStringList{programa + QStringLiteral("Datos"), programa + QStringLiteral("Transformation.xtr")}));
            EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("DirectorioDatos")), e.datos);
        }
        EXPECT_TRUE(dm.settings().LeeRegistro(QStringLiteral("xtrFile")).endsWith(QStringLiteral("Transformation.xtr")));
        EXPECT_EQ(e.cuentaLineas(dm, QStringLiteral("Se crearon las tablas vacias")), 1);
        EXPECT_EQ(dm.gContador(), 0);
        for (Tabla t : ordenApertura()) {
            EXPECT_TRUE(dm.store()->abierta(t));
            EXPECT_TRUE(e.a.existe(t));
        }
        EXPECT_FALSE(dm.hayEmpresaActiva());
        EXPECT_TRUE(dm.empresaValor(QStringLiteral("Empresa")).isNull());
        dm.store()->agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("A")}});
    }
    // Second start: nothing asked but the selection, nothing recreated, the row is still there.
    GrabaPrompts p2;
    TDataModuleBrevantInvoice dm(p2);
    dm.start();
    EXPECT_EQ(p2.asked, QStringList{QStringLiteral("Selecciona empresa activa")});
    EXPECT_EQ(e.cuentaLineas(dm, QStringLiteral("Se crearon")), 0);
    EXPECT_EQ(dm.empresaValor(QStringLiteral("empresa")).toString(), QStringLiteral("A"));
}

TEST(Store, CreaTablasNeverOverwrites)
{
    Entorno e;
    e.creaTablas();
    e.a.sql(Tabla::Empresas, {QStringLiteral("INSERT INTO EmpresasIdIV (Empresa) VALUES ('X')")});
    EXPECT_THROW(e.creaTablas(), Error);
    e.a.quita(Tabla::Tipos);
    EXPECT_THROW(e.creaTablas(), Error); // one existing table is enough to refuse
    EXPECT_FALSE(e.a.existe(Tabla::Tipos));
    EXPECT_EQ(e.a.columna(Tabla::Empresas, QStringLiteral("SELECT Empresa FROM EmpresasIdIV")).size(), 1);
}

TEST(Store, StructureCheckedByNameTypeAndWidth)
{
    struct Caso {
        const char* cambio; // applied to a copy of the current companies table
        const char* espera; // in the refusal; empty: accepted
    };
    const Caso casos[] = {
        {"", ""},
        // Column order may differ after an upgrade; names compare without case.
        {"ALTER TABLE EmpresasIdIV DROP COLUMN excel; ALTER TABLE EmpresasIdIV ADD EXCEL boolean", ""},
        {"ALTER TABLE EmpresasIdIV DROP COLUMN Email; ALTER TABLE EmpresasIdIV ADD Email char(100)", "Email es alfa 100"},
        {"ALTER TABLE EmpresasIdIV DROP COLUMN Puertopop3; ALTER TABLE EmpresasIdIV ADD Puertopop3 char(5)", "Puertopop3"},
        {"ALTER TABLE EmpresasIdIV DROP COLUMN EmpresaFTPC", "falta el campo EmpresaFTPC"},
        {"ALTER TABLE EmpresasIdIV ADD Extra char(5)", ""}, // a column someone added is ignored
        {"ALTER TABLE EmpresasIdIV ADD Usuariomail2 char(255)", "columna temporal Usuariomail2"},
    };
    for (const Caso& c : casos) {
        Entorno e;
        e.creaTablas();
        if (*c.cambio)
            e.a.sql(Tabla::Empresas, QString::fromLatin1(c.cambio).split(QStringLiteral("; ")));
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(e.datos);
        if (!*c.espera) {
            EXPECT_NO_THROW(s.abre(Tabla::Empresas)) << c.cambio;
            continue;
        }
        try {
            s.abre(Tabla::Empresas);
            ADD_FAILURE() << "accepted: " << c.cambio;
        } catch (const DbError& err) {
            EXPECT_TRUE(err.message().contains(QLatin1String(c.espera))) << err.message().toStdString();
        }
        EXPECT_FALSE(s.abierta(Tabla::Empresas));
    }
}

TEST(Store, UpgradeWidensOldShapesAndKeepsData)
{
    Entorno e;
    e.creaTablas();
    e.a.quita(Tabla::Empresas);
    e.a.quita(Tabla::Tipos);
    const QString largo = QString(90, QLatin1Char('m')) + QStringLiteral("@x.invalid");
    e.a.sql(Tabla::Empresas,
          {empresasAntiguas(),
           QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Usuariomail) VALUES ('A', '%1', 'ua')").arg(largo),
           QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Usuariomail) VALUES ('B', 'b@x.invalid', 'ub')")});
    e.a.sql(Tabla::Tipos,
            {tiposAntiguos(), QStringLiteral("INSERT INTO EmpresasDocumentosIdIV (IDEMPRESASIdIv, Documento, IdDocuemnto) "
                                             "VALUES (1, 'Factura', 'FAC')")});
    e.configura();
    SettingsStore().EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("A"));

    GrabaPrompts p;
    TDataModuleBrevantInvoice dm(p);
    dm.start();
    EXPECT_EQ(dm.gContador(), 1); // first open refused, upgraded, second open accepted
    for (Tabla t : ordenApertura())
        EXPECT_TRUE(dm.store()->abierta(t)) << dm.store()->ultimoError(t).toStdString();
    EXPECT_TRUE(p.asked.isEmpty());
    EXPECT_EQ(dm.empresaValor(QStringLiteral("Email")).toString(), largo);
    EXPECT_EQ(dm.empresaValor(QStringLiteral("Usuariomail")).toString(), QStringLiteral("ua"));
    EXPECT_FALSE(dm.empresaValor(QStringLiteral("excel")).toBool());
    EXPECT_EQ(dm.tipoValor(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("FAC"));
    // The widened columns take their full width now.
    const QString ancho(255, QLatin1Char('e'));
    dm.store()->modifica(Tabla::Empresas, 2, {{QStringLiteral("Email"), ancho + QStringLiteral("zz")}});
    EXPECT_EQ(dm.store()->fila(Tabla::Empresas, 2)->value(QStringLiteral("Email")).toString(), ancho);
    EXPECT_TRUE(dm.seleccionaTipoPorConcepto(QStringLiteral("FAC")));
    const int id = dm.store()->agregaTipo({{QStringLiteral("IdDocuemnto"), QStringLiteral("NOTACRED_LARGA_20CHARS")}});
    EXPECT_EQ(dm.store()->fila(Tabla::Tipos, id)->value(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("NOTACRED_LARGA_20CHA"));
}

TEST_F(StoreIniciado, UpgradeLeavesCurrentTablesAlone)
{
    s.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("A")}, {QStringLiteral("Email"), QStringLiteral("a@x.invalid")},
                     {QStringLiteral("Usuariomail"), QStringLiteral("ua")}, {QStringLiteral("EmpresaFTPC"), QStringLiteral("7")}});
    ASSERT_TRUE(s.localizaEmpresa(QStringLiteral("A")));
    s.agregaTipo({{QStringLiteral("IdDocuemnto"), QStringLiteral("FAC")}, {QStringLiteral("Consulta"), QStringLiteral("select 1")}});
    const qsizetype antes = dm.gLog().size();
    dm.ModificaEstructura();
    // Read under the lock, found current, not touched: no column dropped and added again on a live store.
    EXPECT_EQ(dm.gLog().lines().mid(antes).join(QLatin1Char('\n')).count(QStringLiteral("ya tiene la estructura actual")), 2);
    EXPECT_EQ(dm.gLog().size() - antes, 2);
    for (Tabla t : ordenApertura())
        EXPECT_FALSE(s.abierta(t)); // the upgrade leaves them closed
    dm.AbreTablas();
    ASSERT_TRUE(s.localizaEmpresa(QStringLiteral("A")));
    EXPECT_EQ(dm.empresaValor(QStringLiteral("Email")).toString(), QStringLiteral("a@x.invalid"));
    EXPECT_EQ(dm.empresaValor(QStringLiteral("Usuariomail")).toString(), QStringLiteral("ua"));
    EXPECT_EQ(dm.empresaValor(QStringLiteral("EmpresaFTPC")).toString(), QStringLiteral("7"));
    EXPECT_EQ(dm.tipoValor(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("FAC"));
    EXPECT_EQ(dm.tipoValor(QStringLiteral("Consulta")).toString(), QStringLiteral("select 1"));
}

TEST(Store, UpgradeFinishesInterruptedAndPartialShapesKeepingValues)
{
    struct Caso {
        const char* nombre;
        Tabla tabla;
        QStringList cambio; // applied to the current table, rows included
        int intentos;       // failed opens before the tables open
        const char* consulta; // read back after start-up
        QVariantList espera;
    };
    const Caso casos[] = {
        {"tipos sin IdDocuemnto", Tabla::Tipos,
         {QStringLiteral("ALTER TABLE EmpresasDocumentosIdIV DROP COLUMN IdDocuemnto"),
          QStringLiteral("INSERT INTO EmpresasDocumentosIdIV (IDEMPRESASIdIv, Documento) VALUES (1, 'Factura')")},
         1, "SELECT Documento || '/' || coalesce(IdDocuemnto, '') FROM EmpresasDocumentosIdIV", {QStringLiteral("Factura/")}},
        {"Usuariomail solo en la temporal", Tabla::Empresas,
         {QStringLiteral("ALTER TABLE EmpresasIdIV DROP COLUMN Usuariomail"),
          QStringLiteral("ALTER TABLE EmpresasIdIV ADD Usuariomail2 char(255)"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Usuariomail2) VALUES ('A', 'ua')")},
         1, "SELECT Usuariomail FROM EmpresasIdIV", {QStringLiteral("ua")}},
        // Cut off after the column was added again (row A holds its value only in the temporary column)
        // or before the copy out (row B).
        {"Usuariomail y su temporal", Tabla::Empresas,
         {QStringLiteral("ALTER TABLE EmpresasIdIV ADD Usuariomail2 char(255)"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Usuariomail2) VALUES ('A', 'ua')"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Usuariomail) VALUES ('B', 'ub')")},
         1, "SELECT Usuariomail FROM EmpresasIdIV ORDER BY ID", {QStringLiteral("ua"), QStringLiteral("ub")}},
        {"columna del usuario", Tabla::Empresas,
         {QStringLiteral("ALTER TABLE EmpresasIdIV ADD Nota char(40)"),
          QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Nota) VALUES ('A', 'a@x.invalid', 'mia')")},
         0, "SELECT Email || '/' || Nota FROM EmpresasIdIV", {QStringLiteral("a@x.invalid/mia")}},
    };
    for (const Caso& c : casos) {
        Entorno e;
        e.creaTablas();
        e.a.sql(c.tabla, c.cambio);
        e.configura();
        {
            GrabaPrompts p;
            TDataModuleBrevantInvoice dm(p);
            dm.start();
            EXPECT_EQ(dm.gContador(), c.intentos) << c.nombre;
            EXPECT_EQ(e.cuentaLineas(dm, QStringLiteral("Se detiene")), 0) << c.nombre << ": " << dm.gLog().lines().join('\n').toStdString();
            for (Tabla t : ordenApertura())
                EXPECT_TRUE(dm.store()->abierta(t)) << c.nombre << ": " << dm.store()->ultimoError(t).toStdString();
        }
        EXPECT_EQ(e.a.columna(c.tabla, QString::fromLatin1(c.consulta)), c.espera) << c.nombre;
        const QStringList cols = e.a.columnas(c.tabla);
        EXPECT_FALSE(cols.contains(QStringLiteral("Usuariomail2"), Qt::CaseInsensitive) ||
                     cols.contains(QStringLiteral("IdDocuemnto2"), Qt::CaseInsensitive)) << c.nombre;
    }
}

TEST(Store, FailedCopyDropsNoColumn)
{
    // Every update of the old companies fails (a trigger refuses it) while drops would still succeed.
    Entorno e;
    e.creaTablas();
    e.a.quita(Tabla::Empresas);
    e.a.sql(Tabla::Empresas,
            {empresasAntiguas(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email, Usuariomail) VALUES ('A', 'a@x.invalid', 'ua')")});
    e.a.sql(Tabla::Empresas, e.servidor() ? rechazo("sinCambios", "UPDATE", "sin cambios")
                                          : QStringList{QStringLiteral("CREATE TRIGGER sinCambios BEFORE UPDATE ON EmpresasIdIV "
                                                                       "BEGIN SELECT RAISE(ABORT, 'sin cambios'); END")});
    InstallationSettings inst;
    LocalStore s(inst);
    s.setDataDirectory(e.datos);
    RunLog log;
    ModificaEstructura(s, log);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Se detiene la ampliacion")).size(), 2); // Usuariomail and Email groups
    EXPECT_EQ(e.a.columna(Tabla::Empresas, QStringLiteral("SELECT Email FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("a@x.invalid")});
    EXPECT_EQ(e.a.columna(Tabla::Empresas, QStringLiteral("SELECT Usuariomail FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("ua")});
    // No temporary column is left behind.
    EXPECT_TRUE(e.a.columnas(Tabla::Empresas).filter(QRegularExpression(QStringLiteral("2$"))).isEmpty());
}

TEST(Store, BrokenStoresAreNeverUpgraded)
{
    struct Caso {
        const char* nombre;
        std::function<void(const Entorno&)> rompe;
        const char* mensaje;
        bool archivos = false; // a fault only files can have
    };
    const Caso casos[] = {
        {"no es base de datos",
         [](const Entorno& e) {
             LocalStore::creaTablas(e.datos);
             writeFile(e.archivo(Tabla::Empresas), QByteArray(4096, 'x'));
         },
         "file is not a database", true},
        {"directorio es archivo", [](const Entorno& e) { writeFile(e.datos, "x"); }, "no es un directorio", true},
        {"falta una tabla",
         [](const Entorno& e) {
             e.creaTablas();
             e.a.quita(Tabla::Tipos);
         },
         "No existe la tabla"},
    };
    for (const Caso& c : casos) {
        Entorno e;
        if (c.archivos && e.servidor())
            continue;
        c.rompe(e);
        e.configura();
        GrabaPrompts p;
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        // Not an old shape: one logged failure, and no upgrade on a store that could not be read.
        EXPECT_EQ(dm.gContador(), 1) << c.nombre;
        EXPECT_GE(e.cuentaLineas(dm, QLatin1String(c.mensaje)), 1) << c.nombre;
        EXPECT_EQ(e.cuentaLineas(dm, QStringLiteral("Se detiene la ampliacion")), 0) << c.nombre;
        EXPECT_EQ(e.cuentaLineas(dm, QStringLiteral("no such table")), 0) << c.nombre;
        EXPECT_TRUE(p.messages.isEmpty());
        EXPECT_FALSE(dm.hayEmpresaActiva());
        EXPECT_FALSE(e.a.existe(Tabla::Tipos) && QString::fromLatin1(c.nombre) == QLatin1String("falta una tabla"));
        // A later touch of a closed table reports why.
        try {
            dm.store()->agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("X")}});
            if (QString::fromLatin1(c.nombre) != QLatin1String("falta una tabla"))
                ADD_FAILURE() << c.nombre;
        } catch (const DbError& err) {
            EXPECT_TRUE(err.message().contains(QStringLiteral("no está abierta"))) << err.message().toStdString();
        }
    }
}

TEST(Store, SelectionListsAllAndFiltersDocumentTypes)
{
    Entorno e;
    e.configura();
    {
        GrabaPrompts p;
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        for (const char* n : {"A", "B", "C"}) {
            dm.store()->agregaEmpresa({{QStringLiteral("Empresa"), QString::fromLatin1(n)}});
            ASSERT_TRUE(dm.store()->localizaEmpresa(QString::fromLatin1(n)));
            dm.store()->agregaTipo({{QStringLiteral("IdDocuemnto"), QStringLiteral("T") + QString::fromLatin1(n)}});
        }
    }
    struct Caso {
        std::optional<QString> respuesta;
        QString activa; // empty: none
    };
    for (const Caso& c : {Caso{std::nullopt, QStringLiteral("A")}, Caso{QStringLiteral("B"), QStringLiteral("B")},
                          Caso{QStringLiteral("Z"), QString()}}) {
        SettingsStore().EscribeRegistro(QStringLiteral("Empresa"), QString());
        GrabaPrompts p;
        p.answerCompany = c.respuesta;
        TDataModuleBrevantInvoice dm(p);
        dm.start();
        EXPECT_EQ(p.companies, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("Empresa")), c.activa);
        EXPECT_EQ(dm.hayEmpresaActiva(), !c.activa.isEmpty());
        if (c.activa.isEmpty()) {
            EXPECT_TRUE(dm.tipoValor(QStringLiteral("IdDocuemnto")).isNull());
            EXPECT_TRUE(dm.store()->tiposActivos().isEmpty());
            continue;
        }
        EXPECT_EQ(dm.empresaValor(QStringLiteral("Empresa")).toString(), c.activa);
        const QList<Fila> tipos = dm.store()->tiposActivos();
        ASSERT_EQ(tipos.size(), 1);
        EXPECT_EQ(tipos[0].value(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("T") + c.activa);
        EXPECT_EQ(dm.tipoValor(QStringLiteral("IdDocuemnto")).toString(), QStringLiteral("T") + c.activa);
        // A type of another company cannot become current.
        EXPECT_FALSE(dm.seleccionaTipoPorConcepto(QStringLiteral("TC")) && c.activa != QLatin1String("C"));
        const int otro = c.activa == QLatin1String("A") ? 3 : 1;
        EXPECT_FALSE(dm.seleccionaTipoPorId(otro));
        // An appended type belongs to the current company and is visible at once.
        const int id = dm.store()->agregaTipo({});
        EXPECT_EQ(dm.store()->tiposActivos().size(), 2);
        const auto rs = dm.tiposRecordSet(); // what the document-type picker lists
        ASSERT_EQ(rs->recordCount(), 2);
        EXPECT_EQ(rs->text(QStringLiteral("idDocuemnto")), QStringLiteral("T") + c.activa);
        EXPECT_EQ(rs->fields()[rs->fieldIndex(QStringLiteral("Documento"))].label, QStringLiteral("Descripcion Documento"));
        EXPECT_EQ(dm.tipoValor(QStringLiteral("IDEMPRESASIdIv")).toInt(), dm.empresaValor(QStringLiteral("ID")).toInt());
        EXPECT_TRUE(dm.tipoValor(QStringLiteral("DocumentoDigital")).toBool());
        EXPECT_EQ(dm.tipoValor(QStringLiteral("Paginas")).toInt(), 1);
        EXPECT_EQ(dm.tipoValor(QStringLiteral("DomicilioFiscal")).toInt(), 1);
        dm.store()->borra(Tabla::Tipos, id);
    }
    // "Empresa" naming no company opens the selection too.
    SettingsStore().EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("Nadie"));
    GrabaPrompts p;
    TDataModuleBrevantInvoice dm(p);
    dm.start();
    EXPECT_EQ(p.asked, QStringList{QStringLiteral("Selecciona empresa activa")});
    EXPECT_EQ(dm.settings().LeeRegistro(QStringLiteral("Empresa")), QStringLiteral("A"));
}

TEST_F(StoreIniciado, NewCompanyDefaultsAndWidths)
{
    const int id = s.agregaEmpresa({{QStringLiteral("Empresa"), QString(300, QLatin1Char('E'))},
                                    {QStringLiteral("alias"), QString(40, QLatin1Char('a'))}});
    const Fila f = *s.fila(Tabla::Empresas, id);
    EXPECT_EQ(f.value(QStringLiteral("Empresa")).toString().size(), 255);
    EXPECT_EQ(f.value(QStringLiteral("Alias")).toString().size(), 30);
    EXPECT_EQ(f.value(QStringLiteral("Puertopop3")).toDouble(), 587.0);
    EXPECT_TRUE(f.value(QStringLiteral("Autentificacion")).toBool());
    EXPECT_TRUE(f.value(QStringLiteral("EnvioEMail")).toBool());
    EXPECT_FALSE(f.value(QStringLiteral("SubeFTP")).toBool());
    EXPECT_FALSE(f.value(QStringLiteral("Impresora")).toBool());
    EXPECT_EQ(f.value(QStringLiteral("ALmacenDIgital")).toString(), QStringLiteral("c:"));
    EXPECT_EQ(f.value(QStringLiteral("Email")).toString(), QStringLiteral("facturas@vendedor.invalid"));
    EXPECT_EQ(f.value(QStringLiteral("Usuariomail")).toString(), QStringLiteral("facturas@vendedor.invalid"));
    EXPECT_EQ(f.value(QStringLiteral("Servidorpop3")).toString(), QStringLiteral("smtp.vendedor.invalid"));
    EXPECT_EQ(f.value(QStringLiteral("WEBService")).toString(), QStringLiteral("https://ws.vendedor.invalid/servicios/ws.asmx"));
    EXPECT_TRUE(f.value(QStringLiteral("Passwordmail")).isNull());
    const int id2 = s.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("Vacia")}}); // installation without vendor values
    EXPECT_FALSE(s.fila(Tabla::Empresas, id2)->value(QStringLiteral("Alias")).toString().isEmpty());
}

TEST_F(StoreIniciado, SecretsSealedAtRestWithOwnerOnlyKey)
{
    const QString largo = QStringLiteral("contraseña-de-más-de-treinta-caracteres");
    s.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("A")}, {QStringLiteral("Passwordmail"), largo},
                     {QStringLiteral("Password"), QStringLiteral("ws-secreto")}});
    ASSERT_TRUE(s.localizaEmpresa(QStringLiteral("A")));
    EXPECT_EQ(dm.empresaValor(QStringLiteral("Passwordmail")).toString(), largo.left(30)); // width of the plain value
    EXPECT_EQ(dm.empresaValor(QStringLiteral("password")).toString(), QStringLiteral("ws-secreto"));
    const QByteArray raw = e.a.crudo(Tabla::Empresas);
    EXPECT_TRUE(raw.contains("sb1:"));
    EXPECT_FALSE(raw.contains("ws-secreto"));
    EXPECT_FALSE(raw.contains(largo.left(10).toUtf8()));
    const QString clave = s.archivoClave();
    EXPECT_FALSE(clave.startsWith(e.datos));
    // None given: the key of existing installations, beside the installation file.
    EXPECT_EQ(clave, QFileInfo(e.box.installationFile()).absolutePath() + QStringLiteral("/BrevantInvoiceClave.key"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(clave).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A key readable by others is refused; a key inside the data directory too.
    ::chmod(QFile::encodeName(clave).constData(), 0644);
    {
        InstallationSettings inst;
        LocalStore otro(inst);
        EXPECT_THROW(otro.descifra(s.fila(Tabla::Empresas, 1)->value(QStringLiteral("Password")).toString()), Error);
    }
    ::chmod(QFile::encodeName(clave).constData(), 0600);
    InstallationSettings inst;
    LocalStore dentro(inst, QDir(e.datos).filePath(QStringLiteral("clave.key")));
    dentro.setDataDirectory(e.datos);
    dentro.abre(Tabla::Empresas);
    EXPECT_THROW(dentro.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("B")}, {QStringLiteral("Password"), QStringLiteral("x")}}),
                 Error);
    EXPECT_EQ(dentro.empresas().size(), 1);
    // Secrets never reach the run log.
    for (const QString& l : dm.gLog().lines())
        EXPECT_FALSE(l.contains(QStringLiteral("ws-secreto")));
}

TEST(Store, NoSecondKeyOnceValuesAreSealed)
{
    Entorno e;
    e.creaTablas();
    InstallationSettings inst;
    // The first sealed value may create the key, even in a folder that is not there yet.
    const QString primera = e.box.file(QStringLiteral("claves/nueva.key"));
    {
        LocalStore s(inst, primera);
        s.setDataDirectory(e.datos);
        s.abre(Tabla::Empresas);
        s.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("A")}, {QStringLiteral("Password"), QStringLiteral("uno")}});
        EXPECT_TRUE(QFileInfo::exists(primera));
    }
    // Once a value is sealed, a key file that is missing (a typo, a lost folder) is an error naming it.
    const QString otra = e.box.file(QStringLiteral("no-existe/otra.key"));
    LocalStore s(inst, otra);
    s.setDataDirectory(e.datos);
    s.abre(Tabla::Empresas);
    const Fila cambio{{QStringLiteral("Empresa"), QStringLiteral("B")}, {QStringLiteral("Passwordmail"), QStringLiteral("dos")}};
    try {
        s.agregaEmpresa(cambio);
        ADD_FAILURE() << "a second key was made";
    } catch (const Error& err) {
        EXPECT_TRUE(err.message().contains(otra)) << err.message().toStdString();
    }
    EXPECT_THROW(s.modifica(Tabla::Empresas, 1, cambio), Error);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(otra).absolutePath()));
    EXPECT_EQ(s.empresas().size(), 1);
    // Values that need no key still go in.
    EXPECT_NO_THROW(s.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("C")}}));
}

TEST(Store, TwentyTrackingWritersAtOnce)
{
    Entorno e;
    e.creaTablas();
    e.instala("EsperaBloqueo=20000\n"); // a loaded machine may take its time
    InstallationSettings inst;
    // Connections of their own, as the automatic service and the operator's window would have.
    std::vector<std::thread> hilos;
    std::vector<std::vector<int>> ids(20);
    std::atomic<int> fallas{0};
    for (int h = 0; h < 20; ++h)
        hilos.emplace_back([&, h] {
            try {
                LocalStore s(inst);
                s.setDataDirectory(e.datos);
                s.abre(Tabla::Seguimiento);
                for (int d = 0; d < 5; ++d)
                    ids[h].push_back(s.registraSeguimiento({{QStringLiteral("Emprasidiv"), 1.0},
                                                            {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                                                            {QStringLiteral("Documento"), QStringLiteral("D%1-%2").arg(h).arg(d)}}));
            } catch (const Error&) {
                ++fallas;
            }
        });
    for (auto& t : hilos)
        t.join();
    EXPECT_EQ(fallas, 0);
    std::set<int> todos;
    for (int h = 0; h < 20; ++h)
        for (int d = 0; d < int(ids[h].size()); ++d) {
            todos.insert(ids[h][d]);
            EXPECT_EQ(e.a.columna(Tabla::Seguimiento,
                                  QStringLiteral("SELECT Documento FROM DocumentosIdIv WHERE ID = %1").arg(ids[h][d])),
                      QVariantList{QStringLiteral("D%1-%2").arg(h).arg(d)});
        }
    EXPECT_EQ(todos.size(), 100u);
}

TEST_F(StoreIniciado, TrackingUpsertByKey)
{
    const QString tipo = QStringLiteral("Factura electronica de exportacion"); // longer than 20
    Fila f{{QStringLiteral("Emprasidiv"), 7.0}, {QStringLiteral("Tipodoc"), tipo}, {QStringLiteral("Documento"), QStringLiteral("A100")},
           {QStringLiteral("Total"), 116.0}, {QStringLiteral("Fecha"), QDate(2026, 12, 1)}};
    const int id = s.registraSeguimiento(f);
    f.insert(QStringLiteral("Total"), 232.0);
    f.insert(QStringLiteral("Enviomail"), true);
    f.insert(QStringLiteral("HoraEnvioMail"), QDateTime(QDate(2026, 12, 1), QTime(10, 30, 5)));
    EXPECT_EQ(s.registraSeguimiento(f), id);
    f.insert(QStringLiteral("Documento"), QStringLiteral("A101"));
    EXPECT_NE(s.registraSeguimiento(f), id);
    const QList<Fila> filas = s.filas(Tabla::Seguimiento);
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0].value(QStringLiteral("Tipodoc")).toString(), tipo.left(20));
    EXPECT_EQ(filas[0].value(QStringLiteral("Total")).toDouble(), 232.0);
    EXPECT_EQ(filas[0].value(QStringLiteral("Fecha")).toDate(), QDate(2026, 12, 1));
    EXPECT_EQ(filas[0].value(QStringLiteral("HoraEnvioMail")).toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 30, 5)));
    EXPECT_EQ(s.buscaSeguimiento(7, tipo, QStringLiteral("A101")), filas[1].value(QStringLiteral("ID")).toInt());
    EXPECT_FALSE(s.buscaSeguimiento(8, tipo, QStringLiteral("A101")));
    EXPECT_EQ(e.a.indices(Tabla::Seguimiento), 1);
}

TEST(Store, UpgradeOnLockedTableLogsAndReturns)
{
    Entorno e;
    if (e.servidor()) {
        // Another workstation writing holds the store: the upgrade waits its time, says so and changes nothing.
        e.creaTablas();
        e.a.quita(Tabla::Empresas);
        e.a.sql(Tabla::Empresas,
                {empresasAntiguas(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email) VALUES ('A', 'a@x.invalid')")});
        InstallationSettings inst;
        LocalStore otro(inst);
        otro.setDataDirectory(e.datos);
        otro.iniciaTransaccion();
        LocalStore s(inst);
        s.setDataDirectory(e.datos);
        RunLog log;
        ModificaEstructura(s, log);
        const QString todo = log.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(todo.contains(QStringLiteral("No se ejecuta la actualizacion: El almacén local está ocupado"))) << todo.toStdString();
        EXPECT_FALSE(e.a.columnas(Tabla::Empresas).contains(QStringLiteral("excel"), Qt::CaseInsensitive));
        otro.deshaceTransaccion();
        RunLog despues;
        ModificaEstructura(s, despues);
        EXPECT_NO_THROW(s.abre(Tabla::Empresas)) << despues.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(e.a.columna(Tabla::Empresas, QStringLiteral("SELECT Email FROM EmpresasIdIV")), QVariantList{QStringLiteral("a@x.invalid")});
        return;
    }
    // An old companies table, locked by another program while the upgrade starts.
    LocalStore::creaTablas(e.datos);
    QFile::remove(e.archivo(Tabla::Empresas));
    sqlEn(e.archivo(Tabla::Empresas),
          {empresasAntiguas(), QStringLiteral("INSERT INTO EmpresasIdIV (Empresa, Email) VALUES ('A', 'a@x.invalid')")});
    QSqlDatabase otro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otro-programa"));
    otro.setDatabaseName(e.archivo(Tabla::Empresas));
    ASSERT_TRUE(otro.open());
    QSqlQuery lock(otro);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE EmpresasIdIV SET Alias = Alias")));
    {
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(e.datos);
        RunLog log;
        ModificaEstructura(s, log);
        // It waited for the lock, said so, and ran no statement on the table it could not read.
        const QString todo = log.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(todo.contains(QStringLiteral("EmpresasIdIV.DB): database is locked"))) << todo.toStdString();
        for (const char* nunca : {"no such table", "Se detiene", "duplicate column"})
            EXPECT_FALSE(todo.contains(QLatin1String(nunca))) << todo.toStdString();
    }
    lock.exec(QStringLiteral("ROLLBACK"));
    lock = QSqlQuery();
    otro.close();
    otro = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("otro-programa"));
    EXPECT_EQ(columna(e.archivo(Tabla::Empresas), QStringLiteral("SELECT Email FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("a@x.invalid")});
    // Once the lock is gone the same upgrade runs and keeps the values.
    InstallationSettings inst;
    LocalStore s(inst);
    s.setDataDirectory(e.datos);
    RunLog log;
    ModificaEstructura(s, log);
    EXPECT_NO_THROW(s.abre(Tabla::Empresas));
    EXPECT_EQ(columna(e.archivo(Tabla::Empresas), QStringLiteral("SELECT Email FROM EmpresasIdIV")),
              QVariantList{QStringLiteral("a@x.invalid")});
}

TEST_F(StoreIniciado, FailedWriteKeepsSqliteCodeAndWhatWasBeingDone)
{
    const QStringList trigger = e.servidor() ? rechazo("sinAltas", "INSERT", "sin altas")
                                             : QStringList{QStringLiteral("CREATE TRIGGER EmpresasIdIV.sinAltas BEFORE INSERT ON "
                                                                          "EmpresasIdIV BEGIN SELECT RAISE(ABORT, 'sin altas'); END")};
    for (const QString& t : trigger)
        s.ejecuta(t);
    try {
        s.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("A")}});
        ADD_FAILURE() << "no failure";
    } catch (const DbError& err) {
        EXPECT_TRUE(err.message().startsWith(QStringLiteral("No se pudo agregar el registro a EmpresasIdIV: "))) << err.message().toStdString();
        EXPECT_TRUE(err.message().contains(QLatin1String("sin altas"))) << err.message().toStdString();
        EXPECT_FALSE(err.sqlState().isEmpty()); // SQLite's result code, the server's SQLSTATE
    }
}

TEST(Store, ServerFailuresAreClearAndNameNoPassword)
{
    Entorno e;
    if (!e.servidor())
        GTEST_SKIP() << "only where the tables are on a server";
    e.creaTablas();
    const QString password = servidorPrueba().password();
    struct Caso {
        const char* nombre;
        QByteArray cambio; // lines before the server's settings (the first value wins)
        const char* espera;
    };
    const Caso casos[] = {
        {"contraseña equivocada", "Password=otra\n", "password authentication failed"},
        {"base que no existe", "Base=ninguna\n", "ninguna"},
        {"puerto sin servidor", "Puerto=1\n", "puerto 1"},
        {"motor desconocido", "Motor=dbase\n", "sqlite o postgresql"},
    };
    for (const Caso& c : casos) {
        writeFile(e.box.installationFile(), e.a.almacen(c.cambio));
        InstallationSettings inst;
        LocalStore s(inst);
        s.setDataDirectory(e.datos);
        try {
            s.abre(Tabla::Empresas);
            ADD_FAILURE() << c.nombre;
        } catch (const DbError& err) {
            EXPECT_TRUE(err.message().contains(QLatin1String(c.espera))) << c.nombre << ": " << err.message().toStdString();
            EXPECT_FALSE(err.message().contains(password)) << c.nombre;
            if (QByteArray(c.nombre) != "motor desconocido") {
                EXPECT_TRUE(err.message().contains(QStringLiteral("127.0.0.1"))) << err.message().toStdString();
            }
        }
    }
    // A server that goes away: the write fails clearly and nothing is half done; once it is back the same
    // store writes again.
    e.instala({});
    InstallationSettings inst;
    LocalStore s(inst);
    s.setDataDirectory(e.datos);
    s.abre(Tabla::Seguimiento);
    s.registraSeguimiento({{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                           {QStringLiteral("Documento"), QStringLiteral("A1")}});
    servidorPrueba().stop();
    EXPECT_THROW(s.registraSeguimiento({{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                                        {QStringLiteral("Documento"), QStringLiteral("A2")}}),
                 DbError);
    ASSERT_TRUE(servidorPrueba().start()) << servidorPrueba().error().toStdString();
    s.registraSeguimiento({{QStringLiteral("Emprasidiv"), 1.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                           {QStringLiteral("Documento"), QStringLiteral("A3")}});
    QStringList docs;
    for (const Fila& f : s.filas(Tabla::Seguimiento))
        docs << f.value(QStringLiteral("Documento")).toString();
    EXPECT_EQ(docs, (QStringList{QStringLiteral("A1"), QStringLiteral("A3")}));
}

TEST(Store, CopyToTheServerAndBackKeepsEveryRowAndRefusesAStoreWithRows)
{
    Entorno e;
    if (!e.servidor())
        GTEST_SKIP() << "only where the test has a server";
    InstallationSettings inst;
    LocalStore local(inst);
    local.usaServidor(false);
    local.setDataDirectory(e.datos);
    local.crea();
    for (Tabla t : ordenApertura())
        local.abre(t);
    // Every kind of value: sealed, memo with line breaks, accents, money with decimals, dates, nulls, a gap in the IDs.
    local.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("Compañía Ñandú")}, {QStringLiteral("Password"), QStringLiteral("ws")},
                         {QStringLiteral("MensajeMail"), QStringLiteral("Línea 1\r\nLínea 2")}, {QStringLiteral("excel"), true}});
    const int borrada = local.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("Borrada")}});
    local.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("B")}, {QStringLiteral("Puertopop3"), QVariant()}});
    local.borra(Tabla::Empresas, borrada);
    ASSERT_TRUE(local.localizaEmpresa(QStringLiteral("B")));
    local.agregaTipo({{QStringLiteral("IdDocuemnto"), QStringLiteral("FAC")}, {QStringLiteral("Consulta"), QStringLiteral("select 'x'")}});
    local.registraSeguimiento({{QStringLiteral("Emprasidiv"), 3.0}, {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                               {QStringLiteral("Documento"), QStringLiteral("A1")}, {QStringLiteral("Total"), 1160.123456789},
                               {QStringLiteral("Fecha"), QDate(2026, 12, 1)},
                               {QStringLiteral("HoraEnvioMail"), QDateTime(QDate(2026, 12, 1), QTime(10, 30, 5, 250))},
                               {QStringLiteral("Pagado"), false}});
    DocumentoBitacora d;
    d.empresa = 3;
    d.tipo = 1;
    d.clave = QStringLiteral("A1");
    d.fuente = QStringLiteral("/cfdi/A1.xml");
    d.tamano = 1234;
    d.marca(Etapa::PDF, EstadoEtapa::Hecha);
    d.marca(Etapa::Correo, EstadoEtapa::Fallida, QStringLiteral("sin conexión"), QDateTime(QDate(2026, 12, 2), QTime(8, 0)));
    Bitacora(local).guarda(d);

    LocalStore servidor(inst);
    servidor.usaServidor(true);
    servidor.copiaDe(local);
    const QString vuelta = e.box.file(QStringLiteral("vuelta"));
    LocalStore otra(inst);
    otra.usaServidor(false);
    otra.setDataDirectory(vuelta);
    otra.copiaDe(servidor);
    for (Tabla t : ordenApertura()) {
        EXPECT_EQ(servidor.filas(t), local.filas(t)) << definicion(t).nombre.toStdString();
        EXPECT_EQ(otra.filas(t), local.filas(t)) << definicion(t).nombre.toStdString();
    }
    const QString bitacora = QStringLiteral("SELECT ID || '|' || Empresa || '|' || Tipo || '|' || Clave || '|' || Fuente || '|' || Tamano || '|' || "
                                            "Etapa || '|' || Estado || '|' || Intentos || '|' || coalesce(Error, '') || '|' || "
                                            "coalesce(Proximo, '') || '|' || coalesce(Dato, '') FROM BitacoraIdIv ORDER BY ID");
    const QVariantList antes = columna(e.archivo(Tabla::Seguimiento), bitacora);
    EXPECT_EQ(antes.size(), 2); // the stages it marked
    EXPECT_EQ(columna(QDir(vuelta).filePath(tablaSeguimiento().archivo), bitacora), antes);
    EXPECT_EQ(e.a.columna(Tabla::Seguimiento, bitacora), antes);
    EXPECT_EQ(servidor.descifra(servidor.fila(Tabla::Empresas, 1)->value(QStringLiteral("Password")).toString()), QStringLiteral("ws"));

    // A store with rows is never copied over, either way; the server numbers new rows after the copied ones.
    try {
        servidor.copiaDe(local);
        ADD_FAILURE() << "copied over rows";
    } catch (const Error& err) {
        EXPECT_TRUE(err.message().contains(QStringLiteral("ya tiene registros"))) << err.message().toStdString();
    }
    EXPECT_THROW(otra.copiaDe(servidor), Error);
    EXPECT_EQ(servidor.filas(Tabla::Empresas).size(), 2);
    EXPECT_EQ(servidor.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("Nueva")}}), 4);
}

TEST(Store, APassLockPerCompanyAmongWorkstations)
{
    Entorno e;
    if (!e.servidor())
        GTEST_SKIP() << "only where the tables are on a server";
    e.creaTablas();
    InstallationSettings inst;
    auto uno = std::make_unique<LocalStore>(inst);
    LocalStore dos(inst);
    ASSERT_TRUE(uno->tomaEmpresa(1, 0));
    QString ocupado;
    EXPECT_FALSE(dos.tomaEmpresa(1, 300, &ocupado));
    EXPECT_TRUE(ocupado.contains(QStringLiteral("La empresa 1 está en proceso en otro puesto"))) << ocupado.toStdString();
    EXPECT_TRUE(ocupado.contains(QStringLiteral("brevantinvoice"))) << ocupado.toStdString();
    EXPECT_TRUE(dos.tomaEmpresa(2, 0)); // another company goes ahead
    uno->sueltaEmpresa(1);
    EXPECT_TRUE(dos.tomaEmpresa(1, 0));
    dos.sueltaEmpresa(1);
    // A holder that ends without letting go (killed) lets go with its connection.
    ASSERT_TRUE(uno->tomaEmpresa(1, 0));
    uno.reset();
    EXPECT_TRUE(dos.tomaEmpresa(1, 5000));
}
