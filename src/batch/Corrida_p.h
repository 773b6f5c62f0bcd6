#pragma once
// The stages of one document, shared by the manual run and the automatic process.
#include "batch/Destinatarios.h"
#include "batch/Progreso.h"
#include "store/Bitacora.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <utility>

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

    static AjustesTipo lee(const TDataModuleBrevantInvoice& dm);
};

// folder + separator + name, with no second separator when folder already ends with one.
QString EnCarpeta(const QString& folder, const QString& name);

// Copies origen to destino through a temporary file in destino's folder and a rename, replacing
// what was there: destino is either the old file or the complete copy. Throws Error. sinAsentar:
// the folder entry is left for the caller to make durable (platform::syncFolderOf).
void CopiaAtomica(const QString& origen, const QString& destino, bool sinAsentar = false);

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

    // Failing stages of the manual run, for its count line: one document may add several. A CFDI that
    // does not load and a document AdminPAQ does not know are left out.
    int fallas() const { return m_fallas; }

private:
    struct Trabajo;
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
    void etapas(store::DocumentoBitacora& d, Trabajo& t);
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
    int m_empresaBitacora = -1;
    QHash<QString, store::DocumentoBitacora> m_bitacora; // of the current company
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
