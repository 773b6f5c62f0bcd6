/*
 * Turns the flat record of a loaded comprobante into its pipe-delimited original strings. Lists of
 * field names fix the order of the items; each name is resolved to a position in the record, and a
 * Builder writes the values that are not empty. The two comprobante strings differ in their header
 * part and share the part for concepts and taxes, which walks nested tables and so moves their
 * cursors. The stamp string reads header fields alone. Reordering a list changes the resulting
 * string.
 */
#include "cfdi/CadenaOriginal.h"

#include "core/Ansi.h"
#include "core/Error.h"

namespace brevant::cfdi {
namespace {

// Decimals always with a point: a comma would make strings that match no CFDI.
const QChar Point = QLatin1Char('.');

// Ignores case for A to Z alone: 'C' (67) becomes 'c' (99), so the "Cantidad" asked for below
// matches the "cantidad" that conceptFields declares. Other characters must be equal as they
// stand.
bool sameName(const QString& a, QLatin1String b)
{
    if (a.size() != b.size())
        return false;
    const QChar* p = a.constData();
    for (qsizetype i = 0; i < b.size(); ++i) {
        char16_t x = p[i].unicode(), y = char16_t(uchar(b.data()[i]));
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

// A field looked up by name once, then by its remembered position while the shape keeps it there.
struct Slot {
    QLatin1String name;
    // Mutable because the lists are const statics; the position found carries over from row to row
    // and from document to document.
    mutable int index = -1;

    int in(const RecordSet& r) const
    {
        const auto& f = r.fields();
        // The range is tested before the name, so a position remembered from a longer table is not
        // used to read past the end of a shorter one.
        if (index < 0 || size_t(index) >= f.size() || !sameName(f[index].name, name))
            index = r.indexOrThrow(name);
        return index;
    }
};

template <size_t N>
struct Slots {
    Slot s[N];
};

template <typename... T>
auto campos(T... names)
{
    // QLatin1String keeps a pointer and copies nothing, so the names must be literals or otherwise
    // outlive the list.
    return Slots<sizeof...(T)>{{Slot{QLatin1String(names)}...}};
}

class Builder {
public:
    Builder()
    {
        m_s.reserve(4096);
        m_s += QLatin1String("||");
    }
    void append(QStringView part)
    {
        // One extra place for the bar that finish adds.
        m_s.reserve(m_s.size() + part.size() + 1);
        m_s += part;
    }
    const QString& text() const { return m_s; }
    qsizetype size() const { return m_s.size(); }

    void item(const QString& v)
    {
        // An empty value leaves no bar either: "3.0", "" and "MXN" give "||3.0|MXN||" once
        // finished.
        if (!v.isEmpty()) {
            m_s += v;
            m_s += QLatin1Char('|');
        }
    }
    void field(const RecordSet& r, const Slot& s) { item(r.text(s.in(r), Point)); }
    template <size_t N>
    void fields(const RecordSet& r, const Slots<N>& list)
    {
        for (const Slot& s : list.s)
            field(r, s);
    }
    QString finish()
    {
        m_s += QLatin1Char('|');
        // In place and without slack: the strings of a large CFDI run to millions of characters.
        ansi::foldInPlace(m_s);
        m_s.squeeze();
        // Moves the text out of the member, so a Builder is finished once, after any use of text,
        // size or append.
        return std::move(m_s);
    }

private:
    QString m_s;
};

RecordSet& table(RecordSet& parent, const Slot& s)
{
    RecordSet* t = parent.child(s.in(parent));
    if (!t)
        throw Error(QStringLiteral("%1: el campo %2 no es una tabla").arg(parent.name(), s.name));
    return *t;
}

// A macro because the names are joined as adjacent literals at compile time: ADDRESS("Domicilio")
// starts with "Domicilio_calle". The argument must itself be a literal.
#define ADDRESS(p)                                                                                                      \
    campos(p "_calle", p "_noExterior", p "_noInterior", p "_colonia", p "_localidad", p "_referencia", p "_municipio", \
          p "_estado", p "_pais", p "_codigoPostal")

// Detail, tax and local-taxes parts: the same in the 2.0 and 3.0 strings.
void common(Builder& b, RecordSet& h)
{
    static const Slot conceptSlot{QLatin1String("Concepto")}, customs_{QLatin1String("InformacionAduanera")},
        numero{QLatin1String("numero")}, withholding_{QLatin1String("Retencion")}, transfer_{QLatin1String("Traslado")},
        withheld{QLatin1String("totalImpuestosRetenidos")}, transferred{QLatin1String("totalImpuestosTrasladados")};
    static const auto conceptItems = campos("Cantidad", "Unidad", "NoIdentificacion", "Descripcion", "ValorUnitario", "Importe");
    static const auto customsItems = campos("Numero", "Fecha", "Aduana");
    static const auto withholdingItems = campos("Impuesto", "Importe");
    static const auto transferItems = campos("Impuesto", "Tasa", "Importe");
    static const auto locales = campos("ImpuestosLocales_version", "TotaldeRetenciones", "TotaldeTraslados", "ImpLocRetenido",
                                      "TasadeRetencion", "RetencionesLocales_Importe", "ImpLocTrasladado", "TasadeTraslado",
                                      "TrasladosLocales_Importe");
    RecordSet& conceptRows = table(h, conceptSlot);
    for (conceptRows.first(); !conceptRows.eof(); conceptRows.next()) {
        b.fields(conceptRows, conceptItems);
        // Fetched again for each concept, as the customs rows belong to the concept under the
        // cursor.
        RecordSet& aduana = table(conceptRows, customs_);
        for (aduana.first(); !aduana.eof(); aduana.next())
            b.fields(aduana, customsItems);
        b.field(conceptRows, numero);
    }
    RecordSet& withholding = table(h, withholding_);
    for (withholding.first(); !withholding.eof(); withholding.next())
        b.fields(withholding, withholdingItems);
    b.field(h, withheld);
    RecordSet& transfer = table(h, transfer_);
    for (transfer.first(); !transfer.eof(); transfer.next())
        b.fields(transfer, transferItems);
    b.field(h, transferred);
    b.fields(h, locales);
}

void requireRecord(const RecordSet& h)
{
    // Tested before anything is read, so an empty record gives an error instead of a string of
    // bare bars.
    if (h.eof())
        throw Error(QStringLiteral("%1: no hay un comprobante cargado").arg(h.name()));
}

void headerCFD(Builder& b, const RecordSet& h)
{
    static const auto voucher = campos("version", "serie", "folio", "fecha", "noAprobacion", "anoAprobacion",
                                          "tipoDeComprobante", "formaDePago", "condicionesDePago", "subTotal", "descuento",
                                          "motivoDescuento", "total", "metodoDePago", "Emisor_rfc", "Emisor_nombre");
    static const auto fiscal = ADDRESS("DomicilioFiscal");
    static const auto issued = ADDRESS("ExpedidoEn");
    static const auto recipient = campos("Receptor_rfc", "Receptor_nombre");
    static const auto addressFields = ADDRESS("Domicilio");
    b.fields(h, voucher);
    b.fields(h, fiscal);
    b.fields(h, issued);
    b.fields(h, recipient);
    b.fields(h, addressFields);
}

void headerCFDI(Builder& b, const RecordSet& h)
{
    // No series, folio, approval or ExpedidoEn address here, unlike headerCFD; exchange rate and
    // currency come in before the total.
    static const auto voucher = campos("version", "fecha", "tipoDeComprobante", "formaDePago", "condicionesDePago",
                                          "subTotal", "descuento", "TipoCambio", "Moneda", "total", "Emisor_rfc", "Emisor_nombre");
    static const auto fiscal = ADDRESS("DomicilioFiscal");
    static const auto recipient = campos("Receptor_rfc", "Receptor_nombre");
    static const auto addressFields = ADDRESS("Domicilio");
    b.fields(h, voucher);
    b.fields(h, fiscal);
    b.fields(h, recipient);
    b.fields(h, addressFields);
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
    headerCFD(b, h);
    common(b, h);
    return b.finish();
}

QString CadenaOriginalCFDI(RecordSet& h)
{
    requireRecord(h);
    Builder b;
    headerCFDI(b, h);
    common(b, h);
    return b.finish();
}

OriginalStrings buildStrings(RecordSet& h)
{
    requireRecord(h);
    // The detail, tax and local-taxes parts are the same in both strings: walk them once.
    Builder cfd, cfdi;
    headerCFD(cfd, h);
    // Length of the opening bars plus the 2.0 header. What common adds starts at this offset:
    // after a header of 400 characters, mid(400) is the shared part.
    const qsizetype tail = cfd.size();
    common(cfd, h);
    headerCFDI(cfdi, h);
    // Has to come before cfd.finish, which adds the closing bar, folds the text and moves it out
    // of the builder.
    cfdi.append(QStringView(cfd.text()).mid(tail));
    QString first = cfd.finish();
    return {std::move(first), cfdi.finish(), CadenaOriginalTimbre(h)};
}

QString CadenaOriginalTimbre(RecordSet& h)
{
    requireRecord(h);
    static const auto stamp = campos("TimbreFiscalDigital_version", "UUID", "FechaTimbrado", "selloCFD", "selloSAT", "noCertificadoSAT");
    Builder b;
    b.fields(h, stamp);
    return b.finish();
}

} // namespace brevant::cfdi
