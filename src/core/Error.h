#pragma once
// Failures are exceptions whose message text is what the run log records.
#include <QString>
#include <stdexcept>

namespace brevant {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The settings store could not be opened or written; the message names the store.
class SettingsError : public Error { using Error::Error; };

// A value could not be converted (number words, folios, amounts).
class ConversionError : public Error { using Error::Error; };

// ODBC / SQLite failure; carries the SQLSTATE and the driver text.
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
