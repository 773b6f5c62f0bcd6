#pragma once
// A compound file (version 3, 512-byte sectors) written in one pass: the caller names its streams
// and their sizes first, then hands over their bytes in that order. Streams of 4096 bytes or more
// are copied straight to the file; smaller ones are gathered into the mini stream. The allocation
// tables and the directory follow the data, so nothing is held in memory but the small streams.
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace brevant::output {

struct CompoundStream {
    QString name; // at most 31 UTF-16 units
    quint64 size = 0;
};

class CompoundFileWriter {
public:
    // Writes the header to out. Throws std::invalid_argument for a bad name, std::runtime_error
    // when out refuses a write (out's errorString() says why).
    CompoundFileWriter(QIODevice& out, std::vector<CompoundStream> streams);

    // The next bytes of the streams, in the order given; a call may cross from one into the next.
    void write(const char* data, size_t n);
    // Writes the mini stream, the allocation tables and the directory. Every declared byte must have come.
    void finish();

    static constexpr quint64 MiniCutoff = 4096;

private:
    void put(const char* data, size_t n);
    void putPadding(quint64 n);
    void putSector(const std::string& sector);
    void streamDone();

    QIODevice& m_out;
    std::vector<CompoundStream> m_streams;
    std::vector<uint32_t> m_start; // first sector (regular or mini) of each stream
    size_t m_current = 0;
    quint64 m_doneInCurrent = 0;
    std::string m_mini; // the mini stream, whole 64-byte sectors per stream
    // The layout, decided before the first byte: sector counts of each region, in file order.
    uint32_t m_bigSectors = 0, m_miniStreamSectors = 0, m_miniFatSectors = 0, m_dirSectors = 0, m_fatSectors = 0,
             m_difatSectors = 0;
};

} // namespace brevant::output
