/*
 * Takes a picture of the program's windows one after another and writes each as a PNG file into
 * one folder. Capturas prepares the folder and runs the steps of a Capturador in a fixed order. A
 * step gets its window ready from the shared data module and hands it to guarda, which shows,
 * grabs, saves and hides it and adds the path to the returned list. A file that cannot be written
 * throws and ends the run, while some steps leave their picture out when the data they need is
 * absent.
 */
#include "app/gui/Capturas.h"

#include "app/gui/CardGrid.h"
#include "app/gui/FormComboSeleccion.h"
#include "app/gui/FormConsultas.h"
#include "app/gui/FormDocumentos.h"
#include "app/gui/FormEmpresas.h"
#include "app/gui/FormFolios.h"
#include "app/gui/FormProgreso.h"
#include "app/gui/FormVistaPrevia.h"
#include "app/gui/GridDatos.h"
#include "app/gui/MainWindow.h"
#include "app/gui/Splash.h"
#include "app/gui/WidgetPrompts.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/RecordSet.h"
#include "store/LocalStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

namespace {

// Runs several passes because handling a show or resize event can queue further layout and paint
// events, which a single pass might leave pending.
void espera()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The offscreen platform has no window manager to raise windows or take size hints: no news here.
class SinAvisosDePlataforma {
public:
    SinAvisosDePlataforma()
    {
        // The lambda captures nothing, as a plain function pointer is required, so the earlier
        // handler is reached through a static. The null test covers a message that arrives before
        // the assignment is done.
        s_anterior = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
            if (!m.startsWith(QLatin1String("This plugin does not support")) && s_anterior)
                s_anterior(t, c, m);
        });
    }
    ~SinAvisosDePlataforma() { qInstallMessageHandler(s_anterior); }
    SinAvisosDePlataforma(const SinAvisosDePlataforma&) = delete;
    SinAvisosDePlataforma& operator=(const SinAvisosDePlataforma&) = delete;

private:
    // Shared by the whole class, so only one object may be alive at a time: a second one would
    // store this class's own handler as the previous one.
    static inline QtMessageHandler s_anterior = nullptr;
};

// One picture of each window, in the order they are taken.
class Capturador {
public:
    Capturador(TDataModuleBrevantInvoice& dm, const QString& dir) : m_dm(dm), m_dir(dir) {}
    // Paths of the saved pictures, in the order taken; they are relative when the given folder is.
    QStringList archivos;

    void splash()
    {
        TFormSplash splash(m_dm.instalacion());
        guarda(splash, QStringLiteral("splash"));
    }

    void principal()
    {
        TFormBrevantInvoicePrincipal principal(m_dm);
        guarda(principal, QStringLiteral("principal"));
    }

    // Both tables are opened before the form is built. Without a store there is no picture and no
    // entry in archivos.
    void empresas()
    {
        LocalStore* store = m_dm.store();
        if (!store)
            return;
        store->abre(Tabla::Empresas);
        store->abre(Tabla::Tipos);
        TFormEmpresas empresas(m_dm);
        guarda(empresas, QStringLiteral("empresas"));
    }

    // Without a store the list of names stays empty and the dialog is still pictured.
    void seleccionEmpresa()
    {
        QStringList nombres;
        if (LocalStore* store = m_dm.store())
            for (const Fila& f : store->empresas())
                nombres << f.value(QStringLiteral("Empresa")).toString();
        CompanySelectionDialog seleccion(nombres);
        guarda(seleccion, QStringLiteral("selecciona-empresa"));
    }

    // As "Generar" opens it: nothing chosen yet; then with the document type alone.
    void selectores()
    {
        // Both selectors get a raw pointer to these records, so the owner is declared first and
        // destroyed last.
        const std::unique_ptr<MemoryRecordSet> tipos = m_dm.tiposRecordSet();
        TFormComboSeleccion dos(m_dm.comboSeleccionDocuemento(), tipos.get());
        guarda(dos, QStringLiteral("selector-dos"));
        // A separate copy of the settings: changing it does not touch the selector already
        // pictured.
        PickerSpec uno = m_dm.comboSeleccionDocuemento();
        uno.MuestraDosCombos = false;
        uno.Titulo = QStringLiteral("Tipo de documento");
        TFormComboSeleccion solo(uno, tipos.get());
        guarda(solo, QStringLiteral("selector-uno"));
    }

    void folios()
    {
        TFormFolios folios; // as it opens: empty series, two zeros
        guarda(folios, QStringLiteral("folios"));
    }

