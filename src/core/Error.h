#pragma once
// Failures are exceptions whose message text is what the run log records.
#include <QString>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace brevant {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(std::string()), m_message(message), m_what(message.toStdString()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

    // Puts what was being done in front ("context: message"); the kind of failure and its details
    // (SQLSTATE, file and line) stay. Use withContext() to throw anew, or this and `throw;`.
    void addContext(const QString& context)
    {
        m_message = context + QStringLiteral(": ") + m_message;
        m_what = m_message.toStdString();
    }

private:
    QString m_message;
    std::string m_what;
};

// The same failure, of the same kind, with what was being done in front of its message.
template <class E>
E withContext(const QString& context, E inner)
{
    static_assert(std::is_base_of_v<Error, E>);
    inner.addContext(context);
    return inner;
}

// The settings store could not be opened or written; the message names the store.
class SettingsError : public Error { using Error::Error; };

// A value could not be converted (number words, folios, amounts).
class ConversionError : public Error { using Error::Error; };

// ODBC / SQLite failure; carries the SQLSTATE and the driver text. For ODBC the message shows the
// state of each diagnostic record in front of its text: "...: [IM002] [unixODBC][Driver Manager]...".
class DbError : public Error {
public:
    DbError(const QString& message, QString sqlState = {}, QString driverText = {})
        : Error(message), m_sqlState(std::move(sqlState)), m_driverText(std::move(driverText)) {}
    const QString& sqlState() const { return m_sqlState; }
    const QString& driverText() const { return m_driverText; }

private:
    QString m_sqlState, m_driverText;
};

// XML, transformation or template failure at file / line / column.
class XmlError : public Error {
public:
    XmlError(const QString& message, QString file = {}, int line = 0, int column = 0)
        : Error(message), m_file(std::move(file)), m_line(line), m_column(column) {}
    const QString& file() const { return m_file; }
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    QString m_file;
    int m_line, m_column;
};

// Wrong command-line words: the CLI prints the message and exits 2.
class UsageError : public Error { using Error::Error; };

} // namespace brevant
