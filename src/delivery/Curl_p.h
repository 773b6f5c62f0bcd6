#pragma once
// One libcurl easy handle with the settings every client of ours shares. Internal to delivery.
#include "delivery/Network.h"

#include <QString>
#include <QStringList>

#include <curl/curl.h>

namespace brevant::delivery {

class Curl {
public:
    Curl();
    ~Curl();
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    CURL* h() const { return m_h; }
    // Time-outs, no proxy, IPv4, certificate checks against the system's authorities plus fileCA.
    void apply(const NetworkOptions& red);
    // Keeps the server's refusals (replies 4xx/5xx) for the error text; what we send is never kept,
    // so the AUTH line and the password cannot end up in any text.
    void registerReplies();
    // Runs the transfer; throws Error with curl's text and the server's last refusal; the text
    // ends in cancelledText() when the operator stopped it.
    void execute(const QString& context);
    const QString& lastNegative() const { return m_negative; }
    // Never let these texts into an error message (the password and its AUTH encodings).
    void secrets(const QString& usuario, const QString& password);

private:
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int documentProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    std::function<bool()> m_cancelled;
    CURL* m_h;
    char m_error[CURL_ERROR_SIZE];
    QString m_negative;
    QStringList m_secrets;
};

// A transfer stopped by the operator: not a failure of the server.
QString cancelledText();

// Text with every secret replaced by asterisks.
QString noSecrets(QString text, const QStringList& secrets);

} // namespace brevant::delivery
