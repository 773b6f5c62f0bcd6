#include "cfdi/CfdiIntake.h"

#include "core/Error.h"
#include "core/Platform.h"
#include "core/RunLog.h"
#include "core/Settings.h"
#include "cfdi/CadenaOriginal.h"
#include "cfdi/SatString.h"
#include "cfdi/ImagenQR.h"
#include "cfdi/Packet.h"
#include "cfdi/XmlSafe.h"

#include <QFileInfo>

#include <utility>

namespace brevant::cfdi {
CfdiIntake::CfdiIntake(RunLog& log) : m_log(log)
{
    DataSourceGenerales.DataSet = &ClientDataSetXML;
    ClientDataSetXML.setOnCalcFields([this](CalcFields& c) { ClientDataSetXMLCalcFields(c); });
}

void CfdiIntake::loadTransformation(const QString& xtrFile)
{
    m_xtr.load(xtrFile);
}

bool CfdiIntake::LeeXML(const QString& file, bool manualRun, QString* series)
{
    try {
        m_log.EscribeLog(QStringLiteral("Inicia Lectura XML"));
        // Only the source is named here; reading it belongs to the transformation, after this line.
        m_log.EscribeLog(QStringLiteral("Termina Lectura XML"));

        // A transformation that keeps concepts independent lets a large file be read a part at a
        // time: its tree and its packet never hold more than a part of the concepts.
        std::unique_ptr<MemoryRecordSet> before; // the concept rows of the parts already read
        SatStringInParts satParts;
        const auto part = [&](xmlDoc* partial) {
            XmlDoc packet = m_xtr.apply(partial);
            std::unique_ptr<MemoryRecordSet> rows = loadPacket(packet.get());
            packet.reset();
            MemoryRecordSet& concepts = rows->childTable(rows->indexOrThrow(QStringLiteral("Concepto")));
            if (!before)
                before = std::make_unique<MemoryRecordSet>(concepts.name(), concepts.fields());
            before->insertRowsFrom(before->recordCount(), concepts);
            try {
                satParts.concepts(partial);
            } catch (const Error&) {
                // As below: no comprobante, no authority string.
            }
        };
        XmlDoc source = m_xtr.independentConcepts() && m_inParts > 0 ? readXmlFileInParts(file, m_inParts, part)
                                                                            : readXmlFileSafe(file);
        XmlDoc packet = m_xtr.apply(source.get());
        // The authority's strings come from the XML itself: the record rounds amounts and drops nodes.
        SatString sat, tfd;
        try {
            sat = before ? satParts.finish(source.get()) : CadenaOriginalSAT(source.get());
            tfd = CadenaOriginalTFD(source.get());
        } catch (const Error&) {
            // A packet from something that is no comprobante has no authority string.
        }
        source.reset();
        // Built aside and swapped in whole: a packet that does not fit leaves the previous document.
        std::unique_ptr<MemoryRecordSet> record = loadPacket(packet.get());
        packet.reset();
        if (before)
            record->childTable(record->indexOrThrow(QStringLiteral("Concepto"))).insertRowsFrom(0, *before);
        before.reset();
        ClientDataSetXML.load(std::move(record));
        // Both XML trees of a large file are gone now: hand their pages back before the original
        // strings are built, so that the peak of a load is the larger of the two steps, not their sum.
        if (QFileInfo(file).size() > 4 * 1024 * 1024)
            platform::releaseFreedMemory();
        if (manualRun)
            m_log.EscribeLog(QStringLiteral("Termina Lectura ClientDataSetXML.XMLData"));

        DataSourceConcepto.DataSet = ClientDataSetXML.child(QStringLiteral("Concepto"));
        if (manualRun)
            m_log.EscribeLog(QStringLiteral("Termina Lectura DataSourceConcepto.DataSet"));
        DataSourceRetencion.DataSet = ClientDataSetXML.child(QStringLiteral("Retencion"));
        if (manualRun)
            m_log.EscribeLog(QStringLiteral("Termina Lectura DataSourceRetencion.DataSet"));
        DataSourceTraslado.DataSet = ClientDataSetXML.child(QStringLiteral("Traslado"));
        if (manualRun)
            m_log.EscribeLog(QStringLiteral("Termina Lectura DataSourceTraslado.DataSet"));

        DataSourceRelacionados.DataSet = ClientDataSetXML.child(QStringLiteral("CfdiRelacionado"));
        DataSourcePagos.DataSet = ClientDataSetXML.child(QStringLiteral("Pago"));
        DataSourceDoctoRelacionado.DataSet = DataSourcePagos.DataSet->child(QStringLiteral("DoctoRelacionado"));
        DataSourceTrasladoConcepto.DataSet = DataSourceConcepto.DataSet->child(QStringLiteral("Traslado"));
        DataSourceRetencionConcepto.DataSet = DataSourceConcepto.DataSet->child(QStringLiteral("Retencion"));
        const struct {
            DataSource& source;
            const char* table;
        } complements[] = {{DataSourceCartaPorte, "CartaPorte"},
                            {DataSourceUbicacionCP, "CartaPorteUbicacion"},
                            {DataSourceMercanciaCP, "CartaPorteMercancia"},
                            {DataSourceRemolqueCP, "CartaPorteRemolque"},
                            {DataSourceFiguraCP, "CartaPorteFigura"},
                            {DataSourceComercioExterior, "ComercioExterior"},
                            {DataSourcePropietarioCE, "ComercioExteriorPropietario"},
                            {DataSourceDestinatarioCE, "ComercioExteriorDestinatario"},
                            {DataSourceMercanciaCE, "ComercioExteriorMercancia"},
                            {DataSourceNomina, "Nomina"},
                            {DataSourcePercepcion, "NominaPercepcion"},
                            {DataSourceDeduccion, "NominaDeduccion"},
                            {DataSourceOtroPago, "NominaOtroPago"},
                            {DataSourceIncapacidad, "NominaIncapacidad"}};
        for (const auto& c : complements)
            c.source.DataSet = ClientDataSetXML.child(QLatin1String(c.table));
        DataSourceHorasExtra.DataSet = DataSourcePercepcion.DataSet->child(QStringLiteral("HorasExtra"));

        const QString serie = ClientDataSetXML.text(QStringLiteral("serie"));
        if (series)
            *series = serie;

        // CadenaOriginalCFD, CadenaOriginalCFDI and CadenaOriginalTimbre, sharing their common part.
        OriginalStrings c = buildStrings(ClientDataSetXML);
        gCadenaOriginal = std::move(c.cfd);
        gCadenaOriginalCFDI = std::move(c.cfdi);
        gCadenaOriginalcomplementoCFDI = std::move(c.stamp);
        gCadenaOriginalSAT = QString::fromUtf8(std::exchange(sat.text, {}));
        gCadenaOriginalTFD = QString::fromUtf8(std::exchange(tfd.text, {}));
        m_lastError.clear();
        return true;
    } catch (const Error& e) {
        m_lastError = e.message();
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
    }
    m_log.EscribeLog(m_lastError);
    return false;
}

QString CfdiIntake::serie() const
{
    return ClientDataSetXML.text(QStringLiteral("serie"));
}

QString CfdiIntake::folio() const
{
    return ClientDataSetXML.text(QStringLiteral("folio"));
}

void CfdiIntake::ppImageCFDIPrint(QImage& picture)
{
    const bool sat3x = m_qrSat3x ? *m_qrSat3x
                                 : InstallationSettings().value(QStringLiteral("CFDI/QRFormaSAT")).trimmed().toUpper() == QLatin1String("T");
    QString payload;
    try {
        payload = PayloadQR(ClientDataSetXML, sat3x);
    } catch (const Error& e) {
        // No document is the caller's failure; an unstamped one prints without its code.
        if (ClientDataSetXML.eof())
            throw;
        registerQrFailure(m_log, e.message());
        return;
    }
    // The authority asks level M for the 3.3/4.0 verification address.
    ImagenQR(payload, m_log, picture, isCfdi33(ClientDataSetXML) ? 1 : 0);
    gImagenCFDI = picture;
}

void CfdiIntake::ClientDataSetXMLCalcFields(CalcFields& calc)
{
    const struct {
        const char* field;
        const QString* buffer;
    } strings[] = {{"CadenaOriginal", &gCadenaOriginal},
                   {"CadenaOriginalCFDI", &gCadenaOriginalCFDI},
                   {"CadenaOriginalCCDS", &gCadenaOriginalcomplementoCFDI},
                   {"CadenaOriginalSAT", &gCadenaOriginalSAT},
                   {"CadenaOriginalTFD", &gCadenaOriginalTFD}};
    for (const auto& s : strings) {
        try {
            if (calc.text(QLatin1String(s.field)).isEmpty())
                calc.setText(QLatin1String(s.field), *s.buffer);
        } catch (const Error& e) {
            m_log.EscribeLog(e.message());
        }
    }
    // Timestamps are 19 characters; anything longer is cut to the field.
    calc.setText(QStringLiteral("fechahora"), calc.record().text(QStringLiteral("fecha")).left(20));
}

} // namespace brevant::cfdi