    void seguimiento()
    {
        if (LocalStore* store = m_dm.store())
            store->abre(Tabla::Seguimiento);
        TFormDocumentos documentos(m_dm);
        guarda(documentos, QStringLiteral("seguimiento"));
    }

    // A query of the active company's documents, when there is one.
    void consultas()
    {
        if (!m_dm.hayEmpresaActiva())
            return;
        m_dm.DireccionaODBC(m_dm.empresaValor(QStringLiteral("Alias")).toString());
        TFormConsultas consultas(m_dm);
        consultas.MemoSQL()->setPlainText(QStringLiteral(
            "SELECT MGW10008.cseriedo01 AS Serie, MGW10008.cfolio AS Folio, MGW10008.cfecha AS Fecha,\n"
            "       MGW10008.ctotal AS Total\nFROM MGW10008\nORDER BY MGW10008.cfolio"));
        // A query that fails with an Error is logged, and the window is still pictured as it
        // stands.
        try {
            consultas.Consultar();
        } catch (const Error& e) {
            m_dm.EscribeLog(e.message());
        }
        guarda(consultas, QStringLiteral("consultas"));
        m_dm.CierraAdminPaq();
    }

    // The progress window as a run shows it, on the second of four demo documents.
    void progreso()
    {
        TFormProgreso progreso;
        progreso.enCurso(true);
        const QString empresa = m_dm.empresaValor(QStringLiteral("Empresa")).toString();
        progreso.revisando(empresa, QStringLiteral("Factura"));
        progreso.documento(AvanceDocumento{empresa, QStringLiteral("Factura"), 2, 4, QStringLiteral("FA1002.xml")});
        guarda(progreso, QStringLiteral("progreso"));
        // The running state ends only after the picture, so that the picture shows it.
        progreso.enCurso(false);
    }

    void vistaPrevia()
    {
        // When no document qualifies, eligeDocumento sets nothing and the window is shown and
        // pictured without one.
        TFormVistaPrevia vista(m_dm);
        eligeDocumento(vista);
        vista.muestra();
        guarda(vista, QStringLiteral("vista-previa"));
    }

private:
    // The window as the program shows it: its own size and state (a maximised one fills the screen).
    void guarda(QWidget& w, const QString& nombre)
    {
        // Shown and given its pending events first, so that the grab sees the final size and
        // layout.
        w.show();
        espera();
        const QString file = m_dir.filePath(nombre + QStringLiteral(".png"));
        if (!w.grab().save(file))
            throw Error(QStringLiteral("No se pudo escribir %1").arg(file));
        archivos << file;
        w.hide();
    }

    // The first fiscal document type with a CFDI file in its folder, with its template.
    void eligeDocumento(TFormVistaPrevia& vista)
    {
        const std::unique_ptr<MemoryRecordSet> tipos = m_dm.tiposRecordSet();
        for (bool ok = tipos->first(); ok; ok = tipos->next()) {
            if (!static_cast<RecordSet&>(*tipos).value(QStringLiteral("DocumentoDigital")).toBool())
                continue;
            const QDir origen(tipos->text(QStringLiteral("Directorio")));
            const QString prefijo = tipos->text(QStringLiteral("PrefijoXML"));
            // Sorted by name as text, so FA10.xml comes before FA9.xml and would be the one taken.
            const QStringList xml = origen.entryList({prefijo + QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
            if (xml.isEmpty())
                continue;
            vista.setFormato(tipos->text(QStringLiteral("Formato")));
            vista.setCfdi(origen.filePath(xml.front()));
            // The number is what follows the prefix: FA1002.xml with prefix FA gives FA1002, then
            // 1002.
            const QString nombre = QFileInfo(xml.front()).completeBaseName();
            vista.setDocumento(prefijo, nombre.mid(prefijo.size()), tipos->text(QStringLiteral("IdDocuemnto")));
            return;
        }
    }

    TDataModuleBrevantInvoice& m_dm;
    QDir m_dir;
};

} // namespace

// Returns the paths of the pictures taken. An existing folder is accepted; one that cannot be made
// throws before any window is built.
QStringList Capturas(TDataModuleBrevantInvoice& dm, const QString& dir)
{
    // Declared first so that it outlives every window below; its destructor puts the earlier
    // handler back even when a step throws.
    const SinAvisosDePlataforma sinAvisos;
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("No se pudo crear la carpeta %1").arg(dir));
    Capturador c(dm, dir);
    c.splash();
    c.principal();
    c.empresas();
    c.seleccionEmpresa();
    c.selectores();
    c.folios();
    c.seguimiento();
    c.consultas();
    c.progreso();
    c.vistaPrevia();
    return c.archivos;
}

} // namespace brevant
