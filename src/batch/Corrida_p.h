#pragma once
// The stages of one document, shared by the manual run and the automatic process.
#include "batch/Destinatarios.h"
#include "batch/Progreso.h"
#include "core/Platform.h"
#include "delivery/RegistraDocumento.h"
#include "store/Bitacora.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brevant {

class RecordSet;
class TDataModuleBrevantInvoice;

// Company and document-type settings a run reads when it starts on a document type.
struct AjustesTipo {
    QString empresa;   // Empresa
    QString almacen;   // ALmacenDIgital
    bool impresora = false;
    bool envioEMail = false;
    bool subeFTP = false;
    int empresaFTP = 0; // EmpresaFTPC as a whole number, 0 when empty or not a number
    int idEmpresa = 0;
    bool excel = false;
    int idTipo = 0;
    QString documento, formato, directorio, prefijo, concepto;
    bool digital = false;
    QString consulta;               // the type's own document query (Consulta), empty: the standard one
    std::optional<int> tipoDomDoc;  // the setting "Tipodoc"; empty when it could not be read

    static AjustesTipo lee(const TDataModuleBrevantInvoice& dm);
};

// folder + separator + name, with no second separator when folder already ends with one.
QString EnCarpeta(const QString& folder, const QString& name);

// Copies origen to destino through a temporary file in destino's folder and a rename, replacing
// what was there: destino is either the old file or the complete copy. Throws Error. With a group,
// the copy goes into place with the group's commit.
void CopiaAtomica(const QString& origen, const QString& destino, platform::PendingGroup* grupo = nullptr);

enum class ModoCorrida { Generar, Imprimir, Automatico };

// How often a failed stage is tried again: "[Reintentos] Intentos" tries in all, the first wait
// "EsperaMinutos", each later one twice the one before.
struct Reintentos {
    int intentos = 5;
    int esperaMinutos = 15;
    // When the stage that failed for the n-th time (1-based) is due again; invalid after the last try.
    QDateTime proximo(int n, const QDateTime& ahora) const;
};

// The document's name in the digital store (its PDF without ".pdf") for a CFDI file name.
QString ClaveCfdi(const QString& nombre);

class Corrida {
public:
    Corrida(TDataModuleBrevantInvoice& dm, ModoCorrida modo, ResumenProceso& resumen);
    // Finishes the documents still in hand (asienta).
    ~Corrida();
    Corrida(const Corrida&) = delete;
    Corrida& operator=(const Corrida&) = delete;

    // The company and document type of the documents that follow (those in hand are finished first).
    void setAjustes(const AjustesTipo& a);
    const AjustesTipo& ajustes() const { return m_a; }

    // Where a document of the current company stands for the automatic process. marcaAnterior: the
    // digital store has the file that marked it processed before there was a ledger.
    enum class Estado { Nuevo, Debido, Terminado, EnEspera, Duplicado, Anterior };
    Estado estado(const QString& clave, const QString& fuente, bool marcaAnterior);

    // One CFDI file. The ledger says which of its stages are still due; the manual run makes every
    // stage again. A stage that fails is counted, kept with its reason and tried again later; a
    // failure of the ledger itself is thrown.
    void cfdi(const QString& fuente, const AvanceDocumento& avance);
    // One non-fiscal document.
    void folio(const QString& serie, qint64 folio, const AvanceDocumento& avance);
    // The automatic pass takes the documents of a type with nothing to send in groups: their files
    // are written as they come, then put in place together, and their ledger and tracking rows are
    // committed in one transaction. Call at the end of a type and before stopping; the watcher hears
    // each document's result from here.
    void asienta();

