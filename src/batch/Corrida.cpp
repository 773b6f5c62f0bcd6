#include "batch/Corrida_p.h"

#include "adminpaq/AdminPaq.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Platform.h"
#include "report/GeneradorPdf.h"
#include "store/LocalStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brevant {

using store::DocumentoBitacora;
using store::Etapa;
using store::EstadoEtapa;

AjustesTipo AjustesTipo::lee(const TDataModuleBrevantInvoice& dm)
{
    AjustesTipo a;
    a.idEmpresa = dm.empresaValor(QStringLiteral("ID")).toInt();
    a.empresa = dm.empresaValor(QStringLiteral("Empresa")).toString();
    a.almacen = dm.empresaValor(QStringLiteral("ALmacenDIgital")).toString();
    a.impresora = dm.empresaValor(QStringLiteral("Impresora")).toBool();
    a.envioEMail = dm.empresaValor(QStringLiteral("EnvioEMail")).toBool();
    a.subeFTP = dm.empresaValor(QStringLiteral("SubeFTP")).toBool();
    a.excel = dm.empresaValor(QStringLiteral("excel")).toBool();
    bool ok = false;
    const int codigo = dm.empresaValor(QStringLiteral("EmpresaFTPC")).toString().trimmed().toInt(&ok);
    a.empresaFTP = ok ? codigo : 0;
    a.idTipo = dm.tipoValor(QStringLiteral("ID")).toInt();
    a.documento = dm.tipoValor(QStringLiteral("Documento")).toString();
    a.formato = dm.tipoValor(QStringLiteral("Formato")).toString();
    a.directorio = dm.tipoValor(QStringLiteral("Directorio")).toString();
    a.prefijo = dm.tipoValor(QStringLiteral("PrefijoXML")).toString();
    a.concepto = dm.tipoValor(QStringLiteral("IdDocuemnto")).toString();
    a.digital = dm.tipoValor(QStringLiteral("DocumentoDigital")).toBool();
    a.consulta = dm.tipoValor(QStringLiteral("Consulta")).toString();
    try {
        a.tipoDomDoc = adminpaq::TipoDomDocDeTexto(dm.settings().LeeRegistro(QStringLiteral("Tipodoc")));
    } catch (const Error&) {
        // Read when the query asks for it, it is logged there and counts as empty.
    }
    return a;
}

QString EnCarpeta(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QDir::separator() + name;
}

void CopiaAtomica(const QString& origen, const QString& destino, platform::PendingGroup* grupo)
{
    QFile in(origen);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer ") + origen + QStringLiteral(": ") + in.errorString());
    // A file of usual size is read here and written on the group's thread.
    if (grupo && in.size() <= 4 * 1024 * 1024) {
        const QByteArray datos = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("No se pudo leer ") + origen + QStringLiteral(": ") + in.errorString());
        writeWholeFileLater(*grupo, destino, [datos] { return datos; }, QStringLiteral("No se pudo copiar a "));
        return;
    }
    auto archivo = std::make_unique<platform::PendingFile>(destino);
    platform::PendingFile& out = *archivo;
    if (!out.isOpen())
        throw Error(QStringLiteral("No se pudo copiar a ") + destino + QStringLiteral(": ") + out.errorString());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throw Error(QStringLiteral("No se pudo leer ") + origen + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        if (!out.write(buffer, n))
            throw Error(QStringLiteral("No se pudo copiar a ") + destino + QStringLiteral(": ") + out.errorString());
    }
    if (grupo) {
        grupo->adopt(std::move(archivo));
        return;
    }
    if (!out.sync() || !out.commit())
        throw Error(QStringLiteral("No se pudo copiar a ") + destino + QStringLiteral(": ") + out.errorString());
}

QDateTime Reintentos::proximo(int n, const QDateTime& ahora) const
{
    if (n >= intentos)
        return {};
    qint64 minutos = std::max(0, esperaMinutos);
    for (int i = 1; i < n && minutos < 1000000; ++i)
        minutos *= 2;
    return ahora.addSecs(minutos * 60);
}

QString ClaveCfdi(const QString& nombre)
{
    // The PDF's naming rule, so that two sources that give one PDF give one key.
    return QFileInfo(report::RutaAlmacen(QString(), nombre, QString(), QLatin1Char('/'))).fileName();
}

