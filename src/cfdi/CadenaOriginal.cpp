#include "cfdi/CadenaOriginal.h"

#include "app/core/Ansi.h"
#include "app/core/Error.h"

namespace brevant::cfdi {
namespace {

// Decimals always with a point: a comma would make strings that match no CFDI.
const QChar Point = QLatin1Char('.');

class Builder {
public:
    Builder() { m_s.reserve(4096); m_s += QLatin1String("||"); }

    void item(const QString& v)
    {
        if (!v.isEmpty()) {
            m_s += v;
            m_s += QLatin1Char('|');
        }
    }
    void field(const RecordSet& r, const char* name) { item(r.text(r.indexOrThrow(QLatin1String(name)), Point)); }
    void fields(const RecordSet& r, std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            field(r, n);
    }
    QString finish()
    {
        m_s += QLatin1Char('|');
        return ansi::fold(m_s);
    }

private:
    QString m_s;
};

RecordSet& table(RecordSet& parent, const char* name)
{
    RecordSet* t = parent.child(parent.indexOrThrow(QLatin1String(name)));
    if (!t)
        throw Error(QStringLiteral("%1: el campo %2 no es una tabla").arg(parent.name(), QLatin1String(name)));
    return *t;
}

void address(Builder& b, const RecordSet& h, const char* prefix)
{
    static const char* const parts[] = {"calle", "noExterior", "noInterior", "colonia", "localidad",
                                        "referencia", "municipio", "estado", "pais", "codigoPostal"};
    const QString p = QLatin1String(prefix) + QLatin1Char('_');
    for (const char* part : parts)
        b.item(h.text(h.indexOrThrow(p + QLatin1String(part)), Point));
}

// Detail, tax and local-taxes parts: the same in the 2.0 and 3.0 strings.
void common(Builder& b, RecordSet& h)
{
    RecordSet& concepto = table(h, "Concepto");
    for (concepto.first(); !concepto.eof(); concepto.next()) {
        b.fields(concepto, {"Cantidad", "Unidad", "NoIdentificacion", "Descripcion", "ValorUnitario", "Importe"});
        RecordSet& aduana = table(concepto, "InformacionAduanera");
        for (aduana.first(); !aduana.eof(); aduana.next())
            b.fields(aduana, {"Numero", "Fecha", "Aduana"});
        b.field(concepto, "numero");
    }
    RecordSet& retencion = table(h, "Retencion");
    for (retencion.first(); !retencion.eof(); retencion.next())
        b.fields(retencion, {"Impuesto", "Importe"});
    b.field(h, "totalImpuestosRetenidos");
    RecordSet& traslado = table(h, "Traslado");
    for (traslado.first(); !traslado.eof(); traslado.next())
        b.fields(traslado, {"Impuesto", "Tasa", "Importe"});
    b.field(h, "totalImpuestosTrasladados");
    b.fields(h, {"ImpuestosLocales_version", "TotaldeRetenciones", "TotaldeTraslados", "ImpLocRetenido",
                 "TasadeRetencion", "RetencionesLocales_Importe", "ImpLocTrasladado", "TasadeTraslado",
                 "TrasladosLocales_Importe"});
}

void requireRecord(const RecordSet& h)
{
    if (h.eof())
        throw Error(QStringLiteral("%1: no hay un comprobante cargado").arg(h.name()));
}

} // namespace

QString CampoCadena(const QString& value)
{
    return value.isEmpty() ? QString() : value + QLatin1Char('|');
}

QString CadenaOriginalCFD(RecordSet& h)
{
    requireRecord(h);
    Builder b;
    b.fields(h, {"version", "serie", "folio", "fecha", "noAprobacion", "anoAprobacion", "tipoDeComprobante",
                 "formaDePago", "condicionesDePago", "subTotal", "descuento", "motivoDescuento", "total",
                 "metodoDePago", "Emisor_rfc", "Emisor_nombre"});
    address(b, h, "DomicilioFiscal");
    address(b, h, "ExpedidoEn");
    b.fields(h, {"Receptor_rfc", "Receptor_nombre"});
    address(b, h, "Domicilio");
    common(b, h);
    return b.finish();
}

QString CadenaOriginalCFDI(RecordSet& h)
{
    requireRecord(h);
    Builder b;
    b.fields(h, {"version", "fecha", "tipoDeComprobante", "formaDePago", "condicionesDePago", "subTotal",
                 "descuento", "TipoCambio", "Moneda", "total", "Emisor_rfc", "Emisor_nombre"});
    address(b, h, "DomicilioFiscal");
    b.fields(h, {"Receptor_rfc", "Receptor_nombre"});
    address(b, h, "Domicilio");
    common(b, h);
    return b.finish();
}

QString CadenaOriginalTimbre(RecordSet& h)
{
    requireRecord(h);
    Builder b;
    b.fields(h, {"TimbreFiscalDigital_version", "UUID", "FechaTimbrado", "selloCFD", "selloSAT", "noCertificadoSAT"});
    return b.finish();
}

} // namespace brevant::cfdi
