#pragma once
// The stages of one document, shared by the manual run and the automatic process.
#include "batch/Destinatarios.h"
#include "batch/Progreso.h"

#include <QDateTime>
#include <QString>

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
    int idTipo = 0;
    QString documento, formato, directorio, prefijo, concepto;
    bool digital = false;

    static AjustesTipo lee(const TDataModuleBrevantInvoice& dm);
};

// folder + separator + name, with no second separator when folder already ends with one.
QString EnCarpeta(const QString& folder, const QString& name);

// Copies origen to destino through a temporary file in destino's folder and a rename, replacing
// what was there: destino is either the old file or the complete copy. Throws Error.
void CopiaAtomica(const QString& origen, const QString& destino);

enum class ModoCorrida { Generar, Imprimir, Automatico };

class Corrida {
public:
    Corrida(TDataModuleBrevantInvoice& dm, ModoCorrida modo, ResumenProceso& resumen)
        : m_dm(dm), m_modo(modo), m_resumen(resumen) {}

    void setAjustes(const AjustesTipo& a) { m_a = a; }
    const AjustesTipo& ajustes() const { return m_a; }

    // One CFDI file. A file that does not load is skipped: the records still hold the document
    // before it. The copy into the digital store (what marks it processed) is made last, once the
    // PDF exists, except when only printing. Stage failures that end the run are thrown.
    void cfdi(const QString& fuente, const AvanceDocumento& avance);
    // One non-fiscal document.
    void folio(const QString& serie, qint64 folio, const AvanceDocumento& avance);

    // The failing stages counted for the manual run's count line.
    int fallas() const { return m_fallas; }

private:
    template <class F>
    bool etapa(F&& f);
    // A failing stage: counted, and its reason kept for the end message.
    void falla(const QString& motivo);
    // After a network stage that failed: when it failed because the operator stopped the run (the
    // transfer was aborted), the document is left pending, as if the process had been killed there,
    // and true is returned.
    bool interrumpido(const AvanceDocumento& avance);

    TDataModuleBrevantInvoice& m_dm;
    ModoCorrida m_modo;
    ResumenProceso& m_resumen;
    AjustesTipo m_a;
    int m_fallas = 0;
    QString m_error; // the text of the last failed stage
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