namespace {

// The tracking file's commits durable while it lives.
class DurableCommits {
public:
    explicit DurableCommits(store::LocalStore* s) : m_s(s)
    {
        if (m_s)
            m_s->setDurableCommits(true);
    }
    ~DurableCommits()
    {
        if (m_s)
            m_s->setDurableCommits(false);
    }
    DurableCommits(const DurableCommits&) = delete;
    DurableCommits& operator=(const DurableCommits&) = delete;

private:
    store::LocalStore* m_s;
};

// What the later stages need of the document query's first row, read before the report moves it.
struct FilaDocumento {
    bool hay = false;
    QString destinatarios, cliente, rfc, razon;
    QDateTime fecha, vencimiento;
    double neto = 0, impuesto = 0, total = 0;

    static FilaDocumento lee(RecordSet& q)
    {
        FilaDocumento f;
        f.hay = q.recordCount() > 0 && q.first();
        if (!f.hay)
            return f;
        // A type's own query may leave a column out: it then reads as empty.
        auto v = [&q](const char* name) {
            const int i = q.fieldIndex(QLatin1String(name));
            return i < 0 ? QVariant() : q.value(i);
        };
        f.destinatarios = Destinatarios(v("mgw10002_cemail1").toString(), v("mgw10002_cemail2").toString(),
                                        v("mgw10002_cemail3").toString());
        f.cliente = v("mgw10002_ccodigoc01").toString();
        f.rfc = v("mgw10002_crfc").toString();
        f.razon = v("mgw10002_crazonso01").toString();
        f.fecha = v("mgw10008_cfecha").toDateTime();
        f.vencimiento = v("mgw10008_cfechave01").toDateTime();
        f.neto = v("mgw10008_cneto").toDouble();
        f.impuesto = v("mgw10008_cimpuesto1").toDouble();
        f.total = v("mgw10008_ctotal").toDouble();
        return f;
    }
};

// A done mail stage keeps "T", its time and the recipients, "|"-separated; empty when no mail is recorded.
QString datoEnvio(const QDateTime& t, const QString& destinatarios)
{
    return QStringLiteral("T|") + t.toString(Qt::ISODateWithMs) + QLatin1Char('|') + destinatarios;
}

void leeEnvio(const QString& dato, bool& enviado, QDateTime& hora, QString* destinatarios = nullptr)
{
    const QStringList p = dato.split(QLatin1Char('|'));
    enviado = p.size() >= 2 && p[0] == QLatin1String("T");
    hora = enviado ? QDateTime::fromString(p[1], Qt::ISODateWithMs) : QDateTime();
    if (destinatarios)
        *destinatarios = enviado ? QStringList(p.mid(2)).join(QLatin1Char('|')) : QString();
}

} // namespace

struct Corrida::Trabajo {
    bool fiscal = false;
    QString fuente;      // what GeneraPDF names the outputs after
    QString archivoXML;  // the CFDI the mail and upload take, empty for a non-fiscal document
    FilaDocumento fila;
    delivery::DocumentoRegistro r;
    QString pdf;         // the PDF's path in the digital store
    bool cambio = false; // some stage was due in this run
    // The group's member each file stage wrote, -1 for none.
    std::array<int, store::NumEtapas> miembro;
    Trabajo() { miembro.fill(-1); }
};

// A document taken up: in the group until asienta, or finished (trabajo null) with its PDF.
struct Corrida::EnCurso {
    QString clave;
    AvanceDocumento avance;
    QString fuente;                    // what its PDF is named after, for the count
    std::unique_ptr<Trabajo> trabajo;  // its later stages are still to run
    QString pdf;                       // for the watcher
    QString error;                     // the ledger failed for it
};

Corrida::Corrida(TDataModuleBrevantInvoice& dm, ModoCorrida modo, ResumenProceso& resumen)
    : m_dm(dm), m_modo(modo), m_resumen(resumen)
{
    m_reintentos.intentos = std::max(1, dm.instalacion().intValue(QStringLiteral("Reintentos/Intentos"), 5));
    m_reintentos.esperaMinutos = dm.instalacion().intValue(QStringLiteral("Reintentos/EsperaMinutos"), 15);
}

Corrida::~Corrida()
{
    asienta();
}

void Corrida::setAjustes(const AjustesTipo& a)
{
    asienta();
    m_a = a;
    m_contexto.reset();
    try {
        m_contexto = m_dm.contextoRegistro();
    } catch (const Error&) {
        // The settings cannot be read now: each document tries again and fails with the reason.
    }
    // Grouping holds a document's later stages back until its group is in place: only the automatic
    // pass of a type that sends nothing does it, so that what is sent is kept before the next document.
    const bool envia = m_a.envioEMail || m_a.subeFTP || !m_contexto || m_contexto->local;
    m_porGrupo = m_modo == ModoCorrida::Automatico && !envia
        ? std::max(1, m_dm.instalacion().intValue(QStringLiteral("Almacen/DocumentosPorGrupo"), 32))
        : 1;
}

