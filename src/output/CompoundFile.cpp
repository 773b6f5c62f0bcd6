// File order: header, the large streams' sectors, the mini stream, the mini allocation table, the
// directory, the allocation table, then the sectors that list allocation-table sectors beyond the
// 109 the header holds. Every position is known from the sizes alone, so the header goes first.
#include "output/CompoundFile_p.h"
#include "output/LittleEndian_p.h"

#include "core/Error.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace brevant::output {

namespace {

constexpr uint32_t SectorSize = 512, MiniSectorSize = 64, IdsPerSector = SectorSize / 4;
constexpr uint32_t HeaderFatIds = 109, DifatIdsPerSector = IdsPerSector - 1;
constexpr uint32_t FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
constexpr uint32_t NoStream = 0xFFFFFFFF;

uint32_t sectorsFor(quint64 bytes, quint64 unit) { return uint32_t((bytes + unit - 1) / unit); }

using le::u8;
using le::u16;
using le::u32;
using le::u64;

// first, first+1, ..., first+count-1 chained and ended, written into a table of sector ids.
void chain(std::vector<uint32_t>& table, uint32_t first, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        table[first + i] = i + 1 < count ? first + i + 1 : EndOfChain;
}

std::string idsAsSectors(const std::vector<uint32_t>& ids)
{
    std::string b;
    b.reserve(ids.size() * 4);
    for (uint32_t id : ids)
        u32(b, id);
    b.resize((b.size() + SectorSize - 1) / SectorSize * SectorSize, char(0xFF)); // free ids
    return b;
}

// Directory order: shorter names first, then by upper case, unit by unit.
bool nameLess(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).toUpper().unicode(), y = b.at(i).toUpper().unicode();
        if (x != y)
            return x < y;
    }
    return false;
}

struct Node {
    uint32_t left = NoStream, right = NoStream;
    bool red = false;
};

// A balanced tree over entries (ids in name order), split at the middle. Its leaves lie on the two
// deepest levels; colouring the deepest level red when it is not full gives every path from the top
// the same number of black nodes, so it is a valid red-black tree.
uint32_t balancedTree(const std::vector<uint32_t>& ids, std::vector<Node>& nodes)
{
    int depth = 0;
    while ((size_t(1) << (depth + 1)) - 1 < ids.size())
        ++depth; // the deepest level's index
    const bool full = ids.size() == (size_t(1) << (depth + 1)) - 1;
    std::function<uint32_t(size_t, size_t, int)> build = [&](size_t from, size_t to, int level) -> uint32_t {
        if (from >= to)
            return NoStream;
        const size_t mid = from + (to - from) / 2;
        Node& n = nodes[ids[mid]];
        n.red = !full && level == depth;
        n.left = build(from, mid, level + 1);
        nodes[ids[mid]].right = build(mid + 1, to, level + 1);
        return ids[mid];
    };
    return build(0, ids.size(), 0);
}

std::string dirEntry(const QString& name, uint8_t type, const Node& node, uint32_t child, uint32_t start, quint64 size)
{
    std::string e;
    e.reserve(128);
    for (QChar c : name)
        u16(e, c.unicode());
    e.resize(64, '\0');
    u16(e, name.isEmpty() ? 0 : uint16_t((name.size() + 1) * 2));
    u8(e, type);
    u8(e, type == 0 || node.red ? 0 : 1); // red 0, black 1; a free entry is all zeros
    u32(e, node.left);
    u32(e, node.right);
    u32(e, child);
    e.append(16 + 4 + 8 + 8, '\0'); // class id, state bits, creation and modification times
    u32(e, start);
    u64(e, size);
    return e;
}

} // namespace

