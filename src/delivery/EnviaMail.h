#pragma once
// E-mail delivery of one document: PDF and XML to the customer over SMTP (libcurl), as MIME.
#include "delivery/Network.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace brevant {
class RunLog;
}

namespace brevant::delivery {

// What the mail reads from the company record and the current document-type record.
struct MailConfig {
    QString Email;
    QString CCp;
    QString Usuariomail;
    QString Passwordmail;
    QString Servidorpop3;
    int Puertopop3 = 0;
    bool Autentificacion = false;
    bool EnvioEMail = false;
    QString AsuntoMail;   // document type
    QString MensajeEmail; // document type
    // The Message-ID's left part: the same for every send of one document, so that a resend after an
    // interrupted run is recognisable; empty gives a new one per message.
    QString MessageId;
};

// The message of one call, before it is sent. Throws Error for an address that cannot be sent to.
class MailMessage {
public:
    MailMessage(const MailConfig& c, const QString& pArchivoXML, const QString& pArchivoPDF,
                  const QString& pDestinatarios);

    QString sender;
    QStringList para, copy; // copia is also the Reply-To
    QString subject;
    QString body;
    QStringList attachments; // existing files, PDF first

    // The envelope recipients: To, then Cc.
    QStringList recipients() const { return para + copy; }
    // Date, From, Reply-To, To, Cc, Subject, Message-ID and mailer lines, each without CR LF.
    QList<QByteArray> headers() const;
    // The whole single-part message (only without attachments).
    QByteArray plainText() const;

private:
    QByteArray m_date, m_id;
};

struct MailResult {
    bool sent = false;
    QString error; // the logged failure, empty when sent
};

// Logs "Inicia Envio Mail" ... "Termina Envio Mail" (or only the missing-XML line); never throws.
// config is read after the first line, so that a setting that cannot be read is a logged failure too.
MailResult EnviaMail(const std::function<MailConfig()>& config, const NetworkOptions& red, RunLog& log,
                        const QString& pArchivoXML, const QString& pArchivoPDF, const QString& pDestinatarios);

// Header helpers, RFC 2047 / 2231.
QByteArray headerText(const QByteArray& name, const QString& value);
QByteArray quotedPrintable(const QString& text);

} // namespace brevant::delivery