template <class F>
bool Corrida::etapa(F&& f, QString* error)
{
    QString texto;
    try {
        f();
        return true;
    } catch (const Error& e) {
        texto = e.message();
    } catch (const std::exception& e) {
        texto = QString::fromLocal8Bit(e.what());
    }
    m_dm.EscribeLog(texto);
    if (error)
        *error = texto;
    return false;
}

void Corrida::cargaBitacora()
{
    if (m_empresaBitacora == m_a.idEmpresa)
        return;
    store::LocalStore* s = m_dm.store();
    if (!s)
        throw DbError(QStringLiteral("No están abiertas las tablas locales"));
    if (!s->abierta(store::Tabla::Seguimiento))
        s->abre(store::Tabla::Seguimiento);
    m_bitacora = store::Bitacora(*s).deEmpresa(m_a.idEmpresa);
    m_empresaBitacora = m_a.idEmpresa;
}

Corrida::Estado Corrida::estado(const QString& clave, const QString& fuente, bool marcaAnterior)
{
    cargaBitacora();
    const auto it = m_bitacora.constFind(clave);
    if (it == m_bitacora.constEnd())
        return marcaAnterior ? Estado::Anterior : Estado::Nuevo;
    if (!fuente.isEmpty() && !it->fuente.isEmpty() && QFileInfo(it->fuente).fileName() != QFileInfo(fuente).fileName())
        return Estado::Duplicado;
    if (it->terminado())
        return Estado::Terminado;
    return it->debido(QDateTime::currentDateTime()) ? Estado::Debido : Estado::EnEspera;
}

DocumentoBitacora& Corrida::tomaDocumento(const QString& clave, const QString& fuente)
{
    cargaBitacora();
    auto it = m_bitacora.find(clave);
    const QFileInfo fi(fuente);
    if (it != m_bitacora.end() && !fuente.isEmpty() && !it->fuente.isEmpty() &&
        QFileInfo(it->fuente).fileName() != fi.fileName())
        throw Error(QStringLiteral("El documento %1 de %2 ya se genero de %3: no se sobrescribe").arg(clave, fuente, it->fuente));
    const bool nuevo = it == m_bitacora.end();
    if (nuevo) {
        it = m_bitacora.insert(clave, DocumentoBitacora());
        it->empresa = m_a.idEmpresa;
        it->clave = clave;
    }
    DocumentoBitacora& d = *it;
    // The manual run makes the document again, stage by stage, with fresh attempts.
    if (nuevo || m_modo != ModoCorrida::Automatico) {
        for (int i = 0; i < store::NumEtapas; ++i) {
            d.marca(Etapa(i), EstadoEtapa::Pendiente);
            d.etapas[size_t(i)].intentos = 0;
        }
    }
    d.tipo = m_a.idTipo;
    if (!fuente.isEmpty()) {
        d.fuente = fi.absoluteFilePath();
        d.tamano = fi.size();
        d.modificado = fi.lastModified();
    }
    // Taken up, durably, before any file is put in place: a run cut off from here on leaves it to be
    // resumed. A group's documents are taken up together, before its files go in.
    if (nuevo || m_modo != ModoCorrida::Automatico) {
        if (m_porGrupo > 1) {
            m_porTomar << clave;
        } else {
            DurableCommits durable(m_dm.store());
            guarda(d);
        }
    }
    return d;
}

bool Corrida::debida(const DocumentoBitacora& d, Etapa e) const
{
    const store::EtapaBitacora& s = d[e];
    if (s.estado == EstadoEtapa::Hecha)
        return false;
    if (m_modo != ModoCorrida::Automatico)
        return true;
    if (!s.proximo.isValid())
        return s.estado == EstadoEtapa::Pendiente;
    return s.proximo <= m_ahora;
}

void Corrida::fallaEtapa(DocumentoBitacora& d, Etapa e, const QString& error, bool contada)
{
    store::EtapaBitacora& s = d[e];
    const int n = s.intentos + 1;
    // Delivery depends on a peer that may come back: its tries are spaced and limited. What fails
    // here (a template, the disk, a file) is tried again on every run until it is mended.
    const bool entrega = e == Etapa::Correo || e == Etapa::Carga || e == Etapa::Registro;
    d.marca(e, EstadoEtapa::Fallida, error, entrega ? m_reintentos.proximo(n, m_ahora) : m_ahora);
    s.intentos = n;
    ++m_resumen.fallas;
    m_resumen.fallasEtapa.push_back({d.clave, store::nombreEtapa(e), error});
    m_resumen.anotaMotivo(d.clave + QStringLiteral(": ") + error);
    if (contada)
        ++m_fallas;
}

