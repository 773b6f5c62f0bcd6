#pragma once
// One pass at a time over a data folder, across processes: the automatic process (timer, "Todos",
// `automatico`, `servicio`) and the manual run take it. The system lets go of it when its holder
// ends, however it ends.
#include <QString>

#include <memory>

namespace brevant {
namespace store {
class LocalStore;
}

namespace platform {
class FileLock;
}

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
    QString m_archivo, m_ocupado;
    std::unique_ptr<platform::FileLock> m_lock;
};

// With the tables on a server the lock is the company's, among every workstation: passes for
// different companies go on side by side, never two for the same one. Let go of when dropped.
class CandadoEmpresa {
public:
    CandadoEmpresa(store::LocalStore& store, int empresa) : m_store(store), m_empresa(empresa) {}
    ~CandadoEmpresa();
    CandadoEmpresa(const CandadoEmpresa&) = delete;
    CandadoEmpresa& operator=(const CandadoEmpresa&) = delete;

    bool toma(int esperaMs);
    const QString& ocupado() const { return m_ocupado; }

private:
    store::LocalStore& m_store;
    int m_empresa;
    bool m_tomado = false;
    QString m_ocupado;
};

} // namespace brevant
