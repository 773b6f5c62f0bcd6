#pragma once
// One pass at a time over a data folder, across processes: the automatic process (timer, "Todos",
// `automatico`, `servicio`) and the manual run take it. The system lets go of it when its holder
// ends, however it ends (a killed holder's lock is taken over).
#include <QString>

#include <memory>

class QLockFile;

namespace brevant {

class CandadoDatos {
public:
    // The lock of the data folder `directorio` (its file BrevantInvoice.lock).
    explicit CandadoDatos(const QString& directorio);
    ~CandadoDatos();
    CandadoDatos(const CandadoDatos&) = delete;
    CandadoDatos& operator=(const CandadoDatos&) = delete;

    // Waits up to esperaMs (0: tries once). False with ocupado() saying who holds it.
    bool toma(int esperaMs);
    const QString& ocupado() const { return m_ocupado; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_archivo, m_ocupado;
};

} // namespace brevant