bool Corrida::interrumpido(DocumentoBitacora& d, Etapa e)
{
    if (!m_dm.progreso().cancelado())
        return false;
    d.marca(e, EstadoEtapa::Pendiente);
    guarda(d);
    m_resumen.detenido = true;
    ++m_resumen.cancelados;
    m_dm.EscribeLog(QStringLiteral("Cancelado por el operador: queda pendiente ") + d.clave);
    return true;
}

bool Corrida::entrega(DocumentoBitacora& d, Etapa e, const std::function<bool(QString*)>& envia,
                      const std::function<QString()>& motivo, const QString& destinatarios, int& enviados)
{
    guarda(d);
    QString error;
    const bool ok = envia(&error);
    if (!ok && interrumpido(d, e))
        return false;
    if (ok) {
        d.marca(e, EstadoEtapa::Hecha, {}, {}, datoEnvio(QDateTime::currentDateTime(), destinatarios));
        ++enviados;
    } else {
        fallaEtapa(d, e, error.isEmpty() ? motivo() : error);
    }
    guarda(d);
    return true;
}

QString Corrida::cuenta(const DocumentoBitacora& d, const QString& fuente)
{
    if (d.terminado())
        ++m_resumen.procesados;
    else
        ++m_resumen.esperando;
    return d.hecha(Etapa::PDF) ? report::RutaAlmacen(m_a.almacen, fuente, QStringLiteral(".pdf")) : QString();
}

void Corrida::fallaLibro(const QString& clave, const Error& e)
{
    // Without the server nothing more can be recorded: the pass ends at the next document instead of
    // failing every one (not here: this runs from the destructor too).
    if (m_sinServidor.isEmpty() && m_dm.store())
        m_sinServidor = m_dm.store()->perdidaDelServidor(e);
    // The ledger itself could not be read or written, or the key belongs to another file.
    m_dm.EscribeLog(e.message());
    ++m_resumen.fallas;
    m_resumen.fallasEtapa.push_back({clave, store::nombreEtapa(Etapa::Seguimiento), e.message()});
    ++m_fallas;
}

void Corrida::exigeServidor() const
{
    if (!m_sinServidor.isEmpty())
        throw store::SinServidor(m_sinServidor);
}

void Corrida::guarda(DocumentoBitacora& d)
{
    store::Bitacora(*m_dm.store()).guarda(d);
}

RecordSet& Corrida::consultaAdminPaq(const QString& serie, const QString& folio)
{
    return m_dm.LeeDatosAdminPaq(serie, folio, m_a.concepto, m_a.consulta, m_a.tipoDomDoc);
}

void Corrida::imprimeCfdi(const QString& fuente, const QString& nombre, const AvanceDocumento& avance)
{
    QString serie;
    if (!m_dm.LeeXML(fuente, true, &serie)) {
        ++m_resumen.fallas; // logged, not in the count line
        m_dm.progreso().resultado(avance, {});
        return;
    }
    // Printing makes nothing that could be lost, so the copy keeps its place before it.
    if (FilaDocumento::lee(consultaAdminPaq(serie, m_dm.Cfdi().folio())).hay)
        CopiaAtomica(fuente, EnCarpeta(m_a.almacen, nombre));
    m_dm.EnviaImpresora(true);
    ++m_resumen.procesados;
    m_dm.progreso().resultado(avance, {});
}

bool Corrida::leeCfdi(DocumentoBitacora& d, Trabajo& t, const QString& nombre)
{
    QString serie;
    if (!m_dm.LeeXML(t.fuente, m_modo != ModoCorrida::Automatico, &serie)) {
        // LeeXML logged why; the count line leaves it out. The records still hold the previous
        // document: nothing of it may be used for this one.
        fallaEtapa(d, Etapa::PDF,
                   m_dm.Cfdi().ultimoError().isEmpty() ? QStringLiteral("No se pudo leer ") + t.fuente
                                                       : m_dm.Cfdi().ultimoError(),
                   false);
        return false;
    }
    const QString folio = m_dm.Cfdi().folio();
    RecordSet& x = m_dm.ClientDataSetXML();
    x.first();
    // Amounts are read through their text: the record keeps them as exact decimals.
    delivery::DocumentoRegistro& r = t.r;
    r.pDocumento = serie + folio;
    r.pImporte = x.text(QStringLiteral("subTotal")).toDouble();
    r.pImpuesto = x.text(QStringLiteral("totalImpuestosTrasladados")).toDouble();
    r.pTotal = x.text(QStringLiteral("total")).toDouble();
    r.pRFC = x.text(QStringLiteral("Receptor_rfc"));
    r.pRazon = x.text(QStringLiteral("Receptor_nombre"));
    r.pArchivoXML = nombre;
    t.fila = FilaDocumento::lee(consultaAdminPaq(serie, folio));
    r.pCliente = t.fila.cliente;
    r.pFecha = t.fila.fecha;
    r.pVencimiento = t.fila.vencimiento;
    return true;
}

