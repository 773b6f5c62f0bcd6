#pragma once
// A fixed buffer the drivers write their words into: one allocation per result, in toQString().
#include <QString>

#include <cstring>
#include <string_view>

namespace brevant::numwords {

using namespace std::string_view_literals;

class WordBuffer {
public:
    void add(std::u16string_view s)
    {
        if (m_size + s.size() > Capacity)
            return; // no number of the supported range comes near
        std::memcpy(m_data + m_size, s.data(), s.size() * sizeof(char16_t));
        m_size += s.size();
    }
    void add(char16_t c)
    {
        if (m_size < Capacity)
            m_data[m_size++] = c;
    }
    // A blank between words, none before the first.
    void blank()
    {
        if (m_size)
            add(u' ');
    }
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    QString toQString() const { return QString(reinterpret_cast<const QChar*>(m_data), qsizetype(m_size)); }

private:
    static constexpr std::size_t Capacity = 480;
    char16_t m_data[Capacity];
    std::size_t m_size = 0;
};

} // namespace brevant::numwords
