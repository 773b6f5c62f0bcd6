/*
 * Builds the program's windows one after another over live data, shows each briefly and writes its
 * picture as a PNG. The entry function prepares the folder and then runs the capture steps, which
 * share the data module and the growing list of files. Steps that lack their data, such as a store
 * or an active company, are skipped or show an empty window. A picture that cannot be written
 * throws and ends the whole series.
 */
#include "app/gui/Screenshots.h"

#include "app/gui/CardGrid.h"
#include "app/gui/PickerForm.h"
#include "app/gui/QueriesForm.h"
#include "app/gui/DocumentsForm.h"
#include "app/gui/CompaniesForm.h"
#include "app/gui/FormFolios.h"
#include "app/gui/ProgressForm.h"
#include "app/gui/PreviewForm.h"
#include "app/gui/DataGrid.h"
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

// Events handled in one pass can post further ones, such as layout and paint requests, so a few
// passes are made. It does not wait for any length of time.
void wait()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The offscreen platform has no window manager to raise windows or take size hints: no news here.
class NoPlatformWarnings {
public:
    // The handler must be a plain function pointer, so the lambda captures nothing and the
    // previous handler sits in a static. Two instances must not overlap: the second would store
    // this same lambda as the previous one, and forwarding would call itself without end.
    NoPlatformWarnings()
    {
        s_previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
            if (!m.startsWith(QLatin1String("This plugin does not support")) && s_previous)
                s_previous(t, c, m);
        });
    }
    ~NoPlatformWarnings() { qInstallMessageHandler(s_previous); }
    NoPlatformWarnings(const NoPlatformWarnings&) = delete;
    NoPlatformWarnings& operator=(const NoPlatformWarnings&) = delete;

private:
    static inline QtMessageHandler s_previous = nullptr;
};

// One picture of each window, in the order they are taken.
class Capturer {
public:
    Capturer(TDataModuleBrevantInvoice& dm, const QString& dir) : m_dm(dm), m_dir(dir) {}
    // Paths are added only after the picture has been written, so the list follows the order of
    // the captures.
    QStringList files;

    void splash()
    {
        TFormSplash splash(m_dm.installation());
        save(splash, QStringLiteral("splash"));
    }

    void principal()
    {
        TFormBrevantInvoicePrincipal principal(m_dm);
        save(principal, QStringLiteral("principal"));
    }

    void companies()
    {
        // Without a local store there is no picture of this window; otherwise both tables are
        // opened before the form is built.
        LocalStore* store = m_dm.store();
        if (!store)
            return;
        store->open(Table::Companies);
        store->open(Table::Types);
        CompaniesForm companies(m_dm);
        save(companies, QStringLiteral("empresas"));
    }

    void companySelection()
    {
        // With no store the list stays empty and the dialog is pictured all the same.
        QStringList names;
        if (LocalStore* store = m_dm.store())
            for (const Row& f : store->companies())
                names << f.value(QStringLiteral("Empresa")).toString();
        CompanySelectionDialog selection(names);
        save(selection, QStringLiteral("selecciona-empresa"));
    }

    // As "Generar" opens it: nothing chosen yet; then with the document type alone.
    void selectors()
    {
        // Owned here and lent to both pickers by plain pointer. It is declared first so that it is
        // destroyed after them.
        const std::unique_ptr<MemoryRecordSet> types = m_dm.typesRecordSet();
        PickerForm dos(m_dm.comboSeleccionDocuemento(), types.get());
        save(dos, QStringLiteral("selector-dos"));
        PickerSpec one = m_dm.comboSeleccionDocuemento();
        one.MuestraDosCombos = false;
        one.Titulo = QStringLiteral("Tipo de documento");
        PickerForm solo(one, types.get());
        save(solo, QStringLiteral("selector-uno"));
    }

    void folios()
    {
        TFormFolios folios; // as it opens: empty series, two zeros
        save(folios, QStringLiteral("folios"));
    }

    void tracking()
    {
        if (LocalStore* store = m_dm.store())
            store->open(Table::Tracking);
        DocumentsForm documents(m_dm);
        save(documents, QStringLiteral("seguimiento"));
    }