void Corrida::cfdi(const QString& fuente, const AvanceDocumento& avance)
{
    exigeServidor();
    m_dm.progreso().documento(avance);
    ++m_resumen.encontrados;
    m_ahora = QDateTime::currentDateTime();
    const QString nombre = QFileInfo(fuente).fileName();
    if (m_modo == ModoCorrida::Imprimir) {
        imprimeCfdi(fuente, nombre, avance);
        return;
    }
    EnCurso e;
    e.clave = ClaveCfdi(nombre);
    e.avance = avance;
    e.fuente = fuente;
    try {
        DocumentoBitacora& d = tomaDocumento(e.clave, fuente);
        auto t = std::make_unique<Trabajo>();
        t->fiscal = true;
        t->fuente = fuente;
        t->archivoXML = fuente;
        if (leeCfdi(d, *t, nombre)) {
            archivos(d, *t);
            e.trabajo = std::move(t);
        } else {
            guarda(d);
            e.pdf = cuenta(d, fuente);
        }
    } catch (const Error& x) {
        fallaLibro(e.clave, x);
    }
    encola(std::move(e));
}

void Corrida::folio(const QString& serie, qint64 folio, const AvanceDocumento& avance)
{
    exigeServidor();
    Progreso& progreso = m_dm.progreso();
    progreso.documento(avance);
    ++m_resumen.encontrados;
    m_ahora = QDateTime::currentDateTime();
    const QString texto = QString::number(folio);

    if (m_modo != ModoCorrida::Automatico && !FilaDocumento::lee(consultaAdminPaq(serie, texto)).hay) {
        // A folio of the range that AdminPAQ does not have: nothing to print, make or send.
        ++m_resumen.desconocidos;
        progreso.resultado(avance, {});
        return;
    }
    if (m_modo == ModoCorrida::Imprimir) {
        m_dm.EnviaImpresora(true);
        ++m_resumen.procesados;
        progreso.resultado(avance, {});
        return;
    }
    EnCurso e;
    e.clave = report::NombreNoFiscal(m_a.idTipo, serie, folio);
    e.avance = avance;
    try {
        DocumentoBitacora& d = tomaDocumento(e.clave, QString());
        auto t = std::make_unique<Trabajo>();
        t->fuente = e.fuente = report::FuenteNoFiscal(m_a.almacen, m_a.idTipo, serie, folio);
        t->fila = FilaDocumento::lee(consultaAdminPaq(serie, texto));
        delivery::DocumentoRegistro& r = t->r;
        r.pDocumento = serie + texto;
        r.pImporte = t->fila.neto;
        r.pImpuesto = t->fila.impuesto;
        r.pTotal = t->fila.total;
        r.pRFC = t->fila.rfc;
        r.pRazon = t->fila.razon;
        r.pFecha = t->fila.fecha;
        r.pVencimiento = t->fila.vencimiento;
        r.pCliente = t->fila.cliente;
        archivos(d, *t);
        e.trabajo = std::move(t);
    } catch (const Error& x) {
        fallaLibro(e.clave, x);
    }
    encola(std::move(e));
}

void Corrida::encola(EnCurso&& e)
{
    m_enCurso.push_back(std::move(e));
    if (int(m_enCurso.size()) >= m_porGrupo)
        asienta();
}

void Corrida::archivos(DocumentoBitacora& d, Trabajo& t)
{
    t.pdf = report::RutaAlmacen(m_a.almacen, t.fuente, QStringLiteral(".pdf"));
    // The XML copy of a document AdminPAQ knows comes first, as the process has it.
    copiaXML(d, t);
    generaPdf(d, t);
    if (d.hecha(Etapa::PDF) || t.miembro[size_t(Etapa::PDF)] >= 0)
        hoja(d, t);
}