CompoundFileWriter::CompoundFileWriter(QIODevice& out, std::vector<CompoundStream> streams)
    : m_out(out), m_streams(std::move(streams))
{
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const QString& n = m_streams[i].name;
        if (n.isEmpty() || n.size() > 31 || n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\'))
            || n.contains(QLatin1Char(':')) || n.contains(QLatin1Char('!')))
            throw std::invalid_argument("compound file: bad stream name " + n.toStdString());
        for (size_t j = 0; j < i; ++j)
            if (!nameLess(n, m_streams[j].name) && !nameLess(m_streams[j].name, n))
                throw std::invalid_argument("compound file: stream name twice " + n.toStdString());
    }

    uint32_t miniSectors = 0;
    for (const CompoundStream& s : m_streams) {
        if (s.size >= MiniCutoff) {
            m_start.push_back(m_bigSectors);
            m_bigSectors += sectorsFor(s.size, SectorSize);
        } else {
            m_start.push_back(s.size ? miniSectors : EndOfChain);
            miniSectors += sectorsFor(s.size, MiniSectorSize);
        }
    }
    m_miniStreamSectors = sectorsFor(quint64(miniSectors) * MiniSectorSize, SectorSize);
    m_miniFatSectors = sectorsFor(quint64(miniSectors) * 4, SectorSize);
    m_dirSectors = sectorsFor((m_streams.size() + 1) * 128, SectorSize);
    const quint64 data = quint64(m_bigSectors) + m_miniStreamSectors + m_miniFatSectors + m_dirSectors;
    // The allocation table lists its own sectors and those of the list of its sectors too.
    while (quint64(m_fatSectors) * IdsPerSector < data + m_fatSectors + m_difatSectors) {
        ++m_fatSectors;
        m_difatSectors = m_fatSectors > HeaderFatIds ? sectorsFor(m_fatSectors - HeaderFatIds, DifatIdsPerSector) : 0;
    }
    if (data + m_fatSectors + m_difatSectors >= DifSect)
        throw std::invalid_argument("compound file: too large");
    m_mini.reserve(size_t(miniSectors) * MiniSectorSize);

    const uint32_t miniFatAt = m_bigSectors + m_miniStreamSectors, dirAt = miniFatAt + m_miniFatSectors,
                   fatAt = dirAt + m_dirSectors, difatAt = fatAt + m_fatSectors;
    std::string h;
    h.reserve(SectorSize);
    h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(16, '\0'); // class id
    u16(h, 0x003E);     // minor version
    u16(h, 0x0003);     // major version: 512-byte sectors
    u16(h, 0xFFFE);     // little-endian
    u16(h, 9);          // sector size 2^9
    u16(h, 6);          // mini sector size 2^6
    h.append(6, '\0');
    u32(h, 0); // directory sector count: always 0 in version 3
    u32(h, m_fatSectors);
    u32(h, dirAt);
    u32(h, 0); // transactions unused
    u32(h, uint32_t(MiniCutoff));
    u32(h, m_miniFatSectors ? miniFatAt : EndOfChain);
    u32(h, m_miniFatSectors);
    u32(h, m_difatSectors ? difatAt : EndOfChain);
    u32(h, m_difatSectors);
    for (uint32_t i = 0; i < HeaderFatIds; ++i)
        u32(h, i < m_fatSectors ? fatAt + i : FreeSect);
    put(h.data(), h.size());
    streamDone(); // past leading empty streams
}

void CompoundFileWriter::put(const char* data, size_t n)
{
    if (n && m_out.write(data, qint64(n)) != qint64(n))
        throw Error(m_out.errorString());
}

void CompoundFileWriter::putPadding(quint64 n)
{
    static const char zeros[SectorSize] = {};
    for (; n > 0; n -= std::min<quint64>(n, SectorSize))
        put(zeros, size_t(std::min<quint64>(n, SectorSize)));
}

void CompoundFileWriter::putSector(const std::string& sectors) { put(sectors.data(), sectors.size()); }