    // A query of the active company's documents, when there is one.
    void queries()
    {
        // The list of files is one shorter when no company is active.
        if (!m_dm.hasActiveCompany())
            return;
        // Points the connection at the active company, which has to happen before the query runs.
        m_dm.DireccionaODBC(m_dm.companyValue(QStringLiteral("Alias")).toString());
        QueriesForm queries(m_dm);
        queries.MemoSQL()->setPlainText(QStringLiteral(
            "SELECT MGW10008.cseriedo01 AS Serie, MGW10008.cfolio AS Folio, MGW10008.cfecha AS Fecha,\n"
            "       MGW10008.ctotal AS Total\nFROM MGW10008\nORDER BY MGW10008.cfolio"));
        try {
            queries.runQuery();
        } catch (const Error& e) {
            // A failed query is only logged; the window is still pictured, with its SQL text and
            // no result.
            m_dm.EscribeLog(e.message());
        }
        save(queries, QStringLiteral("consultas"));
        m_dm.closeAdminPaq();
    }

    // The progress window as a run shows it, on the second of four demo documents.
    void progress()
    {
        ProgressForm progress;
        progress.inProgress(true);
        const QString company = m_dm.companyValue(QStringLiteral("Empresa")).toString();
        progress.checking(company, QStringLiteral("Factura"));
        progress.document(DocumentProgress{company, QStringLiteral("Factura"), 2, 4, QStringLiteral("FA1002.xml")});
        save(progress, QStringLiteral("progreso"));
        // Switched off only after the picture, which must show the running state.
        progress.inProgress(false);
    }

    void preview()
    {
        PreviewForm view(m_dm);
        // May find no document and leave the view as it was; the preview is requested either way.
        chooseDocument(view);
        view.showPreview();
        save(view, QStringLiteral("vista-previa"));
    }

private:
    // The window as the program shows it: its own size and state (a maximised one fills the screen).
    void save(QWidget& w, const QString& name)
    {
        // The window is shown and its events handled before the grab, so that size and layout have
        // settled.
        w.show();
        wait();
        const QString file = m_dir.filePath(name + QStringLiteral(".png"));
        if (!w.grab().save(file))
            throw Error(QStringLiteral("No se pudo escribir %1").arg(file));
        files << file;
        w.hide();
    }

    // The first fiscal document type with a CFDI file in its folder, with its template.
    void chooseDocument(PreviewForm& view)
    {
        const std::unique_ptr<MemoryRecordSet> types = m_dm.typesRecordSet();
        // Walks the types until one is flagged as digital and has a matching file. If none does,
        // the view is not touched.
        for (bool ok = types->first(); ok; ok = types->next()) {
            if (!static_cast<RecordSet&>(*types).value(QStringLiteral("DocumentoDigital")).toBool())
                continue;
            const QDir source(types->text(QStringLiteral("Directorio")));
            const QString prefix = types->text(QStringLiteral("PrefijoXML"));
            // Sorted by name as text, so FA10.xml comes before FA2.xml. An empty prefix matches
            // all the XML files.
            const QStringList xml = source.entryList({prefix + QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
            if (xml.isEmpty())
                continue;
            view.setLayout(types->text(QStringLiteral("Formato")));
            view.setCfdi(source.filePath(xml.front()));
            // FA1002.xml with prefix FA gives the base name FA1002, and cutting the two prefix
            // characters leaves 1002 as the document's number.
            const QString name = QFileInfo(xml.front()).completeBaseName();
            view.setDocument(prefix, name.mid(prefix.size()), types->text(QStringLiteral("IdDocuemnto")));
            return;
        }
    }

    TDataModuleBrevantInvoice& m_dm;
    QDir m_dir;
};

} // namespace

QStringList screenshots(TDataModuleBrevantInvoice& dm, const QString& dir)
{
    // Lives until the function returns or throws, and its destructor then puts the former message
    // handler back.
    const NoPlatformWarnings noWarnings;
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("No se pudo crear la carpeta %1").arg(dir));
    Capturer c(dm, dir);
    c.splash();
    c.principal();
    c.companies();
    c.companySelection();
    c.selectors();
    c.folios();
    c.tracking();
    c.queries();
    c.progress();
    c.preview();
    return c.files;
}

} // namespace brevant