void Corrida::copiaXML(DocumentoBitacora& d, Trabajo& t)
{
    if (!debida(d, Etapa::CopiaXML) || !(t.fila.hay || !t.fiscal))
        return;
    t.cambio = true;
    const QString destino = EnCarpeta(m_a.almacen, QFileInfo(t.archivoXML).fileName());
    if (!t.fiscal || QFileInfo(t.archivoXML).absoluteFilePath() == QFileInfo(destino).absoluteFilePath()) {
        d.marca(Etapa::CopiaXML, EstadoEtapa::Hecha);
        return;
    }
    QString error;
    const int n = m_grupo.size();
    if (etapa([&] { CopiaAtomica(t.archivoXML, destino, &m_grupo); }, &error))
        t.miembro[size_t(Etapa::CopiaXML)] = n;
    else
        fallaEtapa(d, Etapa::CopiaXML, error);
}

// PDF, with the printing that goes with making it.
void Corrida::generaPdf(DocumentoBitacora& d, Trabajo& t)
{
    if (!debida(d, Etapa::PDF))
        return;
    t.cambio = true;
    if (m_a.impresora && !etapa([&] { m_dm.EnviaImpresora(false); })) {
        ++m_resumen.fallas;
        ++m_fallas;
    }
    report::DatosGeneraPdf datos;
    datos.almacenDigital = m_a.almacen;
    datos.documento = m_a.documento;
    datos.grupo = &m_grupo;
    QString hecho, error;
    const int n = m_grupo.size();
    if (!etapa([&] { hecho = m_dm.GeneraPDF(t.fuente, datos); }, &error)) {
        fallaEtapa(d, Etapa::PDF, error);
    } else if (hecho.isEmpty()) {
        // AdminPAQ does not know it (yet): it waits, neither made nor mailed, and is looked at again.
        // A manual run fails for it, outside the count line, which leaves it out.
        d.marca(Etapa::PDF, EstadoEtapa::Pendiente, QStringLiteral("no se encontraron datos en adminpaq"));
        if (m_modo != ModoCorrida::Automatico) {
            ++m_resumen.fallas;
            m_resumen.fallasEtapa.push_back({d.clave, store::nombreEtapa(Etapa::PDF), d[Etapa::PDF].error});
        }
    } else {
        t.miembro[size_t(Etapa::PDF)] = n; // done once the group is in place
    }
}

void Corrida::hoja(DocumentoBitacora& d, Trabajo& t)
{
    if (!debida(d, Etapa::Hoja))
        return;
    t.cambio = true;
    if (!m_a.excel) {
        d.marca(Etapa::Hoja, EstadoEtapa::Hecha);
        return;
    }
    report::DatosGeneraPdf datos;
    datos.almacenDigital = m_a.almacen;
    datos.documento = m_a.documento;
    datos.pdf = false;
    datos.excel = true;
    datos.grupo = &m_grupo;
    QString error;
    const int n = m_grupo.size();
    if (!etapa([&] { m_dm.GeneraPDF(t.fuente, datos); }, &error))
        fallaEtapa(d, Etapa::Hoja, error);
    else if (m_grupo.size() > n)
        t.miembro[size_t(Etapa::Hoja)] = n;
    else
        d.marca(Etapa::Hoja, EstadoEtapa::Hecha); // nothing to write
}

void Corrida::asientaArchivos(std::vector<EnCurso>& lote)
{
    if (m_grupo.isEmpty())
        return;
    m_grupo.commit();
    for (EnCurso& e : lote) {
        if (!e.trabajo)
            continue;
        DocumentoBitacora& d = m_bitacora[e.clave];
        for (int i = 0; i < store::NumEtapas; ++i) {
            const int m = e.trabajo->miembro[size_t(i)];
            if (m < 0)
                continue;
            const Etapa etapa = Etapa(i);
            if (m_grupo.committed(m)) {
                d.marca(etapa, EstadoEtapa::Hecha);
                if (etapa == Etapa::PDF)
                    ++m_resumen.pdfs;
                continue;
            }
            const QString destino = etapa == Etapa::Hoja ? QDir::toNativeSeparators(m_grupo.target(m)) : m_grupo.target(m);
            const QString error = m_grupo.writeFailed(m) ? m_grupo.errorString(m)
                : (etapa == Etapa::PDF        ? QStringLiteral("No se pudo escribir el PDF ")
                   : etapa == Etapa::CopiaXML ? QStringLiteral("No se pudo copiar a ")
                                              : QStringLiteral("No se pudo escribir la hoja de cálculo "))
                    + destino + QStringLiteral(": ") + m_grupo.errorString(m);
            m_dm.EscribeLog(error);
            fallaEtapa(d, etapa, error);
        }
    }
    m_grupo.clear();
}