// Closes every stream whose bytes have all come: a large one ends on a sector boundary, a small
// one on a mini sector boundary.
void CompoundFileWriter::streamDone()
{
    while (m_current < m_streams.size() && m_doneInCurrent == m_streams[m_current].size) {
        const quint64 size = m_streams[m_current].size;
        if (size >= MiniCutoff)
            putPadding(quint64(sectorsFor(size, SectorSize)) * SectorSize - size);
        else
            m_mini.resize((m_mini.size() + MiniSectorSize - 1) / MiniSectorSize * MiniSectorSize, '\0');
        ++m_current;
        m_doneInCurrent = 0;
    }
}

void CompoundFileWriter::write(const char* data, size_t n)
{
    while (n > 0) {
        if (m_current >= m_streams.size())
            throw std::logic_error("compound file: more bytes than the streams declared");
        const CompoundStream& s = m_streams[m_current];
        const size_t take = size_t(std::min<quint64>(n, s.size - m_doneInCurrent));
        if (s.size >= MiniCutoff)
            put(data, take);
        else
            m_mini.append(data, take);
        m_doneInCurrent += take;
        data += take;
        n -= take;
        streamDone();
    }
}

void CompoundFileWriter::finish()
{
    if (m_current < m_streams.size())
        throw std::logic_error("compound file: a stream is missing bytes");

    put(m_mini.data(), m_mini.size());
    putPadding(quint64(m_miniStreamSectors) * SectorSize - m_mini.size());

    std::vector<uint32_t> miniFat(m_mini.size() / MiniSectorSize, FreeSect);
    for (size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i].size > 0 && m_streams[i].size < MiniCutoff)
            chain(miniFat, m_start[i], sectorsFor(m_streams[i].size, MiniSectorSize));
    putSector(idsAsSectors(miniFat));

    // Entry 0 is the root; the streams follow in the order given, and the tree orders them by name.
    std::vector<uint32_t> byName;
    for (size_t i = 0; i < m_streams.size(); ++i)
        byName.push_back(uint32_t(i + 1));
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return nameLess(m_streams[a - 1].name, m_streams[b - 1].name); });
    std::vector<Node> nodes(m_streams.size() + 1);
    const uint32_t top = balancedTree(byName, nodes);
    std::string dir = dirEntry(QStringLiteral("Root Entry"), 5, nodes[0], top,
                               m_miniStreamSectors ? m_bigSectors : EndOfChain, m_mini.size());
    for (size_t i = 0; i < m_streams.size(); ++i)
        dir += dirEntry(m_streams[i].name, 2, nodes[i + 1], NoStream, m_start[i], m_streams[i].size);
    while (dir.size() % SectorSize)
        dir += dirEntry(QString(), 0, Node{}, NoStream, 0, 0);
    putSector(dir);

    const uint32_t miniFatAt = m_bigSectors + m_miniStreamSectors, dirAt = miniFatAt + m_miniFatSectors,
                   fatAt = dirAt + m_dirSectors, difatAt = fatAt + m_fatSectors;
    std::vector<uint32_t> fat(size_t(m_fatSectors) * IdsPerSector, FreeSect);
    for (size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i].size >= MiniCutoff)
            chain(fat, m_start[i], sectorsFor(m_streams[i].size, SectorSize));
    chain(fat, m_bigSectors, m_miniStreamSectors);
    chain(fat, miniFatAt, m_miniFatSectors);
    chain(fat, dirAt, m_dirSectors);
    std::fill_n(fat.begin() + fatAt, m_fatSectors, FatSect);
    std::fill_n(fat.begin() + difatAt, m_difatSectors, DifSect);
    putSector(idsAsSectors(fat));

    std::vector<uint32_t> difat;
    for (uint32_t k = 0; k < m_difatSectors; ++k) {
        for (uint32_t j = 0; j < DifatIdsPerSector; ++j) {
            const uint32_t fatIndex = HeaderFatIds + k * DifatIdsPerSector + j;
            difat.push_back(fatIndex < m_fatSectors ? fatAt + fatIndex : FreeSect);
        }
        difat.push_back(k + 1 < m_difatSectors ? difatAt + k + 1 : EndOfChain);
    }
    putSector(idsAsSectors(difat));
}

} // namespace brevant::output