    // Failing stages of the manual run, for its count line: one document may add several. A CFDI that
    // does not load and a document AdminPAQ does not know are left out.
    int fallas() const { return m_fallas; }
    // Throws store::SinServidor once a failure was found to be the server's going away: nothing more
    // can be recorded, so the pass ends there.
    void exigeServidor() const;

private:
    struct Trabajo;
    struct EnCurso;
    template <class F>
    bool etapa(F&& f, QString* error = nullptr);
    void fallaEtapa(store::DocumentoBitacora& d, store::Etapa e, const QString& error, bool contada = true);
    // After a network stage that failed: when it failed because the operator stopped the run (the
    // transfer was aborted), the stage is left pending with no attempt counted, as if the process had
    // been killed there, and true is returned.
    bool interrumpido(store::DocumentoBitacora& d, store::Etapa e);
    // A stage that sends to a peer (mail, upload): what is made so far is kept first, so that a run
    // cut off while the peer hangs takes up from here, and what was sent is kept before anything
    // else can cut the run off. envia says whether it went (and why not, when it can); motivo is
    // the reason when it says none. False when the operator's stop interrupted it.
    bool entrega(store::DocumentoBitacora& d, store::Etapa e, const std::function<bool(QString*)>& envia,
                 const std::function<QString()>& motivo, const QString& destinatarios, int& enviados);
    store::DocumentoBitacora& tomaDocumento(const QString& clave, const QString& fuente);
    bool debida(const store::DocumentoBitacora& d, store::Etapa e) const;
    // The stages that write files (XML copy, PDF, spreadsheet), into the group; then, once the
    // group is in place, the rest (mail, upload, registration and tracking row).
    void archivos(store::DocumentoBitacora& d, Trabajo& t);
    void copiaXML(store::DocumentoBitacora& d, Trabajo& t);
    void generaPdf(store::DocumentoBitacora& d, Trabajo& t);
    void hoja(store::DocumentoBitacora& d, Trabajo& t);
    void entregas(store::DocumentoBitacora& d, Trabajo& t);
    void correo(store::DocumentoBitacora& d, Trabajo& t, bool& sigue);
    void carga(store::DocumentoBitacora& d, Trabajo& t, bool& sigue);
    void datosRegistro(const store::DocumentoBitacora& d, Trabajo& t);
    void registra(store::DocumentoBitacora& d, Trabajo& t);
    // The group's documents into the ledger in one transaction; false (the group's files dropped,
    // its documents failed) when that cannot be written.
    bool tomaGrupo(std::vector<EnCurso>& lote);
    // The group's files into place; each stage that wrote one is done or failed with its reason.
    void asientaArchivos(std::vector<EnCurso>& lote);
    // The document as the next step of the run: finished now, or in the group until asienta.
    void encola(EnCurso&& e);
    // A CFDI read into the records and its registration data; false (the PDF stage failed) when it
    // does not load.
    bool leeCfdi(store::DocumentoBitacora& d, Trabajo& t, const QString& nombre);
    void imprimeCfdi(const QString& fuente, const QString& nombre, const AvanceDocumento& avance);
    RecordSet& consultaAdminPaq(const QString& serie, const QString& folio);
    void guarda(store::DocumentoBitacora& d);
    // Counts the document as done or waiting; its PDF when made.
    QString cuenta(const store::DocumentoBitacora& d, const QString& fuente);
    void fallaLibro(const QString& clave, const class Error& e);
    void cargaBitacora();

    TDataModuleBrevantInvoice& m_dm;
    ModoCorrida m_modo;
    ResumenProceso& m_resumen;
    AjustesTipo m_a;
    Reintentos m_reintentos;
    QDateTime m_ahora;
    int m_fallas = 0;
    QString m_sinServidor; // why the server is gone, once a failure showed it
    int m_empresaBitacora = -1;
    QHash<QString, store::DocumentoBitacora> m_bitacora; // of the current company
    std::optional<delivery::ContextoRegistro> m_contexto; // of the current company, read once per type
    int m_porGrupo = 1;                                   // documents per group for the current type
    platform::PendingGroup m_grupo;
    QStringList m_porTomar; // documents of the group taken up, not in the ledger yet
    std::vector<EnCurso> m_enCurso;
};

} // namespace brevant

namespace brevant {

// Runs f when the scope ends, also when an exception leaves it.
template <class F>
class AlSalir {
public:
    explicit AlSalir(F f) : m_f(std::move(f)) {}
    ~AlSalir() { m_f(); }
    AlSalir(const AlSalir&) = delete;
    AlSalir& operator=(const AlSalir&) = delete;

private:
    F m_f;
};

} // namespace brevant