bool Corrida::tomaGrupo(std::vector<EnCurso>& lote)
{
    if (m_porTomar.isEmpty())
        return true;
    const QStringList claves = std::move(m_porTomar);
    m_porTomar.clear();
    store::LocalStore* s = m_dm.store();
    DurableCommits durable(s);
    try {
        if (!s)
            throw DbError(QStringLiteral("No están abiertas las tablas locales"));
        s->iniciaTransaccion();
        for (const QString& clave : claves)
            guarda(m_bitacora[clave]);
        s->confirmaTransaccion();
        return true;
    } catch (const Error& x) {
        if (s)
            s->deshaceTransaccion();
        // Not in the ledger, none of their files may go in: a file alone would pass for one made
        // before there was a ledger.
        m_grupo.clear();
        for (EnCurso& e : lote)
            if (e.trabajo && claves.contains(e.clave))
                e.error = x.message();
        return false;
    }
}

void Corrida::asienta()
{
    if (m_enCurso.empty())
        return;
    std::vector<EnCurso> lote = std::move(m_enCurso);
    m_enCurso.clear();
    if (tomaGrupo(lote))
        asientaArchivos(lote);
    // The ledger and tracking rows of a group commit together, after its files are in place.
    store::LocalStore* s = m_dm.store();
    const bool juntos = lote.size() > 1 && s;
    QString errorLote;
    try {
        if (juntos)
            s->iniciaTransaccion();
        for (EnCurso& e : lote) {
            if (!e.trabajo || !e.error.isEmpty())
                continue;
            try {
                entregas(m_bitacora[e.clave], *e.trabajo);
            } catch (const Error& x) {
                e.error = x.message();
            }
        }
        if (juntos)
            s->confirmaTransaccion();
    } catch (const Error& x) {
        if (juntos)
            s->deshaceTransaccion();
        errorLote = x.message();
    }
    for (EnCurso& e : lote) {
        if (e.trabajo) {
            if (!errorLote.isEmpty() || !e.error.isEmpty())
                fallaLibro(e.clave, Error(errorLote.isEmpty() ? e.error : errorLote));
            else
                e.pdf = cuenta(m_bitacora[e.clave], e.fuente);
        }
        m_dm.progreso().resultado(e.avance, e.pdf);
    }
}

void Corrida::entregas(DocumentoBitacora& d, Trabajo& t)
{
    if (!d.hecha(Etapa::PDF)) {
        guarda(d);
        return;
    }
    bool sigue = true;
    correo(d, t, sigue);
    if (sigue)
        carga(d, t, sigue);
    if (!sigue)
        return;
    if (!t.cambio && d.hecha(Etapa::Seguimiento) && !debida(d, Etapa::Registro)) {
        guarda(d);
        return;
    }
    registra(d, t);
}

void Corrida::correo(DocumentoBitacora& d, Trabajo& t, bool& sigue)
{
    if (!debida(d, Etapa::Correo))
        return;
    t.cambio = true;
    // The automatic process (and every non-fiscal document) records a mail whenever the step did
    // not fail; the manual run of a CFDI only when one was asked for.
    const bool anota = m_modo == ModoCorrida::Automatico || !t.fiscal;
    if (!m_a.envioEMail) {
        d.marca(Etapa::Correo, EstadoEtapa::Hecha, {}, {},
                anota ? datoEnvio(QDateTime::currentDateTime(), t.fila.destinatarios) : QString(""));
        return;
    }
    // One Message-ID for every send of this document: a resend after a cut-off run is recognisable.
    const QString id = QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("%1|%2|%3|%4|%5")
                                                                        .arg(d.empresa)
                                                                        .arg(d.clave, QFileInfo(d.fuente).fileName())
                                                                        .arg(d.tamano)
                                                                        .arg(d.modificado.toString(Qt::ISODateWithMs))
                                                                        .toUtf8(),
                                                                    QCryptographicHash::Sha1)
                                               .toHex()
                                               .left(32));
    const auto envia = [&](QString* error) {
        return etapa([&] { m_dm.EnviaMail(t.archivoXML, t.pdf, t.fila.destinatarios, id); }, error) &&
            m_dm.errorEnvioMail().isEmpty();
    };
    sigue = entrega(d, Etapa::Correo, envia, [&] { return m_dm.errorEnvioMail(); }, t.fila.destinatarios,
                    m_resumen.correos);
}

