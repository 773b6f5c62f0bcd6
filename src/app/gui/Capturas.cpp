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
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTreeView>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

namespace {

void espera()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

class Capturador {
public:
    explicit Capturador(const QString& dir) : m_dir(dir) {}
    QStringList archivos;

    // The window as the program shows it: its own size and state (a maximised one fills the screen).
    void guarda(QWidget& w, const QString& nombre)
    {
        w.show();
        espera();
        const QString file = m_dir.filePath(nombre + QStringLiteral(".png"));
        if (!w.grab().save(file))
            throw Error(QStringLiteral("No se pudo escribir %1").arg(file));
        archivos << file;
        w.hide();
    }

private:
    QDir m_dir;
};

} // namespace

QStringList Capturas(TDataModuleBrevantInvoice& dm, const QString& dir)
{
    // The offscreen platform has no window manager to raise windows or take size hints: no news here.
    static QtMessageHandler anterior = nullptr;
    anterior = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (!m.startsWith(QLatin1String("This plugin does not support")) && anterior)
            anterior(t, c, m);
    });
    struct Restaura {
        ~Restaura() { qInstallMessageHandler(anterior); }
    } restaura;
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("No se pudo crear la carpeta %1").arg(dir));
    Capturador c(dir);

    {
        TFormSplash splash(dm.instalacion());
        c.guarda(splash, QStringLiteral("splash"));
    }
    {
        TFormBrevantInvoicePrincipal principal(dm);
        c.guarda(principal, QStringLiteral("principal"));
    }
    if (LocalStore* store = dm.store()) {
        store->abre(Tabla::Empresas);
        store->abre(Tabla::Tipos);
        TFormEmpresas empresas(dm);
        c.guarda(empresas, QStringLiteral("empresas"));
    }
    {
        QStringList nombres;
        if (LocalStore* store = dm.store())
            for (const Fila& f : store->empresas())
                nombres << f.value(QStringLiteral("Empresa")).toString();
        CompanySelectionDialog seleccion(nombres);
        c.guarda(seleccion, QStringLiteral("selecciona-empresa"));
    }
    {
        // As "Generar" opens it: nothing chosen yet.
        const std::unique_ptr<MemoryRecordSet> tipos = dm.tiposRecordSet();
        TFormComboSeleccion dos(dm.ComboSeleccionDocuemento, tipos.get());
        c.guarda(dos, QStringLiteral("selector-dos"));
        PickerSpec uno = dm.ComboSeleccionDocuemento;
        uno.MuestraDosCombos = false;
        uno.Titulo = QStringLiteral("Tipo de documento");
        TFormComboSeleccion solo(uno, tipos.get());
        c.guarda(solo, QStringLiteral("selector-uno"));
    }
    {
        TFormFolios folios; // as it opens: empty series, two zeros
        c.guarda(folios, QStringLiteral("folios"));
    }
    {
        if (LocalStore* store = dm.store())
            store->abre(Tabla::Seguimiento);
        TFormDocumentos documentos(dm);
        c.guarda(documentos, QStringLiteral("seguimiento"));
    }
    if (dm.hayEmpresaActiva()) {
        dm.DireccionaODBC(dm.empresaValor(QStringLiteral("Alias")).toString());
        TFormConsultas consultas(dm);
        consultas.MemoSQL()->setPlainText(QStringLiteral(
            "SELECT MGW10008.cseriedo01 AS Serie, MGW10008.cfolio AS Folio, MGW10008.cfecha AS Fecha,\n"
            "       MGW10008.ctotal AS Total\nFROM MGW10008\nORDER BY MGW10008.cfolio"));
        try {
            consultas.Consultar();
        } catch (const Error& e) {
            dm.EscribeLog(e.message());
        }
        c.guarda(consultas, QStringLiteral("consultas"));
        dm.CierraAdminPaq();
    }
    {
        // The progress window as a run shows it, on the second of four demo documents.
        TFormProgreso progreso;
        progreso.enCurso(true);
        const QString empresa = dm.empresaValor(QStringLiteral("Empresa")).toString();
        progreso.revisando(empresa, QStringLiteral("Factura"));
        progreso.documento(AvanceDocumento{empresa, QStringLiteral("Factura"), 2, 4, QStringLiteral("FA1002.xml")});
        c.guarda(progreso, QStringLiteral("progreso"));
        progreso.enCurso(false);
    }
    {
        TFormVistaPrevia vista(dm);
        // The first fiscal document type with a CFDI file in its folder.
        const std::unique_ptr<MemoryRecordSet> tipos = dm.tiposRecordSet();
        for (bool ok = tipos->first(); ok; ok = tipos->next()) {
            if (!static_cast<RecordSet&>(*tipos).value(QStringLiteral("DocumentoDigital")).toBool())
                continue;
            const QDir origen(tipos->text(QStringLiteral("Directorio")));
            const QString prefijo = tipos->text(QStringLiteral("PrefijoXML"));
            const QStringList xml = origen.entryList({prefijo + QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
            if (xml.isEmpty())
                continue;
            vista.setFormato(tipos->text(QStringLiteral("Formato")));
            vista.setCfdi(origen.filePath(xml.front()));
            const QString nombre = QFileInfo(xml.front()).completeBaseName();
            vista.setDocumento(prefijo, nombre.mid(prefijo.size()), tipos->text(QStringLiteral("IdDocuemnto")));
            break;
        }
        vista.muestra();
        c.guarda(vista, QStringLiteral("vista-previa"));
    }
    return c.archivos;
}

} // namespace brevant
