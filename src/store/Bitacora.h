#pragma once
// The document ledger: for every document a run took up, where each of its stages stands. It lives in
// the tracking file beside DocumentosIdIv, so that a document's ledger and tracking rows commit together.
// Every statement on it is in Bitacora.cpp.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

namespace brevant::store {

class LocalStore;
enum class Motor : int;

// The stages of one document, in the order a run takes them.
enum class Etapa { PDF, Hoja, CopiaXML, Correo, Carga, Registro, Seguimiento };
inline constexpr int NumEtapas = 7;
// "pdf", "hoja", "xml", "correo", "carga", "registro", "seguimiento".
QString nombreEtapa(Etapa e);
std::optional<Etapa> etapaDeNombre(const QString& nombre);

enum class EstadoEtapa { Pendiente, Hecha, Fallida };
// "pendiente", "hecha", "fallida".
QString nombreEstado(EstadoEtapa e);

struct EtapaBitacora {
    EstadoEtapa estado = EstadoEtapa::Pendiente;
    int intentos = 0;    // failed attempts since the operator last asked
    QString error;       // why the last attempt failed, or why the stage waits
    QDateTime proximo;   // not before this time; invalid: at the next run
    QString dato;        // what later stages need of a done stage (a time, the registration status)
    bool cambio = false; // changed since read (only these are written)
};

struct DocumentoBitacora {
    int empresa = 0;     // company ID
    int tipo = 0;        // document type ID
    QString clave;       // the document's name in the digital store, without extension
    QString fuente;      // the file it is made from (the CFDI), empty for a non-fiscal document
    qint64 tamano = -1;  // size and modification time of fuente when taken up
    QDateTime modificado;
    std::array<EtapaBitacora, NumEtapas> etapas{};

    EtapaBitacora& operator[](Etapa e) { return etapas[size_t(e)]; }
    const EtapaBitacora& operator[](Etapa e) const { return etapas[size_t(e)]; }
    bool hecha(Etapa e) const { return (*this)[e].estado == EstadoEtapa::Hecha; }
    bool terminado() const;
    // Some stage is not done and may be tried at `ahora`.
    bool debido(const QDateTime& ahora) const;
    // Sets a stage (marked changed).
    void marca(Etapa e, EstadoEtapa estado, const QString& error = {}, const QDateTime& proximo = {}, const QString& dato = {});
};

// What a list of pending work shows of a document: each failed stage, else the first one not done.
struct FilaPendiente {
    QString etapa, estado;
    int intentos = 0;
    QString error;
    QString proximo; // "yyyy-MM-dd hh:mm", empty: at the next pass; "-": not again until asked
};
QList<FilaPendiente> filasPendientes(const DocumentoBitacora& d);

class Bitacora {
public:
    explicit Bitacora(LocalStore& store) : m_store(store) {}

    static QString nombreTabla();
    // The statements that create the table and its key beside the tracking table when missing.
    static QStringList createSql(Motor m);
    void crea();
    // The table exists in the attached tracking file.
    bool existe() const;

    // Every document of a company, by clave.
    QHash<QString, DocumentoBitacora> deEmpresa(int empresa) const;
    std::optional<DocumentoBitacora> busca(int empresa, const QString& clave) const;
    // Writes the stages marked changed (all of them for a document not in the table yet) and clears
    // the marks; joins the caller's transaction when there is one.
    void guarda(DocumentoBitacora& d);
    void borra(int empresa, const QString& clave);
    // Documents with a stage not done, by company and clave.
    QList<DocumentoBitacora> pendientes() const;
    // Makes the stages not done of the document (every document when clave is empty) due now, with
    // their attempts counted from zero again. Returns the number of documents.
    int reintenta(const QString& clave);

private:
    QList<DocumentoBitacora> lee(const QString& where, const QVariantList& binds) const;
    LocalStore& m_store;
};

} // namespace brevant::store