void Corrida::carga(DocumentoBitacora& d, Trabajo& t, bool& sigue)
{
    if (!debida(d, Etapa::Carga))
        return;
    t.cambio = true;
    if (!t.fiscal || !m_a.subeFTP) {
        d.marca(Etapa::Carga, EstadoEtapa::Hecha, {}, {}, QString(""));
        return;
    }
    const auto envia = [&](QString* error) {
        bool subido = false;
        return etapa([&] { subido = m_dm.EnviaFTP(t.archivoXML, t.pdf); }, error) && subido;
    };
    sigue = entrega(d, Etapa::Carga, envia, [] { return QStringLiteral("no se cargaron los archivos al portal"); },
                    QString(), m_resumen.cargas);
}

// What the registration and the tracking row say of the stages before, from the ledger.
void Corrida::datosRegistro(const DocumentoBitacora& d, Trabajo& t)
{
    delivery::DocumentoRegistro& r = t.r;
    r.pEmpresa = m_a.empresaFTP;
    r.pTipoDoc = m_a.documento;
    r.pArchivoPDF = QFileInfo(t.pdf).fileName();
    leeEnvio(d[Etapa::Correo].dato, r.pEnvioMail, r.pHoraEnvioMail, &r.pEnviadoAMail);
    if (t.fiscal) {
        QDateTime hora;
        leeEnvio(d[Etapa::Carga].dato, r.pCargaFTP, hora);
        r.pHoraCarga = hora;
    } else {
        // No upload here: the upload flag follows the mail step and only opens the web registration.
        r.pCargaFTP = r.pEnvioMail;
        r.pHoraCarga = r.pHoraEnvioMail;
        if (!d.hecha(Etapa::Correo)) {
            r.pEnvioMail = r.pCargaFTP = false;
            r.pEnviadoAMail = t.fila.destinatarios;
        }
    }
}

// Registration and tracking row.
void Corrida::registra(DocumentoBitacora& d, Trabajo& t)
{
    datosRegistro(d, t);
    const delivery::DocumentoRegistro& r = t.r;
    delivery::ContextoRegistro ctx = m_contexto ? *m_contexto : m_dm.contextoRegistro();
    const bool necesaria = (ctx.subeFTP && r.pCargaFTP) || ctx.local;
    if (d.hecha(Etapa::Registro)) {
        ctx.estatusPrevio = d[Etapa::Registro].dato;
    } else if (!necesaria) {
        // Not due while the stage it follows may still succeed; otherwise there is nothing to register.
        const bool espera = ctx.subeFTP && !d.hecha(t.fiscal ? Etapa::Carga : Etapa::Correo);
        if (!espera)
            d.marca(Etapa::Registro, EstadoEtapa::Hecha, {}, {}, QString(""));
        ctx.estatusPrevio = QString();
    } else if (!debida(d, Etapa::Registro)) {
        ctx.estatusPrevio = QStringLiteral("0"); // failed before, waiting for its next try
    } else {
        // The web service may keep us waiting: what is made stays made if the run is cut off there.
        guarda(d);
    }
    ctx.alRegistrar = [&](const delivery::ResultadoRegistro& rr) {
        if (!rr.registro)
            return;
        if (rr.registrado) {
            d.marca(Etapa::Registro, EstadoEtapa::Hecha, {}, {}, rr.estatus);
            ++m_resumen.registrados;
        } else {
            fallaEtapa(d, Etapa::Registro, rr.errorRegistro);
        }
    };
    store::LocalStore& s = *m_dm.store();
    ctx.guardaFila = [&](const QVariantMap& fila) {
        // The tracking row and the ledger that says it is written commit together.
        if (!s.abierta(store::Tabla::Seguimiento))
            s.abre(store::Tabla::Seguimiento);
        s.iniciaTransaccion();
        try {
            m_dm.registraSeguimiento(fila);
            d.marca(Etapa::Seguimiento, EstadoEtapa::Hecha);
            guarda(d);
            s.confirmaTransaccion();
        } catch (...) {
            s.deshaceTransaccion();
            throw;
        }
    };
    const delivery::ResultadoRegistro rr = m_dm.RegistraDocumento(r, ctx);
    ++m_resumen.registros;
    if (!rr.fila) {
        fallaEtapa(d, Etapa::Seguimiento, rr.errorFila);
        for (store::EtapaBitacora& e : d.etapas)
            e.cambio = true; // the rolled-back write took them along
        guarda(d);
    }
}

} // namespace brevant
